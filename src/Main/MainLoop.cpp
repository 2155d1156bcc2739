// The frame loop around the framework's frame cycle, and the shutdown after it.
#include "MainLoop.h"

#include "BestTimesFile.h"
#include "ConsoleText.h"
#include "Corvane.h"
#include "DisplayLoss.h"
#include "FrameReadBack.h"
#include "FrameTimer.h"
#include "FrontEnd.h"
#include "Gamepad.h"
#include "HitCue.h"
#include "Input.h"
#include "InputRecorder.h"
#include "KeyBindings.h"
#include "Log.h"
#include "MixPacing.h"
#include "Overlay.h"
#include "PlayerFolders.h"
#include "RoundControl.h"
#include "Scene.h"
#include "SceneObjects.h"
#include "Screenshot.h"
#include "ScreenshotFiles.h"
#include "ScriptFeeder.h"
#include "SoundPlayer.h"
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
    setup.active = keepsBestTimes(run);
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

// The targets of the round just made, at the difficulty's pace (the standard round's are as made).
void paceTargets(float factor)
{
    if (factor == 1.0f) return;
    for (Enemy& target : builtScene().targets) target.setSpeed(target.getSpeed() * factor);
}

// What the overlay shows of the frame just updated.
OverlayModel describeFrame(const RoundControl* round, const RecentFrames* recentFrames, const HitCue* hitCue,
                           const FrontEnd* frontEnd)
{
    const Scene& s = builtScene();
    OverlayModel model;
    model.targetCount = s.targets.size();
    for (const Enemy& target : s.targets) {
        if (target.isActive()) model.targetPositions.push_back(target.getTransform().getPosition());
    }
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
    static const std::vector<std::string> keyLines = playerKeyLines();
    model.keyLines = keyLines;
    if (frontEnd != nullptr) frontEnd->describe(model);
    if (frontEnd != nullptr && frontEnd->active()) {
        model.aim.cooldown = std::clamp(s.weapon->getCooldown() / s.weapon->getFireInterval(), 0.0f, 1.0f);
    }
    return model;
}

// A path as the overlay shows it: the home folder as "~", so that it stays short.
std::string shownPath(const std::filesystem::path& path)
{
    const std::string home = homeDirectory();
    std::string text = path.string();
    if (home.size() > 1 && text.size() > home.size() && text.compare(0, home.size(), home) == 0 &&
        text[home.size()] == '/') {
        return "~" + text.substr(home.size());
    }
    return text;
}

// How long, in the game's frame time, the overlay tells where a screenshot went.
constexpr int64_t screenshotNoticeMs = 4000;

// The player's screenshots (F12) of one run: the frames handed to the saver's thread, and what the console and
// the overlay tell of each once it is written.
class PlayerScreenshots {
public:
    // Copies the frame just submitted back to the host (on this thread: it waits for the copy) and hands it to the
    // saver, made at the first screenshot. waitForIt: the frames wait until the file is written, so that a
    // scripted run tells of it in the same frame however fast the machine (its frames stay repeatable).
    void take(const GameContext& context, bool waitForIt)
    {
        FramePixels pixels;
        const std::string failure = readBackImage(context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
                                                  static_cast<int32_t>(context.swapchainExtent.width),
                                                  static_cast<int32_t>(context.swapchainExtent.height),
                                                  context.surfaceFormat.format, context.device, context.physicalDevice,
                                                  context.queue, context.queueFamilyIndex, pixels, true);
        if (!failure.empty()) {
            report(ScreenshotResult{{}, failure});
            return;
        }
        if (!saver_) saver_.emplace();
        saver_->save(std::move(pixels), std::chrono::system_clock::now());
        if (waitForIt) saver_->waitUntilDone();
    }

    // Tells of the screenshots finished since the last call, and lets the notice fade after its time.
    void tell(int64_t frameMs)
    {
        if (saver_) {
            for (const ScreenshotResult& result : saver_->takeResults()) report(result);
        }
        if (noticeLeftMs_ > 0) {
            noticeLeftMs_ -= frameMs;
            if (noticeLeftMs_ <= 0) notice_.clear();
        }
    }

    // Waits for the screenshots still being written, and tells of them.
    void finish()
    {
        if (!saver_) return;
        saver_->waitUntilDone();
        tell(0);
    }

    const std::string& notice() const { return notice_; }

private:
    void report(const ScreenshotResult& result)
    {
        if (result.failure.empty()) {
            taldor_log::writeBareLine("Screenshot saved: " + printableText(result.path.string()));
            notice_ = "Screenshot saved: " + printableText(shownPath(result.path));
        } else {
            notice_ = "Screenshot not saved: " + printableText(result.failure);
            logWarning("The screenshot could not be saved: " << printableText(result.failure));
        }
        noticeLeftMs_ = screenshotNoticeMs;
    }

    std::optional<ScreenshotSaver> saver_;
    std::string notice_;
    int64_t noticeLeftMs_ = 0;
};

}  // namespace

bool runMainLoop(GameContext& context, const GameSettings& settings, GameControls controls, const RunOptions& run,
                 const StartupPhaseTimes& startup)
{
    WindowMode windowMode;
    WindowOwners owners;
    owners.round = &controls.round;
    owners.overlay = &controls.overlay;
    owners.windowMode = &windowMode;
    bool screenshotRequested = false;
    owners.screenshotRequested = &screenshotRequested;
    FrontEnd frontEnd(frontEndSetup(context.window, settings, controls, run));
    owners.frontEnd = &frontEnd;
    installWindowCallbacks(context.window, owners);
    startScene();
    paceTargets(frontEnd.targetSpeedFactor());

    FrameTimer timer;
    timer.start();
    // Registered after our key callback so the framework passes every key event on to it.
    crvEnablePipelineHotReloading(context.window, keyFor(InputAction::reloadShaders), 0);

    std::optional<ScriptFeeder> script;
    if (run.scripted && !run.scriptPath.empty()) {
        script.emplace(context.window, run.scriptPath);
    } else if (run.scripted) {
        script.emplace(context.window, run.script);
    }
    std::optional<InputRecorder> inputRecorder;
    if (!run.recordInputPath.empty()) owners.recorder = &inputRecorder.emplace(context.window, run.recordInputPath);
    if (inputRecorder) frontEnd.setReplaySink(replayInto(*inputRecorder));
    // A stop signal is a close request: the frame under way finishes, then the loop ends.
    auto closeOnStopSignal = [&] {
        if (!takeStopSignal()) return;
        glfwSetWindowShouldClose(context.window, GLFW_TRUE);
        if (inputRecorder) inputRecorder->addClose();
    };
    const bool measuring = run.benchmark || !run.benchmarkCsvPath.empty();
    const int64_t lastFrame = run.lastFrame;
    BenchmarkRecorder recorder(benchmarkWarmupFrames(lastFrame));
    FramePhaseTimes phases;
    RecentFrames recentFrames;
    OverlayNotices notices;
    HitCue hitCue;
    const FrameControls frameControls{&controls.round, &controls.overlay, &recentFrames, &notices, &hitCue, &frontEnd};
    PlayerScreenshots screenshots;
    // The game is heard in every run that shows its window; a headless run opens no audio device.
    std::optional<SoundPlayer> sound;
    StartupPhaseTimes startupWithSound = startup;
    if (!run.headless) {
        const Stopwatch loading;
        sound.emplace(settings.volume);
        startupWithSound.soundMs = loading.elapsedMs();
    }
    // A run that records what it plays can hold its frames to the mix; a player's run never waits for it.
    std::optional<MixPacing> pacing;
    if (sound && run.paceToSound) pacing.emplace(*sound);
    double gameSeconds = 0.0;  // the game time of the frames run so far

    VkExtent2D framebufferSize = context.swapchainExtent;
    bool filesWritten = true;
    bool screenshotSaved = false;
    int64_t frame = 0;
    GamepadState previousPad;
    std::optional<taldor_log::VulkanFailure> failure;
    while (!glfwWindowShouldClose(context.window)) {
        // Outside the frame's measured time: the wait is the mix's, not the game's work.
        if (pacing) pacing->beforeFrame(gameSeconds);
        Stopwatch frameClock;
        glfwPollEvents();
        closeOnStopSignal();
        // The window system's answers mean nothing once its server is gone: no further frame.
        if (displayLost()) break;
        try {
            if (!fitSwapchainToWindow(context, settings, timer, framebufferSize, frameClock)) break;
            // A recorded session that ended before this frame (closed while hidden) ends the replay here too.
            if (script && !script->feed(frame + 1)) break;
            ++frame;
            if (windowMode.takeToggle()) windowMode.toggle(context.window, settings);
            // Taken at this one point of the frame, after its events, so that a replay restarts where the
            // session did. A paused game ignores the restart key (one pressed before the pause still counts).
            if (controls.round.takeRestartRequest()) {
                restartRound();
                startRoundInput(inputState());
                controls.round.startRound();
                frontEnd.roundStarted();
                paceTargets(frontEnd.targetSpeedFactor());
                notices.clearedMs.reset();
                notices.bestMs.reset();
                notices.place.reset();
                hitCue.clear();
            }
            if (inputRecorder) inputRecorder->captureCursor();
            // A recorded session's frames last what they lasted when it was played.
            std::optional<int32_t> fixedMs = run.fixedFrameTimeMs;
            if (script && script->frameTimeMs() >= 0) fixedMs = script->frameTimeMs();
            if (fixedMs) {
                timer.tickAt(timer.now + int64_t{*fixedMs} * 1'000'000);
            } else {
                timer.tick();
            }
            const double frameStartSeconds = gameSeconds;
            gameSeconds += double{timer.frameTimeMs} / 1000.0;
            const GamepadState pad = script ? script->gamepad() : pollGamepad();
            if (inputRecorder) inputRecorder->endFrame(pad, timer.frameTimeMs);
            // Paused, the pad changes nothing; it is still followed, so that nothing it did meanwhile acts later.
            const GamepadControls padControls = mapGamepad(previousPad, pad, timer.frameTimeMs);
            const bool worldRuns = frontEnd.beforeUpdate(previousPad, pad, builtScene().targets.size(),
                                                         roundStateName(currentRoundState()));
            if (!controls.round.paused() && worldRuns) applyGamepadControls(inputState(), padControls);
            previousPad = pad;
            const bool overlayShown = controls.overlay.shown();
            recordFrame(timer.frameTimeMs, measuring || overlayShown ? &phases : nullptr, frameControls);
            if (frontEnd.active() && controls.round.takeClear(currentRoundState())) {
                const ClearedRound cleared =
                    frontEnd.addClearedRound(controls.round.roundMs(), localDate()).value_or(ClearedRound{});
                notices.clearedMs = controls.round.roundMs();
                if (cleared.bestTenths) notices.bestMs = *cleared.bestTenths * 100;
                notices.place = cleared.place;
            }
            // The frame took every press and release since the last one: the next frame sees only what is held.
            endInputFrame(inputState());
            if (sound && frontEnd.active() && sound->knownSilent()) frontEnd.noteSoundDevice(false);
            if (sound) {
                const Stopwatch soundClock;
                sound->setMuted(inputState().muted);
                sound->play(shownCameraView(), sceneEvents());
                phases.soundMs = soundClock.elapsedMs();
                if (pacing) pacing->afterSounds(frameStartSeconds);
            }
            // A frame whose acquire found the swapchain out of date showed nothing: the next one takes its place.
            const bool finished = lastFrame != 0 && frame >= lastFrame && !crvIsFrameSkipped();
            // A run that is asked to close (Escape, the close button, a script, a stop signal) ends after this frame.
            const bool last = finished || (glfwWindowShouldClose(context.window) && !crvIsFrameSkipped());
            if (last && run.headless) {
                // Copied after the frame's commands are submitted and before the present, while the image is
                // still ours: the file holds exactly the frame that is presented.
                const bool saved =
                    saveScreenshot(run.screenshotName, context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
                                   static_cast<int32_t>(context.swapchainExtent.width),
                                   static_cast<int32_t>(context.swapchainExtent.height), context.surfaceFormat.format,
                                   context.device, context.physicalDevice, context.queue, context.queueFamilyIndex);
                filesWritten = filesWritten && saved;
                screenshotSaved = true;
            }
            // F12: the frame just submitted, as the headless screenshot takes it (a skipped frame leaves the
            // request to the next one).
            if (screenshotRequested && !crvIsFrameSkipped()) {
                screenshotRequested = false;
                screenshots.take(context, run.scripted);
            }
            screenshots.tell(timer.frameTimeMs);
            notices.screenshot = screenshots.notice();
            crvPresentCurrentSwapchainImage();
            const FrontEndRequests asked = frontEnd.afterFrame();
            if (asked.toggleFullscreen) windowMode.noteToggle();
            if (asked.volume && sound) sound->setVolume(*asked.volume);
            const double frameMs = measuring || overlayShown ? frameClock.elapsedMs() : 0.0;
            if (measuring) recorder.addFrame(frameMs, phases);
            if (overlayShown) {
                recentFrames.add(frameMs, phases.updateMs + phases.uploadMs + phases.recordMs + phases.soundMs);
            }
            if (finished) break;
        } catch (const taldor_log::VulkanFailure& caught) {
            // A failed Vulkan call ends the run as a lost display does: no further frame, the files written, one
            // line, nothing more asked of the device. A failure that the display's going away caused is told so.
            if (displayConnectionBroken()) break;
            caught.report();
            failure = caught;
            break;
        } catch (const taldor_log::FatalError&) {
            throw;  // its error line is on the console already
        } catch (const std::exception& error) {
            // A framework call failed because the display went away, and the presentation engine noticed before
            // the X library did: the run ends as it does for a loss found between frames, files written.
            if (displayConnectionBroken()) break;
            failure = taldor_log::vulkanFailureOf(error, __FILE__, __LINE__);
            if (!failure) throw;
            failure->report();
            break;
        }
    }

    // Every screenshot asked for is on disk before the run ends.
    screenshots.finish();
    // The last frame's effects are in the mix before the files are written and the device closes.
    if (pacing) pacing->finish(gameSeconds);
    // A stop signal that came while the window showed nothing ended the loop before its frame.
    closeOnStopSignal();
    // A run that a failure ended has said why in its one line; the screenshot it lacks needs no other.
    if (run.headless && !screenshotSaved && !displayLost() && !failure) {
        reportMissingScreenshot(run.screenshotName, frame);
        filesWritten = false;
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
    glfwSetWindowUserPointer(context.window, nullptr);
    if (displayLost()) failOnLostDisplay();
    if (failure) throw taldor_log::VulkanFailure(*failure);  // reported above, and not again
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
    if (overlayShown || noticesShown || (menu != nullptr && controls.overlay != nullptr)) {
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
    if (overlayShown || noticesShown || (menu != nullptr && controls.overlay != nullptr)) {
        controls.overlay->record(crvGetCurrentCommandBuffer());
    }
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
