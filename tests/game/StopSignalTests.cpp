// A stop signal ends the real executable whatever it is blocked in: a script that comes through a pipe, an output
// pipe that no reader opens, a console that nobody reads. The game ends by the signal (128 plus its number) with
// one line naming it where the console takes it and every output that can still be written written; a stop
// signal inherited as ignored stays ignored, and a second one ends the game at once. Every wait is for a state
// (a file opened, the game blocked in its wait, as /proc shows it, a console line, its end), never for a time.
#include "GameSession.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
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

// The generous limit of each wait: a busy machine never reaches it (a sanitized build on two loaded cores
// takes tens of seconds to fill the console's pipe), a game that does not end fails loudly.
constexpr const char* deadlineSeconds = "120";

struct Case {
    const char* name;
    // Shell lines before the game starts ($exe is the game), then those that start it (they set $game and
    // $game_log, its console in game.txt unless the case says otherwise), then those that bring it to the state,
    // send the signal and feed it what it waits for.
    std::string prepare;
    std::string launch;
    std::string act;
    int status;                          // 128 + the signal's number, or 0 for a run that plays to its end
    const char* logged;                  // the signal's name in the one LOG line, or "" for none
    std::vector<std::string> written;    // outputs that must be there, whole
    std::vector<std::string> unwritten;  // outputs that must not be there
    const char* errorNaming = "";        // an output named in the run's one ERROR line, or "" for no ERROR line
    bool consoleInFile = true;           // the console is game.txt (not a pipe that takes nothing)
};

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
         "mkfifo script.fifo\n",
         "launch_game game.txt \"$exe\" " + headless + "--input_script script.fifo --state_report state.json\n",
         openedScript + "signal_game TERM\n",
         143,
         "SIGTERM",
         {},
         {"screenshot.ppm", "state.json"}},
        {"a state report pipe without a reader",
         "mkfifo report.fifo\n",
         "launch_game game.txt \"$exe\" " + headless +
             "--frames 5 --state_report report.fifo --benchmark_csv frames.csv\n",
         playedToEnd + noReader + "signal_game TERM\n",
         143,
         "SIGTERM",
         {"screenshot.ppm", "frames.csv"},
         {},
         "the state report 'report.fifo'"},
        {"a per-frame file pipe without a reader",
         "mkfifo frames.fifo\n",
         "launch_game game.txt \"$exe\" " + headless +
             "--frames 5 --benchmark_csv frames.fifo --state_report state.json\n",
         playedToEnd + noReader + "signal_game INT\n",
         130,
         "SIGINT",
         {"screenshot.ppm", "state.json"},
         {},
         "the benchmark file 'frames.fifo'"},
        {"a recording pipe without a reader",
         "mkfifo session.fifo\n",
         "launch_game game.txt \"$exe\" " + headless + "--record_input session.fifo --state_report state.json\n",
         loopRuns + noReader + "signal_game HUP\n",
         129,
         "SIGHUP",
         {"screenshot.ppm", "state.json"},
         {},
         "the input recording 'session.fifo'"},
        {"a console that nobody reads",
         "mkfifo console.fifo\n",
         "launch_game console.fifo \"$exe\" " + headless +
             "--frames 3000 --fixed_frame_time 16 --input_script reload.txt --state_report state.json\n"
             "exec 4<console.fifo\n",
         "wait_for 'the game blocked writing its console' game_waits_on_stop_signals unbounded\n"
         "signal_game TERM\n",
         143,
         "",
         {"screenshot.ppm", "state.json"},
         {},
         "",
         false},
        {"SIGHUP inherited as ignored (nohup)",
         "mkfifo script.fifo\n",
         "game_log=game.txt\nnohup \"$exe\" " + headless +
             "--input_script script.fifo --state_report state.json > game.txt 2>&1 &\ngame=$!\n",
         openedScript + "signal_game HUP\necho '1 key press W' >&3\nexec 3>&-\n",
         0,
         "",
         {"screenshot.ppm", "state.json"},
         {}},
        {"SIGINT inherited as ignored (a shell's background job)",
         "mkfifo script.fifo\n",
         "game_log=game.txt\n\"$exe\" " + headless +
             "--input_script script.fifo --state_report state.json > game.txt 2>&1 &\ngame=$!\n",
         openedScript + "signal_game INT\necho '1 key press W' >&3\nexec 3>&-\n",
         0,
         "",
         {"screenshot.ppm", "state.json"},
         {}},
        // Both come while the game is stopped; the lower-numbered one is taken first, and the other one, no
        // longer blocked, ends the game at once: no output is written.
        {"a second signal",
         "",
         "launch_game game.txt \"$exe\" " + headless + test_support::untilEnded + " --state_report state.json\n",
         loopRuns + "kill -STOP $game\nwait_for 'the game stopped' game_stopped\nkill -INT $game\n"
                    "signal_game TERM\nkill -CONT $game\n",
         143,
         "SIGINT",
         {},
         {"screenshot.ppm", "state.json"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const test_support::TemporaryDirectory temporary{test_support::TemporaryDirectory::Keep::afterFailure};
        const fs::path& directory = temporary.path();
        std::ofstream(directory / "reload.txt") << reloadEveryTenFrames();
        const std::string console = test_support::runSessionScript(
            directory, "session_deadline=" + std::string(deadlineSeconds) + "\nexe='" + testPath("TALDOR_EXECUTABLE") +
                           "'\n" + test.prepare + test.launch + test.act + "wait_game\n");
        EXPECT_NE(console.find("game-exit-" + std::to_string(test.status) + "\n"), std::string::npos) << console;
        std::smatch measured;
        if (std::regex_search(console, measured, std::regex(R"(game-signal-to-exit-ms-(\d+))"))) {
            std::cout << test.name << ": " << measured[1] << " ms from the signal to the game's end\n";
        }
        const std::string game = readText(directory / "game.txt");
        if (test.consoleInFile) {
            EXPECT_EQ(countLinesWith(game, "LOG:     Received "), *test.logged == '\0' ? 0 : 1) << game;
            if (*test.logged != '\0') {
                EXPECT_EQ(countLinesWith(game, std::string("LOG:     Received ") + test.logged +
                                                   ": the run ends as for a close request"),
                          1)
                    << game;
            }
            EXPECT_EQ(countLinesWith(game, "ERROR:"), *test.errorNaming == '\0' ? 0 : 1) << game;
            if (*test.errorNaming != '\0') {
                EXPECT_EQ(countLinesWith(game, std::string("Failed to write ") + test.errorNaming), 1) << game;
            }
        }
        for (const std::string& name : test.written) {
            EXPECT_TRUE(fs::is_regular_file(directory / name)) << name << " is missing\n" << game;
            EXPECT_TRUE(whole(name, readText(directory / name))) << name << " is not whole";
        }
        for (const std::string& name : test.unwritten) EXPECT_FALSE(fs::exists(directory / name)) << name;
        for (const auto& entry : fs::directory_iterator(directory)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}
