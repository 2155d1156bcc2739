// The choices of a host-readable copy of a GPU image: its memory type, and the order of its pixels' bytes.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

// The first memory type index i whose bit is set in typeBits and whose property flags contain every wanted
// flag. Fatal ("ERROR: Couldn't find suitable memory.") when there is none.
uint32_t findHostVisibleMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& properties,
                                   VkMemoryPropertyFlags wanted);

// True for the three formats whose pixels lie in memory as B, G, R, A.
bool storesBlueFirst(VkFormat format);
