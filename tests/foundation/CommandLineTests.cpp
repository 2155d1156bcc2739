// Command-line scans: exact option names, values that are options themselves, repeats, missing values.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the scan table: the arguments go through scan(), and the result is compared with
// expected by expectSameOptions(), so only the seven fields that helper compares count.
struct CommandLineCase {
    const char* label;
    std::vector<const char*> arguments;  // after the program name
    CommandLineOptions expected;
};

// Builds an expected result, with a null pointer standing for an option that was not given: its
// flag is false and its text empty. An empty string is not null, so options(false, "", nullptr,
// nullptr) has setFilename true with an empty filename, which keeps "given but empty" apart from
// "absent".
CommandLineOptions options(bool headless, const char* filename, const char* camera, const char* renderer)
{
    CommandLineOptions result;
    result.runHeadless = headless;
    result.setFilename = filename != nullptr;
    // A std::string must not be built from a null pointer, hence the choice here and for the two
    // paths below.
    result.filename = filename ? filename : "";
    result.initCamera = camera != nullptr;
    result.initCameraFilepath = camera ? camera : "";
    result.initRenderer = renderer != nullptr;
    result.initRendererFilepath = renderer ? renderer : "";
    return result;
}

// Runs the parser as main() would, with the program name in slot 0. Only pointers are gathered, so
// the caller's strings must live until the call returns.
CommandLineOptions scan(const char* programName, const std::vector<const char*>& arguments)
{
    std::vector<const char*> argv = {programName};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);  // as the C runtime hands it over
    // The count leaves out the closing null: for "--filename" and "x" the vector holds four
    // pointers and argc is 3.
    return parseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

// Compares field by field with EXPECT, so one run reports each field that differs. Options outside
// these seven, such as frames or benchmark, are not looked at and need checks of their own.
void expectSameOptions(const CommandLineOptions& actual, const CommandLineOptions& expected)
{
    EXPECT_EQ(actual.runHeadless, expected.runHeadless);
    EXPECT_EQ(actual.setFilename, expected.setFilename);
    EXPECT_EQ(actual.filename, expected.filename);
    EXPECT_EQ(actual.initCamera, expected.initCamera);
    EXPECT_EQ(actual.initCameraFilepath, expected.initCameraFilepath);
    EXPECT_EQ(actual.initRenderer, expected.initRenderer);
    EXPECT_EQ(actual.initRendererFilepath, expected.initRendererFilepath);
}

TEST(CommandLine, ScansEveryArgumentAfterTheProgramName)
{
    // In the chain row, "--init_camera" takes "--init_renderer" as its value; the scan then moves
    // on by one argument only, so "--init_renderer" is met again as an option and takes "r.ini".
    const std::vector<CommandLineCase> cases = {
        {"no arguments", {}, options(false, nullptr, nullptr, nullptr)},
        {"headless", {"--run_headless"}, options(true, nullptr, nullptr, nullptr)},
        {"all four",
         {"--run_headless", "--filename", "shot", "--init_camera", "cam.ini", "--init_renderer", "r.ini"},
         options(true, "shot", "cam.ini", "r.ini")},
        {"names are exact and case-sensitive",
         {"--RUN_HEADLESS", "--run_headless=1", "-run_headless", "--filename=shot", " --init_camera", "x"},
         options(false, nullptr, nullptr, nullptr)},
        {"unknown arguments are ignored", {"foo", "--bar", "baz"}, options(false, nullptr, nullptr, nullptr)},
        {"a value equal to an option also acts as it",
         {"--filename", "--run_headless"},
         options(true, "--run_headless", nullptr, nullptr)},
        {"option value chain",
         {"--init_camera", "--init_renderer", "r.ini"},
         options(false, nullptr, "--init_renderer", "r.ini")},
        {"given twice keeps the last value",
         {"--filename", "a", "--filename", "b", "--init_camera", "c1", "--init_camera", "c2"},
         options(false, "b", "c2", nullptr)},
        {"trailing option without a value is absent",
         {"--run_headless", "--filename"},
         options(true, nullptr, nullptr, nullptr)},
        {"trailing option keeps an earlier value",
         {"--init_renderer", "r.ini", "--init_renderer"},
         options(false, nullptr, nullptr, "r.ini")},
        {"empty value is still a value", {"--filename", ""}, options(false, "", nullptr, nullptr)},
    };
    for (const CommandLineCase& testCase : cases) {
        // A failed check is reported at a line inside expectSameOptions(), the same for all rows;
        // the trace adds which row it was.
        SCOPED_TRACE(testCase.label);
        expectSameOptions(scan("taldor", testCase.arguments), testCase.expected);
    }
}

// The options of scripted and measured runs follow the same scan rules; their values are kept unchecked.
TEST(CommandLine, RunOptionsKeepTheirValuesAsGiven)
{
    const CommandLineOptions all =
        scan("taldor", {"--frames", "90", "--fixed_frame_time", "16", "--input_script", "walk.txt", "--state_report",
                        "s.json", "--benchmark", "--benchmark_csv", "f.csv", "--record_input", "session.txt",
                        "--overlay", "--developer_panel", "--pace_to_sound", "--no_cache", "--front_end", "menu"});
    EXPECT_TRUE(all.overlay);
    EXPECT_TRUE(all.setFrontEnd);
    EXPECT_EQ(all.frontEndScreen, "menu");
    EXPECT_TRUE(all.noCache);
    EXPECT_TRUE(all.developerPanel);
    EXPECT_TRUE(all.paceToSound);
    EXPECT_TRUE(all.setFrames);
    EXPECT_EQ(all.frames, "90");
    EXPECT_TRUE(all.setFixedFrameTime);
    EXPECT_EQ(all.fixedFrameTime, "16");
    EXPECT_TRUE(all.setInputScript);
    EXPECT_EQ(all.inputScriptPath, "walk.txt");
    EXPECT_TRUE(all.setStateReport);
    EXPECT_EQ(all.stateReportPath, "s.json");
    EXPECT_TRUE(all.benchmark);
    EXPECT_TRUE(all.setBenchmarkCsv);
    EXPECT_EQ(all.benchmarkCsvPath, "f.csv");
    EXPECT_TRUE(all.setRecordInput);
    EXPECT_EQ(all.recordInputPath, "session.txt");
    // None of the run options above may spill over into the seven older fields.
    expectSameOptions(all, options(false, nullptr, nullptr, nullptr));

    // A value that is an option name acts as that option too; the last value wins; a trailing option is absent.
    const CommandLineOptions chained = scan(
        "taldor", {"--frames", "--benchmark", "--frames", "7", "--state_report", "--run_headless", "--input_script"});
    // "--frames" first takes "--benchmark", which still switches the benchmark on; the later
    // "--frames 7" then replaces that value.
    EXPECT_TRUE(chained.benchmark);
    EXPECT_EQ(chained.frames, "7");
    EXPECT_EQ(chained.stateReportPath, "--run_headless");
    EXPECT_TRUE(chained.runHeadless);
    EXPECT_FALSE(chained.setInputScript);
    EXPECT_FALSE(chained.setFixedFrameTime);

    // Neither different case nor a value joined by "=" matches, and "--benchmark_csv" must not
    // count as "--benchmark" although it begins with it. Standing last, it has no value and stays
    // unset.
    const CommandLineOptions exact = scan("taldor", {"--Benchmark", "--frames=3", "--benchmark_csv"});
    EXPECT_FALSE(exact.benchmark);
    EXPECT_FALSE(exact.setFrames);
    EXPECT_FALSE(exact.setBenchmarkCsv);
}

TEST(CommandLine, HelpAndVersionAreOptionsLikeTheOthersAndTheUsageListsEveryOption)
{
    // Help and version are expected separately, since one command line can set both.
    struct Case {
        std::vector<const char*> arguments;
        bool help;
        bool version;
    };
    const Case cases[] = {
        {{"--help"}, true, false},
        {{"--frames", "0", "--help"}, true, false},
        {{"--filename", "--help"}, true, false},  // a value equal to an option acts as it, as for every option
        {{"--HELP", "-h", "--help=1", "help"}, false, false},
        {{"--version"}, false, true},
        {{"--init_camera", "--version", "--help"}, true, true},
        {{"--Version", "-v", "-V", "--version=1", "version"}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        const CommandLineOptions options = scan("taldor", c.arguments);
        // The argument count is only a hint at the failing row, as several rows share a count.
        EXPECT_EQ(options.help, c.help) << c.arguments.size();
        EXPECT_EQ(options.version, c.version) << c.arguments.size();
    }

    const std::vector<std::string> usage = commandLineUsage();
    // One heading and 18 option lines. A new option changes this number and needs its flag in the
    // condition below. ASSERT stops the test here, before usage[0] could be read from an empty
    // list.
    ASSERT_EQ(usage.size(), 19u);
    EXPECT_EQ(usage[0], "Usage: taldor [options]");
    // Each option line makes the scanner set something: no line names an option that the game does not know.
    for (std::size_t i = 1; i < usage.size(); ++i) {
        // Takes the word that starts after the first two characters and ends before the next
        // space: in a line starting "  --frames " the space is found at 10, so 8 characters are
        // taken. With no space after the name, the rest of the line is used.
        const std::string name = usage[i].substr(2, usage[i].find(' ', 2) - 2);
        const std::string value = "value";
        // A value is always passed along, since an option that needs one stays unset without it;
        // for a plain switch it is just an unknown argument and is ignored.
        const CommandLineOptions set = scan("taldor", {name.c_str(), value.c_str()});
        const bool any = set.help || set.version || set.runHeadless || set.setFilename || set.initCamera ||
                         set.initRenderer || set.setFrames || set.setFixedFrameTime || set.setInputScript ||
                         set.setStateReport || set.benchmark || set.setBenchmarkCsv || set.setRecordInput ||
                         set.overlay || set.developerPanel || set.paceToSound || set.noCache || set.setFrontEnd;
        EXPECT_TRUE(any) << usage[i];
    }
}

// Slot 0 is skipped even when it spells an option: if it were scanned, the second call would set
// filename to "x".
TEST(CommandLine, ProgramNameIsNeverAnOption)
{
    expectSameOptions(scan("--run_headless", {}), options(false, nullptr, nullptr, nullptr));
    expectSameOptions(scan("--filename", {"x"}), options(false, nullptr, nullptr, nullptr));
    // With a count of 0 and no array, the parser must return the defaults without touching argv.
    expectSameOptions(parseCommandLine(0, nullptr), options(false, nullptr, nullptr, nullptr));
}

}  // namespace
