// Frame timer: whole milliseconds by integer division of the clock difference.
#include "FrameTimer.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(FrameTimerTest, EachTickMeasuresFromThePreviousTick)
{
    FrameTimer timer;
    timer.startAt(5'000'000);
    EXPECT_EQ(timer.previous, 0);
    timer.tickAt(5'900'000);  // 0.9 ms
    EXPECT_EQ(timer.frameTimeMs, 0.0f);
    // The lost 0.9 ms is not carried over: the next tick measures from 5.9 ms.
    timer.tickAt(6'800'000);
    EXPECT_EQ(timer.frameTimeMs, 0.0f);
    timer.tickAt(9'000'000);
    EXPECT_EQ(timer.frameTimeMs, 2.0f);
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

}  // namespace
