// Frame timer: the time between two frames in whole milliseconds of a monotonic clock.
#include "FrameTimer.h"

#include <chrono>

int64_t monotonicClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameTimer::start()
{
    startAt(monotonicClockNs());
}

void FrameTimer::tick()
{
    tickAt(monotonicClockNs());
}

void FrameTimer::resume()
{
    resumeAt(monotonicClockNs());
}

void FrameTimer::resumeAt(int64_t clockNs)
{
    now = clockNs;
}

void FrameTimer::startAt(int64_t clockNs)
{
    previous = 0;
    now = clockNs;
}

void FrameTimer::tickAt(int64_t clockNs)
{
    previous = now;
    now = clockNs;
    // Integer division first: the simulation advances in whole milliseconds only.
    frameTimeMs = static_cast<float>((now - previous) / 1'000'000);  // NOLINT(bugprone-integer-division): as above
}
