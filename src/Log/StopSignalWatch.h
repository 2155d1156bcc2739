// The stop signals (SIGINT, SIGTERM, SIGHUP) as the game takes them: blocked in every thread and taken by one
// watchdog thread of their own, so that no handler ever runs on a driver's or the sound library's thread and a
// stop never depends on what the main thread is blocked in. On the first one the watchdog notes it (the frame
// loop and every wait on the world outside see it and end the run as for a close request) and arms a deadline:
// a run that has not ended by then (the main thread blocked in the driver, the window system, the sound library,
// a FIFO's open or a terminal nobody reads) is ended by the watchdog itself, by the signal's default action, its
// outputs' temporary files removed and its files of lines cut back to their last whole line. A second stop
// signal ends the run so at once.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace stop_signal_watch {

// From the first stop signal to the end of the process when the main thread does not end the run itself: the
// run then ends within two seconds of the signal, whatever it waits for.
constexpr int endDeadlineMs = 1500;

// Called first in main, before any other thread starts (each one inherits the mask): blocks the stop signals that
// the game did not inherit as ignored (nohup's SIGHUP, a background job's SIGINT stay ignored, neither watched nor
// blocked) and starts the watchdog. Without a watchdog (no thread could start) they keep their default action:
// the game then ends at once on one, as any program does.
void watch();

// The first stop signal that came, 0 while none did. Never waits.
int noted();

// Writes the one line naming the stop signal that came ("Received SIGTERM: ..."), through the console, unless the
// watchdog wrote it already (it does when it ends the run before the main thread took the signal).
void announce();

// Ends the process by the signal's default action (a shell then shows 128 plus its number), from any thread.
[[noreturn]] void endBySignal(int signal);

// Called by the watchdog just before it ends the run: removes what an unfinished output left (never waits on a
// lock another thread may hold). At most a few; registered once each.
void atForcedEnd(void (*cleanUp)());

// "SIGINT", "SIGTERM", "SIGHUP"; "another signal" for any other.
const char* signalName(int signal);

enum class Wait { ready, stopped, timedOut };

// Waits until fd shows one of events (POLLIN, POLLOUT; an error or a hang-up counts as ready), a stop signal
// comes, or timeoutMs pass (-1: no limit). fd < 0 waits for a stop signal only. Once a stop signal has come the
// wait lasts at most afterStopMs, and ends as stopped when fd is not ready by then.
Wait waitFor(int fd, short events, int timeoutMs, int afterStopMs = 0);

// One write(2) of at most size bytes to fd (a pipe, a terminal, a device; not set to non-blocking), made once
// fd takes bytes: waits as waitFor does. At most PIPE_BUF bytes go at a time, so the write itself never waits.
// Returns the bytes written, or -1 with errno set (ECANCELED: a stop signal came and fd took nothing within
// afterStopMs).
ssize_t writeWhenReady(int fd, const void* data, std::size_t size, int afterStopMs = 0);

// The same for a read(2) into buffer: returns the bytes read (0 at the end), or -1 with errno set (ECANCELED: a
// stop signal came before fd had bytes).
ssize_t readWhenReady(int fd, void* buffer, std::size_t size);

}  // namespace stop_signal_watch
