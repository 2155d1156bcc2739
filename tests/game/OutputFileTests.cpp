// The files a run leaves (state report, per-frame times, screenshot): written whole, or one error line naming
// the file and the reason with the name left as it was.
#include "Benchmark.h"
#include "PpmWriter.h"
#include "StateReport.h"
#include "TemporaryDirectory.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_;
    const fs::path directory = temporary_.path();

    void SetUp() override { previous_ = std::cout.rdbuf(console_.rdbuf()); }
    void TearDown() override { std::cout.rdbuf(previous_); }

    std::string takeConsole()
    {
        const std::string text = console_.str();
        console_.str("");
        return text;
    }

private:
    std::ostringstream console_;
    std::streambuf* previous_ = nullptr;
};

StateReport sampleReport()
{
    StateReport report;
    report.frames = 3;
    report.playerState = "walk";
    report.targets = {{{1.0f, 2.0f, 3.0f}, true}};
    return report;
}

BenchmarkRecorder sampleRecorder()
{
    BenchmarkRecorder recorder(1);
    recorder.addFrame(16.0, FramePhaseTimes{1.0, 2.0, 3.0});
    recorder.addFrame(17.0, FramePhaseTimes{1.5, 2.5, 3.5});
    return recorder;
}

struct Writer {
    const char* label;
    std::string what;                               // as the error line names the file
    std::function<bool(const std::string&)> write;  // writes to the path, returns success
    std::function<std::string()> expectedBytes;
};

std::vector<Writer> writers()
{
    return {
        {"state report", "the state report",
         [](const std::string& path) { return writeStateReportFile(path, sampleReport()); },
         [] { return formatStateReport(sampleReport()); }},
        {"per-frame file", "the benchmark file",
         [](const std::string& path) { return sampleRecorder().writeCsvFile(path); },
         [] {
             std::ostringstream csv;
             sampleRecorder().writeCsv(csv);
             return csv.str();
         }},
    };
}

TEST_F(OutputFileTest, WrittenFileHoldsExactlyTheFormattedTextAndNothingIsPrinted)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.label);
        const fs::path target = directory / "out.txt";
        std::ofstream(target) << std::string(20'000, 'x');  // an older, longer file of the same name
        EXPECT_TRUE(writer.write(target.string()));
        EXPECT_EQ(readText(target), writer.expectedBytes());
        EXPECT_EQ(takeConsole(), "");
    }
}

TEST_F(OutputFileTest, FailureIsOneErrorLineNamingTheFileAndTheReason)
{
    struct Target {
        const char* label;
        std::function<fs::path(const fs::path&)> prepare;
        std::string reason;
    };
    const std::vector<Target> targets = {
        {"missing directory", [](const fs::path& d) { return d / "no_such_dir" / "out.txt"; },
         "No such file or directory"},
        {"directory",
         [](const fs::path& d) {
             fs::create_directories(d / "out.txt");
             return d / "out.txt";
         },
         "Is a directory"},
        {"full disk", [](const fs::path&) { return fs::path("/dev/full"); }, "No space left on device"},
    };
    for (const Writer& writer : writers()) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(writer.label) + " into " + target.label);
            const fs::path path = target.prepare(directory);
            EXPECT_FALSE(writer.write(path.string()));
            const std::string console = takeConsole();
            const std::string expected =
                "ERROR:   Failed to write " + writer.what + " '" + path.string() + "': " + target.reason + " (in ";
            EXPECT_EQ(console.rfind(expected, 0), 0u) << console;
            EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        }
    }
    // Nothing was left behind: no temporary file, no partial file.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{(directory / "out.txt").string()});
}

TEST_F(OutputFileTest, ScreenshotFailureNamesTheReasonAndLeavesNoPartialImage)
{
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x7f);
    const fs::path unreachable = directory / "no_such_dir" / "shot.ppm";
    EXPECT_EQ(writePpmFile(unreachable.string(), pixels.data(), 4, 4, 16, true), "No such file or directory");
    EXPECT_EQ(writePpmFile("/dev/full", pixels.data(), 4, 4, 16, true), "No space left on device");
    fs::create_directories(directory / "shot.ppm");
    EXPECT_EQ(writePpmFile((directory / "shot.ppm").string(), pixels.data(), 4, 4, 16, true), "Is a directory");
    EXPECT_EQ(takeConsole(), "");  // the screenshot's caller prints the line, with its own wording
}

}  // namespace
