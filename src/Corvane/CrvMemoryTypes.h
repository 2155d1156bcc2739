// Memory type choice for the framework's buffers and images and the game's own: pure functions over the
// device's memory table.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <optional>

// Whether memory type index exists, is allowed by memoryTypeBits and has every required flag: the test that
// every memory-type search of the game makes.
bool crvMemoryTypeFits(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits, uint32_t index,
                       VkMemoryPropertyFlags required);

// The lowest-index type that fits (the game's own images and the screenshot's copy); nothing when none.
std::optional<uint32_t> crvFirstFittingMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint32_t memoryTypeBits, VkMemoryPropertyFlags required);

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
