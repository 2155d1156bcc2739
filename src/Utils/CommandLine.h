// Command-line options for the test harness: headless frame, screenshot name, replacement settings files.
#pragma once

#include <string>

struct CommandLineOptions {
    bool runHeadless = false;
    bool initCamera = false;
    bool initRenderer = false;
    bool setFilename = false;
    std::string filename;
    std::string initCameraFilepath;
    std::string initRendererFilepath;
};

// Scans every argument after the program name; a value equal to an option name also acts as that option.
CommandLineOptions parseCommandLine(int argc, const char* const* argv);
