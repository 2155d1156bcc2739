// The stop signals (SIGINT, SIGTERM, SIGHUP) as the game's main thread takes them: blocked in every thread and
// read from a signal descriptor, so that no handler ever runs on a driver's or the sound library's thread, and
// every call that may wait on the world outside (a pipe, a terminal, a reader of an output) waits on that
// descriptor beside its own and ends its wait when a stop signal comes.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace stop_signal_watch {

// Called first in main, before any thread starts (each one inherits the mask): blocks the stop signals that the
// game did not inherit as ignored (nohup's SIGHUP, a background job's SIGINT stay ignored, neither watched nor
// blocked) and opens the descriptor that reads them. Without a descriptor (none left) they keep their default
// action: the game then ends at once on one, as any program does.
void watch();

// The first stop signal that came, 0 while none did. Looks at the descriptor without waiting.
int noted();

// Unblocks the watched signals on the calling thread: the next one takes its default action at once (the game
// ends by it). Called once the first one is taken.
void release();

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
