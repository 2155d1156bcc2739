// The game's clocks: the frame timer and the stopwatch.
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
    carryNs = 0;
}

void FrameTimer::tickAt(int64_t clockNs)
{
    previous = now;
    now = clockNs;
    // Integer division first: the simulation advances in whole milliseconds only; the rest waits for the next
    // frame. A frame of whole milliseconds (a fixed or recorded frame time) leaves the carry as it was.
    const int64_t due = now - previous + carryNs;
    frameTimeMs = static_cast<float>(due / 1'000'000);  // NOLINT(bugprone-integer-division): as above
    carryNs = due % 1'000'000;
}

Stopwatch::Stopwatch() : startNs(monotonicClockNs()) {}

double Stopwatch::elapsedMs() const
{
    return static_cast<double>(monotonicClockNs() - startNs) / 1.0e6;
}

double Stopwatch::lapMs()
{
    const int64_t now = monotonicClockNs();
    const double lap = static_cast<double>(now - startNs) / 1.0e6;
    startNs = now;
    return lap;
}

void Stopwatch::discountMs(double ms)
{
    startNs += static_cast<int64_t>(ms * 1.0e6);
}
