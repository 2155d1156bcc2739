// Test support: copies of images back into host memory.
#include "GpuReadback.h"

#include "OneTimeSubmit.h"
#include "SceneHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Where an image in a layout was last used and is used next: the stage that a barrier chains with, and the access
// that the stage makes of it in that layout (none for the present layout).
struct LayoutUse {
    VkPipelineStageFlags stage;
    VkAccessFlags access;
};

// Supplies one side of each barrier in readImageLevel: the source before the copy and, except for
// the present layout, the destination stage after it.
LayoutUse useOf(VkImageLayout layout)
{
    switch (layout) {
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return {VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT};
    // Any other layout is treated as last written by a transfer and next used by one, which suits
    // VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL. A layout used by another stage needs its own case, or
    // the barrier would wait on the wrong work.
    default: return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
    }
}

// Records a layout change for a single mip level of layer 0; the other levels keep their layouts,
// so each level can be read on its own.
void levelBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t level, VkImageLayout from, VkImageLayout to,
                  VkPipelineStageFlags srcStage, VkAccessFlags srcAccess, VkPipelineStageFlags dstStage,
                  VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Both families are ignored because the image stays on one queue family, so no ownership
    // transfer takes place.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace

// Copies the level into a temporary host-visible buffer on the GPU, then from that buffer into the
// returned vector. The byteSize passed in must match what the copy writes for this format and
// extent; levelByteSize gives that number.
std::vector<uint8_t> readImageLevel(const GpuAccess& gpu, VkImage image, uint32_t level, VkExtent2D extent,
                                    VkDeviceSize byteSize, VkImageLayout currentLayout)
{
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = byteSize;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    // The non-fatal check is used because gtest's fatal assertions return without a value, which a
    // function returning a vector can't do.
    EXPECT_EQ(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(gpu.device, buffer, &requirements);
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver may ask for more than byteSize because of alignment, so the allocation takes the
    // size it reports.
    allocateInfo.allocationSize = requirements.size;
    // Host-visible memory can be mapped, and coherent memory needs no invalidation of the mapped
    // range before the read.
    allocateInfo.memoryTypeIndex = findMemoryTypeIndex(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        gpu.physicalDevice);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateMemory(gpu.device, &allocateInfo, nullptr, &memory), VK_SUCCESS);
    vkBindBufferMemory(gpu.device, buffer, memory, 0);

    // The map and memcpy below rely on the copy having finished by the time this call returns.
    test_support::submitAndWait(gpu.device, gpu.queue, gpu.commandPool, [&](VkCommandBuffer commandBuffer) {
        // The writes that filled the image were made available by the dependency that moved it into its layout;
        // this barrier's first scope chains after that dependency's stage.
        const LayoutUse use = useOf(currentLayout);
        const bool readOnly = currentLayout == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ||
                              currentLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // A layout that was only being read has no writes to make available, so its source access
        // is 0 and the stage alone carries the dependency. From the shader-read layout this gives
        // fragment shader with no access, then transfer with transfer read.
        levelBarrier(commandBuffer, image, level, currentLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, use.stage,
                     readOnly ? 0 : use.access, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        // The zeroed buffer offset, row length and image height mean that rows, or rows of blocks,
        // are packed without gaps from the start of the buffer.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        // Puts the level back into the layout the caller named, so that the same image can be read
        // or sampled again. After a return to the present layout no later stage in this submission
        // needs the image, hence bottom of pipe with no access.
        levelBarrier(commandBuffer, image, level, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, currentLayout,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                     currentLayout == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
                         ? VkPipelineStageFlags{VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT}
                         : use.stage,
                     use.access);
    });

    std::vector<uint8_t> bytes(byteSize);
    void* mapped = nullptr;
    vkMapMemory(gpu.device, memory, 0, byteSize, 0, &mapped);
    std::memcpy(bytes.data(), mapped, byteSize);
    vkUnmapMemory(gpu.device, memory);
    // The buffer goes before the memory it is bound to, and both go only after the bytes have been
    // copied out.
    vkDestroyBuffer(gpu.device, buffer, nullptr);
    vkFreeMemory(gpu.device, memory, nullptr);
    return bytes;
}

VkDeviceSize levelByteSize(VkFormat format, VkExtent2D extent)
{
    // Rounds up to whole 4x4 blocks, since a level smaller than a block still stores a full one:
    // width 1 gives 1 block, 4 gives 1 and 5 gives 2.
    const VkDeviceSize blocksWide = (extent.width + 3) / 4;
    const VkDeviceSize blocksHigh = (extent.height + 3) / 4;
    switch (format) {
    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    // BC1 packs a block into 8 bytes, so a 16x16 level takes 4 * 4 * 8 = 128 bytes.
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK: return blocksWide * blocksHigh * 8;
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
    case VK_FORMAT_BC3_UNORM_BLOCK:
    // BC2 and BC3 use 16 bytes a block, so even a 1x1 level takes 16 bytes.
    case VK_FORMAT_BC3_SRGB_BLOCK: return blocksWide * blocksHigh * 16;
    // The width is widened first so that the product is computed in 64 bits. Every format not
    // listed above is counted as four bytes per texel, so a format of another size needs its own
    // case.
    default: return VkDeviceSize(extent.width) * extent.height * 4;
    }
}
