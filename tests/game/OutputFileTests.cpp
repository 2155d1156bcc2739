// The files a run leaves (state report, per-frame times, screenshot): written whole, or one error line naming
// the file and the reason with the name left as it was.
#include "Benchmark.h"
#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "OutputNames.h"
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
#include <utility>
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

// Every name the file system takes works, up to its limit of 255 bytes: the temporary file's name is cut to fit
// beside it, and nothing of it is left.
TEST_F(OutputFileTest, NamesUpToTheFileNameLimitAreWritten)
{
    for (const std::size_t length : {std::size_t{1}, std::size_t{240}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const fs::path path = directory / std::string(length, 'n');
        EXPECT_EQ(writeFileChecked(path.string(), "whole\n"), "");
        EXPECT_EQ(readText(path), "whole\n");
        fs::remove(path);
    }
    EXPECT_TRUE(fs::is_empty(directory)) << "no temporary file is left";
    EXPECT_EQ(writeFileChecked((directory / std::string(256, 'n')).string(), "x"), "File name too long");
}

// A name quoted in a console line keeps the line one line: control bytes are written as \xNN, other bytes (a
// name in UTF-8 included) as they are.
// A relative symbolic link points from its own folder, never from the working folder: names in a folder below
// the working one, with files of the same names beside the working folder's to catch a resolution that starts
// there. A link chain across folders is followed the same way, hop by hop.
TEST(OutputNameLinks, ARelativeLinkIsResolvedFromItsOwnFolder)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path work = temporary.path();
    for (const char* folder : {"sub", "other"}) fs::create_directory(work / folder);
    for (const char* name : {"target.json", "sub/target.json"}) {
        std::ofstream(work / name) << name << "\n";
    }
    fs::create_symlink("target.json", work / "sub/link.json");       // sub/target.json
    fs::create_symlink("later.txt", work / "sub/dangling.txt");      // sub/later.txt, not there yet
    fs::create_symlink("../other/hop.txt", work / "sub/chain.txt");  // other/hop.txt ...
    fs::create_symlink("end.txt", work / "other/hop.txt");           // ... other/end.txt, not there yet
    std::ofstream(work / "end.txt") << "the working folder's end.txt\n";
    std::ofstream(work / "later.txt") << "the working folder's later.txt\n";

    struct Case {
        std::string link;
        std::string other;
        bool shared;
    };
    const std::vector<Case> cases = {
        {"sub/link.json", "sub/target.json", true},
        {"sub/link.json", "target.json", false},
        {"sub/dangling.txt", "sub/later.txt", true},
        {"sub/dangling.txt", "later.txt", false},
        {"sub/chain.txt", "other/end.txt", true},
        {"sub/chain.txt", "other/hop.txt", true},
        {"sub/chain.txt", "end.txt", false},
        {(work / "sub/link.json").string(), (work / "sub/target.json").string(), true},
        {(work / "sub/dangling.txt").string(), "later.txt", false},
    };
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link + " and " + c.other);
        const std::string refusal =
            findSharedFile({{"--state_report", c.other, c.other, true}, {"--benchmark_csv", c.link, c.link, true}});
        EXPECT_EQ(refusal,
                  c.shared ? "--benchmark_csv '" + c.link + "' names the same file as --state_report '" + c.other + "'"
                           : std::string());
    }
    fs::current_path(previous);
}

TEST(ConsoleText, ControlBytesAreWrittenAsEscapes)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain/name.json", "plain/name.json"},         {"two\nlines", "two\\x0alines"},
        {"tab\there\r", "tab\\x09here\\x0d"},           {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"caf\xc3\xa9 \\ back", "caf\xc3\xa9 \\ back"}, {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& [text, printable] : cases) EXPECT_EQ(printableText(text), printable);
}

}  // namespace
