// The frame loop around the framework's frame cycle, and the shutdown after it.
#include "MainLoop.h"

#include "Corvane.h"
#include "DisplayLoss.h"
#include "FrameInput.h"
#include "FrameTimer.h"
#include "FrontEnd.h"
#include "GameSound.h"
#include "HitCue.h"
#include "Input.h"
#include "KeyBindings.h"
#include "Log.h"
#include "Overlay.h"
#include "PlayerFolders.h"
#include "PlayerScreenshots.h"
#include "RoundControl.h"
#include "RoundFlow.h"
#include "RunFiles.h"
#include "Scene.h"
#include "SceneAssembly.h"
#include "SceneObjects.h"
#include "StopSignals.h"
#include "WindowCallbacks.h"
#include "WindowMode.h"
#include "WindowOwners.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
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
        while (!glfwWindowShouldClose(context.window) && !displayLost() && stopSignal() == 0 &&
               showsNothing(context.window, size)) {
            glfwWaitEventsTimeout(0.1);
            size = framebufferSizeOf(context.window);
        }
        if (glfwWindowShouldClose(context.window) || displayLost() || stopSignal() != 0) return false;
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

RoundState currentRoundState()
{
    return roundStateOf(playerHit(), allEnemiesInactive());
}

// The crosshair of the frame just updated: where the next shot lands, and the hit marker.
AimMark describeAim(const HitCue* hitCue)
{
    const SceneAim aim = predictSceneAim();
    AimMark mark;
    mark.visible = aim.visible;
    mark.screen = aim.screen;
    mark.onTarget = aim.onTarget;
    mark.hitCue = hitCue != nullptr ? hitCue->strength() : 0.0f;
    return mark;
}

// A player's front end, from the settings start-up read; inactive for a harness's run.
FrontEndSetup frontEndSetup(GLFWwindow* window, const GameSettings& settings, GameControls controls,
                            const RunOptions& run)
{
    FrontEndSetup setup;
    setup.active = keepsBestTimes(run) || run.frontEnd.has_value();
    if (run.frontEnd) {
        switch (*run.frontEnd) {
        case MeasuredScreen::ready: setup.measuredScreen = FrontScreen::ready; break;
        case MeasuredScreen::menu: setup.measuredScreen = FrontScreen::menu; break;
        case MeasuredScreen::playing: setup.measuredScreen = FrontScreen::playing; break;
        }
    }
    setup.window = window;
    setup.overlay = &controls.overlay;
    setup.round = &controls.round;
    setup.settingsFolder = playerSettingsDirectory();
    setup.dataFolder = playerDataDirectory();
    setup.names = {cameraSettingsName, audioSettingsName, windowSettingsName};
    setup.options.lookSensitivity = settings.lookSensitivity;
    setup.options.invertLook = settings.invertLook;
    setup.options.volume = settings.volume;
    setup.options.fullscreen = settings.fullscreen;
    setup.hudAsked = settings.overlay;
    return setup;
}

// The front end's inputs written into the session's recording as its replay must see them.
ReplaySink replayInto(InputRecorder& recorder)
{
    return [&recorder](bool replacesEvent, const std::vector<ReplayInput>& inputs) {
        std::vector<ScriptEvent> events;
        for (const ReplayInput& input : inputs) {
            ScriptEvent event;
            event.kind = input.kind == ReplayInput::Kind::key ? ScriptEventKind::key : ScriptEventKind::mouseButton;
            event.code = input.code;
            event.action = input.action;
            event.mods = input.mods;
            events.push_back(event);
        }
        if (replacesEvent) {
            recorder.replaceLastEvent(events);
        } else {
            recorder.addEvents(events);
        }
    };
}

// What the overlay shows of the frame just updated.
OverlayModel describeFrame(const RoundControl* round, const RecentFrames* recentFrames, const HitCue* hitCue,
                           const FrontEnd* frontEnd)
{
    const Scene& s = builtScene();
    OverlayModel model;
    model.targetCount = s.targets.size();
    for (const Enemy& target : s.targets) {
        if (!target.isActive()) continue;
        model.targetPositions.push_back(target.getTransform().getPosition());
        model.targetVelocities.push_back(target.getDirection() * target.getSpeed());
        model.targetReach = target.getPlayerHitRadius();
    }
    model.playerPosition = s.player->getRigidBody().getWorldPosition();
    model.targetsLeft = model.targetPositions.size();
    model.viewProjection = shownCameraViewProjection();
    model.eye = glm::vec3(glm::inverse(shownCameraView())[3]);
    model.roundState = roundStateName(currentRoundState());
    if (round != nullptr) {
        model.roundMs = round->roundMs();
        model.paused = round->paused();
    }
    if (recentFrames != nullptr) {
        model.frameTimesMs = recentFrames->frameTimesMs();
        const DurationSummary summary = recentFrames->frameSummary();
        model.medianMs = summary.median;
        model.p99Ms = summary.p99;
        model.framesPerSecond = recentFrames->framesPerSecond();
        model.cpuMs = recentFrames->cpuMedianMs();
    }
    model.liveParticles = s.particles ? s.particles->activeCount : 0;
    const InputState& input = inputState();
    model.muted = input.muted;
    model.cameraMode = static_cast<int32_t>(input.cameraMode);
    model.polygonModeIndex = input.polygonModeIndex;
    model.cullModeIndex = input.cullModeIndex;
    model.normals = input.normals;
    model.texcoords = input.texcoords;
    model.toggleB = input.toggleB;
    model.toggleM = input.toggleM;
    model.aim = describeAim(hitCue);
    if (frontEnd != nullptr && frontEnd->active()) {
        // A player's screens: their own key line, best time and words.
        frontEnd->describe(model);
        model.aim.cooldown = std::clamp(s.weapon->getCooldown() / s.weapon->getFireInterval(), 0.0f, 1.0f);
    } else {
        static const std::vector<std::string> keyLines = playerKeyLines();
        model.keyLines = keyLines;
    }
    return model;
}

// The window's callbacks, hung with their owners on the window before the script and the recorder take their
// places in front of them; the scene started.
struct CallbacksInstalled {
    CallbacksInstalled(GLFWwindow* window, WindowOwners& owners)
    {
        installWindowCallbacks(window, owners);
        startScene();
        // Registered after our key callback so the framework passes every key event on to it.
        crvEnablePipelineHotReloading(window, keyFor(InputAction::reloadShaders), 0);
    }
};

// How a frame ends the loop, or does not.
enum class FrameEnd { next, last };

// The frame loop of one run: each concern's owner, made before the first frame and called at its one point of
// every frame.
class FrameLoop {
public:
    FrameLoop(GameContext& context, const GameSettings& settings, GameControls controls, const RunOptions& run,
              const StartupPhaseTimes& startup)
        : context_(context), settings_(settings), controls_(controls), run_(run), startup_(startup),
          frontEnd_(frontEndSetup(context.window, settings, controls, run)),
          owners_(ownersOf(controls, windowMode_, screenshots_, frontEnd_)), callbacks_(context.window, owners_),
          input_(context.window, run, owners_), flow_(controls.round, frontEnd_), sound_(run, settings, startup_),
          files_(run), frameControls_{&controls.round,  &controls.overlay, &recentFrames_,
                                      &flow_.notices(), &flow_.hitCue(),   &frontEnd_}
    {
        if (InputRecorder* recorder = input_.recorder()) frontEnd_.setReplaySink(replayInto(*recorder));
    }

    // Runs frames until the window is asked to close or the frame limit is reached, then writes the run's files.
    bool run()
    {
        std::optional<taldor_log::VulkanFailure> failure;
        while (!glfwWindowShouldClose(context_.window)) {
            sound_.beforeFrame();
            Stopwatch frameClock;
            glfwPollEvents();
            closeOnStopSignal();
            // The window system's answers mean nothing once its server is gone: no further frame.
            if (displayLost()) break;
            if (guarded([&] { return frame(frameClock); }, failure) == FrameEnd::last) break;
        }
        // Every screenshot asked for is on disk before the run ends.
        screenshots_.finish();
        sound_.finish();
        // A stop signal that came while the window showed nothing ended the loop before its frame.
        closeOnStopSignal();
        const bool filesWritten = files_.finish(frames_, failure.has_value(), input_, startup_);
        glfwSetWindowUserPointer(context_.window, nullptr);
        if (displayLost()) failOnLostDisplay();
        if (failure) throw taldor_log::VulkanFailure(*failure);  // reported above, and not again
        return filesWritten;
    }

private:
    static WindowOwners ownersOf(GameControls controls, WindowMode& windowMode, PlayerScreenshots& screenshots,
                                 FrontEnd& frontEnd)
    {
        WindowOwners owners;
        owners.round = &controls.round;
        owners.overlay = &controls.overlay;
        owners.windowMode = &windowMode;
        owners.screenshotRequested = screenshots.request();
        owners.frontEnd = &frontEnd;
        return owners;
    }

    // A stop signal is a close request: the frame under way finishes, then the loop ends.
    void closeOnStopSignal()
    {
        if (!takeStopSignal()) return;
        glfwSetWindowShouldClose(context_.window, GLFW_TRUE);
        input_.noteClose();
    }

    // One frame, step by step.
    FrameEnd frame(Stopwatch& frameClock)
    {
        if (!fitSwapchainToWindow(context_, settings_, input_.timer(), framebufferSize_, frameClock)) {
            return FrameEnd::last;
        }
        if (!input_.feed(frames_ + 1)) return FrameEnd::last;
        ++frames_;
        if (windowMode_.takeToggle()) windowMode_.toggle(context_.window, settings_);
        flow_.startRequestedRound();
        input_.tick(controls_.round.paused(), [this](const GamepadState& previous, const GamepadState& pad) {
            return frontEnd_.beforeUpdate(previous, pad, builtScene().targets.size(),
                                          roundStateName(currentRoundState()));
        });
        sound_.startFrame(input_.frameTimeMs());
        const bool overlayShown = controls_.overlay.shown();
        const bool timed = files_.measuring() || overlayShown;
        flow_.notices().screenshot = screenshots_.notice();
        recordFrame(input_.frameTimeMs(), timed ? &phases_ : nullptr, frameControls_);
        flow_.afterUpdate();
        // The frame took every press and release since the last one: the next frame sees only what is held.
        endInputFrame(inputState());
        if (frontEnd_.active() && sound_.knownSilent()) frontEnd_.noteSoundDevice(false);
        sound_.play(phases_);
        // A frame whose acquire found the swapchain out of date showed nothing: the next one takes its place.
        const bool finished = run_.lastFrame != 0 && frames_ >= run_.lastFrame && !crvIsFrameSkipped();
        // A run that is asked to close (Escape, the close button, a script, a stop signal) ends after this frame.
        if (finished || (glfwWindowShouldClose(context_.window) && !crvIsFrameSkipped())) {
            files_.afterLastSubmit(context_);
        }
        screenshots_.afterSubmit(context_, crvIsFrameSkipped(), input_.scripted(),
                                 static_cast<int64_t>(input_.frameTimeMs()));
        crvPresentCurrentSwapchainImage();
        const FrontEndRequests asked = frontEnd_.afterFrame();
        if (asked.toggleFullscreen) windowMode_.noteToggle();
        if (asked.volume) sound_.setVolume(*asked.volume);
        if (asked.look) setSceneLook(builtScene(), asked.look->sensitivity, asked.look->invert);
        const double frameMs = timed ? frameClock.elapsedMs() : 0.0;
        files_.addFrame(frameMs, phases_);
        if (overlayShown) {
            recentFrames_.add(frameMs, phases_.updateMs + phases_.uploadMs + phases_.recordMs + phases_.soundMs);
        }
        return finished ? FrameEnd::last : FrameEnd::next;
    }

    // A frame, with a failed Vulkan call ending the run as a lost display does: no further frame, the files
    // written, one line, nothing more asked of the device. A failure that the display's going away caused is told
    // so.
    template <typename Frame>
    FrameEnd guarded(const Frame& frame, std::optional<taldor_log::VulkanFailure>& failure)
    {
        try {
            return frame();
        } catch (const taldor_log::VulkanFailure& caught) {
            if (displayConnectionBroken()) return FrameEnd::last;
            caught.report();
            failure = caught;
        } catch (const taldor_log::FatalError&) {
            throw;  // its error line is on the console already
        } catch (const std::exception& error) {
            // A framework call failed because the display went away, and the presentation engine noticed before
            // the X library did: the run ends as it does for a loss found between frames, files written.
            if (displayConnectionBroken()) return FrameEnd::last;
            failure = taldor_log::vulkanFailureOf(error, __FILE__, __LINE__);
            if (!failure) throw;
            failure->report();
        }
        return FrameEnd::last;
    }

    GameContext& context_;
    const GameSettings& settings_;
    GameControls controls_;
    const RunOptions& run_;
    StartupPhaseTimes startup_;  // with the sound's
    WindowMode windowMode_;
    PlayerScreenshots screenshots_;
    FrontEnd frontEnd_;
    WindowOwners owners_;
    CallbacksInstalled callbacks_;
    FrameInput input_;
    RoundFlow flow_;
    GameSound sound_;
    RunFiles files_;
    FramePhaseTimes phases_;
    RecentFrames recentFrames_;
    const FrameControls frameControls_;
    VkExtent2D framebufferSize_ = context_.swapchainExtent;
    int64_t frames_ = 0;
};

}  // namespace

bool runMainLoop(GameContext& context, const GameSettings& settings, GameControls controls, const RunOptions& run,
                 const StartupPhaseTimes& startup)
{
    return FrameLoop(context, settings, controls, run, startup).run();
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
    report.shotsFired = s.weapon->getShotsFired();
    switch (inputState().cameraMode) {
    case CameraMode::fly:
        report.cameraPosition = s.flyCamera->getPosition();
        report.cameraYaw = s.flyCamera->getYaw();
        report.cameraPitch = s.flyCamera->getPitch();
        break;
    case CameraMode::orbit:
        report.cameraPosition = s.orbitCamera->getPosition();
        report.cameraYaw = s.orbitCamera->viewYawDegrees();
        report.cameraPitch = s.orbitCamera->viewPitchDegrees();
        break;
    case CameraMode::player:
        report.cameraPosition = s.followCamera->getPosition();
        report.cameraYaw = s.followCamera->getYaw();
        report.cameraPitch = s.followCamera->getPitch();
        break;
    }
    return report;
}

void recordFrame(float dtMs, FramePhaseTimes* times, const FrameControls& controls)
{
    const bool paused = (controls.round != nullptr && controls.round->paused()) ||
                        (controls.frontEnd != nullptr && controls.frontEnd->holdsWorld());
    // With times given the game's own parts are timed, the framework's waits and submission left out; the
    // cursor is read before the clock starts, leaving the window system's round trip out of the update.
    const CursorPosition cursor = sceneCursorPosition();
    std::optional<Stopwatch> clock;
    if (times != nullptr) clock.emplace();
    if (paused) {
        holdScene(cursor);
    } else {
        updateScene(dtMs, cursor);
        if (controls.round != nullptr) controls.round->advanceClock(dtMs, currentRoundState());
        if (controls.hitCue != nullptr) controls.hitCue->advance(dtMs, sceneEvents());
    }
    if (clock) times->updateMs = clock->lapMs();
    crvWaitForNextSwapchainImage();
    if (clock) clock->lapMs();
    // The previous frame has finished: its uniform buffers may be rewritten from here on.
    uploadScene(dtMs, !paused);
    const bool overlayShown = controls.overlay != nullptr && controls.overlay->shown();
    const bool noticesShown = controls.overlay != nullptr && controls.notices != nullptr && !controls.notices->empty();
    const MenuView* menu = controls.frontEnd != nullptr ? controls.frontEnd->menuView() : nullptr;
    const bool menuShown = menu != nullptr && controls.overlay != nullptr;
    if (overlayShown || noticesShown || menuShown) {
        // The frame statistics (sorted anew each frame) only for the panel that shows them.
        const bool panel = overlayShown && controls.overlay->parts().developerPanel;
        controls.overlay->prepare(overlayShown ? describeFrame(controls.round, panel ? controls.recentFrames : nullptr,
                                                               controls.hitCue, controls.frontEnd)
                                               : OverlayModel{},
                                  crvGetSwapchainExtent(), noticesShown ? *controls.notices : OverlayNotices{}, menu);
    }
    if (clock) times->uploadMs = clock->lapMs();
    crvStartRecordingCommands();
    if (clock) clock->lapMs();
    drawScene();
    if (overlayShown || noticesShown || menuShown) controls.overlay->record(crvGetCurrentCommandBuffer());
    if (clock) times->recordMs = clock->lapMs();
    crvEndRecordingCommands();
}

void shutDown(GameContext& context, Overlay* overlay)
{
    failOnVulkanError(vkDeviceWaitIdle(context.device), "vkDeviceWaitIdle before the shutdown");
    if (overlay != nullptr) overlay->destroy();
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
