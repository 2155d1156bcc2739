// Choice of a memory type for host-readable copies of GPU images.
#include "MemoryType.h"

#include "CrvMemoryTypes.h"
#include "Log.h"

#include <optional>

uint32_t findHostVisibleMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& properties,
                                   VkMemoryPropertyFlags wanted)
{
    const std::optional<uint32_t> index = crvFirstFittingMemoryType(properties, typeBits, wanted);
    if (!index) failWithError("ERROR: Couldn't find suitable memory.");
    return *index;
}
