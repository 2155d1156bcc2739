// Test support: a one-time command buffer recorded, submitted alone and waited for, every Vulkan result checked.
#include "OneTimeSubmit.h"

#include <stdexcept>
#include <string>

namespace test_support {

// Both functions take one command buffer through its whole life, and differ only in how a failure
// reaches the caller. After allocation, each step runs only if the result so far is VK_SUCCESS, so
// the first failure skips the rest and falls through to one shared free and one report.
bool submitOneTimeAndWait(VkDevice device, VkQueue queue, VkCommandPool pool,
                          const std::function<void(VkCommandBuffer)>& record, const VulkanFailure& onFailure)
{
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkResult result = vkAllocateCommandBuffers(device, &allocateInfo, &commandBuffer);
    if (result != VK_SUCCESS) {
        // Nothing was allocated, so this path leaves without the free below.
        onFailure(result, "vkAllocateCommandBuffers");
        return false;
    }
    // Updated before each later step, so that it names the failing call when the report is made.
    const char* call = "vkBeginCommandBuffer";
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vkBeginCommandBuffer(commandBuffer, &beginInfo);
    if (result == VK_SUCCESS) {
        record(commandBuffer);
        call = "vkEndCommandBuffer";
        result = vkEndCommandBuffer(commandBuffer);
    }
    if (result == VK_SUCCESS) {
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        call = "vkQueueSubmit";
        // No fence is needed, because the wait below covers the whole queue.
        result = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
    }
    if (result == VK_SUCCESS) {
        call = "vkQueueWaitIdle";
        result = vkQueueWaitIdle(queue);
    }
    // A buffer whose submission failed is not pending; one that was waited for no longer is.
    vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
    if (result != VK_SUCCESS) {
        // Reported only after the buffer is freed, since onFailure may throw, as throwFailure
        // does.
        onFailure(result, call);
        return false;
    }
    return true;
}

namespace {

[[noreturn]] void throwFailure(VkResult result, const char* call)
{
    throw std::runtime_error(std::string("one-time submission: ") + call + " returned " +
                             std::to_string(static_cast<int>(result)));
}

}  // namespace

void submitAndWait(VkDevice device, VkQueue queue, VkCommandPool pool,
                   const std::function<void(VkCommandBuffer)>& record)
{
    // The returned bool can be dropped: each path that returns false calls throwFailure first, and
    // that never returns.
    submitOneTimeAndWait(device, queue, pool, record, throwFailure);
}

}  // namespace test_support
