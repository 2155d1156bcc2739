// Command-line scan for the test harness options.
#include "CommandLine.h"

#include <string_view>

CommandLineOptions parseCommandLine(int argc, const char* const* argv)
{
    CommandLineOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // The value after an option is not skipped: it is checked against the option names like any argument.
        const bool hasValue = index + 1 < argc;
        if (argument == "--run_headless") {
            options.runHeadless = true;
        } else if (!hasValue) {
            // A value-taking option as the last argument has no value to read: treated as absent.
            continue;
        } else if (argument == "--filename") {
            options.setFilename = true;
            options.filename = argv[index + 1];
        } else if (argument == "--init_camera") {
            options.initCamera = true;
            options.initCameraFilepath = argv[index + 1];
        } else if (argument == "--init_renderer") {
            options.initRenderer = true;
            options.initRendererFilepath = argv[index + 1];
        }
    }
    return options;
}
