// Test support: the game started once per GPU scene suite, and frames run and captured as the game runs them.
#include "SceneGpuFixture.h"

#include "Corvane.h"
#include "MainLoop.h"
#include "Screenshot.h"
#include "TemporaryDirectory.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

// Starts the game once for a whole suite and keeps its settings and context in static members that
// every test shares. Frames then run by hand in a fixed order: poll, record, present; a capture
// saves the image between the last two.
GameSettings SceneGpuFixture::settings_;
GameContext* SceneGpuFixture::context_ = nullptr;

void SceneGpuFixture::SetUpTestSuite()
{
    settings_ = readGameSettings(CommandLineOptions{});
    // Held by pointer, so start-up runs here and not during static initialisation.
    context_ = new GameContext(startUp(settings_));
}

void SceneGpuFixture::TearDownTestSuite()
{
    // Needs the context alive, so it comes before the delete.
    shutDown(*context_);
    delete context_;
    context_ = nullptr;
}

void SceneGpuFixture::runFrames(int count, float dtMs)
{
    for (int i = 0; i < count; ++i) {
        glfwPollEvents();
        recordFrame(dtMs);
        crvPresentCurrentSwapchainImage();
    }
}

PpmImage SceneGpuFixture::captureFrame(const std::string& fileName, float dtMs)
{
    const char* keep = std::getenv("TALDOR_FRAME_DIR");
    std::optional<test_support::TemporaryDirectory> temporary;
    // Lives until the return, after the file has been read back.
    if (keep == nullptr) temporary.emplace();
    const fs::path base = (keep != nullptr ? fs::path(keep) : temporary->path()) / fileName;
    glfwPollEvents();
    recordFrame(dtMs);
    // Saved before presenting, while the current index still names the image just recorded.
    saveScreenshot(base.string(), context_->swapchainImages[crvGetCurrentSwapchainImageIndex()], settings_.width,
                   settings_.height, context_->surfaceFormat.format, context_->device, context_->physicalDevice,
                   context_->queue, context_->queueFamilyIndex);
    crvPresentCurrentSwapchainImage();
    return readPpm(base.string() + ".ppm");
}
