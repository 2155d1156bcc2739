// Choice of a memory type for host-readable copies of GPU images.
#include "MemoryType.h"

#include "Log.h"

uint32_t findHostVisibleMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& properties,
                                   VkMemoryPropertyFlags wanted)
{
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    failWithError("ERROR: Couldn't find suitable memory.");
}
