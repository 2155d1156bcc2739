// The frame loop around the framework's frame cycle, and the shutdown after it.
#include "MainLoop.h"

#include "Corvane.h"
#include "DisplayLoss.h"
#include "FrameTimer.h"
#include "Gamepad.h"
#include "Input.h"
#include "InputRecorder.h"
#include "Log.h"
#include "Scene.h"
#include "SceneObjects.h"
#include "Screenshot.h"
#include "ScriptFeeder.h"
#include "SoundPlayer.h"
#include "WindowMode.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

VkExtent2D framebufferSizeOf(GLFWwindow* window)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    return VkExtent2D{static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0))};
}

// A minimised, unmapped or zero-sized window shows nothing: no frame is drawn for it.
bool showsNothing(GLFWwindow* window, VkExtent2D framebufferSize)
{
    return framebufferSize.width == 0 || framebufferSize.height == 0 ||
           glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE ||
           glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_FALSE;
}

// Keeps the swapchain fitting the window before a frame: waits while the window shows nothing, then rebuilds
// when an acquire or present found the swapchain stale or the window's framebuffer changed size since the last
// build. lastSize: the framebuffer size the swapchain was last built for. Costs three window-system queries.
// False when the window was closed, or the display lost, while it showed nothing: then no frame follows.
bool fitSwapchainToWindow(GameContext& context, const GameSettings& settings, FrameTimer& timer, VkExtent2D& lastSize,
                          Stopwatch& frameClock)
{
    VkExtent2D size = framebufferSizeOf(context.window);
    if (showsNothing(context.window, size)) {
        const Stopwatch hidden;
        while (!glfwWindowShouldClose(context.window) && !displayLost() && showsNothing(context.window, size)) {
            glfwWaitEventsTimeout(0.1);
            size = framebufferSizeOf(context.window);
        }
        if (glfwWindowShouldClose(context.window) || displayLost()) return false;
        // The time spent hidden is no frame of the game: the simulation goes on from where it stopped.
        timer.resume();
        // Nor is it part of the frame that follows, in the per-frame file or any statistic.
        frameClock.discountMs(hidden.elapsedMs());
    }
    const bool resized = size.width != lastSize.width || size.height != lastSize.height;
    if ((resized || crvSwapchainNeedsRebuild()) && rebuildSwapchain(context, settings)) {
        setSceneViewportSize(context.swapchainExtent.width, context.swapchainExtent.height);
        lastSize = size;
    }
    return true;
}

}  // namespace

bool runMainLoop(GameContext& context, const GameSettings& settings, const RunOptions& run,
                 const StartupPhaseTimes& startup)
{
    glfwSetKeyCallback(context.window, keyCallback);
    glfwSetMouseButtonCallback(context.window, mouseButtonCallback);
    glfwSetScrollCallback(context.window, scrollCallback);
    startScene();

    FrameTimer timer;
    timer.start();
    // Registered after our key callback so the framework passes every key event on to it.
    crvEnablePipelineHotReloading(context.window, GLFW_KEY_F5, 0);

    std::optional<ScriptFeeder> script;
    if (run.scripted) script.emplace(context.window, run.script);
    std::optional<InputRecorder> inputRecorder;
    if (!run.recordInputPath.empty()) inputRecorder.emplace(context.window, run.recordInputPath);
    const bool measuring = run.benchmark || !run.benchmarkCsvPath.empty();
    const int64_t lastFrame = run.lastFrame;
    BenchmarkRecorder recorder(benchmarkWarmupFrames(lastFrame));
    FramePhaseTimes phases;
    // The game is heard in every run that shows its window; a headless run opens no audio device.
    std::optional<SoundPlayer> sound;
    StartupPhaseTimes startupWithSound = startup;
    if (!run.headless) {
        const Stopwatch loading;
        sound.emplace(settings.volume);
        startupWithSound.soundMs = loading.elapsedMs();
    }

    VkExtent2D framebufferSize = context.swapchainExtent;
    bool filesWritten = true;
    int64_t frame = 0;
    GamepadState previousPad;
    while (!glfwWindowShouldClose(context.window)) {
        Stopwatch frameClock;
        glfwPollEvents();
        // The window system's answers mean nothing once its server is gone: no further frame.
        if (displayLost()) break;
        try {
            if (!fitSwapchainToWindow(context, settings, timer, framebufferSize, frameClock)) break;
            ++frame;
            if (script) script->feed(frame);
            if (takeFullscreenToggle()) toggleFullscreen(context.window, settings);
            if (inputRecorder) inputRecorder->captureCursor();
            // A recorded session's frames last what they lasted when it was played.
            std::optional<int32_t> fixedMs = run.fixedFrameTimeMs;
            if (script && script->frameTimeMs() >= 0) fixedMs = script->frameTimeMs();
            if (fixedMs) {
                timer.tickAt(timer.now + int64_t{*fixedMs} * 1'000'000);
            } else {
                timer.tick();
            }
            const GamepadState pad = script ? script->gamepad() : pollGamepad();
            if (inputRecorder) inputRecorder->endFrame(pad, timer.frameTimeMs);
            applyGamepadControls(inputState(), mapGamepad(previousPad, pad, timer.frameTimeMs));
            previousPad = pad;
            recordFrame(timer.frameTimeMs, measuring ? &phases : nullptr);
            if (sound) {
                const Stopwatch soundClock;
                sound->setMuted(inputState().muted);
                sound->play(shownCameraView(), sceneEvents());
                phases.soundMs = soundClock.elapsedMs();
            }
            // A frame whose acquire found the swapchain out of date showed nothing: the next one takes its place.
            const bool finished = lastFrame != 0 && frame >= lastFrame && !crvIsFrameSkipped();
            if (finished && run.headless) {
                // Copied after the frame's commands are submitted and before the present, while the image is
                // still ours: the file holds exactly the frame that is presented.
                const bool saved =
                    saveScreenshot(run.screenshotName, context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
                                   static_cast<int32_t>(context.swapchainExtent.width),
                                   static_cast<int32_t>(context.swapchainExtent.height), context.surfaceFormat.format,
                                   context.device, context.physicalDevice, context.queue, context.queueFamilyIndex);
                filesWritten = filesWritten && saved;
            }
            crvPresentCurrentSwapchainImage();
            if (measuring) recorder.addFrame(frameClock.elapsedMs(), phases);
            if (finished) break;
        } catch (const taldor_log::FatalError&) {
            throw;  // its error line is on the console already
        } catch (const std::exception&) {
            // A framework call failed because the display went away, and the presentation engine noticed before
            // the X library did: the run ends as it does for a loss found between frames, files written.
            if (!displayConnectionBroken()) throw;
            break;
        }
    }

    // Each file is attempted even when an earlier one failed: the harness gets whatever could be written.
    if (!run.stateReportPath.empty() && !writeStateReportFile(run.stateReportPath, captureStateReport(frame))) {
        filesWritten = false;
    }
    if (!run.benchmarkCsvPath.empty() && !recorder.writeCsvFile(run.benchmarkCsvPath)) filesWritten = false;
    if (inputRecorder && !inputRecorder->finish()) filesWritten = false;
    if (run.benchmark) {
        for (const std::string& line : recorder.summaryLines(startupWithSound)) taldor_log::writeBareLine(line);
    }
    if (displayLost()) failOnLostDisplay();
    return filesWritten;
}

StateReport captureStateReport(int64_t frames)
{
    const Scene& s = builtScene();
    StateReport report;
    report.frames = frames;
    report.cameraMode = static_cast<int32_t>(inputState().cameraMode);
    report.playerPosition = s.player->getRigidBody().getWorldPosition();
    report.playerVelocity = s.player->getLinearVelocity();
    report.playerState = s.player->getCurrentState() == s.player->getJumpState() ? "jump" : "walk";
    report.bulletPosition = s.bulletBody->getWorldPosition();
    for (const Enemy& target : s.targets) {
        report.targets.push_back(TargetReport{target.getTransform().getPosition(), target.isActive()});
    }
    report.playerHit = playerHit();
    report.allEnemiesInactive = allEnemiesInactive();
    report.liveParticles = s.particles ? s.particles->activeCount : 0;
    return report;
}

void recordFrame(float dtMs, FramePhaseTimes* times)
{
    if (times == nullptr) {
        updateScene(dtMs);
        crvWaitForNextSwapchainImage();
        // The previous frame has finished: its uniform buffers may be rewritten from here on.
        uploadScene(dtMs);
        crvStartRecordingCommands();
        drawScene();
        crvEndRecordingCommands();
        return;
    }
    // The same steps, with the game's own parts timed and the framework's waits and submission left out.
    const CursorPosition cursor = sceneCursorPosition();
    Stopwatch clock;
    updateScene(dtMs, cursor);
    times->updateMs = clock.lapMs();
    crvWaitForNextSwapchainImage();
    clock.lapMs();
    uploadScene(dtMs);
    times->uploadMs = clock.lapMs();
    crvStartRecordingCommands();
    clock.lapMs();
    drawScene();
    times->recordMs = clock.lapMs();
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
