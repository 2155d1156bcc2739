// Command-line scan for the test harness options.
#include "CommandLine.h"

#include <string_view>

// Turns the program's arguments into a CommandLineOptions record in one left-to-right pass, and
// supplies the lines of the usage text. Each argument is compared whole with the option names; a
// switch sets a flag, while a value-taking option sets a flag and copies the argument that
// follows. Values are stored as text and not judged, and an argument that matches no name is
// passed over without a message. The two functions share no table, so an option added to the scan
// needs its own line in the usage text.
CommandLineOptions parseCommandLine(int argc, const char* const* argv)
{
    CommandLineOptions options;
    // Starts at 1 because argv[0] is the program's name; with no further arguments the loop does
    // not run and the defaults are returned.
    for (int index = 1; index < argc; ++index) {
        // With a string_view, == compares the characters; two plain char pointers would be
        // compared by address.
        const std::string_view argument = argv[index];
        // The value after an option is not skipped: it is checked against the option names like any argument.
        const bool hasValue = index + 1 < argc;
        // The switches are tested before the hasValue check below, so they also work as the last
        // argument.
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--run_headless") {
            options.runHeadless = true;
        } else if (argument == "--benchmark") {
            options.benchmark = true;
        } else if (argument == "--overlay") {
            options.overlay = true;
        } else if (argument == "--developer_panel") {
            options.developerPanel = true;
        } else if (argument == "--pace_to_sound") {
            options.paceToSound = true;
        } else if (argument == "--no_cache") {
            options.noCache = true;
        } else if (!hasValue) {
            // A value-taking option as the last argument has no value to read: treated as absent.
            continue;
        } else if (argument == "--filename") {
            // The flag records that a value was given, which the text alone cannot tell when the
            // argument is empty. For "--filename --help" the name becomes "--help", and the next
            // pass then sets help as well.
            options.setFilename = true;
            options.filename = argv[index + 1];
        } else if (argument == "--init_camera") {
            options.initCamera = true;
            options.initCameraFilepath = argv[index + 1];
        } else if (argument == "--init_renderer") {
            options.initRenderer = true;
            options.initRendererFilepath = argv[index + 1];
        } else if (argument == "--frames") {
            options.setFrames = true;
            // Repeating an option overwrites the earlier value: "--frames 5 --frames 9" leaves
            // "9".
            options.frames = argv[index + 1];
        } else if (argument == "--fixed_frame_time") {
            options.setFixedFrameTime = true;
            options.fixedFrameTime = argv[index + 1];
        } else if (argument == "--input_script") {
            options.setInputScript = true;
            options.inputScriptPath = argv[index + 1];
        } else if (argument == "--state_report") {
            options.setStateReport = true;
            options.stateReportPath = argv[index + 1];
        } else if (argument == "--benchmark_csv") {
            options.setBenchmarkCsv = true;
            options.benchmarkCsvPath = argv[index + 1];
        } else if (argument == "--record_input") {
            options.setRecordInput = true;
            options.recordInputPath = argv[index + 1];
        } else if (argument == "--front_end") {
            options.setFrontEnd = true;
            options.frontEndScreen = argv[index + 1];
        }
    }
    return options;
}

std::vector<std::string> commandLineUsage()
{
    // The defaults and ranges quoted here are plain text that nothing in this function checks, so
    // they must be changed by hand when the code that applies them changes. No string holds a line
    // break: ending each line is left to the caller.
    return {
        "Usage: taldor [options]",
        "  --help                      print this usage and quit",
        "  --version                   print the version and quit",
        "  --run_headless              render one frame (or the --frames count), save the last as a screenshot, quit",
        "  --filename <name>           screenshot base name (default screenshot, the file is <name>.ppm)",
        "  --init_camera <file>        camera settings instead of assets/settings/camera_front.ini",
        "  --init_renderer <file>      renderer settings instead of assets/settings/renderer_standard.ini",
        "  --frames <n>                run n frames (1 to 100000000), then end as a headless run ends",
        "  --fixed_frame_time <ms>     every frame lasts this whole number of milliseconds (0 to 1000)",
        "  --input_script <file>       play the input events of the file",
        "  --state_report <file>       at exit, write the game state as JSON",
        "  --benchmark                 at exit, print the frame time statistics and the start-up phases",
        "  --benchmark_csv <file>      at exit, write one line per frame",
        "  --record_input <file>       write every input event and frame time as an input script to replay",
        "  --overlay                   show the overlay (the round, the targets out of view, the keys) from the start",
        "  --developer_panel           show the overlay with the developer's panel (frame times, CPU) from the start",
        "  --pace_to_sound             hold every frame until the sound's mix has reached its game time",
        "  --front_end <screen>        with --benchmark: measure the player's front end on ready, menu or playing",
        "  --no_cache                  compile every shader and pipeline anew, reading and keeping nothing in the cache",
    };
}
