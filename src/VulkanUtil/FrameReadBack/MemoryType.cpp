// Choice of a memory type for host-readable copies of GPU images.
#include "MemoryType.h"

#include "CrvMemoryTypes.h"
#include "Log.h"

#include <optional>

// Picks by capability alone: the search yields an index into the device's memory types, and
// finding none ends the game here.
uint32_t findHostVisibleMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& properties,
                                   VkMemoryPropertyFlags wanted)
{
    const std::optional<uint32_t> index = crvFirstFittingMemoryType(properties, typeBits, wanted);
    // Index 0 is a valid type, so the test is for an empty optional, not for zero.
    if (!index) failWithError("ERROR: Couldn't find suitable memory.");
    return *index;
}

bool storesBlueFirst(VkFormat format)
{
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM ||
           format == VK_FORMAT_B8G8R8A8_SNORM;
}
