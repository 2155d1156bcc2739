// Memory type choice for the framework's buffers and images.
#include "CrvMemoryTypes.h"

#include "Log.h"

#include <algorithm>

std::optional<uint32_t> crvChooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                                            VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred)
{
    std::optional<uint32_t> best;
    bool bestPreferred = false;
    VkDeviceSize bestHeapSize = 0;
    const uint32_t typeCount = std::min<uint32_t>(properties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    for (uint32_t i = 0; i < typeCount; ++i) {
        if ((memoryTypeBits & (1u << i)) == 0) continue;
        const VkMemoryType& type = properties.memoryTypes[i];
        if ((type.propertyFlags & required) != required) continue;
        if (type.heapIndex >= properties.memoryHeapCount || type.heapIndex >= VK_MAX_MEMORY_HEAPS) continue;
        // A heap of size zero cannot hold anything, whatever its type promises.
        const VkDeviceSize heapSize = properties.memoryHeaps[type.heapIndex].size;
        if (heapSize == 0) continue;
        const bool hasPreferred = (type.propertyFlags & preferred) == preferred;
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
    const std::optional<uint32_t> index =
        crvChooseMemoryType(properties, requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!index) {
        failWithError("ERROR: Couldn't find suitable memory for image, requirements["
                      << requirements.alignment << ", " << requirements.memoryTypeBits << ", " << requirements.size
                      << "]");
    }
    return *index;
}
