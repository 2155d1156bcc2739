// Signals that ask a run to end from outside: SIGINT (Ctrl+C), SIGTERM (a logout, `timeout`, a harness stopping
// a run) and SIGHUP (a closed terminal). The game ends as for a close request, with its files written, and then
// ends by the signal itself, so that a shell or a harness sees the interruption.
#pragma once

// Called first in main, before any thread starts: blocks the stop signals in every thread (those inherited as
// ignored stay ignored) and hands them to the watchdog of StopSignalWatch.h, whose note every wait on a pipe, a
// terminal or an output's reader shares, and routes the console through that wait.
void watchStopSignals();

// The stop signal that came (SIGINT, SIGTERM or SIGHUP), or 0. Never waits.
int stopSignal();

// True once, at the first call after a stop signal came: prints one LOG line naming the signal (dropped when the
// console takes nothing at once). Any further stop signal ends the game at once, whatever it is doing, and so
// does the watchdog when the run has not ended within its deadline.
bool takeStopSignal();

// When a stop signal came: takes it (see takeStopSignal), flushes the console and raises the signal with its
// default action, so that the game ends by it (a shell shows 128 plus its number: 130, 143, 129). Returns only
// when none came.
void endByStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP"; "another signal" for any other.
const char* stopSignalName(int signal);
