// Pipelines on the real driver: fixed states, layouts, hot reload with its key rule and retirement, fatal paths.
#include "FrameworkFixture.h"
#include "TemporaryDirectory.h"
#include "TestShaders.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using test_support::FrameworkTest;
using test_support::VulkanTestContext;
using Rgb = std::array<uint8_t, 3>;

void drawTriangle(VkCommandBuffer commandBuffer, VkPipeline pipeline)
{
    crvCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
}

TEST_F(FrameworkTest, PipelineWithoutDescriptorBindingsBuildsAndDraws)
{
    startContext(true);
    const std::string vertex = test_support::triangleVertexShader(0.5f);
    const std::string fragment = test_support::colourFragmentShader(1.0f, 0.0f, 0.0f);
    const VkPipeline pipeline = crvCreateGraphicsPipeline(test_support::trianglePipelineConfig(vertex, fragment), true);
    ASSERT_NE(pipeline, VK_NULL_HANDLE);
    EXPECT_NE(crvGetPipelineLayout(pipeline), VK_NULL_HANDLE);
    EXPECT_EQ(runFrameAndReadCentre([&](VkCommandBuffer cb) { drawTriangle(cb, pipeline); }), (Rgb{255, 0, 0}));
    vkDeviceWaitIdle(context->device);
    crvDestroyGraphicsPipeline(pipeline);
}

// Near red first, far green second: the depth test keeps red only when the render pass has depth.
class DepthTestTest : public FrameworkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DepthTestTest, DepthTestFollowsTheRenderPass)
{
    const bool withDepth = GetParam();
    startContext(withDepth);
    const std::string nearVertex = test_support::triangleVertexShader(0.2f);
    const std::string farVertex = test_support::triangleVertexShader(0.8f);
    const std::string red = test_support::colourFragmentShader(1.0f, 0.0f, 0.0f);
    const std::string green = test_support::colourFragmentShader(0.0f, 1.0f, 0.0f);
    const VkPipeline nearPipeline =
        crvCreateGraphicsPipeline(test_support::trianglePipelineConfig(nearVertex, red), true);
    const VkPipeline farPipeline =
        crvCreateGraphicsPipeline(test_support::trianglePipelineConfig(farVertex, green), true);
    const Rgb centre = runFrameAndReadCentre([&](VkCommandBuffer cb) {
        drawTriangle(cb, nearPipeline);
        drawTriangle(cb, farPipeline);
    });
    EXPECT_EQ(centre, (withDepth ? Rgb{255, 0, 0} : Rgb{0, 255, 0}));
    vkDeviceWaitIdle(context->device);
    crvDestroyGraphicsPipeline(nearPipeline);
    crvDestroyGraphicsPipeline(farPipeline);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDepth, DepthTestTest, ::testing::Bool());

int previousCallbackCalls = 0;
void countingKeyCallback(GLFWwindow*, int, int, int, int)
{
    ++previousCallbackCalls;
}

// Shader files in a directory of their own, rewritten between reloads.
class HotReloadTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        vertexPath = (directory / "triangle.vert").string();
        fragmentPath = (directory / "triangle.frag").string();
        write(vertexPath, test_support::triangleVertexShader(0.5f));
        write(fragmentPath, test_support::colourFragmentShader(1.0f, 0.0f, 0.0f));
    }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // Delivers one key event to whatever key callback is installed, as GLFW would from glfwPollEvents.
    void sendKey(int key, int action, int mods)
    {
        const GLFWkeyfun installed = glfwSetKeyCallback(context->window, nullptr);
        glfwSetKeyCallback(context->window, installed);
        ASSERT_NE(installed, nullptr);
        installed(context->window, key, 0, action, mods);
    }

    test_support::TemporaryDirectory temporary_;
    const std::filesystem::path directory = temporary_.path();
    std::string vertexPath;
    std::string fragmentPath;
};

TEST_F(HotReloadTest, ReloadsOnlyOnReleaseWithExactModifiersAndKeepsTheLastGoodBuild)
{
    startContext(true);
    const size_t layoutsBefore = crvGetPipelineLayoutCount();
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexPath.c_str();
    config.fragmentShader = fragmentPath.c_str();
    const VkPipeline pipeline = crvCreateGraphicsPipeline(config, false);
    const VkPipelineLayout firstLayout = crvGetPipelineLayout(pipeline);
    const auto draw = [&](VkCommandBuffer cb) { drawTriangle(cb, pipeline); };
    EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{255, 0, 0}));

    previousCallbackCalls = 0;
    glfwSetKeyCallback(context->window, countingKeyCallback);
    crvEnablePipelineHotReloading(context->window, GLFW_KEY_F5, 0);
    crvEnablePipelineHotReloading(context->window, GLFW_KEY_F5, 0);  // a second registration keeps the saved callback
    write(fragmentPath, test_support::colourFragmentShader(0.0f, 0.0f, 1.0f));
    takeOutput();
    sendKey(GLFW_KEY_F5, GLFW_PRESS, 0);
    sendKey(GLFW_KEY_F5, GLFW_REPEAT, 0);
    sendKey(GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_SHIFT);
    sendKey(GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_NUM_LOCK);
    sendKey(GLFW_KEY_F4, GLFW_RELEASE, 0);
    EXPECT_EQ(takeOutput().find("About to hot-reload"), std::string::npos);
    EXPECT_EQ(crvGetPipelineLayout(pipeline), firstLayout);
    EXPECT_EQ(previousCallbackCalls, 5);

    // A syntax error: the compiler output names the file and the previous build keeps drawing.
    write(fragmentPath, test_support::brokenFragmentShader());
    sendKey(GLFW_KEY_F5, GLFW_RELEASE, 0);
    const std::string failedReload = takeOutput();
    EXPECT_NE(failedReload.find("About to hot-reload 1 known graphics pipelines..."), std::string::npos)
        << failedReload;
    EXPECT_NE(
        failedReload.find("\nERROR:   Failed to parse shader[" + fragmentPath + "] of kind[GLSLANG_STAGE_FRAGMENT]"),
        std::string::npos)
        << failedReload;
    EXPECT_EQ(previousCallbackCalls, 6);
    EXPECT_EQ(crvGetPipelineLayout(pipeline), firstLayout);
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{255, 0, 0}));

    // Fixed: the same handle now draws the new build; the old one retires over the next frame waits.
    write(fragmentPath, test_support::colourFragmentShader(0.0f, 0.0f, 1.0f));
    sendKey(GLFW_KEY_F5, GLFW_RELEASE, 0);
    EXPECT_NE(crvGetPipelineLayout(pipeline), firstLayout);
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{0, 0, 255})) << frame;

    // Two reloads within one frame: both replaced builds retire in order.
    crvHotReloadPipelines();
    crvHotReloadPipelines();
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{0, 0, 255})) << frame;
    // The replaced builds took their layouts with them when they retired: only the current build's are kept, so
    // that reloading again and again does not grow the process.
    EXPECT_EQ(crvGetPipelineLayoutCount(), layoutsBefore + 1);
    vkDeviceWaitIdle(context->device);
    crvDestroyGraphicsPipeline(pipeline);
    EXPECT_EQ(crvGetPipelineLayoutCount(), layoutsBefore);
}

// A reload whose shader file cannot be read (deleted, a folder or a FIFO in its place, a device) keeps the build
// that draws, as one that does not compile: one error line names the file and why, and the game plays on. The
// FIFO has no writer: a reload that waited for one would never come back.
TEST_F(HotReloadTest, AReloadThatCannotReadItsFileKeepsTheBuildThatDraws)
{
    startContext(true);
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexPath.c_str();
    config.fragmentShader = fragmentPath.c_str();
    const VkPipeline pipeline = crvCreateGraphicsPipeline(config, false);
    const VkPipelineLayout firstLayout = crvGetPipelineLayout(pipeline);
    const auto draw = [&](VkCommandBuffer cb) { drawTriangle(cb, pipeline); };
    EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{255, 0, 0}));
    struct Case {
        const char* name;
        std::function<void()> replace;
        std::string reason;
    };
    const std::string fragment = fragmentPath;
    const Case cases[] = {
        {"deleted", [&] { std::filesystem::remove(fragment); }, "No such file or directory"},
        {"a folder", [&] { std::filesystem::create_directory(fragment); }, "it is a folder, not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(fragment.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", fragment); },
         "it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fragment);
        c.replace();
        takeOutput();
        crvHotReloadPipelines();
        const std::string output = takeOutput();
        EXPECT_NE(output.find("\nERROR:   The shader file '" + fragment + "' cannot be read: " + c.reason + " (in "),
                  std::string::npos)
            << output;
        EXPECT_EQ(crvGetPipelineLayout(pipeline), firstLayout);
        for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(runFrameAndReadCentre(draw), (Rgb{255, 0, 0}));
    }
    std::filesystem::remove_all(fragment);
    vkDeviceWaitIdle(context->device);
    crvDestroyGraphicsPipeline(pipeline);
}

TEST(PipelineFatal, CreationAndLookupFailures)
{
    // A FIFO without a writer where a shader file should be: refused at once, never waited on.
    const test_support::TemporaryDirectory temporary;
    const std::string fifo = (temporary.path() / "triangle.vert").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"layout of a pipeline the framework never made",
         [] { crvGetPipelineLayout(reinterpret_cast<VkPipeline>(uintptr_t{0x1234})); },
         "Couldn't find the VkPipeline passed to crvBindDescriptorSetToPipeline. Is it a valid handle and has it been "
         "created with crvCreateGraphicsPipeline(...)?"},
        {"bind for a pipeline the framework never made",
         [] {
             crvWaitForNextSwapchainImage();
             crvStartRecordingCommands();
             crvBindDescriptorSetToPipeline(VK_NULL_HANDLE, reinterpret_cast<VkPipeline>(uintptr_t{0x1234}));
         },
         "Couldn't find the VkPipeline passed to crvBindDescriptorSetToPipeline. Is it a valid handle and has it been "
         "created with crvCreateGraphicsPipeline(...)?"},
        {"shader that does not compile",
         [] {
             const std::string vertex = test_support::triangleVertexShader(0.5f);
             const std::string fragment = test_support::brokenFragmentShader();
             crvCreateGraphicsPipeline(test_support::trianglePipelineConfig(vertex, fragment), true);
         },
         "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!"},
        {"missing shader file",
         [] {
             CrvGraphicsPipelineConfig config;
             config.vertexShader = "/nonexistent/triangle.vert";
             config.fragmentShader = "/nonexistent/triangle.frag";
             crvCreateGraphicsPipeline(config, false);
         },
         "Unable to load file[/nonexistent/triangle.vert]."},
        {"a FIFO for a shader file",
         [&fifo] {
             CrvGraphicsPipelineConfig config;
             config.vertexShader = fifo.c_str();
             config.fragmentShader = fifo.c_str();
             crvCreateGraphicsPipeline(config, false);
         },
         "Unable to load file[" + fifo + "]."},
    };
    for (const Case& c : cases) {
        const std::string message = test_support::fatalMessageInChild([&c] {
            // Left alive on purpose: after the fatal error the child ends without tearing down half-made state.
            VulkanTestContext& context = *new VulkanTestContext;
            context.initFramework(true);
            c.call();
        });
        EXPECT_EQ(message, c.expected) << c.name;
    }
}

}  // namespace
