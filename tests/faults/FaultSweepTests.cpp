// Every Vulkan call of a session that can fail, failed in turn through the tests' fault layer (FaultLayer.cpp):
// each run ends well (one error line naming the call injected and its result, status 1, the files written as
// far as it got) or carries on where the failure is one a game plays through (an out-of-date or suboptimal
// swapchain), never with a crash, a hang, a validation message or a word on standard error of its own. The
// judgement of one run is FaultVerdict.cpp's, tested by itself in FaultVerdictTests.cpp.
//
// A listing run first plays the session unharmed and lists the calls it made: start-up, the first frames with
// the overlay, a shader reload (F5), fullscreen and back (two swapchain rebuilds), the headless screenshot and
// shutdown. Then every listed call that can fail is failed at its first three calls and its last, with the
// result a driver most likely gives (at acquire and present every result they may give, at their first call).
// TALDOR_FAULT_SWEEP=all fails every call with every result it may give. A second session, without the script
// and recorded (--record_input), fails each call at its last: the recording must be finished too. The cases are
// dealt into slices, which CTest's shards run side by side; each slice prints its table and a summary line. A
// call past the last one a run makes (the session made fewer) is counted as not reached and fails nothing.
#include "ChildProcess.h"
#include "FaultLayerEnvironment.h"
#include "FaultVerdict.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using fault_sweep::olderScreenshot;
using fault_sweep::Session;
using fault_sweep::sessionFrames;

// Far beyond any run here (a few seconds each): a run still going then has hung, and is named as such.
constexpr int deadlineSeconds = 180;

const char* const sessionScript = "# the sweep's session: a shader reload, fullscreen and back\n"
                                  "2 key press F5\n"
                                  "2 key release F5\n"
                                  "4 key press F11\n"
                                  "4 key release F11\n"
                                  "8 key press F11\n"
                                  "8 key release F11\n";

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

struct GameRun {
    bool hung = false;
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// The game in its own folder with the fault layer enabled and the given rule; killed (its whole process group)
// past the deadline.
GameRun runGame(Session session, const fs::path& folder, const std::string& rule)
{
    fs::create_directories(folder);
    // An older screenshot of the name: a run may leave it as it was or replace it whole, never half.
    std::ofstream(folder / "shot.ppm") << olderScreenshot;
    const std::string executable = testPath("TALDOR_EXECUTABLE");
    std::vector<std::string> arguments{executable,
                                       "--run_headless",
                                       "--frames",
                                       std::to_string(sessionFrames),
                                       "--fixed_frame_time",
                                       "16",
                                       "--overlay",
                                       "--filename",
                                       "shot",
                                       "--state_report",
                                       "state.json",
                                       "--benchmark_csv",
                                       "frames.csv"};
    if (session == Session::scripted) {
        std::ofstream(folder / "session.txt") << sessionScript;
        arguments.insert(arguments.end(), {"--input_script", "session.txt"});
    } else {
        arguments.insert(arguments.end(), {"--record_input", "recording.txt"});
    }
    const std::vector<std::string> environment =
        test_support::withFaultLayer(test_support::ChildLaunch::inherited(), testPath("TALDOR_FAULT_LAYER_DIR"),
                                     (folder / "calls.txt").string(), rule);

    const std::string outPath = (folder / "console.txt").string();
    const std::string errPath = (folder / "stderr.txt").string();
    test_support::ChildLaunch launch;
    launch.arguments = arguments;
    launch.folder = folder;
    launch.environment = environment;
    launch.out = test_support::StandardStream::file(outPath);
    launch.err = test_support::StandardStream::file(errPath);
    const test_support::ChildEnd end = test_support::runChild(launch, std::chrono::seconds(deadlineSeconds));
    GameRun run;
    run.hung = end.hung;
    run.exited = end.exited;
    run.status = end.status;
    run.signal = end.signal;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// One line of the layer's call list: the function, how often it was called, what it may return.
struct ListedCall {
    std::string function;
    uint64_t calls = 0;
    std::vector<std::string> results;
};

std::map<std::string, ListedCall> readCallList(const fs::path& path)
{
    std::map<std::string, ListedCall> list;
    for (const std::string& line : linesOf(readFile(path))) {
        std::istringstream fields(line);
        ListedCall call;
        std::string results;
        fields >> call.function >> call.calls >> results;
        std::istringstream names(results);
        for (std::string name; std::getline(names, name, ',');) call.results.push_back(name);
        list[call.function] = call;
    }
    return list;
}

using Case = fault_sweep::Injected;

bool exhaustive()
{
    const char* mode = std::getenv("TALDOR_FAULT_SWEEP");
    return mode != nullptr && std::string(mode) == "all";
}

std::vector<Case> casesOf(Session session, const std::map<std::string, ListedCall>& list)
{
    std::vector<Case> cases;
    for (const auto& [function, listed] : list) {
        std::set<uint64_t> calls;
        if (session == Session::recorded) {
            cases.push_back({function, listed.calls, listed.results.front()});
            continue;
        }
        if (exhaustive()) {
            for (uint64_t call = 1; call <= listed.calls; ++call) calls.insert(call);
        } else {
            for (uint64_t call = 1; call <= std::min<uint64_t>(3, listed.calls); ++call) calls.insert(call);
            calls.insert(listed.calls);
        }
        const bool swapchainFrame = function == "vkAcquireNextImageKHR" || function == "vkQueuePresentKHR";
        for (const uint64_t call : calls) {
            for (size_t r = 0; r < listed.results.size(); ++r) {
                if (r == 0 || exhaustive() || (swapchainFrame && call == 1)) {
                    cases.push_back({function, call, listed.results[r]});
                }
            }
        }
    }
    return cases;
}

// The listing run, once per process: the calls the unharmed session makes.
const std::map<std::string, ListedCall>& sessionCalls(Session session, const fs::path& root)
{
    static std::map<Session, std::map<std::string, ListedCall>> listed;
    if (!listed.contains(session)) {
        auto& calls = listed[session];
        const fs::path folder = root / (session == Session::scripted ? "listing" : "listing-recorded");
        const GameRun run = runGame(session, folder, "");
        if (run.hung || !run.exited || run.status != 0) {
            ADD_FAILURE() << "the unharmed session did not end with status 0:\n" << run.out << run.err;
        }
        calls = readCallList(folder / "calls.txt");
        if (calls.empty()) ADD_FAILURE() << "the listing run listed no calls (was the fault layer loaded?)";
    }
    return listed[session];
}

// What the run left in its folder, for the verdict.
fault_sweep::RunRecord recordOf(const GameRun& run, const fs::path& folder)
{
    fault_sweep::RunRecord record;
    record.hung = run.hung;
    record.exited = run.exited;
    record.status = run.status;
    record.signal = run.signal;
    record.out = run.out;
    record.err = run.err;
    const auto fileIfThere = [&](const char* name) -> std::optional<std::string> {
        if (!fs::is_regular_file(folder / name)) return std::nullopt;
        return readFile(folder / name);
    };
    if (fs::is_regular_file(folder / "calls.txt")) {
        record.callsMade.emplace();
        for (const auto& [function, listed] : readCallList(folder / "calls.txt")) {
            (*record.callsMade)[function] = listed.calls;
        }
    }
    record.stateReport = fileIfThere("state.json");
    record.frames = fileIfThere("frames.csv");
    record.recording = fileIfThere("recording.txt");
    record.screenshot = fileIfThere("shot.ppm");
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) record.temporaryFileLeft = true;
    }
    return record;
}

// Runs the slice's cases of the session's sweep, prints their table and a summary line, and fails on every run
// that neither ended well nor carried on.
fs::path sweepRoot()
{
    return fs::temp_directory_path() / ("taldor_fault_sweep_" + std::to_string(::getpid()));
}

// The listing runs' folders go at the end; a failed run's folder stays, named in its failure.
class SweepFolders : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(sweepRoot());
    }
};

const auto* const sweepFolders = ::testing::AddGlobalTestEnvironment(new SweepFolders);

void sweepSlice(Session session, int slice, int sliceCount)
{
    const fs::path root = sweepRoot();
    const auto& calls = sessionCalls(session, root);
    ASSERT_FALSE(calls.empty());
    const std::vector<Case> cases = casesOf(session, calls);

    std::map<std::string, int> outcomes;
    std::set<std::string> functions;
    std::ostringstream table;
    table << "entry point                                  call  result injected                  outcome\n";
    int runs = 0;
    for (size_t i = static_cast<size_t>(slice); i < cases.size(); i += static_cast<size_t>(sliceCount)) {
        Case fault = cases[i];
        const fs::path folder = root / ("run-" + std::to_string(static_cast<int>(session)) + "-" + std::to_string(i));
        GameRun run = runGame(session, folder, fault.function + ":" + std::to_string(fault.call) + ":" + fault.result);
        fault_sweep::Verdict verdict = fault_sweep::judge(session, fault, recordOf(run, folder));
        // The overlay's buffers grow with what it says (frame times among it), so the last of some calls comes a
        // call earlier or later from run to run: a last call not reached is failed again at the run's own last.
        const auto made = readCallList(folder / "calls.txt");
        if (const auto own = made.find(fault.function);
            verdict.ending == fault_sweep::Ending::notReached && own != made.end() && own->second.calls < fault.call) {
            fault.call = own->second.calls;
            fs::remove_all(folder);
            run = runGame(session, folder, fault.function + ":" + std::to_string(fault.call) + ":" + fault.result);
            verdict = fault_sweep::judge(session, fault, recordOf(run, folder));
        }
        ++runs;
        functions.insert(fault.function);
        const std::string outcome = verdict.text();
        ++outcomes[outcome];
        char row[200];
        std::snprintf(row, sizeof row, "%-44s %5llu  %-32s %s\n", fault.function.c_str(),
                      static_cast<unsigned long long>(fault.call), fault.result.c_str(), outcome.c_str());
        table << row;
        const bool good = verdict.good();
        EXPECT_TRUE(good) << fault.function << " call " << fault.call << " failing with " << fault.result << ": "
                          << outcome << " (files in " << folder.string() << ")\n--- console:\n"
                          << run.out << "--- standard error:\n"
                          << run.err;
        if (good) fs::remove_all(folder);
    }
    std::cout << table.str();
    std::cout << "fault sweep, " << (session == Session::scripted ? "scripted" : "recorded") << " session, slice "
              << slice + 1 << " of " << sliceCount << (exhaustive() ? " (all)" : "") << ": " << functions.size()
              << " entry points of " << calls.size() << ", " << runs << " runs:";
    for (const auto& [outcome, count] : outcomes) std::cout << " " << count << " " << outcome << ";";
    std::cout << std::endl;
}

constexpr int scriptedSlices = 8;
constexpr int recordedSlices = 4;

class ScriptedSessionFaults : public ::testing::TestWithParam<int> {};
class RecordedSessionFaults : public ::testing::TestWithParam<int> {};

TEST_P(ScriptedSessionFaults, EveryFailedCallEndsWellOrCarriesOn)
{
    sweepSlice(Session::scripted, GetParam(), scriptedSlices);
}

TEST_P(RecordedSessionFaults, EveryLastCallFailedEndsWithTheRecordingFinished)
{
    sweepSlice(Session::recorded, GetParam(), recordedSlices);
}

INSTANTIATE_TEST_SUITE_P(Slices, ScriptedSessionFaults, ::testing::Range(0, scriptedSlices));
INSTANTIATE_TEST_SUITE_P(Slices, RecordedSessionFaults, ::testing::Range(0, recordedSlices));

}  // namespace

// A frame's wait on the device whose limit passes (the fence, the next image) is a lost device: the run ends as
// for VK_ERROR_DEVICE_LOST, with its one error line naming the wait and its files written.
TEST(DeviceWaitLimits, AWaitPastItsLimitIsALostDevice)
{
    const fs::path root = sweepRoot();
    const auto& calls = sessionCalls(Session::scripted, root);
    ASSERT_TRUE(calls.contains("vkWaitForFences") && calls.contains("vkAcquireNextImageKHR"));
    // Within the frame loop: an acquire is made by frames alone; the last fence waits are the screenshot's copy
    // and the frames' before it.
    const uint64_t frameFenceWait = calls.at("vkWaitForFences").calls - 3;
    const struct {
        std::string rule;
        std::string named;
    } cases[] = {
        {"vkAcquireNextImageKHR:5:VK_TIMEOUT", "vkAcquireNextImageKHR failed with VK_ERROR_DEVICE_LOST"},
        {"vkAcquireNextImageKHR:5:VK_NOT_READY", "vkAcquireNextImageKHR failed with VK_ERROR_DEVICE_LOST"},
        {"vkWaitForFences:" + std::to_string(frameFenceWait) + ":VK_TIMEOUT",
         "vkWaitForFences (the frame fence) failed with VK_ERROR_DEVICE_LOST"},
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.rule);
        const fs::path folder = root / ("wait-limit-" + std::to_string(index++));
        const GameRun run = runGame(Session::scripted, folder, test.rule);
        EXPECT_FALSE(run.hung);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 1) << run.out;
        const fault_sweep::RunRecord record = recordOf(run, folder);
        std::size_t errorLines = 0;
        for (std::size_t at = record.out.find("ERROR:"); at != std::string::npos;
             at = record.out.find("ERROR:", at + 1)) {
            if (at == 0 || record.out[at - 1] == '\n') ++errorLines;
        }
        EXPECT_EQ(errorLines, 1u) << run.out;
        EXPECT_NE(run.out.find(test.named), std::string::npos) << run.out;
        ASSERT_TRUE(record.stateReport.has_value()) << "the state report of the frames played";
        const std::size_t last = record.stateReport->find_last_not_of('\n');
        EXPECT_TRUE(last != std::string::npos && (*record.stateReport)[last] == '}') << "a whole state report";
        EXPECT_FALSE(record.temporaryFileLeft);
    }
}
