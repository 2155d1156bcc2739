// The frame cycle on the real driver: frame counter, the lazily trimmed command-buffer queue, fatal misuse.
#include "FrameworkFixture.h"

#include "Log.h"
#include "TestShaders.h"

namespace {

using test_support::FrameworkTest;
using test_support::VulkanTestContext;

// Drives whole frames through the framework in the order wait, start recording, end recording,
// present, and checks the state it reports between those steps. Texels read back from the
// swapchain image show that clearing and drawing really arrived there, also after the swapchain
// was replaced by one of another size. The misuse tests make calls too early or with handles the
// framework cannot use, each in a child process that hands back the fatal message. Those tables
// also pin down which check comes first when a call is wrong in two ways.
TEST_F(FrameworkTest, ManyFramesKeepSwapchainImageCountPlusOneCommandBuffers)
{
    startContext(true);
    const size_t imageCount = context->swapchainImages.size();
    // The counter stands at -1 until the first wait, which makes the first frame number 0.
    EXPECT_EQ(crvGetFrameCounter(), -1);
    EXPECT_EQ(crvGetCommandBufferCount(), 0u);

    // Long enough to fill the queue and then stay at its limit: with 3 images this is 13 frames,
    // and the limit of 4 command buffers is reached in frame 3.
    const int frames = static_cast<int>(3 * imageCount + 4);
    for (int frame = 0; frame < frames; ++frame) {
        crvWaitForNextSwapchainImage();
        ASSERT_EQ(crvGetFrameCounter(), frame);
        ASSERT_LT(crvGetCurrentSwapchainImageIndex(), imageCount);
        crvStartRecordingCommands();
        // Grows by one per frame up to imageCount + 1. With 3 images, frames 0, 1, 2 and 3 expect
        // 1, 2, 3 and 4, and later frames stay at 4. Ending the recording must not change the
        // count.
        const size_t expected = std::min<size_t>(static_cast<size_t>(frame) + 1, imageCount + 1);
        ASSERT_EQ(crvGetCommandBufferCount(), expected) << "after start of frame " << frame;
        crvEndRecordingCommands();
        ASSERT_EQ(crvGetCommandBufferCount(), expected) << "after end of frame " << frame;
        crvPresentCurrentSwapchainImage();
    }
    EXPECT_EQ(crvGetDevice(), context->device);
}

TEST_F(FrameworkTest, ClearColourReachesTheSwapchainImage)
{
    startContext(false);
    // The context clears to opaque black; nothing drawn leaves it black.
    const auto centre = runFrameAndReadCentre([](VkCommandBuffer) {});
    EXPECT_EQ(centre, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(FrameworkTest, CommandPoolAndSubmissionsUseTheGivenQueueFamily)
{
    startContext(true);
    EXPECT_EQ(crvGetQueueFamilyIndex(), context->queueFamilyIndex);
    // A frame through the framework's own pool and queue; the validation layer checks pool and queue agree.
    runFrame();
    // Lets the submitted work finish before the fixture destroys the context.
    vkDeviceWaitIdle(context->device);
}

// After a window size change the rebuilt swapchain is handed over: views, framebuffers, viewport and scissor follow
// the new extent, and pipelines built before it keep drawing.
class SwapchainRebuildTest : public FrameworkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SwapchainRebuildTest, FramesFollowTheNewExtentWithTheOldPipelines)
{
    const bool withDepth = GetParam();
    startContext(withDepth, 256, 256);
    // The pipeline config keeps only pointers to these strings, so they must live until the
    // pipeline is created.
    const std::string vertex = test_support::triangleVertexShader(0.5f);
    const std::string fragment = test_support::colourFragmentShader(1.0f, 0.0f, 0.0f);
    // With true the config holds the shader sources themselves; with false, as in the misuse table
    // below, it names files.
    const VkPipeline pipeline = crvCreateGraphicsPipeline(test_support::trianglePipelineConfig(vertex, fragment), true);
    auto drawTriangle = [pipeline](VkCommandBuffer commandBuffer) {
        crvCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    };
    // One frame at the old 256 x 256 extent, so the pipeline has already been used when the
    // swapchain changes.
    runFrame(drawTriangle);

    // The first size is wider and lower than 256 x 256, the second narrower and higher, so each
    // side both grows and shrinks.
    for (const VkExtent2D size : {VkExtent2D{400, 180}, VkExtent2D{150, 300}}) {
        // The context is resized first, because swapchainConfig must describe the new swapchain
        // when the framework takes it over.
        context->resize(size.width, size.height);
        crvRecreateSwapchainResources(context->swapchainConfig(withDepth));
        EXPECT_FALSE(crvSwapchainNeedsRebuild());
        EXPECT_EQ(crvGetSwapchainExtent().width, size.width);
        EXPECT_EQ(crvGetSwapchainExtent().height, size.height);
        for (int frame = 0; frame < 3; ++frame) {
            crvWaitForNextSwapchainImage();
            crvStartRecordingCommands();
            drawTriangle(crvGetCurrentCommandBuffer());
            crvEndRecordingCommands();
            // The far corner lies outside the old 256 x 256 viewport in one direction or the other.
            const auto corner = context->readSwapchainTexel(size.width - 1, size.height - 1);
            crvPresentCurrentSwapchainImage();
            // Red is the third byte in the BGRA formats and the first one otherwise.
            const bool bgr = context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB ||
                             context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_UNORM;
            // The triangle is pure red and the clear colour black, so 255 here can only come from
            // the draw. At 400 x 180 the texel read is (399, 179), which a viewport still 256 wide
            // would leave black.
            EXPECT_EQ(bgr ? corner[2] : corner[0], 255) << size.width << " x " << size.height << " frame " << frame;
        }
    }
    // Vulkan forbids destroying a pipeline while submitted command buffers that use it are still
    // running.
    vkDeviceWaitIdle(context->device);
    crvDestroyGraphicsPipeline(pipeline);
}

// Bool() yields false and true, so the test runs once without and once with a depth attachment.
INSTANTIATE_TEST_SUITE_P(DepthOrNot, SwapchainRebuildTest, ::testing::Bool());

TEST(FrameworkFatal, MisuseBeforeInitialisation)
{
    const std::string notInitialized = "Framework not initialized. Ensure to invoke crvInitFramework beforehand!";
    // The destroy calls answer with this other text, although crvInitFramework was never called
    // here either.
    const std::string destroyed = "Framework not initialized. Ensure to not invoke crvDestroyFramework beforehand!";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"wait", [] { crvWaitForNextSwapchainImage(); }, notInitialized},
        {"start", [] { crvStartRecordingCommands(); }, notInitialized},
        {"end", [] { crvEndRecordingCommands(); }, notInitialized},
        {"present", [] { crvPresentCurrentSwapchainImage(); }, notInitialized},
        {"buffer", [] { crvCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT); },
         notInitialized},
        {"image",
         [] {
             crvCreateDeviceLocalImageWithBackingMemory(4, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1,
                                                        0);
         },
         notInitialized},
        {"copy",
         [] {
             const int data = 0;
             // The buffer handle is null as well, yet the message about initialisation is
             // expected: that check comes before the one on the handle.
             crvCopyDataIntoHostCoherentBuffer(VK_NULL_HANDLE, &data, sizeof data);
         },
         notInitialized},
        {"destroy buffer", [] { crvDestroyHostCoherentBufferAndItsBackingMemory(VK_NULL_HANDLE); }, destroyed},
        {"destroy image", [] { crvDestroyImageAndItsBackingMemory(VK_NULL_HANDLE); }, destroyed},
        {"destroy pipeline", [] { crvDestroyGraphicsPipeline(VK_NULL_HANDLE); }, destroyed},
        {"pipeline from files",
         [] {
             CrvGraphicsPipelineConfig config;
             config.vertexShader = "missing.vert";
             config.fragmentShader = "missing.frag";
             // Neither file exists, but the missing initialisation must be reported before the
             // framework tries to read them.
             crvCreateGraphicsPipeline(config, false);
         },
         notInitialized},
        {"command buffer", [] { crvGetCurrentCommandBuffer(); },
         "There are no command buffers. Have you called crvStartRecordingCommands beforehand?"},
    };
    for (const Case& c : cases) EXPECT_EQ(test_support::fatalMessageInChild(c.call), c.expected) << c.name;
}

TEST(FrameworkFatal, MisuseAfterInitialisation)
{
    struct Case {
        const char* name;
        // Takes the context as an argument because it only comes into being in the child, after
        // this table was built.
        std::function<void(VulkanTestContext&)> call;
        std::string expected;
    };
    const Case cases[] = {
        {"command buffer before the first start", [](VulkanTestContext&) { crvGetCurrentCommandBuffer(); },
         "There are no command buffers. Have you called crvStartRecordingCommands beforehand?"},
        {"end before the first start", [](VulkanTestContext&) { crvEndRecordingCommands(); },
         "There are no command buffers which could be recording.Have you called crvStartRecordingCommands beforehand?"},
        {"null buffer copy",
         [](VulkanTestContext&) {
             const int data = 0;
             crvCopyDataIntoHostCoherentBuffer(VK_NULL_HANDLE, &data, sizeof data);
         },
         "Invalid buffer handle passed to crvCopyDataIntoHostCoherentBuffer(...)"},
        {"null buffer destroy",
         [](VulkanTestContext&) { crvDestroyHostCoherentBufferAndItsBackingMemory(VK_NULL_HANDLE); },
         "Invalid buffer handle passed to crvDestroyHostCoherentBufferAndItsBackingMemory(...)"},
        {"null image destroy", [](VulkanTestContext&) { crvDestroyImageAndItsBackingMemory(VK_NULL_HANDLE); },
         "Invalid image handle passed to crvDestroyImageAndItsBackingMemory(...)"},
        {"copy into a buffer made without the framework",
         [](VulkanTestContext& context) {
             VkBufferCreateInfo info{};
             info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
             info.size = 64;
             info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
             // Valid for Vulkan but unknown to the framework, so the copy passes the null check
             // and fails at the search for its memory.
             VkBuffer buffer = VK_NULL_HANDLE;
             vkCreateBuffer(context.device, &info, nullptr, &buffer);
             const int data = 0;
             // The fatal error travels as an exception. The buffer is destroyed on its way out,
             // and the rethrow still lets fatalMessageInChild see the message.
             try {
                 crvCopyDataIntoHostCoherentBuffer(buffer, &data, sizeof data);
             } catch (...) {
                 vkDestroyBuffer(context.device, buffer, nullptr);
                 throw;
             }
         },
         "Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the buffer via "
         "crvCreateHostCoherentBufferWithBackingMemory(...)?"},
    };
    for (const Case& c : cases) {
        const std::string message = test_support::fatalMessageInChild([&c] {
            // Left alive on purpose: after the fatal error the child ends without tearing down half-made state.
            VulkanTestContext& context = *new VulkanTestContext;
            // Initialisation must succeed first, or the cases would meet the messages of the table
            // above instead.
            context.initFramework(true);
            c.call(context);
        });
        EXPECT_EQ(message, c.expected) << c.name;
    }
}

}  // namespace
