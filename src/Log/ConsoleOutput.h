// The game's console (std::cout) written to standard output through the stop-signal watch: a console that takes
// nothing (a pipe nobody reads, a stopped terminal) holds the game only until a stop signal, and from then on a
// line that cannot be written at once is dropped.
#pragma once

namespace taldor_log {

// Called at the very start of main: a standard descriptor (0, 1, 2) that the game was started without is opened
// on /dev/null, so that the first file the game opens never becomes its console or its input.
void ownStandardDescriptors();

// Puts std::cout on standard output through that wait. Called in main once the stop signals are watched. Lines
// are handed to the system when std::cout is flushed, when 4 KiB are waiting, and, on a terminal, at each line's
// end, as the C library does; lines from several threads never mix.
void routeConsoleOutput();

}  // namespace taldor_log
