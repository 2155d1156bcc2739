// The stop-signal watchdog with the checked writer, in a child process whose main thread never ends the run
// itself (it sleeps for good, as in a call that never returns): the watchdog ends it by the signal, removes the
// temporary file of an output under way and cuts a file written in place back to its last whole line, at the
// deadline after one signal (telling so in one line) or at once on a second one.
#include "CheckedFileWriter.h"
#include "StopSignalWatch.h"

#include "FileText.h"
#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using foundation_test::TemporaryDirectory;

namespace {

std::string readText(const fs::path& path)
{
    return test_support::readWholeFile(path);
}

std::vector<std::string> entriesOf(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits (with a deadline that fails loudly) until the signal is no longer pending for the process, as its
// /proc status shows it.
bool noLongerPending(pid_t pid, int signal)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("ShdPnd:", 0) != 0) continue;
            const unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
            if ((pending & (1ULL << (signal - 1))) == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Ending {
    int signals = 0;  // how many SIGTERMs are sent
    bool deadlineLine = false;
};

class StopWatchdogTest : public ::testing::TestWithParam<Ending> {};

}  // namespace

TEST_P(StopWatchdogTest, EndsARunThatDoesNotEndItselfLeavingNoTornFile)
{
    const TemporaryDirectory directory;
    const fs::path report = directory.path() / "state.json";
    const fs::path lines = directory.path() / "frames.csv";
    std::ofstream(report) << "the older report\n";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const int console = ::open((directory.path() / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(console, STDOUT_FILENO);
        stop_signal_watch::watch();
        CheckedFileWriter replaced(report.string());
        replaced.write("{\"frames\": 1");
        replaced.flush();
        CheckedFileWriter inPlace(lines.string(), CheckedFileWriter::Placement::inPlace);
        inPlace.write("frame,ms\n1,16\n2,1");
        inPlace.flush();
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never got its files under way";
    ::close(ready[0]);
    // Under way: the temporary file beside the report, and the cut line in place.
    EXPECT_EQ(entriesOf(directory.path()).size(), 4u);
    EXPECT_EQ(readText(lines), "frame,ms\n1,16\n2,1");
    for (int i = 0; i < GetParam().signals; ++i) {
        // A second signal is sent once the watchdog took the first: two pending at once would be one.
        ASSERT_TRUE(i == 0 || noLongerPending(child, SIGTERM)) << "the watchdog never took the first SIGTERM";
        ::kill(child, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readText(report), "the older report\n");
    EXPECT_EQ(readText(lines), "frame,ms\n1,16\n");
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"console.txt", "frames.csv", "state.json"}));
    const std::string console = readText(directory.path() / "console.txt");
    EXPECT_NE(console.find("LOG:     Received SIGTERM: the run ends as for a close request"), std::string::npos)
        << console;
    const std::string deadline =
        "WARNING: The run did not end within " + std::to_string(stop_signal_watch::endDeadlineMs) + " ms of SIGTERM";
    EXPECT_EQ(console.find(deadline) != std::string::npos, GetParam().deadlineLine) << console;
}

INSTANTIATE_TEST_SUITE_P(Endings, StopWatchdogTest, ::testing::Values(Ending{1, true}, Ending{2, false}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return info.param.signals == 1 ? std::string("atTheDeadline")
                                                            : std::string("atTheSecondSignal");
                         });
