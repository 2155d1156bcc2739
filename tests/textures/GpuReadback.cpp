// Test support: copies of images back into host memory.
#include "GpuReadback.h"

#include "OneTimeSubmit.h"
#include "SceneHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

void levelBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t level, VkImageLayout from, VkImageLayout to,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace

std::vector<uint8_t> readImageLevel(const GpuAccess& gpu, VkImage image, uint32_t level, VkExtent2D extent,
                                    VkDeviceSize byteSize, VkImageLayout currentLayout)
{
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = byteSize;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(gpu.device, buffer, &requirements);
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = findMemoryTypeIndex(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        gpu.physicalDevice);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateMemory(gpu.device, &allocateInfo, nullptr, &memory), VK_SUCCESS);
    vkBindBufferMemory(gpu.device, buffer, memory, 0);

    test_support::submitAndWait(gpu.device, gpu.queue, gpu.commandPool, [&](VkCommandBuffer commandBuffer) {
        levelBarrier(commandBuffer, image, level, currentLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        levelBarrier(commandBuffer, image, level, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, currentLayout,
                     VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT);
    });

    std::vector<uint8_t> bytes(byteSize);
    void* mapped = nullptr;
    vkMapMemory(gpu.device, memory, 0, byteSize, 0, &mapped);
    std::memcpy(bytes.data(), mapped, byteSize);
    vkUnmapMemory(gpu.device, memory);
    vkDestroyBuffer(gpu.device, buffer, nullptr);
    vkFreeMemory(gpu.device, memory, nullptr);
    return bytes;
}

VkDeviceSize levelByteSize(VkFormat format, VkExtent2D extent)
{
    const VkDeviceSize blocksWide = (extent.width + 3) / 4;
    const VkDeviceSize blocksHigh = (extent.height + 3) / 4;
    switch (format) {
    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK: return blocksWide * blocksHigh * 8;
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK: return blocksWide * blocksHigh * 16;
    default: return VkDeviceSize(extent.width) * extent.height * 4;
    }
}
