// Choice of a memory type for host-readable copies of GPU images.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

// The first memory type index i whose bit is set in typeBits and whose property flags contain every wanted
// flag. Fatal ("ERROR: Couldn't find suitable memory.") when there is none.
uint32_t findHostVisibleMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& properties,
                                   VkMemoryPropertyFlags wanted);
