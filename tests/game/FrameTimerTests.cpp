// Frame timer: whole milliseconds by integer division of the clock difference, the rest carried to the next
// frame.
#include "FrameTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(FrameTimerTest, FrameTimeIsTruncatedToWholeMilliseconds)
{
    struct Case {
        int64_t deltaNs;
        float expectedMs;
    };
    const std::vector<Case> cases = {
        {0, 0.0f},         {900'000, 0.0f},     {999'999, 0.0f},          {1'000'000, 1.0f},
        {1'999'999, 1.0f}, {16'666'667, 16.0f}, {2'500'000'000, 2500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltaNs);
        FrameTimer timer;
        timer.startAt(123'456'789);
        timer.tickAt(123'456'789 + c.deltaNs);
        EXPECT_EQ(timer.frameTimeMs, c.expectedMs);
        EXPECT_EQ(timer.previous, 123'456'789);
        EXPECT_EQ(timer.now, 123'456'789 + c.deltaNs);
    }
}

TEST(FrameTimerTest, AfterAPauseTheNextTickMeasuresFromTheResume)
{
    FrameTimer timer;
    timer.startAt(1'000'000'000);
    timer.tickAt(1'016'000'000);
    timer.resumeAt(61'000'000'000);  // a minute hidden
    EXPECT_EQ(timer.frameTimeMs, 16.0f) << "resuming is no frame";
    timer.tickAt(61'017'000'000);
    EXPECT_EQ(timer.frameTimeMs, 17.0f) << "not the minute";
    EXPECT_EQ(timer.previous, 61'000'000'000);
}

TEST(FrameTimerTest, EachTickMeasuresFromThePreviousTickAndCarriesWhatIsLeftOfAMillisecond)
{
    FrameTimer timer;
    timer.startAt(5'000'000);
    EXPECT_EQ(timer.previous, 0);
    timer.tickAt(5'900'000);  // 0.9 ms
    EXPECT_EQ(timer.frameTimeMs, 0.0f);
    timer.tickAt(6'800'000);  // 0.9 ms more: 1.8 ms due
    EXPECT_EQ(timer.frameTimeMs, 1.0f);
    timer.tickAt(9'000'000);  // 2.2 ms more: 3.0 ms due
    EXPECT_EQ(timer.frameTimeMs, 3.0f);
    EXPECT_EQ(timer.carryNs, 0);
}

// At 144, 360 or 2000 frames a second (frames of 6.94, 2.78 and 0.5 ms), the frames' whole milliseconds add up
// to the clock's time within a millisecond, at every frame; frames of whole milliseconds (a fixed frame time)
// leave nothing to carry.
TEST(FrameTimerTest, TheFramesTimesKeepPaceWithTheClockAtAnyFrameRate)
{
    for (const int64_t frameNs : {int64_t{6'944'444}, int64_t{2'777'778}, int64_t{500'000}, int64_t{16'000'000}}) {
        SCOPED_TRACE(frameNs);
        FrameTimer timer;
        const int64_t start = 1'234'567'891;
        timer.startAt(start);
        double sumMs = 0.0;
        for (int frame = 1; frame <= 10'000; ++frame) {
            timer.tickAt(start + frame * frameNs);
            EXPECT_EQ(timer.frameTimeMs, std::floor(timer.frameTimeMs));
            sumMs += timer.frameTimeMs;
            const double clockMs = static_cast<double>(frame * frameNs) / 1.0e6;
            ASSERT_LE(sumMs, clockMs) << "frame " << frame;
            ASSERT_GT(sumMs, clockMs - 1.0) << "frame " << frame;
        }
        if (frameNs % 1'000'000 == 0) {
            EXPECT_EQ(timer.carryNs, 0);
        }
    }
}

TEST(FrameTimerTest, RealClockGivesWholeNonNegativeMilliseconds)
{
    FrameTimer timer;
    timer.start();
    EXPECT_GT(timer.now, 0);
    timer.tick();
    EXPECT_GE(timer.frameTimeMs, 0.0f);
    EXPECT_EQ(timer.frameTimeMs, std::floor(timer.frameTimeMs));
    EXPECT_GE(timer.now, timer.previous);
}

// start(), tick() and resume() read the monotonic clock: a tick after the clock has moved on by three
// milliseconds (waited for on the clock itself, however long the machine takes to get there) gives the time
// since the start, at least those three and at most what the clock read after it.
TEST(FrameTimerTest, TickAndResumeReadTheMonotonicClock)
{
    FrameTimer timer;
    const int64_t before = monotonicClockNs();
    timer.start();
    const int64_t started = timer.now;
    EXPECT_GE(started, before);
    EXPECT_LE(started, monotonicClockNs());
    const int64_t due = started + 3'000'000;
    while (monotonicClockNs() < due) std::this_thread::yield();
    timer.tick();
    const int64_t after = monotonicClockNs();
    EXPECT_EQ(timer.previous, started);
    EXPECT_GE(timer.now, due);
    EXPECT_LE(timer.now, after);
    EXPECT_GE(timer.frameTimeMs, 3.0f);
    EXPECT_LE(static_cast<double>(timer.frameTimeMs), static_cast<double>(after - started) / 1.0e6);

    const int64_t ticked = timer.now;
    while (monotonicClockNs() <= ticked) std::this_thread::yield();
    timer.resume();
    EXPECT_GT(timer.now, ticked);
    EXPECT_LE(timer.now, monotonicClockNs());
    EXPECT_EQ(timer.previous, started) << "resuming is no tick";
}

}  // namespace
