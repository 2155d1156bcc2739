// Command-line options for the test harness: headless frame, screenshot name, replacement settings files,
// and the options of scripted and measured runs (their values are checked by the game, not here).
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
    bool help = false;     // "--help": print the usage and end before anything else happens
    bool version = false;  // "--version": print the version and end likewise
    bool runHeadless = false;
    bool overlay = false;         // "--overlay": the overlay is shown from the start
    bool developerPanel = false;  // "--developer_panel": the overlay with the developer's panel from the start
    bool initCamera = false;
    bool initRenderer = false;
    bool setFilename = false;
    std::string filename;
    std::string initCameraFilepath;
    std::string initRendererFilepath;

    // Scripted and measured runs; each value is kept as given, unchecked.
    bool setFrames = false;
    std::string frames;  // "--frames": how many frames to run
    bool setFixedFrameTime = false;
    std::string fixedFrameTime;  // "--fixed_frame_time": milliseconds every frame timer tick yields
    bool setInputScript = false;
    std::string inputScriptPath;  // "--input_script"
    bool setStateReport = false;
    std::string stateReportPath;  // "--state_report"
    bool benchmark = false;       // "--benchmark"
    bool setBenchmarkCsv = false;
    std::string benchmarkCsvPath;  // "--benchmark_csv"
    bool setRecordInput = false;
    std::string recordInputPath;  // "--record_input"
    bool paceToSound = false;     // "--pace_to_sound"
    bool setFrontEnd = false;
    std::string frontEndScreen;  // "--front_end": a measured run's front end and its screen
    bool noCache = false;        // "--no_cache": compiled shaders and pipelines neither read from nor kept in the cache
};

// Scans every argument after the program name; a value equal to an option name also acts as that option.
CommandLineOptions parseCommandLine(int argc, const char* const* argv);

// What "--help" prints: a synopsis line, then one line per option with its value and what it does.
std::vector<std::string> commandLineUsage();
