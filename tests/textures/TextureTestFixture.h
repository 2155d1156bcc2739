// Test support: one framework-initialised Vulkan context shared by the GPU texture and mesh tests.
#pragma once

#include "GpuReadback.h"
#include "VulkanTestContext.h"

#include <gtest/gtest.h>

// Every test runs on the same window and device (made on first use, released at exit) and fails when the
// validation layer reports anything while it runs.
class TextureGpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static test_support::VulkanTestContext& context();
    static VkCommandPool commandPool();  // for the context's queue family
    static GpuAccess gpu();
    // The device's vkCmdPipelineBarrier2KHR when synchronization2 is enabled on it, else null.
    static PFN_vkCmdPipelineBarrier2KHR synchronization2Barrier();

private:
    uint64_t validationMessagesBefore_ = 0;
};
