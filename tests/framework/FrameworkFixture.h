// Fixture of the framework GPU tests: a fresh context per test, stdout captured, validation messages counted.
#pragma once

#include "VulkanTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_support {

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Output written since the last call (also echoed to the real stdout at the end of the test).
    std::string takeOutput();
    void startContext(bool withDepth, uint32_t width = 256, uint32_t height = 256);
    // One whole frame; record() runs between crvStartRecordingCommands and crvEndRecordingCommands.
    void runFrame(const std::function<void(VkCommandBuffer)>& record = {});

    // The same, reading the centre texel of the image before it is presented, as {R, G, B} whatever the format.
    std::array<uint8_t, 3> runFrameAndReadCentre(const std::function<void(VkCommandBuffer)>& record);

    std::unique_ptr<VulkanTestContext> context;

private:
    std::string allOutput_;
    uint64_t frameworkMessagesBefore_ = 0;
    uint64_t contextMessagesBefore_ = 0;
};

// A pipeline config drawing the test triangle, built from memory.
CrvGraphicsPipelineConfig trianglePipelineConfig(const std::string& vertexShader, const std::string& fragmentShader);

}  // namespace test_support
