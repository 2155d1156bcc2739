// A stop signal ends the real executable whatever it is blocked in: a script that comes through a pipe, an output
// pipe that no reader opens, a console that nobody reads. The game dies by the signal itself, as the test, its
// parent, sees it (not an exit status of 128 plus the number, which a shell would report the same), with one line
// naming it where the console takes it and every output that can still be written written; a stop signal
// inherited as ignored stays ignored, and a second one ends the game at once. Every wait is for a state (a file
// opened, the game blocked in its wait, as /proc shows it, a console line, its end), never for a time, and lasts
// at most the session's deadline (TALDOR_WAIT_SECONDS).
#include "ChildProcess.h"
#include "GameSession.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

long countLinesWith(const std::string& text, const std::string& part)
{
    long count = 0;
    for (const std::string& line : lines(text)) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// A script that presses F5 every ten frames: each press reloads the shaders, with lines on the console.
std::string reloadEveryTenFrames()
{
    std::string script;
    for (int frame = 10; frame <= 3000; frame += 10) {
        script += std::to_string(frame) + " key press F5\n" + std::to_string(frame + 1) + " key release F5\n";
    }
    return script;
}

// Whether an output holds what a finished one does: the state report's closing brace, the per-frame file's last
// line, the screenshot's pixels.
bool whole(const std::string& name, const std::string& text)
{
    if (name.ends_with(".json")) return text.find("\"frames\": ") != std::string::npos && text.ends_with("}\n");
    if (name.ends_with(".csv")) return text.starts_with("frame,warmup,") && text.ends_with("\n");
    if (name.ends_with(".ppm")) return text.starts_with("P6") && text.size() > 1000;
    return !text.empty();
}

// How the game is started: as it is, or with a stop signal inherited as ignored, as nohup and a shell's
// background job leave SIGHUP and SIGINT; either way the game is the test's own child.
enum class Start { asIs, hangupIgnored, interruptIgnored };

struct Case {
    const char* name;
    std::vector<std::string> fifos;  // made in the run's folder before the game starts
    std::string arguments;           // the game's, after --run_headless
    // Shell lines that bring the game ($game) to the state, send the signal and feed it what it waits for.
    std::string act;
    int signal;                          // the signal the game dies by, or 0 for a run that plays to its end
    const char* logged;                  // the signal's name in the one LOG line, or "" for none
    std::vector<std::string> written;    // outputs that must be there, whole
    std::vector<std::string> unwritten;  // outputs that must not be there
    const char* errorNaming = "";        // an output named in the run's one ERROR line, or "" for no ERROR line
    const char* console = "game.txt";    // the game's standard output: a file, or a pipe that takes nothing
    Start start = Start::asIs;
};

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> split;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) split.push_back(word);
    return split;
}

}  // namespace

TEST(StopSignals, EndTheGameWhateverItWaitsFor)
{
    const std::string headless = "--run_headless ";
    const std::string openedScript = "wait_for 'the game opening script.fifo' game_has_open script.fifo\n"
                                     "exec 3>script.fifo\n"
                                     "wait_for 'the game blocked reading script.fifo' game_waits_on_stop_signals "
                                     "unbounded\n";
    const std::string noReader = "wait_for 'the game blocked opening a pipe without a reader' "
                                 "game_waits_on_stop_signals\n";
    const std::string loopRuns = "wait_for 'the console line naming particles.frag' grep -q particles.frag game.txt\n";
    const std::string playedToEnd = "wait_for 'the console line of the saved screenshot' grep -q 'Screenshot saved' "
                                    "game.txt\n";
    const std::vector<Case> cases = {
        {"a script pipe that stays empty",
         {"script.fifo"},
         "--input_script script.fifo --state_report state.json",
         openedScript + "signal_game TERM\n",
         SIGTERM,
         "SIGTERM",
         {},
         {"screenshot.ppm", "state.json"}},
        {"a state report pipe without a reader",
         {"report.fifo"},
         "--frames 5 --state_report report.fifo --benchmark_csv frames.csv",
         playedToEnd + noReader + "signal_game TERM\n",
         SIGTERM,
         "SIGTERM",
         {"screenshot.ppm", "frames.csv"},
         {},
         "the state report 'report.fifo'"},
        {"a per-frame file pipe without a reader",
         {"frames.fifo"},
         "--frames 5 --benchmark_csv frames.fifo --state_report state.json",
         playedToEnd + noReader + "signal_game INT\n",
         SIGINT,
         "SIGINT",
         {"screenshot.ppm", "state.json"},
         {},
         "the benchmark file 'frames.fifo'"},
        {"a recording pipe without a reader",
         {"session.fifo"},
         "--record_input session.fifo --state_report state.json",
         loopRuns + noReader + "signal_game HUP\n",
         SIGHUP,
         "SIGHUP",
         {"screenshot.ppm", "state.json"},
         {},
         "the input recording 'session.fifo'"},
        {"a console that nobody reads",
         {"console.fifo"},
         "--frames 3000 --fixed_frame_time 16 --input_script reload.txt --state_report state.json",
         "exec 4<console.fifo\n"
         "wait_for 'the game blocked writing its console' game_waits_on_stop_signals unbounded\n"
         "signal_game TERM\n",
         SIGTERM,
         "",
         {"screenshot.ppm", "state.json"},
         {},
         "",
         "console.fifo"},
        {"SIGHUP inherited as ignored (nohup)",
         {"script.fifo"},
         "--input_script script.fifo --state_report state.json",
         openedScript + "signal_game HUP\necho '1 key press W' >&3\nexec 3>&-\n",
         0,
         "",
         {"screenshot.ppm", "state.json"},
         {},
         "",
         "game.txt",
         Start::hangupIgnored},
        {"SIGINT inherited as ignored (a shell's background job)",
         {"script.fifo"},
         "--input_script script.fifo --state_report state.json",
         openedScript + "signal_game INT\necho '1 key press W' >&3\nexec 3>&-\n",
         0,
         "",
         {"screenshot.ppm", "state.json"},
         {},
         "",
         "game.txt",
         Start::interruptIgnored},
        // Both come while the game is stopped; the lower-numbered one is taken first, and the other one, no
        // longer blocked, ends the game at once: no output is written.
        {"a second signal",
         {},
         test_support::untilEnded + " --state_report state.json",
         loopRuns + "kill -STOP $game\nwait_for 'the game stopped' game_stopped\nkill -INT $game\n"
                    "signal_game TERM\nkill -CONT $game\n",
         SIGTERM,
         "SIGINT",
         {},
         {"screenshot.ppm", "state.json"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const test_support::TemporaryDirectory temporary{test_support::TemporaryDirectory::Keep::afterFailure};
        const fs::path& directory = temporary.path();
        std::ofstream(directory / "reload.txt") << reloadEveryTenFrames();
        for (const std::string& fifo : test.fifos) ASSERT_EQ(::mkfifo((directory / fifo).c_str(), 0600), 0) << fifo;

        // The game is the test's child, so that the test sees how it ended; the session's script acts on it.
        test_support::ChildLaunch launch;
        launch.folder = directory;
        if (test.start == Start::hangupIgnored) launch.arguments = {"/usr/bin/nohup"};
        if (test.start == Start::interruptIgnored) {
            launch.arguments = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""};
        }
        launch.arguments.push_back(testPath("TALDOR_EXECUTABLE"));
        launch.arguments.push_back("--run_headless");
        for (const std::string& word : words(test.arguments)) launch.arguments.push_back(word);
        launch.out = test_support::StandardStream::file(directory / test.console);
        launch.err = test_support::StandardStream::file(directory / "errors.txt");
        const test_support::ChildSession session =
            test_support::runSessionWithChildGame(directory, launch, test.console, test.act);
        const test_support::ChildEnd& end = session.game;
        const std::string& console = session.output;
        if (test.signal != 0) {
            EXPECT_FALSE(end.exited) << "the game exited with status " << end.status << ", not by signal "
                                     << test.signal << "\n"
                                     << console;
            EXPECT_EQ(end.signal, test.signal) << console;
        } else {
            EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << console;
            EXPECT_EQ(end.status, 0) << console;
        }
        std::smatch measured;
        if (std::regex_search(console, measured, std::regex(R"(game-signal-to-exit-ms-(\d+))"))) {
            std::cout << test.name << ": " << measured[1] << " ms from the signal to the game's end\n";
        }
        const std::string gameConsole = readText(directory / "game.txt");
        if (std::string(test.console) == "game.txt") {
            EXPECT_EQ(countLinesWith(gameConsole, "LOG:     Received "), *test.logged == '\0' ? 0 : 1) << gameConsole;
            if (*test.logged != '\0') {
                EXPECT_EQ(countLinesWith(gameConsole, std::string("LOG:     Received ") + test.logged +
                                                          ": the run ends as for a close request"),
                          1)
                    << gameConsole;
            }
            EXPECT_EQ(countLinesWith(gameConsole, "ERROR:"), *test.errorNaming == '\0' ? 0 : 1) << gameConsole;
            if (*test.errorNaming != '\0') {
                EXPECT_EQ(countLinesWith(gameConsole, std::string("Failed to write ") + test.errorNaming), 1)
                    << gameConsole;
            }
        }
        for (const std::string& name : test.written) {
            EXPECT_TRUE(fs::is_regular_file(directory / name)) << name << " is missing\n" << gameConsole;
            EXPECT_TRUE(whole(name, readText(directory / name))) << name << " is not whole";
        }
        for (const std::string& name : test.unwritten) EXPECT_FALSE(fs::exists(directory / name)) << name;
        for (const auto& entry : fs::directory_iterator(directory)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}
