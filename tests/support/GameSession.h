// Test support: sessions of the real game driven through the X server. A test writes a shell script of the
// helpers in game-session.sh beside this file (start_game, wait_recorded, wait_ran_after, wait_game: each wait
// lasts until its state, with a deadline that fails loudly), runs it in its own folder, then checks that every
// input it sent is in the run's recording.
#pragma once

#include "ChildProcess.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// The limit of each wait of a session, as game-session.sh takes it: TALDOR_WAIT_SECONDS, 120 by default (a whole
// positive number of seconds; anything else is the default).
inline std::chrono::seconds sessionDeadline()
{
    const char* text = std::getenv("TALDOR_WAIT_SECONDS");
    char* end = nullptr;
    const long seconds = text != nullptr ? std::strtol(text, &end, 10) : 0;
    return std::chrono::seconds(text != nullptr && end != text && *end == '\0' && seconds > 0 ? seconds : 120);
}

inline bool haveXdotool()
{
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

// A frame limit for a headless run that the test ends itself (Escape, a close request, a signal) once it has
// seen what it waited for: the largest the game takes, far beyond any session.
inline const std::string untilEnded = "--frames 100000000";

// The shell line that starts the game (start_game): its console in game.txt.
inline std::string startGame(const std::string& executable, const std::string& arguments)
{
    return "start_game game.txt '" + executable + "' " + arguments + "\n";
}

// Runs the shell script, the session helpers sourced first, in the folder; returns what it printed, standard
// error included. A script that fails (a wait that ran out, a game gone too early) fails the test with it.
inline std::string runSessionScript(const std::filesystem::path& directory, const std::string& text)
{
    std::ofstream(directory / "x-session.sh")
        << ". '" << testPath("TALDOR_SOURCE_DIR") << "/tests/support/game-session.sh'\n"
        << text;
    const std::string command = "cd '" + directory.string() + "' && /bin/sh x-session.sh > x-session.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream file(directory / "x-session.txt", std::ios::binary);
    const std::string output{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the session script failed:\n" << output;
    return output;
}

// A session whose game is the test's own child, so that the test sees how it ended (by exit, or by a signal: a
// shell's wait gives 128 plus the number for both): the game starts from launch, then the script runs in the
// folder with $game and $game_log set (the game's process and its console, a name in the folder), and
// wait_game_gone after it. The script's waits come one after another, so the game's end is at most a few
// deadlines away; a game still there then is killed and named as hung.
struct ChildSession {
    ChildEnd game;
    std::string output;  // what the script printed, standard error included
};

inline ChildSession runSessionWithChildGame(const std::filesystem::path& directory, const ChildLaunch& launch,
                                            const std::string& gameLog, const std::string& text)
{
    ChildProcess game(launch);
    std::ofstream(directory / "x-session.sh")
        << ". '" << testPath("TALDOR_SOURCE_DIR") << "/tests/support/game-session.sh'\n"
        << "game=" << game.pid() << "\ngame_log='" << gameLog << "'\n"
        << text << "wait_game_gone\n";
    ChildLaunch session;
    session.folder = directory;
    session.arguments = {"/bin/sh", "-c", "exec /bin/sh x-session.sh > x-session.txt 2>&1"};
    ChildProcess script(session);
    ChildSession result;
    result.game = game.waitEnd(4 * sessionDeadline());
    const ChildEnd scriptEnd = script.waitEnd(sessionDeadline());
    std::ifstream file(directory / "x-session.txt", std::ios::binary);
    result.output = {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(scriptEnd.exited && scriptEnd.status == 0) << "the session script failed:\n" << result.output;
    EXPECT_FALSE(result.game.hung) << "the game did not end:\n" << result.output;
    return result;
}

// Each input a session sent must have reached the game: every part (" key release F3\n") is in the recording.
inline void expectRecorded(const std::string& recording, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        EXPECT_NE(recording.find(part), std::string::npos) << "'" << part << "' is missing from the recording:\n"
                                                           << recording;
    }
}

}  // namespace test_support
