// Test support: a one-time command buffer recorded, submitted alone and waited for, every Vulkan result checked.
// Plain Vulkan, so that the GPU tests and the benchmark programs share it.
#pragma once

#include <vulkan/vulkan.h>

#include <functional>

namespace test_support {

// Told the first call that did not return VK_SUCCESS; nothing after it is submitted or waited for.
using VulkanFailure = std::function<void(VkResult result, const char* call)>;

// Allocates a primary command buffer from pool (of queue's family), has record() fill it, submits it alone to
// queue and waits until the queue is idle; the buffer is freed again. Returns whether every call succeeded.
bool submitOneTimeAndWait(VkDevice device, VkQueue queue, VkCommandPool pool,
                          const std::function<void(VkCommandBuffer)>& record, const VulkanFailure& onFailure);

// The same for the tests: a failing call throws std::runtime_error naming it, which fails the running test.
void submitAndWait(VkDevice device, VkQueue queue, VkCommandPool pool,
                   const std::function<void(VkCommandBuffer)>& record);

}  // namespace test_support
