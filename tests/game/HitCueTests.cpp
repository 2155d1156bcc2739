// The hit cue's clock: lit in the frame of the hit, gone after its span of game time whatever the frame rate.
#include "HitCue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<SceneEvent> hit{{SceneEventKind::shot, {}}, {SceneEventKind::targetStruck, {1, 2, 3}}};
const std::vector<SceneEvent> nothing{};

struct CueCase {
    const char* name;
    float frameMs;
    int framesLit;  // frames after the hit's own in which the cue still shows
};

class HitCueTimingTest : public testing::TestWithParam<CueCase> {};

TEST_P(HitCueTimingTest, LightsAtOnceAndFadesOverItsGameTime)
{
    const CueCase& c = GetParam();
    HitCue cue;
    EXPECT_EQ(cue.strength(), 0.0f);
    cue.advance(c.frameMs, {});
    EXPECT_EQ(cue.strength(), 0.0f) << "no hit, no cue";
    cue.advance(c.frameMs, hit);
    EXPECT_EQ(cue.strength(), 1.0f) << "full in the hit's own frame";
    float before = cue.strength();
    float gameMs = 0.0f;
    int lit = 0;
    while (cue.strength() > 0.0f && lit < 1000) {
        cue.advance(c.frameMs, nothing);
        gameMs += c.frameMs;
        if (cue.strength() > 0.0f) ++lit;
        EXPECT_LT(cue.strength(), before);
        EXPECT_NEAR(cue.strength(), std::max(1.0f - gameMs / hitCueMs, 0.0f), 1e-5f) << "after " << gameMs << " ms";
        before = cue.strength();
    }
    EXPECT_EQ(lit, c.framesLit);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, HitCueTimingTest,
                         testing::Values(CueCase{"sixtyPerSecond", 16.0f, 15}, CueCase{"thirtyPerSecond", 33.0f, 7},
                                         CueCase{"slowFrames", 100.0f, 2}, CueCase{"oneLongFrame", 400.0f, 0}),
                         [](const testing::TestParamInfo<CueCase>& info) { return std::string(info.param.name); });

TEST(HitCue, AHitWhileLitStartsItAfreshAndANewRoundClearsIt)
{
    HitCue cue;
    cue.advance(16.0f, hit);
    for (int i = 0; i < 10; ++i) cue.advance(16.0f, nothing);
    EXPECT_NEAR(cue.strength(), 1.0f - 160.0f / hitCueMs, 1e-5f);
    cue.advance(16.0f, hit);
    EXPECT_EQ(cue.strength(), 1.0f);
    cue.clear();
    EXPECT_EQ(cue.strength(), 0.0f);
}

// A paused game calls nothing: the cue stands where it was, and frames of no game time leave it too.
TEST(HitCue, FramesOfNoGameTimeLeaveItWhereItIs)
{
    HitCue cue;
    cue.advance(16.0f, hit);
    cue.advance(100.0f, nothing);
    const float held = cue.strength();
    for (int i = 0; i < 50; ++i) cue.advance(0.0f, nothing);
    EXPECT_EQ(cue.strength(), held);
}

}  // namespace
