// Signals that ask a run to end from outside: SIGINT (Ctrl+C), SIGTERM (a logout, `timeout`, a harness stopping
// a run) and SIGHUP (a closed terminal). The game ends as for a close request, with its files written, and then
// ends by the signal itself, so that a shell or a harness sees the interruption.
#pragma once

// Installs the handlers. Each one only notes its signal; the frame loop reads the note between frames. The same
// signal a second time, before the loop has read the first, takes its default action (the game ends at once).
void watchStopSignals();

// The stop signal that came (SIGINT, SIGTERM or SIGHUP), or 0.
int stopSignal();

// True once, at the first call after a stop signal came: prints one LOG line naming the signal, and from then
// on any further stop signal ends the game at once, whatever it is doing.
bool takeStopSignal();

// When a stop signal came: flushes the console, restores the signal's default action and raises it, so that the
// game ends by it (a shell shows 128 plus its number: 130, 143, 129). Returns only when none came.
void endByStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP"; "another signal" for any other.
const char* stopSignalName(int signal);
