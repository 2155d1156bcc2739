// The room's procedural noise texture, computed on the CPU and uploaded into a device-local image.
#pragma once

#include "GpuResources.h"

#include <vulkan/vulkan.h>

#include <cstdint>

// Owned by the caller: released with destroyImageWithMemory at shutdown.
using NoiseTexture = ImageWithMemory;

NoiseTexture createNoiseTexture(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue,
                                VkCommandPool commandPool, uint32_t width, uint32_t height, VkFormat format);
