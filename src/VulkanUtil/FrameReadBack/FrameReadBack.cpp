// The frame copied back to the host, for both screenshots.
#include "FrameReadBack.h"

#include "GpuResources.h"
#include "Log.h"
#include "MemoryType.h"
#include "SceneHelpers.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The screenshot's transfer-to-transfer barriers: colour aspect, first mip level and layer.
void recordBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                   VkAccessFlags srcAccess, VkAccessFlags dstAccess)
{
    recordImageLayoutBarrier(commandBuffer, image, 0, oldLayout, newLayout, VK_PIPELINE_STAGE_TRANSFER_BIT, srcAccess,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, dstAccess);
}

// A result of a read-back step, checked as checkVulkanCall checks (a failure ends the game, its line naming what
// failed; a success writes the CHECK line the headless screenshot has always printed), or, quiet (a player's
// screenshot, which tells of itself in one line), as failOnVulkanError checks. The lines name the step's own line
// of this file.
void checkStep(VkResult result, const char* what, bool quiet, const char* file, int line)
{
    if (!quiet) {
        ::taldor_log::checkCall(result, what, file, line);
    } else if (result < 0) {
        ::taldor_log::failVulkan(result, what, file, line);
    }
}

bool outOfMemory(VkResult result)
{
    return result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A step that makes what the copy needs (its pool, its command buffer, its image and memory, the mapping): quiet (a
// player's screenshot, which is optional), a lack of memory for it is the screenshot's failure, told by the
// caller, and the game plays on; otherwise as checkStep. True when the step failed so.
bool allocationFailed(VkResult result, const char* what, bool quiet, std::string& failure, const char* file, int line)
{
    if (quiet && outOfMemory(result)) {
        failure = std::string(what) + " failed with " + vulkanResultName(result);
        return true;
    }
    checkStep(result, what, quiet, file, line);
    return false;
}

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the console line must name the step's line, not the helper's.
#define checkReadBack(result, what) checkStep((result), (what), quiet, __FILE__, __LINE__)
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): as checkReadBack, for a step whose lack of memory is no end.
#define allocationReadBack(result, what) allocationFailed((result), (what), quiet, failure, __FILE__, __LINE__)

// The copy of a frame that both screenshots share: the headless run's PPM file and the player's picture (F12),
// which is encoded and written elsewhere, away from the frames.
std::string readBackImage(VkImage image, int32_t width, int32_t height, VkFormat format, VkDevice device,
                          VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex, FramePixels& out,
                          bool quiet)
{
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = queueFamilyIndex;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    std::string failure;
    if (allocationReadBack(vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool),
                           "vkCreateCommandPool (the screenshot's)")) {
        return failure;
    }

    VkResult allocation = VK_SUCCESS;
    const VkCommandBuffer commandBuffer = beginOneTimeCommandBuffer(device, commandPool, &allocation);
    if (allocationReadBack(allocation, "vkAllocateCommandBuffers (the screenshot's)")) {
        vkDestroyCommandPool(device, commandPool, nullptr);
        return failure;
    }

    // The frame's colour writes, submitted before, must land before the copy reads the image: on a GPU that
    // overlaps submissions the file would otherwise hold a half-drawn frame. The render pass's last dependency
    // made them available as it moved the image to the present layout; this barrier's first scope chains after
    // that dependency's stage, and an image in the present layout has no access of its own to make available.
    recordImageLayoutBarrier(commandBuffer, image, 0, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);

    const VkExtent3D extent{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
    ImageWithMemorySpec spec;
    spec.width = extent.width;
    spec.height = extent.height;
    spec.format = VK_FORMAT_R8G8B8A8_UNORM;
    spec.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Linear tiling lets the host read the rows straight from the mapped memory.
    spec.tiling = VK_IMAGE_TILING_LINEAR;
    spec.memoryFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    spec.withView = false;
    ImageWithMemoryResults created;
    ImageWithMemory host = createImageWithMemory(
        physicalDevice, device, spec,
        [](uint32_t typeBits, VkMemoryPropertyFlags wanted, VkPhysicalDevice physical) {
            return findHostVisibleMemoryType(typeBits, physical, wanted);
        },
        &created);
    // Nothing recorded so far has been submitted: a copy that cannot be made leaves the frame's image as it was.
    if (allocationReadBack(created.image, "vkCreateImage (the screenshot's copy)") ||
        allocationReadBack(created.allocation, "vkAllocateMemory (the screenshot's copy)") ||
        allocationReadBack(created.binding, "vkBindImageMemory (the screenshot's copy)")) {
        destroyImageWithMemory(device, host);
        vkDestroyCommandPool(device, commandPool, nullptr);
        return failure;
    }
    const VkImage hostImage = host.image;

    recordBarrier(commandBuffer, hostImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                  VK_ACCESS_TRANSFER_WRITE_BIT);

    VkImageCopy region{};
    region.srcSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = extent;
    vkCmdCopyImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, hostImage,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    recordBarrier(commandBuffer, hostImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT);
    // Back for the present, which waits for the frame's semaphore and needs no access made visible to it.
    recordBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                  VK_ACCESS_TRANSFER_READ_BIT, 0);
    const OneTimeSubmitResults submitted = submitOneTimeCommandsAndWait(device, queue, commandPool, commandBuffer);
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (the screenshot's copy)");
    checkReadBack(submitted.fenceCreation, "vkCreateFence (the screenshot's copy)");
    checkReadBack(submitted.submission, "vkQueueSubmit (the screenshot's copy)");
    checkReadBack(submitted.wait, "vkWaitForFences (the screenshot's copy)");

    VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
    VkSubresourceLayout layout{};
    vkGetImageSubresourceLayout(device, hostImage, &subresource, &layout);
    void* mapped = nullptr;
    if (!allocationReadBack(vkMapMemory(device, host.memory, 0, VK_WHOLE_SIZE, 0, &mapped),
                            "vkMapMemory (the screenshot's copy)")) {
        failure = "the copied image could not be mapped";
    }
    if (mapped != nullptr) {
        const uint8_t* first = static_cast<const uint8_t*>(mapped) + layout.offset;
        const auto pitch = static_cast<std::size_t>(layout.rowPitch);
        const std::size_t size =
            height > 0 ? pitch * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width) * 4 : 0;
        try {
            std::vector<uint8_t> bytes(first, first + size);
            out.width = width;
            out.height = height;
            out.rowPitch = pitch;
            out.blueFirst = storesBlueFirst(format);
            out.bytes = std::move(bytes);
            failure.clear();
        } catch (const std::bad_alloc&) {
            // Quiet or not, the copy on the host is the one step that may run out of the process's memory.
            failure = "no memory for the frame's copy (" + std::to_string(size) + " bytes)";
        }
        vkUnmapMemory(device, host.memory);
    }
    destroyImageWithMemory(device, host);
    vkDestroyCommandPool(device, commandPool, nullptr);
    return failure;
}

uint32_t findHostVisibleMemoryType(uint32_t typeBits, VkPhysicalDevice physicalDevice, VkMemoryPropertyFlags wanted)
{
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    return findHostVisibleMemoryType(typeBits, properties, wanted);
}
