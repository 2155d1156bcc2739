// Entry point of the game: settings, start-up, the frame loop and shutdown, with one place for failures.
#include "Benchmark.h"
#include "BestTimesFile.h"
#include "CommandLine.h"
#include "ConsoleOutput.h"
#include "CrvCache.h"
#include "DisplayLoss.h"
#include "FrameTimer.h"
#include "GameSettings.h"
#include "Log.h"
#include "MainLoop.h"
#include "Overlay.h"
#include "PlayerFolders.h"
#include "RoundControl.h"
#include "RunOptions.h"
#include "Scene.h"
#include "Startup.h"
#include "StopSignals.h"

#include <GLFW/glfw3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#ifdef TALDOR_COVERAGE_COUNTERS
extern "C" void __gcov_dump();  // NOLINT(bugprone-reserved-identifier): GCC's coverage library names it so
#endif

namespace {

// Exit status of a run refused for a bad option value or a malformed input script.
constexpr int badOptionStatus = 2;
// Exit status of a run that played to its end but could not write one of its output files.
constexpr int unwrittenFileStatus = 1;

// After a failed Vulkan call the driver's own threads may still be at work (a shader variant compiling, a
// presentation under way) on a device that nothing destroys: the libraries' static destructors must not run
// under them, so the process ends here, its console flushed, without them.
[[noreturn]] void endAfterVulkanFailure()
{
    std::cout.flush();
    std::fflush(nullptr);
#ifdef TALDOR_COVERAGE_COUNTERS
    __gcov_dump();  // the counters are otherwise written by the clean-up at exit that this end skips
#endif
    std::quick_exit(1);
}

// The files of the player's that no output of a run may be: the own settings files and the best times; and the
// cache folder, whose files the game writes at its end.
std::vector<KeptFile> keptFiles(const CommandLineOptions& options)
{
    std::vector<KeptFile> kept;
    if (const auto cache = crvDefaultCacheFolder(); !cache.empty() && !options.noCache) {
        kept.push_back({"the game's cache folder", cache.string(), true});
        kept.push_back({"the game's cache folder", (cache / crvShaderCacheFile("").parent_path()).string(), true});
    }
    for (const auto& file : playerSettingsFiles()) kept.push_back({"the player's settings file", file.string()});
    if (const auto data = playerDataDirectory(); !data.empty()) {
        kept.push_back({"the player's best times", (data / bestTimesFileName).string()});
    }
    return kept;
}

int runGame(int argc, char** argv)
{
    logInfo(":::::: WELCOME TO TALDOR 2023 ::::::");
    const CommandLineOptions options = parseCommandLine(argc, argv);
    // The two options that end a run early: nothing else is checked, read or opened.
    if (options.help) {
        for (const std::string& line : commandLineUsage()) taldor_log::writeBareLine(line);
        return 0;
    }
    if (options.version) {
        taldor_log::writeBareLine("taldor " TALDOR_VERSION);
        return 0;
    }
    RunOptions run;
    const std::string problem = checkRunOptions(options, run, keptFiles(options));
    // A stop signal before the game starts up (while its script comes through a pipe, say) ends the run here:
    // nothing has been played, so there is nothing to write, and the game ends by the signal at once.
    if (takeStopSignal()) return 0;
    // Refused before any window opens, so a harness with a typo fails fast and clearly.
    if (!problem.empty()) {
        logError(problem);
        return badOptionStatus;
    }
    // A harness that measures or checks a start-up from nothing keeps no compiled shaders or pipelines.
    if (options.noCache) crvSetCacheFolder({});
    const GameSettings settings = readGameSettings(options);
    StartupPhaseTimes startup;
    Stopwatch startupClock;
    GameContext context = startUp(settings);
    startup.windowAndDeviceMs = startupClock.lapMs();
    buildScene(context, settings, &startup);
    RoundControl round;
    Overlay overlay(OverlayDevice{context.window, context.instance, context.physicalDevice, context.device,
                                  context.queueFamilyIndex, context.queue,
                                  static_cast<uint32_t>(context.swapchainImages.size())},
                    settings.overlay, settings.developerPanel);
    const bool filesWritten = runMainLoop(context, settings, GameControls{round, overlay}, run, startup);
    shutDown(context, &overlay);
    return filesWritten ? 0 : unwrittenFileStatus;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor is opened on /dev/null, so that no file the game
    // opens (the X server's socket, an output) ever takes console lines meant for a terminal.
    taldor_log::ownStandardDescriptors();
    // Ctrl+C, SIGTERM and SIGHUP end the run as a close request does, files written; then the game ends by the
    // signal, so that a shell or a harness sees the interruption. First of all: they are blocked here, before
    // any thread starts, so that every thread the drivers and the sound library start inherits the block and
    // only this thread ever takes them.
    watchStopSignals();
    // Beyond a file size limit (ulimit -f) a write then fails with its reason instead of killing the game, so
    // that the file's error line and exit status tell what happened.
    std::signal(SIGXFSZ, SIG_IGN);
    // A harness that reads only the first lines closes the pipe early; the run still ends as usual, with its
    // screenshot, and the console writes that fail are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const int status = runGame(argc, argv);
        endByStopSignal();
        return status;
    } catch (const taldor_log::VulkanFailure& failure) {
        // A failed Vulkan call outside the frame loop (start-up, the scene's assembly, shutdown): its one line,
        // and nothing more is asked of the device or the window system; the process's end releases them.
        failure.report();
        endAfterVulkanFailure();
    } catch (const taldor_log::FatalError&) {
        // Its error line is already on the console and the window system is gone.
        return 1;
    } catch (const std::exception& error) {
        // Failed framework calls (the bindings' per-result exceptions) arrive here without a line of their own.
        // A presentation that failed because the display went away is told as that, and nothing is cleaned up.
        if (displayConnectionBroken()) {
            reportLostDisplay();
            return 1;
        }
        if (const auto failure = taldor_log::vulkanFailureOf(error, __FILE__, __LINE__)) {
            failure->report();
            endAfterVulkanFailure();
        }
        logError(error.what());
        glfwTerminate();
        return 1;
    } catch (...) {
        logError("Unknown exception");
        glfwTerminate();
        return 1;
    }
}
