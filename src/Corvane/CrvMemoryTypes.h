// Memory type choice for the framework's buffers and images: pure functions over the device's memory table.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <optional>

// The memory type for a resource allowed by memoryTypeBits: its flags contain every required flag and its heap
// is not empty. Among those, a type that also has every preferred flag wins; then the one on the largest heap;
// then the lowest index. Nothing when no type fits.
std::optional<uint32_t> crvChooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                                            VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred);

// A buffer's (or raw allocation's) type with every required flag. Fatal ("ERROR: Couldn't find suitable memory
// of size[...]...") when none.
uint32_t crvRequireBufferMemoryType(const VkPhysicalDeviceMemoryProperties& properties, VkDeviceSize size,
                                    const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required);

// A host-coherent buffer's type: host-visible and host-coherent are both required, since nothing ever flushes
// or invalidates its mapped memory. Fatal as above when none.
uint32_t crvRequireHostCoherentMemoryType(const VkPhysicalDeviceMemoryProperties& properties, VkDeviceSize size,
                                          const VkMemoryRequirements& requirements);

// A device-local image's type: device-local preferred, any allowed type otherwise. Fatal ("ERROR: Couldn't find
// suitable memory for image, ...") when the image allows none.
uint32_t crvRequireImageMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                   const VkMemoryRequirements& requirements);
