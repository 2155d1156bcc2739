// The steps every plain-Vulkan resource of the game shares: one-time submission, images with memory, samplers.
#include "GpuResources.h"

OneTimeSubmitResults submitOneTimeCommandsAndWait(VkDevice device, VkQueue queue, VkCommandPool commandPool,
                                                  VkCommandBuffer commandBuffer)
{
    OneTimeSubmitResults results;
    results.ending = vkEndCommandBuffer(commandBuffer);
    if (results.ending < 0) {
        // A command buffer whose recording failed is never submitted; the submission carries the failure.
        results.submission = results.ending;
        vkFreeCommandBuffers(device, commandPool, 1, &commandBuffer);
        return results;
    }

    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    results.fenceCreation = vkCreateFence(device, &fenceInfo, nullptr, &fence);

    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffer;
    results.submission = vkQueueSubmit(queue, 1, &submitInfo, fence);
    if (results.submission < 0) {
        results.wait = results.submission;
    } else if (fence != VK_NULL_HANDLE) {
        results.wait = vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    } else {
        results.wait = vkQueueWaitIdle(queue);
    }

    // A wait that failed (a lost device) leaves the submission pending for all the game knows: its fence and
    // command buffer stay, for the process's end to release, rather than be destroyed while in use.
    if (results.submission >= 0 && results.wait < 0) return results;
    if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
    vkFreeCommandBuffers(device, commandPool, 1, &commandBuffer);
    return results;
}

ImageWithMemory createImageWithMemory(VkPhysicalDevice physicalDevice, VkDevice device, const ImageWithMemorySpec& spec,
                                      MemoryTypeSearch chooseType, ImageWithMemoryResults* results)
{
    ImageWithMemoryResults outcome;
    ImageWithMemory resource;

    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = spec.format;
    imageInfo.extent = {spec.width, spec.height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = spec.tiling;
    imageInfo.usage = spec.usage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    outcome.image = vkCreateImage(device, &imageInfo, nullptr, &resource.image);
    // Each step needs the one before: the first failure ends the steps, and its caller's check reports it.
    auto finish = [&]() {
        if (results != nullptr) *results = outcome;
        return resource;
    };
    if (outcome.image < 0) return finish();

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, resource.image, &requirements);
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = chooseType(requirements.memoryTypeBits, spec.memoryFlags, physicalDevice);
    outcome.allocation = vkAllocateMemory(device, &allocateInfo, nullptr, &resource.memory);
    if (outcome.allocation < 0) return finish();
    outcome.binding = vkBindImageMemory(device, resource.image, resource.memory, 0);
    if (outcome.binding < 0) return finish();

    if (spec.withView) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = resource.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = spec.format;
        viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                               VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        outcome.view = vkCreateImageView(device, &viewInfo, nullptr, &resource.view);
    }

    return finish();
}

void destroyImageWithMemory(VkDevice device, ImageWithMemory& resource)
{
    // A view must not outlive its image, nor an image the memory bound to it.
    vkDestroyImageView(device, resource.view, nullptr);
    vkDestroyImage(device, resource.image, nullptr);
    vkFreeMemory(device, resource.memory, nullptr);
    resource = ImageWithMemory{};
}

VkSamplerCreateInfo linearSamplerCreateInfo(VkSamplerAddressMode addressMode, float maxLod, VkBorderColor borderColor)
{
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = addressMode;
    info.addressModeV = addressMode;
    info.addressModeW = addressMode;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    info.minLod = 0.0f;
    info.maxLod = maxLod;
    info.borderColor = borderColor;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}
