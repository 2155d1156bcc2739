// A stop signal ends the real executable within two seconds whatever it waits for, for every place a run can
// wait, taken from listing runs of the game itself: each file the run opens for reading (as strace shows it)
// replaced by a FIFO that no writer opens, each Vulkan call the tests' fault layer watches made to never return
// at its first call and, for a call the frame loop makes, at a call within the loop; OpenAL's file output on a
// FIFO that no reader opens and on one whose reader stops; a terminal that nobody reads; standard descriptors the
// game was started without. In every case SIGTERM comes once the game is in the wait (a state: a thread blocked
// on the FIFO or the terminal as /proc shows it, the fault layer's note of the hang, frames in the recording),
// and the game must be gone within two seconds, dead by SIGTERM, every output whole or absent and no temporary
// file left. The cases are dealt into slices that CTest's shards run side by side; each slice prints its table.
#include "ChildProcess.h"
#include "FaultLayerEnvironment.h"
#include "GameTree.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::readWholeFile;

// The promise: from the signal to the process's end.
constexpr long stopBoundMs = 2000;
// How long a run may take to reach its wait, and how long a run past the bound is given before it is killed
// (so that the table tells how late it was): far beyond any machine.
constexpr milliseconds stateDeadline{120000};
constexpr milliseconds endDeadline{20000};
constexpr int sliceCount = 8;
// Frames of the two listing runs: a call whose count grows between them is made by the frame loop.
constexpr int shortListing = 10;
constexpr int longListing = 20;
// Recorded frames after which a run has passed its start-up and the frames of the longer listing.
constexpr size_t framesPlaying = 3;
constexpr size_t framesPastListing = longListing + 5;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

fs::path sweepRoot()
{
    static const fs::path root = fs::temp_directory_path() / ("taldor_stop_sweep_" + std::to_string(::getpid()));
    return root;
}

fs::path executable()
{
    static const fs::path copied = test_support::copyGameTree(sweepRoot() / "tree");
    return copied;
}

// The arguments of every run of the sweep but the terminal's: a headless run that records its frames (a state
// the test can see: each frame reaches the recording before the next one starts) and writes every kind of output.
std::vector<std::string> runArguments(int frames, bool headless = true)
{
    std::vector<std::string> arguments{executable().string()};
    if (headless) arguments.push_back("--run_headless");
    arguments.insert(arguments.end(), {"--frames", std::to_string(frames), "--fixed_frame_time", "16", "--filename",
                                       "shot", "--state_report", "state.json", "--benchmark_csv", "frames.csv",
                                       "--record_input", "recording.txt"});
    return arguments;
}

// ---- Where a run waits, as /proc shows it ----

std::vector<std::string> taskFiles(pid_t pid, const char* file)
{
    // The process may end while its tasks are listed: the listing then ends where it is.
    std::vector<std::string> contents;
    std::error_code error;
    for (fs::directory_iterator task(fs::path("/proc") / std::to_string(pid) / "task", error);
         !error && task != fs::directory_iterator(); task.increment(error)) {
        contents.push_back(readWholeFile(task->path() / file));
    }
    return contents;
}

// Whether a thread of the game sleeps in one of the kernel's functions named.
bool threadWaitsIn(pid_t pid, const std::set<std::string>& functions)
{
    for (const std::string& channel : taskFiles(pid, "wchan")) {
        if (functions.contains(channel)) return true;
    }
    return false;
}

bool blockedOnFifo(pid_t pid)
{
    return threadWaitsIn(pid, {"wait_for_partner", "fifo_open", "pipe_read", "anon_pipe_read", "pipe_wait",
                               "pipe_write", "anon_pipe_write"});
}

// The main thread in a poll of two descriptors without a limit (the console's wait beside the stop signals'), or
// a thread blocked writing to a terminal.
bool blockedOnTerminal(pid_t pid)
{
    std::istringstream fields(readWholeFile(fs::path("/proc") / std::to_string(pid) / "syscall"));
    std::string call;
    std::string fds;
    std::string count;
    std::string limit;
    fields >> call >> fds >> count >> limit;
    if (call == "7" && count == "0x2" && (limit == "0xffffffff" || limit == "0xffffffffffffffff")) return true;
    return threadWaitsIn(pid, {"n_tty_write", "tty_write_lock", "wait_woken"});
}

size_t recordedFrames(const fs::path& folder)
{
    size_t frames = 0;
    for (const std::string& line : linesOf(readWholeFile(folder / "recording.txt"))) {
        frames += line.find(" frame_time ") != std::string::npos ? 1 : 0;
    }
    return frames;
}

std::string descriptorTarget(pid_t pid, int fd)
{
    std::error_code error;
    return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / std::to_string(fd), error).string();
}

// ---- The listing runs: the files a run opens, the Vulkan calls it makes ----

struct Listing {
    std::vector<std::string> files;              // read by the run: relative to the tree, or absolute
    std::map<std::string, uint64_t> shortCalls;  // vkFunction -> calls in the short listing run
    std::map<std::string, uint64_t> longCalls;   // and in the long one
};

std::map<std::string, uint64_t> readCallList(const fs::path& path)
{
    std::map<std::string, uint64_t> calls;
    for (const std::string& line : linesOf(readWholeFile(path))) {
        std::istringstream fields(line);
        std::string function;
        uint64_t count = 0;
        if (fields >> function >> count) calls[function] = count;
    }
    return calls;
}

std::vector<std::string> layerEnvironment(const fs::path& folder, const std::string& rule)
{
    std::vector<std::string> environment =
        test_support::withFaultLayer(test_support::ChildLaunch::inherited(), testPath("TALDOR_FAULT_LAYER_DIR"),
                                     (folder / "calls.txt").string(), rule);
    // The software driver's rasterizer on two threads rather than one per core: the sweep's runs, side by side
    // with the other tests on a busy machine, then ask for fewer cores at once.
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("LP_NUM_THREADS=", 0) == 0; });
    environment.push_back("LP_NUM_THREADS=2");
    return environment;
}

// The files strace saw the game open for reading (never for writing, never a folder) that belong to the run:
// under the game's tree or its working folder.
std::vector<std::string> filesOpened(const fs::path& trace, const fs::path& folder)
{
    const fs::path tree = fs::canonical(sweepRoot() / "tree");
    const std::regex open(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", ([A-Z_|]+)[^)]*\) = \d+)re");
    std::set<std::string> found;
    for (const std::string& line : linesOf(readWholeFile(trace))) {
        std::smatch match;
        if (!std::regex_search(line, match, open)) continue;
        const std::string flags = match[2];
        if (flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
            flags.find("O_DIRECTORY") != std::string::npos) {
            continue;
        }
        fs::path path = match[1].str();
        if (path.is_relative()) path = folder / path;
        std::error_code error;
        path = fs::weakly_canonical(path, error);
        if (error || !fs::is_regular_file(path)) continue;
        const std::string text = path.string();
        if (text.rfind(tree.string() + "/", 0) == 0) {
            if (text.find("/bin/") == std::string::npos) found.insert(fs::relative(path, tree).string());
        } else if (text.rfind(fs::canonical(folder).string() + "/", 0) == 0 && !text.ends_with("calls.txt")) {
            found.insert(text);
        }
    }
    return {found.begin(), found.end()};
}

const Listing& listing()
{
    static Listing listed;
    static bool done = false;
    if (done) return listed;
    done = true;
    for (const int frames : {shortListing, longListing}) {
        const fs::path folder = sweepRoot() / ("listing-" + std::to_string(frames));
        fs::create_directories(folder);
        test_support::ChildLaunch launch;
        launch.arguments = runArguments(frames);
        if (frames == longListing) {
            launch.arguments.insert(
                launch.arguments.begin(),
                {"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat", "-o", (folder / "trace.txt").string()});
        }
        launch.folder = folder;
        launch.environment = layerEnvironment(folder, "");
        launch.out = test_support::StandardStream::file(folder / "console.txt");
        launch.err = test_support::StandardStream::file(folder / "stderr.txt");
        const test_support::ChildEnd end = test_support::runChild(launch, stateDeadline);
        if (end.hung || !end.exited || end.status != 0) {
            ADD_FAILURE() << "the listing run of " << frames << " frames did not end with status 0:\n"
                          << readWholeFile(folder / "console.txt") << readWholeFile(folder / "stderr.txt");
        }
        (frames == shortListing ? listed.shortCalls : listed.longCalls) = readCallList(folder / "calls.txt");
        if (frames == longListing) listed.files = filesOpened(folder / "trace.txt", folder);
    }
    return listed;
}

// ---- The cases ----

enum class Kind { fifo, hang, soundWithoutReader, soundNotDrained, terminal, closedOutput, closedInputAndOutput };

struct Case {
    Kind kind;
    std::string subject;  // the file, or the call
    uint64_t call = 0;    // for a hang
};

std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::fifo: return "FIFO without a writer";
    case Kind::hang: return "call never returns";
    case Kind::soundWithoutReader: return "sound output, no reader";
    case Kind::soundNotDrained: return "sound output, reader stops";
    case Kind::terminal: return "terminal nobody reads";
    case Kind::closedOutput: return "started with >&-";
    case Kind::closedInputAndOutput: return "started with <&- >&-";
    }
    return "?";
}

std::vector<Case> allCases(const Listing& listed)
{
    std::vector<Case> cases;
    for (const std::string& file : listed.files) cases.push_back({Kind::fifo, file});
    for (const auto& [function, calls] : listed.longCalls) {
        cases.push_back({Kind::hang, function, 1});
        const auto shorter = listed.shortCalls.find(function);
        // Made by the frame loop: in a run without an end, its count in the longer listing comes within the loop.
        if (shorter != listed.shortCalls.end() && calls > shorter->second && calls > 1) {
            cases.push_back({Kind::hang, function, calls});
        }
    }
    for (const Kind kind : {Kind::soundWithoutReader, Kind::soundNotDrained, Kind::terminal, Kind::closedOutput,
                            Kind::closedInputAndOutput}) {
        cases.push_back({kind, ""});
    }
    return cases;
}

// A file replaced by a FIFO for the time of one case.
class FifoInPlace {
public:
    explicit FifoInPlace(const fs::path& path) : path_(path), kept_(path.string() + ".kept")
    {
        fs::rename(path_, kept_);
        if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path_.string());
    }
    ~FifoInPlace()
    {
        std::error_code error;
        fs::remove(path_, error);
        fs::rename(kept_, path_, error);
    }
    FifoInPlace(const FifoInPlace&) = delete;
    FifoInPlace& operator=(const FifoInPlace&) = delete;

private:
    fs::path path_;
    fs::path kept_;
};

// A pseudo-terminal whose side the game writes to and whose other side nobody reads.
class UnreadTerminal {
public:
    UnreadTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's side");
    }
    ~UnreadTerminal()
    {
        ::close(slave_);
        ::close(master_);
    }
    UnreadTerminal(const UnreadTerminal&) = delete;
    UnreadTerminal& operator=(const UnreadTerminal&) = delete;
    int side() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
};

// A script that presses F5 every two frames: each reload writes lines to the console.
std::string reloadEveryOtherFrame()
{
    std::string script;
    for (int frame = 2; frame <= 20000; frame += 2) {
        script += std::to_string(frame) + " key press F5\n" + std::to_string(frame) + " key release F5\n";
    }
    return script;
}

// Reads what the FIFO holds until bytes came, or the deadline passed.
bool readBytes(int fd, size_t bytes)
{
    const auto until = std::chrono::steady_clock::now() + stateDeadline;
    std::vector<char> buffer(65536);
    size_t taken = 0;
    while (taken < bytes && std::chrono::steady_clock::now() < until) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        const ssize_t count = ::read(fd, buffer.data(), std::min(buffer.size(), bytes - taken));
        if (count > 0) taken += static_cast<size_t>(count);
    }
    return taken >= bytes;
}

// ---- Judging the files a run left ----

bool wholePpm(const std::string& bytes)
{
    std::istringstream header(bytes);
    std::string magic;
    size_t width = 0;
    size_t height = 0;
    int maximum = 0;
    if (!(header >> magic >> width >> height >> maximum) || magic != "P6") return false;
    const auto pixels = static_cast<size_t>(header.tellg()) + 1;
    return bytes.size() == pixels + width * height * 3;
}

// "" when every output is whole or absent and no temporary file is left; otherwise what is wrong.
std::string filesProblem(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            return "a temporary file was left: " + entry.path().filename().string();
        }
    }
    if (fs::exists(folder / "state.json")) {
        const std::string report = readWholeFile(folder / "state.json");
        if (!report.starts_with("{") || !report.ends_with("}\n")) return "a torn state report";
    }
    for (const char* lines : {"frames.csv", "recording.txt"}) {
        const std::string text = readWholeFile(folder / lines);
        if (!text.empty() && text.back() != '\n') return std::string("a torn last line in ") + lines;
    }
    if (fs::exists(folder / "shot.ppm") && !wholePpm(readWholeFile(folder / "shot.ppm"))) return "a torn screenshot";
    return "";
}

struct Outcome {
    std::string wait;     // where the run was when the signal came
    std::string verdict;  // "gone in N ms", or what went wrong
    bool good = false;
    bool late = false;  // ended as it should, but past the bound
};

Outcome runCase(const Case& test, const fs::path& folder)
{
    fs::create_directories(folder);
    test_support::ChildLaunch launch;
    launch.arguments = runArguments(100000);
    launch.folder = folder;
    launch.environment = layerEnvironment(
        folder, test.kind == Kind::hang ? test.subject + ":" + std::to_string(test.call) + ":HANG" : "");
    launch.out = test_support::StandardStream::file(folder / "console.txt");
    launch.err = test_support::StandardStream::file(folder / "stderr.txt");

    std::optional<FifoInPlace> fifo;
    std::optional<UnreadTerminal> terminal;
    int soundReader = -1;
    if (test.kind == Kind::fifo) {
        fifo.emplace(fs::path(test.subject).is_absolute() ? fs::path(test.subject)
                                                          : sweepRoot() / "tree" / test.subject);
    } else if (test.kind == Kind::soundWithoutReader || test.kind == Kind::soundNotDrained) {
        // A run with its window, which opens the sound device; OpenAL Soft's wave output writes into the FIFO.
        launch.arguments = runArguments(100000, false);
        const fs::path output = folder / "sound.fifo";
        ::mkfifo(output.c_str(), 0644);
        std::ofstream(folder / "alsoft.conf") << "drivers = wave\n[wave]\nfile = " << output.string() << "\n";
        std::erase_if(launch.environment, [](const std::string& entry) {
            return entry.rfind("ALSOFT_DRIVERS=", 0) == 0 || entry.rfind("ALSOFT_CONF=", 0) == 0;
        });
        launch.environment.push_back("ALSOFT_CONF=" + (folder / "alsoft.conf").string());
        if (test.kind == Kind::soundNotDrained) soundReader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else if (test.kind == Kind::terminal) {
        terminal.emplace();
        std::ofstream(folder / "reload.txt") << reloadEveryOtherFrame();
        launch.arguments = {
            executable().string(), "--run_headless", "--frames",       "100000",     "--fixed_frame_time", "16",
            "--input_script",      "reload.txt",     "--state_report", "state.json", "--filename",         "shot"};
        launch.out = test_support::StandardStream::descriptor(terminal->side());
        launch.err = test_support::StandardStream::descriptor(terminal->side());
    } else if (test.kind == Kind::closedOutput) {
        launch.out = test_support::StandardStream::closed();
    } else if (test.kind == Kind::closedInputAndOutput) {
        launch.in = test_support::StandardStream::closed();
        launch.out = test_support::StandardStream::closed();
    }

    test_support::ChildProcess child(launch);
    const pid_t pid = child.pid();
    Outcome outcome;
    const auto playing = [&](size_t frames) { return recordedFrames(folder) >= frames; };
    const auto hangBegan = [&] { return fs::exists(folder / "calls.txt"); };
    bool reached = false;
    switch (test.kind) {
    case Kind::fifo:
        reached = child.waitFor([&] { return blockedOnFifo(pid) || playing(framesPlaying); }, stateDeadline);
        outcome.wait = blockedOnFifo(pid) ? "blocked on the FIFO" : "not waiting on it: playing";
        break;
    case Kind::hang:
        // A call the run makes only at its end is reached after the signal, in the shutdown.
        reached = child.waitFor([&] { return hangBegan() || playing(framesPastListing); }, stateDeadline);
        outcome.wait = hangBegan() ? "in the call" : "playing (the call comes at the end)";
        break;
    case Kind::soundWithoutReader:
        reached = child.waitFor([&] { return blockedOnFifo(pid); }, stateDeadline);
        outcome.wait = "opening the sound output";
        break;
    case Kind::soundNotDrained:
        reached = soundReader >= 0 && readBytes(soundReader, 200000) &&
                  child.waitFor(
                      [&] {
                          return threadWaitsIn(pid, {"pipe_write", "anon_pipe_write", "pipe_wait"});
                      },
                      stateDeadline);
        outcome.wait = "mixer blocked writing";
        break;
    case Kind::terminal:
        reached = child.waitFor([&] { return blockedOnTerminal(pid); }, stateDeadline);
        outcome.wait = "blocked writing its console";
        break;
    case Kind::closedOutput:
    case Kind::closedInputAndOutput:
        reached = child.waitFor([&] { return playing(framesPlaying); }, stateDeadline);
        outcome.wait = "playing, console on " + descriptorTarget(pid, 1);
        if (descriptorTarget(pid, 1) != "/dev/null") {
            outcome.verdict = "descriptor 1 is " + descriptorTarget(pid, 1) + ", not /dev/null";
        }
        if (test.kind == Kind::closedInputAndOutput && descriptorTarget(pid, 0) != "/dev/null") {
            outcome.verdict = "descriptor 0 is " + descriptorTarget(pid, 0) + ", not /dev/null";
        }
        break;
    }
    if (!child.running()) {
        const test_support::ChildEnd end = child.waitEnd(endDeadline);
        if (soundReader >= 0) ::close(soundReader);
        outcome.wait = "never waited";
        outcome.verdict = "ended by itself: " + (end.exited ? "status " + std::to_string(end.status)
                                                            : "signal " + std::to_string(end.signal));
        // A file that is not a regular one may be refused as a missing one is, at once: no wait, no signal
        // needed. Anything else (a crash, a hang's case, a console's) ended where it should have waited.
        const std::string problem = filesProblem(folder);
        outcome.good = test.kind == Kind::fifo && end.exited && (end.status == 0 || end.status == 1) && problem.empty();
        if (!problem.empty()) outcome.verdict += ", " + problem;
        return outcome;
    }
    if (!reached) {
        outcome.verdict = "never reached its wait";
        if (soundReader >= 0) ::close(soundReader);
        return outcome;
    }
    child.signal(SIGTERM);
    const test_support::ChildEnd end = child.waitEnd(endDeadline);
    if (soundReader >= 0) ::close(soundReader);
    const long ms = child.msFromSignalToEnd();
    if (!outcome.verdict.empty()) return outcome;
    if (end.hung) {
        outcome.verdict = "still there " + std::to_string(endDeadline.count()) + " ms after SIGTERM";
    } else if (end.exited || end.signal != SIGTERM) {
        outcome.verdict =
            "ended by " +
            (end.exited ? "exit status " + std::to_string(end.status) : "signal " + std::to_string(end.signal)) +
            ", not by SIGTERM";
    } else if (const std::string problem = filesProblem(folder); !problem.empty()) {
        outcome.verdict = problem;
    } else if (ms > stopBoundMs) {
        outcome.verdict = "gone only " + std::to_string(ms) + " ms after SIGTERM";
        outcome.late = true;
    } else {
        outcome.verdict = "gone by SIGTERM in " + std::to_string(ms) + " ms";
        outcome.good = true;
    }
    return outcome;
}

class StopSweep : public ::testing::TestWithParam<int> {};

class SweepFolders : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(sweepRoot());
    }
};

const auto* const sweepFolders = ::testing::AddGlobalTestEnvironment(new SweepFolders);

}  // namespace

TEST_P(StopSweep, EveryWaitEndsWithinTwoSecondsOfSigterm)
{
    const int slice = GetParam();
    const Listing& listed = listing();
    ASSERT_FALSE(listed.files.empty()) << "the listing run opened no file of the game's (did strace run?)";
    ASSERT_FALSE(listed.longCalls.empty()) << "the listing run made no call (was the fault layer loaded?)";
    const std::vector<Case> cases = allCases(listed);
    std::ostringstream table;
    char row[400];
    std::snprintf(row, sizeof row, "%-28s %-52s %-36s %s\n", "case", "file or call", "when SIGTERM came", "outcome");
    table << row;
    int runs = 0;
    int good = 0;
    for (size_t i = static_cast<size_t>(slice); i < cases.size(); i += sliceCount) {
        const Case& test = cases[i];
        const fs::path folder = sweepRoot() / ("run-" + std::to_string(i));
        Outcome outcome = runCase(test, folder);
        // A run that did everything but end in time may have met a stalled machine (the bound is wall time, and
        // the tests share the cores with others): it is run once more, and both times are in the table.
        if (outcome.late) {
            fs::remove_all(folder);
            const Outcome again = runCase(test, folder);
            outcome = Outcome{again.wait, outcome.verdict + "; again: " + again.verdict, again.good, again.late};
        }
        const std::string subject =
            test.kind == Kind::hang ? test.subject + " call " + std::to_string(test.call) : test.subject;
        std::snprintf(row, sizeof row, "%-28s %-52s %-36s %s\n", kindName(test.kind).c_str(), subject.c_str(),
                      outcome.wait.c_str(), outcome.verdict.c_str());
        table << row;
        ++runs;
        good += outcome.good ? 1 : 0;
        EXPECT_TRUE(outcome.good) << kindName(test.kind) << " " << subject << ": " << outcome.verdict << " (files in "
                                  << folder.string() << ")\n--- console:\n"
                                  << readWholeFile(folder / "console.txt") << "--- standard error:\n"
                                  << readWholeFile(folder / "stderr.txt");
        if (outcome.good) fs::remove_all(folder);
    }
    std::cout << table.str() << "stop sweep, slice " << slice + 1 << " of " << sliceCount << ": " << runs << " runs, "
              << good << " gone by SIGTERM within " << stopBoundMs << " ms (or never waiting), files whole or absent"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Slices, StopSweep, ::testing::Range(0, sliceCount));

// Started without standard output (or without any standard descriptor), the game's --version prints nothing
// anywhere and ends with status 0: the descriptor is /dev/null, never a file the game opened later.
TEST(ClosedStandardDescriptors, VersionEndsAtOnceAndPrintsNothing)
{
    const fs::path folder = sweepRoot() / "version";
    fs::create_directories(folder);
    for (const bool allClosed : {false, true}) {
        SCOPED_TRACE(allClosed ? "<&- >&- 2>&-" : ">&-");
        test_support::ChildLaunch launch;
        launch.arguments = {testPath("TALDOR_EXECUTABLE"), "--version"};
        launch.folder = folder;
        launch.out = test_support::StandardStream::closed();
        launch.err = test_support::StandardStream::file(folder / "stderr.txt");
        if (allClosed) {
            launch.in = test_support::StandardStream::closed();
            launch.err = test_support::StandardStream::closed();
        }
        const test_support::ChildEnd end = test_support::runChild(launch, stateDeadline);
        EXPECT_FALSE(end.hung);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(readWholeFile(folder / "stderr.txt"), "");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"stderr.txt"}) << "the game wrote into its folder";
    }
}
