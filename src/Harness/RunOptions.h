// The checked values of the options that shape a run: headless screenshot, frames, fixed frame time, input
// script, state report, benchmark, recording. The loop reads these, never the raw command line.
#pragma once

#include "CommandLine.h"
#include "InputScript.h"
#include "OutputNames.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr int64_t maximumFrames = 100'000'000;
inline constexpr int32_t maximumFixedFrameTimeMs = 1000;

// The front end's screen a measured run holds (--front_end): a player's run has the front end, a harness's none.
enum class MeasuredScreen { ready, menu, playing };

struct RunOptions {
    bool headless = false;                      // one frame (unless frames says otherwise), then a screenshot
    std::string screenshotName = "screenshot";  // the screenshot's file name without ".ppm"
    int64_t lastFrame = 0;                      // the frame after which the loop ends (frameLimit); 0 = none
    std::optional<int64_t> frames;              // frames to run before the loop ends, 1 to maximumFrames
    std::optional<int32_t> fixedFrameTimeMs;    // what every frame timer tick yields, 0 to maximumFixedFrameTimeMs
    bool scripted = false;                      // an input script was given (it may hold no events)
    std::string scriptPath;                     // a regular file, checked and played as a stream; else empty
    std::vector<ScriptEvent> script;            // without scriptPath: the script's events (a device or a pipe)
    std::string stateReportPath;                // empty: no report
    bool benchmark = false;
    std::string benchmarkCsvPath;            // empty: no per-frame file
    std::string recordInputPath;             // empty: the session is not recorded
    bool paceToSound = false;                // frames kept to the sound's mix (MixPacing)
    std::optional<MeasuredScreen> frontEnd;  // a benchmark that measures the front end on this screen
};

// Checks every new option's value and reads the input script. Returns the message of the first bad value
// (empty when all are fine); run is filled only as far as the check got. No output may be, or lead to, a file
// the run reads or the game keeps: the script, the --init_* files, every file of the game's asset folders
// (settings, shaders that F5 reloads, textures, sounds, the model), every file read so far, the game's own
// program and the kept files (the player's settings files and best times; findSharedFile). A name longer than
// its folder's file system takes is refused too. A stop signal that comes while a script is read from a pipe or
// a device ends the check there, with no message: the caller sees it (stopSignal()) and ends the run.
std::string checkRunOptions(const CommandLineOptions& options, RunOptions& run, const std::vector<KeptFile>& kept = {});

// Whether the run is a player's, whose cleared rounds count for the best times: not headless, no input script,
// no benchmark or per-frame file, and no fixed frame time (its round times would not be the clock's). Only such a
// run reads or writes the best-times file.
bool keepsBestTimes(const RunOptions& run);

// The frame count after which the loop ends: the "--frames" value, else 1 for a headless run, else none (0).
int64_t frameLimit(const CommandLineOptions& options, const RunOptions& run);
