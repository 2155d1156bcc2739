// Test support: copies of images back into host memory.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

// The plain handles the readback needs; borrowed from the test's Vulkan context.
struct GpuAccess {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;  // for the access's queue family
};

// Copies one mip level (layer 0, colour aspect) of an image into host memory, tightly packed. The image is
// expected in currentLayout, having been written before by earlier submissions; it is left in that layout.
// byteSize: bytes of the level (for block formats, whole 4x4 blocks).
std::vector<uint8_t> readImageLevel(const GpuAccess& gpu, VkImage image, uint32_t level, VkExtent2D extent,
                                    VkDeviceSize byteSize, VkImageLayout currentLayout);

// Bytes of one level of a block-compressed (BC1..BC3) or four-byte-per-texel format.
VkDeviceSize levelByteSize(VkFormat format, VkExtent2D extent);
