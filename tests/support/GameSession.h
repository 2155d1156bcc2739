// Test support: sessions of the real game driven through the X server. A test writes a shell script of the
// helpers in game-session.sh beside this file (start_game, wait_recorded, wait_ran_after, wait_game: each wait
// lasts until its state, with a deadline that fails loudly), runs it in its own folder, then checks that every
// input it sent is in the run's recording.
#pragma once

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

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

// Each input a session sent must have reached the game: every part (" key release F3\n") is in the recording.
inline void expectRecorded(const std::string& recording, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        EXPECT_NE(recording.find(part), std::string::npos) << "'" << part << "' is missing from the recording:\n"
                                                           << recording;
    }
}

}  // namespace test_support
