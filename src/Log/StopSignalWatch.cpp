// The stop signals blocked in every thread and read by the main thread through a signal descriptor.
#include "StopSignalWatch.h"

#include "Deadline.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>

namespace stop_signal_watch {

namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t gWatched;
int gDescriptor = -1;
std::atomic<int> gNoted{0};

// poll(2) of fd alone (a negative fd waits for the time only); true when fd showed one of events.
bool pollAlone(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return fd >= 0 && (ready != 0);
}

}  // namespace

void watch()
{
    sigemptyset(&gWatched);
    for (const int signal : stopSignals) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) != 0) continue;
        // Left to whoever started the game on purpose: nohup, a shell's background job.
        if ((inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaddset(&gWatched, signal);
    }
    if (::pthread_sigmask(SIG_BLOCK, &gWatched, nullptr) != 0) return;
    gDescriptor = ::signalfd(-1, &gWatched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (gDescriptor < 0) ::pthread_sigmask(SIG_UNBLOCK, &gWatched, nullptr);
}

int noted()
{
    const int signal = gNoted.load(std::memory_order_acquire);
    if (signal != 0 || gDescriptor < 0) return signal;
    signalfd_siginfo info{};
    if (::read(gDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        int expected = 0;
        gNoted.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo), std::memory_order_acq_rel);
    }
    return gNoted.load(std::memory_order_acquire);
}

void release()
{
    ::pthread_sigmask(SIG_UNBLOCK, &gWatched, nullptr);
}

Wait waitFor(int fd, short events, int timeoutMs, int afterStopMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const Clock::time_point* limit = timeoutMs < 0 ? nullptr : &deadline;
    for (;;) {
        if (noted() != 0) {
            const int left = msUntil(limit);
            return pollAlone(fd, events, left < 0 ? afterStopMs : std::min(left, afterStopMs)) ? Wait::ready
                                                                                               : Wait::stopped;
        }
        pollfd entries[2] = {{fd, events, 0}, {gDescriptor, POLLIN, 0}};
        const int ready = ::poll(entries, 2, msUntil(limit));
        if (ready < 0 && errno != EINTR) return Wait::ready;  // the caller's own call then reports the fault
        if (ready == 0) return Wait::timedOut;
        if (ready > 0 && entries[0].revents != 0) return Wait::ready;
        // A stop signal (read above), or an interruption by another signal: look again.
    }
}

ssize_t writeWhenReady(int fd, const void* data, std::size_t size, int afterStopMs)
{
    for (;;) {
        if (waitFor(fd, POLLOUT, -1, afterStopMs) == Wait::stopped) {
            errno = ECANCELED;
            return -1;
        }
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
        if (written >= 0 || (errno != EINTR && errno != EAGAIN)) return written;
    }
}

ssize_t readWhenReady(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        if (waitFor(fd, POLLIN, -1) == Wait::stopped) {
            errno = ECANCELED;
            return -1;
        }
        const ssize_t read = ::read(fd, buffer, size);
        if (read >= 0 || (errno != EINTR && errno != EAGAIN)) return read;
    }
}

}  // namespace stop_signal_watch
