// The frame loop around the framework's frame cycle, and the shutdown after it.
#include "MainLoop.h"

#include "Corvane.h"
#include "FrameTimer.h"
#include "Input.h"
#include "Scene.h"
#include "Screenshot.h"

#include <GLFW/glfw3.h>

namespace {

std::string screenshotBaseName(const CommandLineOptions& options)
{
    return options.setFilename && !options.filename.empty() ? options.filename : std::string("screenshot");
}

} // namespace

void runMainLoop(GameContext& context, const GameSettings& settings, const CommandLineOptions& options)
{
    glfwSetKeyCallback(context.window, keyCallback);
    glfwSetMouseButtonCallback(context.window, mouseButtonCallback);
    glfwSetScrollCallback(context.window, scrollCallback);
    startScene();

    FrameTimer timer;
    timer.start();
    // Registered after our key callback so the framework passes every key event on to it.
    crvEnablePipelineHotReloading(context.window, GLFW_KEY_F5, 0);

    while (!glfwWindowShouldClose(context.window)) {
        glfwPollEvents();
        timer.tick();
        recordFrame(timer.frameTimeMs);
        if (options.runHeadless) {
            // Copied after the frame's commands are submitted and before the present, while the image is
            // still ours: the file holds exactly the frame that is presented.
            saveScreenshot(screenshotBaseName(options), context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
                           settings.width, settings.height, context.surfaceFormat.format, context.device,
                           context.physicalDevice, context.queue, context.queueFamilyIndex);
            crvPresentCurrentSwapchainImage();
            break;
        }
        crvPresentCurrentSwapchainImage();
    }
}

void recordFrame(float dtMs)
{
    updateScene(dtMs);
    crvWaitForNextSwapchainImage();
    // The previous frame has finished: its uniform buffers may be rewritten from here on.
    uploadScene(dtMs);
    crvStartRecordingCommands();
    drawScene();
    crvEndRecordingCommands();
}

void shutDown(GameContext& context)
{
    vkDeviceWaitIdle(context.device);
    crvDestroyImageAndItsBackingMemory(context.depthImage);
    context.depthImage = VK_NULL_HANDLE;
    destroyScene();
    crvDestroyFramework();
    vkDestroySwapchainKHR(context.device, context.swapchain, nullptr);
    vkDestroyDevice(context.device, nullptr);
    vkDestroySurfaceKHR(context.instance, context.surface, nullptr);
    vkDestroyInstance(context.instance, nullptr);
    context.swapchain = VK_NULL_HANDLE;
    context.device = VK_NULL_HANDLE;
    context.surface = VK_NULL_HANDLE;
    context.instance = VK_NULL_HANDLE;
    glfwDestroyWindow(context.window);
    context.window = nullptr;
    glfwTerminate();
}
