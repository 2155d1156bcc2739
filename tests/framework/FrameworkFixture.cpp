// Fixture of the framework GPU tests: a fresh context per test, stdout captured, validation messages counted.
#include "FrameworkFixture.h"

#include <iostream>

namespace test_support {

// Gives each test captured output and a check that it caused no validation messages. SetUp notes
// both message counters and starts the capture, but the context exists only once the test calls
// startContext. During the test takeOutput cuts the capture into pieces and collects them, and
// TearDown compares counters and text after the context is gone.
void FrameworkTest::SetUp()
{
    frameworkMessagesBefore_ = crvGetValidationMessageCount();
    contextMessagesBefore_ = contextValidationMessageCount();
    ::testing::internal::CaptureStdout();
}

void FrameworkTest::TearDown()
{
    // Destroyed while the capture still runs and before the counters are read, so messages about
    // leaked objects count too.
    context.reset();
    // takeOutput starts a new capture, which the next line ends to give the real stdout back.
    takeOutput();
    ::testing::internal::GetCapturedStdout();
    std::cout << allOutput_;
    std::cout.flush();
    EXPECT_EQ(crvGetValidationMessageCount(), frameworkMessagesBefore_);
    EXPECT_EQ(contextValidationMessageCount(), contextMessagesBefore_);
    EXPECT_EQ(allOutput_.find("ERROR:   messageIdNumber["), std::string::npos);
    EXPECT_EQ(allOutput_.find("WARNING: messageIdNumber["), std::string::npos);
}

std::string FrameworkTest::takeOutput()
{
    // Text still buffered in std::cout would otherwise miss this piece.
    std::cout.flush();
    std::string output = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    allOutput_ += output;
    return output;
}

void FrameworkTest::startContext(bool withDepth, uint32_t width, uint32_t height)
{
    context = std::make_unique<VulkanTestContext>(width, height);
    context->initFramework(withDepth);
}

void FrameworkTest::runFrame(const std::function<void(VkCommandBuffer)>& record)
{
    crvWaitForNextSwapchainImage();
    crvStartRecordingCommands();
    // The default argument is an empty function, and calling that would throw; such a frame only
    // clears.
    if (record) record(crvGetCurrentCommandBuffer());
    crvEndRecordingCommands();
    crvPresentCurrentSwapchainImage();
}

std::array<uint8_t, 3> FrameworkTest::runFrameAndReadCentre(const std::function<void(VkCommandBuffer)>& record)
{
    crvWaitForNextSwapchainImage();
    crvStartRecordingCommands();
    record(crvGetCurrentCommandBuffer());
    crvEndRecordingCommands();
    // Read after the recording has ended and before presenting hands the image back.
    const auto texel = context->readSwapchainTexel(context->extent.width / 2, context->extent.height / 2);
    crvPresentCurrentSwapchainImage();
    const bool bgr = context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB ||
                     context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_UNORM;
    return bgr ? std::array<uint8_t, 3>{texel[2], texel[1], texel[0]}
               : std::array<uint8_t, 3>{texel[0], texel[1], texel[2]};
}

CrvGraphicsPipelineConfig trianglePipelineConfig(const std::string& vertexShader, const std::string& fragmentShader)
{
    // Keeps pointers only: both strings must outlive the config.
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    return config;
}

}  // namespace test_support
