// The player's controls of a round without a window: pause, restart, the overlay switch and fullscreen reach their
// owners as the keys say; the round's clock; what the overlay says; the frame-time history it draws.
#include "FrameStatistics.h"
#include "Input.h"
#include "KeyBindings.h"
#include "Overlay.h"
#include "OverlayText.h"
#include "RoundControl.h"
#include "WindowCallbacks.h"
#include "WindowMode.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owners as the loop makes them, with an overlay that is never drawn (nothing of it needs a device).
class RoundControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The input state is shared by the whole process, so keys and modes set by an earlier test
        // would otherwise carry over into this one.
        resetInputState(false, false, false, false);
        // The owners are pointers to the fixture's members. The screenshot flag is left unset
        // here, which the F12 test relies on for its first check.
        owners.round = &round;
        owners.overlay = &overlay;
        owners.windowMode = &windowMode;
    }

    // Sends a release with no press before it, which is enough for the switches since they act on
    // release. The handler's result is passed on; the tests expect true for Escape and false for
    // O.
    bool release(int key, int mods = 0) { return handleKeyEvent(owners, key, GLFW_RELEASE, mods); }

    RoundControl round;
    // The second argument starts the overlay hidden, so the first O in a test shows it.
    Overlay overlay{OverlayDevice{}, false};
    WindowMode windowMode;
    WindowOwners owners;
};

TEST_F(RoundControlsTest, KeysReachTheirOwners)
{
    EXPECT_FALSE(release(GLFW_KEY_O));
    EXPECT_TRUE(overlay.shown());
    EXPECT_FALSE(overlay.initialised()) << "showing it is only a switch until a frame draws it";
    release(GLFW_KEY_O);
    EXPECT_FALSE(overlay.shown());

    release(GLFW_KEY_R);
    EXPECT_TRUE(round.takeRestartRequest());
    EXPECT_FALSE(round.takeRestartRequest()) << "taking clears the request";

    // F11 and Alt+Enter flip the same pending toggle. takeToggle reports whether one is pending
    // and clears it, so two flips before it is asked leave nothing to do.
    release(GLFW_KEY_F11);
    release(GLFW_KEY_ENTER, GLFW_MOD_ALT);
    EXPECT_FALSE(windowMode.takeToggle()) << "two toggles in one frame cancel out";
    release(GLFW_KEY_F11);
    EXPECT_TRUE(windowMode.takeToggle());
    EXPECT_FALSE(windowMode.takeToggle());

    release(GLFW_KEY_P);
    EXPECT_TRUE(round.paused());
    release(GLFW_KEY_P);
    EXPECT_FALSE(round.paused());
    EXPECT_TRUE(release(GLFW_KEY_ESCAPE));
}

TEST_F(RoundControlsTest, WhilePausedOnlyThePauseOverlayFullscreenAndEscapeKeysAct)
{
    // A copy, not a reference: the values to compare against must not follow the key events sent
    // below.
    const InputState before = inputState();
    release(GLFW_KEY_P);
    ASSERT_TRUE(round.paused());
    for (int key :
         {GLFW_KEY_F1, GLFW_KEY_F2, GLFW_KEY_F3, GLFW_KEY_N, GLFW_KEY_T, GLFW_KEY_B, GLFW_KEY_M, GLFW_KEY_R}) {
        // Both edges are sent, so a key that acted on its press rather than its release would be
        // caught too.
        handleKeyEvent(owners, key, GLFW_PRESS, 0);
        release(key);
    }
    handleScrollEvent(owners, 3.0);
    // R is among the keys tried above; while paused its request is dropped, not kept for later.
    EXPECT_FALSE(round.takeRestartRequest());
    const InputState& after = inputState();
    EXPECT_EQ(after.polygonModeIndex, before.polygonModeIndex);
    EXPECT_EQ(after.cullModeIndex, before.cullModeIndex);
    EXPECT_EQ(after.cameraMode, before.cameraMode);
    EXPECT_EQ(after.normals, before.normals);
    EXPECT_EQ(after.texcoords, before.texcoords);
    EXPECT_EQ(after.toggleB, before.toggleB);
    EXPECT_EQ(after.toggleM, before.toggleM);
    EXPECT_FLOAT_EQ(after.zoom, before.zoom);

    // A key held through the pause follows the keyboard, so nothing is left held once it is let go.
    handleKeyEvent(owners, GLFW_KEY_W, GLFW_PRESS, 0);
    EXPECT_EQ(inputState().movementKeys.w, 1);
    release(GLFW_KEY_W);
    EXPECT_EQ(inputState().movementKeys.w, 0);

    release(GLFW_KEY_O);
    EXPECT_TRUE(overlay.shown());
    release(GLFW_KEY_F10);
    EXPECT_TRUE(overlay.developerPanel());
    release(GLFW_KEY_F11);
    EXPECT_TRUE(windowMode.takeToggle());
    EXPECT_TRUE(release(GLFW_KEY_ESCAPE));

    release(GLFW_KEY_P);
    release(GLFW_KEY_F1);
    // The index has two values, so 1 - before is the other one: 0 becomes 1 and 1 becomes 0.
    EXPECT_EQ(inputState().polygonModeIndex, 1 - before.polygonModeIndex) << "resumed, the switches act again";
}

// O shows and hides the whole overlay; F10 the developer's panel alone, and the player's lines never go with it.
TEST_F(RoundControlsTest, TheDeveloperPanelComesAndGoesWithoutThePlayersLines)
{
    // One key release and the two switches expected after it. The steps run on the same overlay,
    // so each starts from the state the previous one left and their order matters.
    struct Step {
        int key;
        bool shown;
        bool developerPanel;
    };
    const Step steps[] = {
        {GLFW_KEY_F10, true, true},   // from hidden: the panel, and the overlay it is part of
        {GLFW_KEY_F10, true, false},  // the panel goes, the player's lines stay
        {GLFW_KEY_F10, true, true},   // back
        {GLFW_KEY_O, false, true},    // everything goes; the panel's switch is kept for the next O
        {GLFW_KEY_O, true, true},     // everything back
        {GLFW_KEY_F10, true, false},  // the panel alone goes
        {GLFW_KEY_O, false, false},   // and the rest
    };
    for (const Step& step : steps) {
        release(step.key);
        SCOPED_TRACE(testing::Message() << "after key " << step.key);
        EXPECT_EQ(overlay.shown(), step.shown);
        EXPECT_EQ(overlay.developerPanel(), step.developerPanel);
        const OverlayParts parts = overlay.parts();
        EXPECT_EQ(parts.roundPanel, step.shown);
        EXPECT_EQ(parts.edgeMarkers, step.shown);
        EXPECT_EQ(parts.keys, step.shown);
        // The panel is drawn only with both switches on. After the first O its own switch is still
        // true, but the part is false because the overlay as a whole is hidden.
        EXPECT_EQ(parts.developerPanel, step.shown && step.developerPanel);
    }
    EXPECT_FALSE(overlay.initialised()) << "switches only, until a frame draws it";
    // The third argument switches the developer's panel on from the start, alongside the overlay
    // itself.
    const Overlay fromOption{OverlayDevice{}, true, true};
    EXPECT_TRUE(fromOption.parts().developerPanel);
    EXPECT_TRUE(fromOption.parts().roundPanel);
}

TEST(RoundControl, TheClockRunsOnlyWhileTheRoundIsPlayedAndStartsAgainWithANewRound)
{
    RoundControl round;
    round.advanceClock(16.0f, RoundState::playing);
    round.advanceClock(17.0f, RoundState::playing);
    // 16 + 17 = 33; the two playing frames both count in full.
    EXPECT_EQ(round.roundMs(), 33);
    round.togglePause();
    round.advanceClock(16.0f, RoundState::playing);
    // Resumed before the cleared and lost frames, so that the round's state alone, and not the
    // pause, must hold the clock for those two.
    round.togglePause();
    round.advanceClock(16.0f, RoundState::cleared);
    round.advanceClock(16.0f, RoundState::lost);
    EXPECT_EQ(round.roundMs(), 33) << "paused, won or lost, the clock stands";
    round.startRound();
    EXPECT_EQ(round.roundMs(), 0);
}

// A cleared round is taken once, at its first cleared frame; a lost one never; a new round can be taken again.
TEST(RoundControl, EachRoundIsTakenAsClearedOnce)
{
    RoundControl round;
    // Asking while the round is playing or lost must not use up its one clear, which the cleared
    // frame below still receives.
    EXPECT_FALSE(round.takeClear(RoundState::playing));
    EXPECT_FALSE(round.takeClear(RoundState::lost));
    EXPECT_TRUE(round.takeClear(RoundState::cleared));
    EXPECT_FALSE(round.takeClear(RoundState::cleared)) << "the frames after it are the same round";
    // Makes the next clear available again; without it the last expectation would see a round
    // already taken.
    round.startRound();
    EXPECT_FALSE(round.takeClear(RoundState::playing));
    EXPECT_TRUE(round.takeClear(RoundState::cleared));
}

// F12 asks the loop for a screenshot, also while paused; without the loop's flag it does nothing.
TEST_F(RoundControlsTest, F12AsksForAScreenshotAlsoWhilePaused)
{
    bool requested = false;
    EXPECT_FALSE(release(GLFW_KEY_F12)) << "no owner: nothing happens";
    // From here the handler has a flag to set. It points to a local of this test, which outlives
    // the key events sent below.
    owners.screenshotRequested = &requested;
    handleKeyEvent(owners, GLFW_KEY_F12, GLFW_PRESS, 0);
    EXPECT_FALSE(requested) << "on release, as the other switches";
    release(GLFW_KEY_F12);
    EXPECT_TRUE(requested);
    // Cleared by hand, so that the next true can only come from the release during the pause.
    requested = false;
    release(GLFW_KEY_P);
    release(GLFW_KEY_F12);
    EXPECT_TRUE(requested);
}

TEST(RoundControl, TheStateFollowsTheTwoFlagsAndALostRoundStaysLost)
{
    EXPECT_EQ(roundStateOf(false, false), RoundState::playing);
    EXPECT_EQ(roundStateOf(false, true), RoundState::cleared);
    EXPECT_EQ(roundStateOf(true, false), RoundState::lost);
    // With both flags set the first one, lost, wins: clearing the last target does not rescue a
    // lost round.
    EXPECT_EQ(roundStateOf(true, true), RoundState::lost);
    // The names are C strings, so their characters are compared; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(roundStateName(RoundState::playing), "playing");
    EXPECT_STREQ(roundStateName(RoundState::cleared), "cleared");
    EXPECT_STREQ(roundStateName(RoundState::lost), "lost");
}

TEST(OverlayText, SaysHowTheRoundStandsInWords)
{
    EXPECT_EQ(formatRoundTime(0), "0:00.0");
    // 7449 ms are 7 whole seconds and 4 tenths. Seconds are padded to two digits and minutes are
    // not, as the 12 * 60 + 3 = 723 seconds below show as 12:03.0.
    EXPECT_EQ(formatRoundTime(7'449), "0:07.4");
    EXPECT_EQ(formatRoundTime(723'000), "12:03.0");

    OverlayModel model;
    model.targetsLeft = 3;
    model.targetCount = 10;
    // Late enough that the rule line is gone, so the list compared below holds just three lines.
    model.roundMs = 61'500;
    EXPECT_EQ(roundLines(model), (std::vector<std::string>{"Targets left: 3 of 10", "Round: playing", "Time: 1:01.5"}));
    model.paused = true;
    // The pause line comes last, after whatever other lines the round has.
    EXPECT_EQ(roundLines(model).back(), "PAUSED - P resumes");
    model.roundState = "cleared";
    // The state keeps the second place, so it is read by index while the pause line still follows
    // at the end.
    EXPECT_EQ(roundLines(model)[1], "Round cleared! R starts a new round");
    model.roundState = "lost";
    EXPECT_EQ(roundLines(model)[1], "Round lost. R starts a new round");
}

// The rule shows while a round that is still playing is young; the mute line while the sound is off, above the
// pause line.
TEST(OverlayText, TellsTheRuleWhileTheRoundIsYoungAndWhenTheSoundIsOff)
{
    // Written out in full to pin the wording once; the cases below then reuse it as an expected
    // line.
    const std::string rule = "Shoot all 10 targets; don't let one touch you";
    EXPECT_EQ(ruleLine(10), rule);
    struct Case {
        const char* state;
        int64_t roundMs;
        bool muted;
        bool paused;
        std::vector<std::string> after;  // the lines after targets, state and time
    };
    // The rule's time is half-open: it shows at ruleShownMs - 1 and is gone at ruleShownMs. A
    // cleared or lost round drops it even at 1000 ms, while the mute and pause lines appear in any
    // of the states tried with them, in the order rule, mute, pause.
    const Case cases[] = {
        {"playing", 0, false, false, {rule}},
        {"playing", ruleShownMs - 1, false, false, {rule}},
        {"playing", ruleShownMs, false, false, {}},
        {"cleared", 1'000, false, false, {}},
        {"lost", 1'000, false, false, {}},
        {"playing", 60'000, true, false, {mutedLine}},
        {"playing", 2'000, true, true, {rule, mutedLine, pausedLine}},
        {"lost", 60'000, true, true, {mutedLine, pausedLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " at " << c.roundMs << " ms, muted " << c.muted);
        OverlayModel model;
        model.targetCount = 10;
        model.roundState = c.state;
        model.roundMs = c.roundMs;
        model.muted = c.muted;
        model.paused = c.paused;
        const std::vector<std::string> lines = roundLines(model);
        // Fatal, because begin() + 3 below is valid only with at least three lines.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.after);
    }
}

TEST(OverlayText, NamesTheFrameTheCameraTheSwitchesAndEveryKey)
{
    OverlayModel model;
    // Values chosen to show the rounding: 16.04 becomes 16.0, 21.96 becomes 22.0, 61.2 becomes 61
    // and 1.234 becomes 1.23.
    model.medianMs = 16.04;
    model.p99Ms = 21.96;
    model.framesPerSecond = 61.2;
    model.cpuMs = 1.234;
    model.liveParticles = 42;
    // The indices select words: camera mode 2 is the orbit camera, polygon mode 1 is wireframe and
    // cull mode 2 is front faces. Normals and B are left at their defaults, which must read as
    // off.
    model.cameraMode = 2;
    model.polygonModeIndex = 1;
    model.cullModeIndex = 2;
    model.texcoords = true;
    model.toggleM = false;
    EXPECT_EQ(frameLines(model), (std::vector<std::string>{
                                     "Frame: median 16.0 ms, p99 22.0 ms",
                                     "61 frames per second",
                                     "Game CPU: 1.23 ms per frame",
                                     "Live particles: 42",
                                     "Camera: orbit camera",
                                     "Wireframe on, cull front faces",
                                     "Normals off, texcoords on, B off, M off",
                                 }));
    // The lines are joined before searching, so the test requires each key to be named somewhere
    // but leaves the grouping into lines free.
    std::string keys;
    for (const std::string& line : playerKeyLines()) keys += line + "\n";
    for (const char* key : {"W A S D", "Space", "right button", "left button", "wheel", "F3", "F11/Alt+Enter",
                            "K sound", "P pause", "R new round", "O overlay", "Esc"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
}

TEST(RecentFrames, KeepsTheLastSecondsAndSummarisesThem)
{
    // Keeps at most 100 ms of frames and at most 8 of them, whichever limit is reached first.
    RecentFrames recent(100.0, 8);
    // With no frames yet the rate is 0 rather than a division by an empty span.
    EXPECT_EQ(recent.framesPerSecond(), 0.0);
    for (int i = 0; i < 10; ++i) recent.add(20.0, 1.0);
    EXPECT_EQ(recent.frameTimesMs().size(), 5u) << "five frames of 20 ms fill the 100 ms span";
    // Five frames in 100 ms make 50 per second.
    EXPECT_DOUBLE_EQ(recent.framesPerSecond(), 50.0);
    // Five frames of 20 ms and this one come to 140 ms. Dropping one old frame leaves 120,
    // dropping a second leaves exactly 100, so three of 20 ms and the new one remain.
    recent.add(40.0, 3.0);
    EXPECT_EQ(recent.frameTimesMs(), (std::vector<float>{20.0f, 20.0f, 20.0f, 40.0f}));
    EXPECT_DOUBLE_EQ(recent.frameSummary().median, 20.0);
    EXPECT_DOUBLE_EQ(recent.frameSummary().max, 40.0);
    // The CPU times leave together with their frames: 1, 1, 1 and 3 remain, with a median of 1.
    EXPECT_DOUBLE_EQ(recent.cpuMedianMs(), 1.0);

    RecentFrames instant(100.0, 8);
    // Frames of 0 ms never fill the time span, so only the limit of 8 keeps the history from
    // growing.
    for (int i = 0; i < 20; ++i) instant.add(0.0, 0.0);
    EXPECT_EQ(instant.frameTimesMs().size(), 8u) << "frames that take no time are bounded by count";
}

}  // namespace
