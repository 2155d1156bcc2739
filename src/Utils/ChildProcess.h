// A program run as a child of the game, with a deadline: its output read, its end awaited, never inherited the
// game's signal mask.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// What a program run by runProgram did.
struct ProgramRun {
    bool started = false;   // false: it could not be started (startProblem says why)
    bool finished = false;  // it ended by itself within the time given
    int exitStatus = -1;    // its exit status when it exited (not by a signal)
    std::string output;     // its standard output, at most 64 KiB
    std::string startProblem;
};

// Runs the program (arguments[0], looked up on PATH when it holds no '/'; no shell) with this process's
// environment, standard input from /dev/null, its standard error dropped, every signal at its default action and
// none blocked (the game blocks its stop signals in every thread and ignores SIGPIPE: a child must not inherit
// that), and reads its standard output through a pipe. Waits at most timeout for it to end; one that takes
// longer is killed and reaped, and what it printed so far is kept.
ProgramRun runProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout);
