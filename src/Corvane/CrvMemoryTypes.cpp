// Memory type choice for the framework's buffers and images and the game's own.
#include "CrvMemoryTypes.h"

#include "Log.h"

#include <algorithm>

// Picks a Vulkan memory type index from the device's table of types and heaps, holding no state of
// its own. One test, whether a type exists, is allowed and has the required flags, sits under both
// searches: one stops at the first match, the other ranks the matches by preferred flags and heap
// size. The functions that must return an index wrap the ranking search, turn their resource's
// needs into required or preferred flags, and report an error with the requirements when nothing
// fits.
bool crvMemoryTypeFits(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits, uint32_t index,
                       VkMemoryPropertyFlags required)
{
    // Bits beyond the device's type count name types that do not exist.
    const uint32_t typeCount = std::min<uint32_t>(properties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    // The count test comes first, which also keeps the shift below 32, the width of the mask.
    if (index >= typeCount || (memoryTypeBits & (1u << index)) == 0) return false;
    // With required 0 every allowed type passes.
    return (properties.memoryTypes[index].propertyFlags & required) == required;
}

std::optional<uint32_t> crvFirstFittingMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t memoryTypeBits, VkMemoryPropertyFlags required)
{
    // Running to the array's limit is fine: crvMemoryTypeFits refuses an index past the device's
    // count before reading its entry.
    for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES; ++i) {
        if (crvMemoryTypeFits(properties, memoryTypeBits, i, required)) return i;
    }
    return std::nullopt;
}

std::optional<uint32_t> crvChooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                                            VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred)
{
    std::optional<uint32_t> best;
    bool bestPreferred = false;
    VkDeviceSize bestHeapSize = 0;
    for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES; ++i) {
        if (!crvMemoryTypeFits(properties, memoryTypeBits, i, required)) continue;
        const VkMemoryType& type = properties.memoryTypes[i];
        // The heap index is checked before it is used to read memoryHeaps.
        if (type.heapIndex >= properties.memoryHeapCount || type.heapIndex >= VK_MAX_MEMORY_HEAPS) continue;
        // A heap of size zero cannot hold anything, whatever its type promises.
        const VkDeviceSize heapSize = properties.memoryHeaps[type.heapIndex].size;
        if (heapSize == 0) continue;
        // With preferred 0 this is true for every type, so heap size alone ranks them.
        const bool hasPreferred = (type.propertyFlags & preferred) == preferred;
        // The strict comparison keeps the lower index on a tie. Say type 0 lacks the preferred
        // flags on an 8 GiB heap, and types 1 and 2 have them on one 4 GiB heap: 1 replaces 0
        // despite its smaller heap, and 2 does not replace 1.
        const bool better =
            !best || (hasPreferred && !bestPreferred) || (hasPreferred == bestPreferred && heapSize > bestHeapSize);
        if (better) {
            best = i;
            bestPreferred = hasPreferred;
            bestHeapSize = heapSize;
        }
    }
    return best;
}

uint32_t crvRequireBufferMemoryType(const VkPhysicalDeviceMemoryProperties& properties, VkDeviceSize size,
                                    const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required)
{
    const std::optional<uint32_t> index = crvChooseMemoryType(properties, requirements.memoryTypeBits, required, 0);
    if (!index) {
        failWithError("ERROR: Couldn't find suitable memory of size["
                      << size << "] and requirements[" << requirements.alignment << ", " << requirements.memoryTypeBits
                      << ", " << requirements.size << "]");
    }
    return *index;
}

uint32_t crvRequireHostCoherentMemoryType(const VkPhysicalDeviceMemoryProperties& properties, VkDeviceSize size,
                                          const VkMemoryRequirements& requirements)
{
    return crvRequireBufferMemoryType(properties, size, requirements,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
}

uint32_t crvRequireImageMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                   const VkMemoryRequirements& requirements)
{
    // Nothing is required, so an image still gets a type when no device-local one is allowed.
    const std::optional<uint32_t> index =
        crvChooseMemoryType(properties, requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!index) {
        failWithError("ERROR: Couldn't find suitable memory for image, requirements["
                      << requirements.alignment << ", " << requirements.memoryTypeBits << ", " << requirements.size
                      << "]");
    }
    return *index;
}
