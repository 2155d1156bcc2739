// Uploads the room's procedural noise pixels into a device-local image the caller owns.
#include "NoiseTexture.h"

#include "Log.h"
#include "Noise.h"
#include "SceneHelpers.h"

// Creates the sampled image, lets the CPU write the noise into a temporary host-visible buffer,
// and copies that buffer into the image with a one-time command buffer. The call blocks until the
// GPU has finished, so the returned texture is ready for fragment shaders and the temporary buffer
// is already gone. The queue must accept commands from commandPool's family.
NoiseTexture createNoiseTexture(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue,
                                VkCommandPool commandPool, uint32_t width, uint32_t height, VkFormat format)
{
    ImageWithMemorySpec spec;
    spec.width = width;
    spec.height = height;
    spec.format = format;
    // TRANSFER_DST allows the copy below and SAMPLED allows shader reads; Vulkan requires both to
    // be declared at creation.
    spec.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    ImageWithMemoryResults created;
    NoiseTexture texture = createImageWithMemory(physicalDevice, device, spec, findMemoryTypeIndex, &created);
    // Nothing is bound, mapped or recorded for an image or memory that failed: the first failure ends the game.
    failOnVulkanError(created.image, "vkCreateImage (the noise texture)");
    failOnVulkanError(created.allocation, "vkAllocateMemory (the noise texture)");
    failOnVulkanError(created.binding, "vkBindImageMemory (the noise texture)");
    failOnVulkanError(created.view, "vkCreateImageView (the noise texture)");

    // Four bytes per texel: the pixels are written as R8G8B8A8 whatever format the caller names.
    const VkDeviceSize stagingSize = static_cast<VkDeviceSize>(width) * height * 4;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = stagingSize;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer staging = VK_NULL_HANDLE;
    failOnVulkanError(vkCreateBuffer(device, &bufferInfo, nullptr, &staging), "vkCreateBuffer (the noise's staging)");

    VkMemoryRequirements bufferRequirements{};
    vkGetBufferMemoryRequirements(device, staging, &bufferRequirements);
    VkMemoryAllocateInfo bufferAllocation{};
    bufferAllocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    bufferAllocation.allocationSize = bufferRequirements.size;
    // Host-visible memory can be mapped, and host-coherent memory needs no explicit flush after
    // the CPU writes, which is why none follows the fill.
    bufferAllocation.memoryTypeIndex =
        findMemoryTypeIndex(bufferRequirements.memoryTypeBits,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, physicalDevice);
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    failOnVulkanError(vkAllocateMemory(device, &bufferAllocation, nullptr, &stagingMemory),
                      "vkAllocateMemory (the noise's staging)");
    failOnVulkanError(vkBindBufferMemory(device, staging, stagingMemory, 0),
                      "vkBindBufferMemory (the noise's staging)");

    void* mapped = nullptr;
    failOnVulkanError(vkMapMemory(device, stagingMemory, 0, stagingSize, 0, &mapped),
                      "vkMapMemory (the noise's staging)");
    // Writes straight into the mapped buffer, which holds width * height * 4 bytes: 256 x 256
    // texels take 262144.
    fillNoisePixels(width, height, static_cast<uint8_t*>(mapped));
    vkUnmapMemory(device, stagingMemory);

    const VkCommandBuffer commandBuffer = beginOneTimeCommandBuffer(device, commandPool);

    // UNDEFINED lets the driver discard the old contents, which is fine because the copy
    // overwrites the whole level. Nothing earlier has to be waited for.
    recordImageLayoutBarrier(commandBuffer, texture.image, 0, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Row length and height are counted in texels, not bytes; equal to the image's size, they
    // describe rows without padding.
    region.bufferRowLength = width;
    region.bufferImageHeight = height;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, staging, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Makes the copy's writes visible to fragment shader reads and moves the image to the layout
    // in which it is sampled. A shader stage other than the fragment stage would have to be added
    // here.
    recordImageLayoutBarrier(commandBuffer, texture.image, 0, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                             VK_ACCESS_SHADER_READ_BIT);
    const OneTimeSubmitResults submitted = submitOneTimeCommandsAndWait(device, queue, commandPool, commandBuffer);
    // Silent when all is well, as ever.
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (the noise's upload)");
    // The results are checked in the order the steps ran, so the first one that failed is the one
    // reported.
    failOnVulkanError(submitted.fenceCreation, "vkCreateFence (the noise's upload)");
    failOnVulkanError(submitted.submission, "vkQueueSubmit (the noise's upload)");
    failOnVulkanError(submitted.wait, "vkWaitForFences (the noise's upload)");

    // Must stay after the checked wait, because the copy reads this buffer on the GPU. The buffer
    // goes before the memory bound to it.
    vkDestroyBuffer(device, staging, nullptr);
    vkFreeMemory(device, stagingMemory, nullptr);
    return texture;
}
