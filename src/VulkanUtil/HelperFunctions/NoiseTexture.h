// The room's procedural noise texture, computed on the CPU and uploaded into a device-local image.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

// Owned by the caller: destroy the view and image and free the memory at shutdown.
struct NoiseTexture {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

NoiseTexture createNoiseTexture(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue,
                                VkCommandPool commandPool, uint32_t width, uint32_t height, VkFormat format);
