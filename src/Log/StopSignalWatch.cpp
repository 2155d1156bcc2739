// The stop signals blocked in every thread and taken by a watchdog thread, which ends a run that does not end
// itself in time.
#include "StopSignalWatch.h"

#include "Deadline.h"
#include "Log.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>

namespace stop_signal_watch {

namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How long the watchdog lets the main thread finish the signal's line once it began it.
constexpr int announceGraceMs = 200;

sigset_t gWatched;
// Readable from the first stop signal on (never read): every wait polls it beside its own descriptor.
int gWake = -1;
std::atomic<int> gNoted{0};
// The "Received ..." line: 0 not written, 1 being written by the main thread, 2 written (by either thread).
std::atomic<int> gAnnounced{0};

constexpr int cleanUpSlots = 4;
std::atomic<void (*)()> gCleanUps[cleanUpSlots]{};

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

std::string receivedText(int signal)
{
    return std::string("Received ") + signalName(signal) + ": the run ends as for a close request";
}

// The watchdog's own console line, written only if standard output takes it at once: a regular file directly, a
// pipe or a terminal through a description of its own that never waits, anything else (a socket) not at all.
void writeAtOnce(const std::string& line)
{
    struct stat console {};
    if (::fstat(STDOUT_FILENO, &console) != 0) return;
    if (S_ISREG(console.st_mode)) {
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        return;
    }
    const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string lineOf(const char* prefix, const std::string& message, int line)
{
    return prefix + message + " (in " + std::string(taldor_log::sourceName(__FILE__)) + " at line #" +
           std::to_string(line) + ")\n";
}

timespec monotonicAfter(int ms)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += ms / 1000;
    now.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

// Time left until deadline, or false once it passed.
bool timeUntil(const timespec& deadline, timespec& left)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
        left.tv_sec -= 1;
        left.tv_nsec += 1000000000L;
    }
    return left.tv_sec >= 0 && (left.tv_sec > 0 || left.tv_nsec > 0);
}

// The end the watchdog makes: the signal's line if the main thread has not written it, then, when the main
// thread did not end the run in time, one line saying so; then the outputs' clean-up, then the signal.
[[noreturn]] void endByWatchdog(int first, int ending, bool deadlinePassed)
{
    int expected = 0;
    if (gAnnounced.compare_exchange_strong(expected, 1)) {
        writeAtOnce(lineOf("LOG:     ", receivedText(first), __LINE__));
        gAnnounced.store(2);
    } else {
        // The main thread is writing it: a console line that is taken at once takes no time; one that is not
        // holds the end no longer than this.
        const timespec grace = monotonicAfter(announceGraceMs);
        timespec left{};
        while (gAnnounced.load() != 2 && timeUntil(grace, left)) {
            const timespec step{0, 5000000L};
            ::nanosleep(&step, nullptr);
        }
    }
    if (deadlinePassed) {
        writeAtOnce(lineOf("WARNING: ",
                           "The run did not end within " + std::to_string(endDeadlineMs) + " ms of " +
                               signalName(first) + ": it ends now, its unfinished files left as they were",
                           __LINE__));
    }
    for (auto& slot : gCleanUps) {
        if (void (*cleanUp)() = slot.load()) cleanUp();
    }
    endBySignal(ending);
}

void* watchdog(void*)
{
    siginfo_t info{};
    int first = -1;
    do {
        first = ::sigwaitinfo(&gWatched, &info);
    } while (first < 0);
    gNoted.store(first, std::memory_order_release);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(gWake, &one, sizeof one);
    const timespec deadline = monotonicAfter(endDeadlineMs);
    timespec left{};
    while (timeUntil(deadline, left)) {
        const int second = ::sigtimedwait(&gWatched, &info, &left);
        if (second > 0) endByWatchdog(first, second, false);
    }
    endByWatchdog(first, first, true);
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
    gWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    pthread_t thread{};
    if (gWake < 0 || ::pthread_create(&thread, nullptr, &watchdog, nullptr) != 0) {
        if (gWake >= 0) ::close(gWake);
        gWake = -1;
        ::pthread_sigmask(SIG_UNBLOCK, &gWatched, nullptr);
        return;
    }
    ::pthread_detach(thread);
}

int noted()
{
    return gNoted.load(std::memory_order_acquire);
}

void announce()
{
    const int signal = noted();
    int expected = 0;
    if (signal == 0 || !gAnnounced.compare_exchange_strong(expected, 1)) return;
    logInfo(receivedText(signal));
    gAnnounced.store(2);
}

void endBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Delivered to this thread at once: it is no longer blocked here, and its default action ends the process.
    ::raise(signal);
    ::_exit(128 + signal);
}

void atForcedEnd(void (*cleanUp)())
{
    for (auto& slot : gCleanUps) {
        void (*expected)() = nullptr;
        if (slot.load() == cleanUp || slot.compare_exchange_strong(expected, cleanUp)) return;
    }
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "another signal";
    }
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
        pollfd entries[2] = {{fd, events, 0}, {gWake, POLLIN, 0}};
        const int ready = ::poll(entries, 2, msUntil(limit));
        if (ready < 0 && errno != EINTR) return Wait::ready;  // the caller's own call then reports the fault
        if (ready == 0) return Wait::timedOut;
        if (ready > 0 && entries[0].revents != 0) return Wait::ready;
        // A stop signal (seen above), or an interruption by another signal: look again.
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
