// Checked output files: whole files or a named reason, never a partial file under the final name, and
// devices, pipes and the console's own file written in place.
#include "CheckedFileWriter.h"
#include "FileAccess.h"

#include "FileText.h"
#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using foundation_test::TemporaryDirectory;

namespace {

std::string readText(const fs::path& path)
{
    return test_support::readWholeFile(path);
}

// More than the writer's buffer, so that the file is written in several system calls.
std::string largeText()
{
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> entriesOf(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ReplaceCase {
    const char* label;
    std::function<fs::path(const TemporaryDirectory&)> prepare;  // makes the target; returns the name to write
    std::string bytes;
    fs::path written;  // the regular file that must hold the bytes afterwards, relative to the directory
    std::vector<std::string> entries;  // everything in the directory afterwards: no temporary file left
};

TEST(CheckedFileWriterTest, WritesTheWholeFileUnderItsNameAndLeavesNothingElse)
{
    const std::vector<ReplaceCase> cases = {
        {"new file",
         [](const TemporaryDirectory& d) { return d.path() / "out.json"; },
         "{}\n",
         "out.json",
         {"out.json"}},
        {"new file larger than the buffer",
         [](const TemporaryDirectory& d) { return d.path() / "big.csv"; },
         largeText(),
         "big.csv",
         {"big.csv"}},
        {"longer old file replaced",
         [](const TemporaryDirectory& d) { return d.writeFile("out.json", std::string(5000, 'x')); },
         "{}\n",
         "out.json",
         {"out.json"}},
        {"empty file",
         [](const TemporaryDirectory& d) { return d.writeFile("out.json", "old"); },
         "",
         "out.json",
         {"out.json"}},
        {"symbolic link keeps pointing at the replaced file",
         [](const TemporaryDirectory& d) {
             d.writeFile("real.json", "old");
             fs::create_symlink("real.json", d.path() / "link.json");
             return d.path() / "link.json";
         },
         "new\n",
         "real.json",
         {"link.json", "real.json"}},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TemporaryDirectory directory;
        const fs::path target = c.prepare(directory);
        EXPECT_EQ(writeFileChecked(target.string(), c.bytes), "");
        EXPECT_EQ(readText(directory.path() / c.written), c.bytes);
        EXPECT_EQ(entriesOf(directory.path()), c.entries);
    }
}

TEST(CheckedFileWriterTest, ReplacedFileKeepsItsPermissions)
{
    const TemporaryDirectory directory;
    const fs::path target = directory.writeFile("private.json", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(writeFileChecked(target.string(), "new"), "");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Until finish() the name holds the old file whole; afterwards the new one whole.
TEST(CheckedFileWriterTest, ReaderSeesTheOldOrTheNewFileNeverAPart)
{
    const TemporaryDirectory directory;
    const fs::path target = directory.writeFile("shot.ppm", "old image");
    const std::string text = largeText();
    CheckedFileWriter writer(target.string());
    writer.write(text.substr(0, text.size() / 2));
    EXPECT_EQ(readText(target), "old image");
    writer.write(text.substr(text.size() / 2));
    EXPECT_EQ(readText(target), "old image");
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(readText(target), text);
}

// Two runs writing the same name at the same time: the name ends up holding one of the two files whole.
TEST(CheckedFileWriterTest, TwoWritersOfOneNameNeverLeaveAMixedFile)
{
    const TemporaryDirectory directory;
    const fs::path target = directory.path() / "state.json";
    const std::string first = largeText();
    const std::string second(first.size() + 7, 'b');
    std::vector<pid_t> children;
    for (const std::string* text : {&first, &second}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool allWritten = true;
            for (int round = 0; round < 30; ++round) allWritten = writeFileChecked(target, *text).empty() && allWritten;
            ::_exit(allWritten ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string result = readText(target);
    EXPECT_TRUE(result == first || result == second) << "a mixed file of " << result.size() << " bytes";
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"state.json"});
}

struct FailureCase {
    const char* label;
    std::function<fs::path(const TemporaryDirectory&)> prepare;
    std::string reason;
};

TEST(CheckedFileWriterTest, FailureNamesTheReasonAndLeavesTheDirectoryAsItWas)
{
    int sockets[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const std::vector<FailureCase> cases = {
        // A socket never opens by its name, and no reader comes to it later: told at once, never waited on.
        {"a socket by its descriptor's name",
         [&sockets](const TemporaryDirectory&) { return fs::path("/proc/self/fd/" + std::to_string(sockets[0])); },
         "No such device or address"},
        {"missing directory", [](const TemporaryDirectory& d) { return d.path() / "no_such_dir" / "out.json"; },
         "No such file or directory"},
        {"target is a directory", [](const TemporaryDirectory& d) { return d.makeDirectory("out.json"); },
         "Is a directory"},
        {"parent is a file", [](const TemporaryDirectory& d) { return d.writeFile("file") / "out.json"; },
         "Not a directory"},
        {"disk full", [](const TemporaryDirectory&) { return fs::path("/dev/full"); }, "No space left on device"},
        {"link to a full disk",
         [](const TemporaryDirectory& d) {
             fs::create_symlink("/dev/full", d.path() / "out.json");
             return d.path() / "out.json";
         },
         "No space left on device"},
        {"empty name", [](const TemporaryDirectory&) { return fs::path(); }, "No such file or directory"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TemporaryDirectory directory;
        directory.writeFile("sentinel", "keep");
        const fs::path target = c.prepare(directory);
        const std::vector<std::string> before = entriesOf(directory.path());
        CheckedFileWriter writer(target.string());
        writer.write(largeText());
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), c.reason);
        EXPECT_EQ(writer.path(), target.string());
        EXPECT_EQ(entriesOf(directory.path()), before);
        EXPECT_EQ(readText(directory.path() / "sentinel"), "keep");
    }
    ::close(sockets[0]);
    ::close(sockets[1]);
}

// A file size limit (ulimit -f) cuts the file short: the old file stays whole under the name. Run in a child
// process, since the limit and the ignored signal belong to the whole process.
TEST(CheckedFileWriterTest, WriteCutShortByAFileSizeLimitKeepsTheOldFile)
{
    const TemporaryDirectory directory;
    const fs::path target = directory.writeFile("shot.ppm", "old image");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100'000, 100'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CheckedFileWriter writer(target.string());
        writer.write(largeText());
        const bool finished = writer.finish();
        ::_exit(!finished && writer.failure() == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer did not report the file size limit";
    EXPECT_EQ(readText(target), "old image");
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"shot.ppm"});
}

TEST(CheckedFileWriterTest, DevicesAndPipesAreWrittenInPlace)
{
    EXPECT_EQ(writeFileChecked("/dev/null", largeText()), "");

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text = "through the pipe\n";
    EXPECT_EQ(writeFileChecked("/dev/fd/" + std::to_string(ends[1]), text), "");
    ::close(ends[1]);
    std::string received(100, '\0');
    const ssize_t count = ::read(ends[0], received.data(), received.size());
    ::close(ends[0]);
    ASSERT_GT(count, 0);
    EXPECT_EQ(received.substr(0, static_cast<size_t>(count)), text);
}

// "--state_report /dev/stdout > log.txt": the report goes into the console's file in order with the console's
// lines before and after it, neither replacing the file nor writing over its lines.
// A file the game has read is never overwritten by an output, by any name that leads to it (here a hard link the
// options' check never saw); the file stays as it was, and no temporary file is left.
TEST(CheckedFileWriterTest, AFileTheGameHasReadIsNeverAnOutput)
{
    const TemporaryDirectory directory;
    const fs::path read = directory.writeFile("camera.ini", "[camera]\nfov = 50\n");
    ASSERT_TRUE(openForReading(read.string(), "Settings file", 1000).isOpen());
    fs::create_hard_link(read, directory.path() / "other-name.json");
    for (const fs::path& name : {read, directory.path() / "other-name.json"}) {
        SCOPED_TRACE(name.string());
        EXPECT_EQ(writeFileChecked(name.string(), "{}\n"), "it is a file the game reads");
    }
    std::ifstream file(read);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
              "[camera]\nfov = 50\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
}

TEST(CheckedFileWriterTest, TheConsolesOwnFileGetsTheFileInOrderWithItsLines)
{
    const TemporaryDirectory directory;
    const fs::path log = directory.path() / "log.txt";
    std::fflush(stdout);
    const int console = ::dup(STDOUT_FILENO);
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    const std::string before = "console line\n";
    const std::string after = "shutting down\n";
    bool wrote = ::write(STDOUT_FILENO, before.data(), before.size()) == static_cast<ssize_t>(before.size());
    const std::string failure = writeFileChecked("/dev/stdout", "report\n");
    wrote = wrote && ::write(STDOUT_FILENO, after.data(), after.size()) == static_cast<ssize_t>(after.size());
    ::dup2(console, STDOUT_FILENO);
    ::close(console);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readText(log), before + "report\n" + after);
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"log.txt"});
}

}  // namespace
