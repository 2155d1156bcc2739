// Input callbacks: held movement keys, switches on release, mouse buttons and the zoom range.
#include "Input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Ties a GLFW key to the MovementKeys byte it drives through a pointer to member, so one loop can
// press any key and read its own byte with state.movementKeys.*c.byte.
struct MovementCase {
    int key;
    uint8_t MovementKeys::*byte;
    const char* name;
};

// The two movement tests and the frame test all walk this table. A new movement key needs a row
// here and a term in heldCount, and the counts 6 and 5 in the test of keys held together change
// with it.
const std::vector<MovementCase> movementCases = {
    {GLFW_KEY_W, &MovementKeys::w, "W"},
    {GLFW_KEY_S, &MovementKeys::s, "S"},
    {GLFW_KEY_D, &MovementKeys::d, "D"},
    {GLFW_KEY_A, &MovementKeys::a, "A"},
    {GLFW_KEY_SPACE, &MovementKeys::space, "Space"},
    {GLFW_KEY_LEFT_CONTROL, &MovementKeys::leftControl, "Left Control"},
};

// The sum is a count of held keys because each byte is 0 or 1. Checked beside a key's own byte, it
// shows whether an event also wrote to another key's byte.
int heldCount(const MovementKeys& keys)
{
    return keys.w + keys.s + keys.d + keys.a + keys.space + keys.leftControl;
}

TEST(MovementKeysTest, PressHoldsReleaseFreesRepeatChangesNothing)
{
    for (const MovementCase& c : movementCases) {
        SCOPED_TRACE(c.key);
        InputState state;
        // The repeat comes first, on a state with nothing held, so code that took every action but
        // a release for a press would show here.
        applyKeyEvent(state, c.key, GLFW_REPEAT);
        EXPECT_EQ(state.movementKeys.*c.byte, 0) << "a repeat must not press the key";
        // The return value is the request to close the window, which a movement key must not raise
        // on press or on release.
        EXPECT_FALSE(applyKeyEvent(state, c.key, GLFW_PRESS));
        EXPECT_EQ(state.movementKeys.*c.byte, 1);
        EXPECT_EQ(heldCount(state.movementKeys), 1) << "only the key's own byte changes";
        applyKeyEvent(state, c.key, GLFW_REPEAT);
        EXPECT_EQ(state.movementKeys.*c.byte, 1);
        EXPECT_FALSE(applyKeyEvent(state, c.key, GLFW_RELEASE));
        EXPECT_EQ(state.movementKeys.*c.byte, 0);
        // Releasing a movement key toggles nothing else.
        const InputState fresh;
        EXPECT_EQ(state.cameraMode, fresh.cameraMode);
        EXPECT_EQ(state.toggleM, fresh.toggleM);
    }
}

TEST(MovementKeysTest, SeveralKeysAreHeldTogether)
{
    InputState state;
    for (const MovementCase& c : movementCases) applyKeyEvent(state, c.key, GLFW_PRESS);
    EXPECT_EQ(heldCount(state.movementKeys), 6);
    applyKeyEvent(state, GLFW_KEY_A, GLFW_RELEASE);
    // The count shows that one key went and the next check shows that it was A; neither alone
    // would tell a wrong key's release from the right one.
    EXPECT_EQ(heldCount(state.movementKeys), 5);
    EXPECT_EQ(state.movementKeys.a, 0);
}

// The value is read through a function, not a pointer to member, because the F1 row has to turn an
// index into a yes or no while the others read a bool.
struct ToggleCase {
    int key;
    std::function<bool(const InputState&)> read;
};

TEST(SwitchKeysTest, ToggleOnReleaseOnly)
{
    const std::vector<ToggleCase> cases = {
        {GLFW_KEY_N, [](const InputState& s) { return s.normals; }},
        {GLFW_KEY_T, [](const InputState& s) { return s.texcoords; }},
        {GLFW_KEY_B, [](const InputState& s) { return s.toggleB; }},
        {GLFW_KEY_M, [](const InputState& s) { return s.toggleM; }},
        {GLFW_KEY_F1, [](const InputState& s) { return s.polygonModeIndex == 1; }},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.key);
        InputState state;
        // The starting value is read, not assumed to be off, so the same steps serve a switch that
        // starts on.
        const bool before = c.read(state);
        applyKeyEvent(state, c.key, GLFW_PRESS);
        for (int i = 0; i < 5; ++i) applyKeyEvent(state, c.key, GLFW_REPEAT);
        EXPECT_EQ(c.read(state), before) << "press and repeats must not toggle";
        applyKeyEvent(state, c.key, GLFW_RELEASE);
        EXPECT_EQ(c.read(state), !before);
        // A second release with no press before it flips the switch back: the release alone acts,
        // whether or not a press was seen.
        applyKeyEvent(state, c.key, GLFW_RELEASE);
        EXPECT_EQ(c.read(state), before);
    }
}

TEST(SwitchKeysTest, CyclesReturnToTheirStart)
{
    // One row is a starting index and the values that successive releases must give. F1 alternates
    // between 0 and 1, and F2 goes round 0, 1, 2, so from 1 the cull index runs 2, 0, 1.
    struct CycleCase {
        int key;
        int32_t InputState::*field;
        int32_t start;
        std::vector<int32_t> sequence;  // values after each release
    };
    const std::vector<CycleCase> cases = {
        {GLFW_KEY_F1, &InputState::polygonModeIndex, 0, {1, 0}},
        {GLFW_KEY_F1, &InputState::polygonModeIndex, 1, {0, 1}},
        {GLFW_KEY_F2, &InputState::cullModeIndex, 0, {1, 2, 0}},
        {GLFW_KEY_F2, &InputState::cullModeIndex, 1, {2, 0, 1}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.start);
        InputState state;
        // The index is written straight into the state so that a case can begin in the middle of a
        // cycle without relying on earlier releases.
        state.*c.field = c.start;
        for (int32_t expected : c.sequence) {
            const int32_t before = state.*c.field;
            applyKeyEvent(state, c.key, GLFW_PRESS);
            EXPECT_EQ(state.*c.field, before);
            applyKeyEvent(state, c.key, GLFW_RELEASE);
            EXPECT_EQ(state.*c.field, expected);
        }
    }
    SCOPED_TRACE("F3 from the player's view");
    // F3 is walked apart from the table because cameraMode is an enum and does not fit the int32_t
    // pointer to member. The state is a default one, so the list holds only if that starts in the
    // player's view; the third release comes back to it.
    InputState state;
    for (CameraMode expected : {CameraMode::fly, CameraMode::orbit, CameraMode::player}) {
        const CameraMode before = state.cameraMode;
        applyKeyEvent(state, GLFW_KEY_F3, GLFW_PRESS);
        EXPECT_EQ(state.cameraMode, before);
        applyKeyEvent(state, GLFW_KEY_F3, GLFW_RELEASE);
        EXPECT_EQ(state.cameraMode, expected);
    }
}

// The result is true for the release of Escape alone. F1 stands for a key that switches something
// and Q for one bound to nothing, and neither may ask to close.
TEST(SwitchKeysTest, EscapeAsksToCloseOnReleaseOnly)
{
    InputState state;
    EXPECT_FALSE(applyKeyEvent(state, GLFW_KEY_ESCAPE, GLFW_PRESS));
    EXPECT_FALSE(applyKeyEvent(state, GLFW_KEY_ESCAPE, GLFW_REPEAT));
    EXPECT_TRUE(applyKeyEvent(state, GLFW_KEY_ESCAPE, GLFW_RELEASE));
    EXPECT_FALSE(applyKeyEvent(state, GLFW_KEY_F1, GLFW_RELEASE));
    EXPECT_FALSE(applyKeyEvent(state, GLFW_KEY_Q, GLFW_RELEASE));
}

TEST(MouseButtonsTest, LeftAndRightFollowPressAndRelease)
{
    // left and right are what both buttons must read after the step, so each step also checks the
    // button it does not name.
    struct Case {
        int button;
        int action;
        bool left;
        bool right;
    };
    // Applied in order to one state.
    const std::vector<Case> steps = {
        {GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, true, false},    {GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, true, true},
        {GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, true, true}, {GLFW_MOUSE_BUTTON_LEFT, GLFW_REPEAT, true, true},
        {GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, false, true},  {GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, false, false},
    };
    // One state runs through all the steps, so their order matters: the middle button's release
    // and the left button's repeat come while both buttons are held, where a stray write would
    // show as a change.
    InputState state;
    for (const Case& step : steps) {
        SCOPED_TRACE(testing::Message() << "button " << step.button << " action " << step.action);
        applyMouseButtonEvent(state, step.button, step.action);
        EXPECT_EQ(state.leftButton.held, step.left);
        EXPECT_EQ(state.rightButton.held, step.right);
    }
}

// What a frame takes of the events since the last one: a key or button pressed and released between two frames
// counts as held in the frame after them, once; a held one stays held; a repeat presses nothing.
TEST(FrameInputTest, APressSinceTheLastFrameActsOnceInTheNextFrame)
{
    // Every movement key, and both buttons.
    struct Input {
        std::string name;
        // The actions go to the program's one inputState() and not to a local state, because
        // currentMouseState() takes no argument and reads that shared state.
        std::function<void(int action)> apply;
        std::function<bool()> held;
    };
    std::vector<Input> inputs;
    for (const MovementCase& key : movementCases) {
        // The key is read back through heldMovementKeys, not from its raw byte: after a tap the
        // byte is 0 again, yet the frame must still see the key as held.
        inputs.push_back({key.name, [key](int action) { applyKeyEvent(inputState(), key.key, action); },
                          [key] { return heldMovementKeys(inputState()).*key.byte == 1; }});
    }
    inputs.push_back({"left button",
                      [](int action) { applyMouseButtonEvent(inputState(), GLFW_MOUSE_BUTTON_LEFT, action); },
                      [] { return currentMouseState().left; }});
    inputs.push_back({"right button",
                      [](int action) { applyMouseButtonEvent(inputState(), GLFW_MOUSE_BUTTON_RIGHT, action); },
                      [] { return currentMouseState().right; }});
    struct Case {
        const char* name;
        std::vector<int> before;   // actions taken by an earlier frame
        std::vector<int> between;  // actions between that frame and this one
        bool inFrame;              // counts as held in this frame
        bool nextFrame;            // and in the frame after it, nothing happening meanwhile
    };
    // In "tapped" the release leaves the key up, but the press is remembered until the frame ends,
    // so it reads held and then not held. In "held, then released" the press belonged to the
    // earlier frame, which has already used it up, so the key reads free at once.
    const std::vector<Case> cases = {
        {"tapped", {}, {GLFW_PRESS, GLFW_RELEASE}, true, false},
        {"tapped twice", {}, {GLFW_PRESS, GLFW_RELEASE, GLFW_PRESS, GLFW_RELEASE}, true, false},
        {"pressed", {}, {GLFW_PRESS}, true, true},
        {"tapped, then pressed again", {}, {GLFW_PRESS, GLFW_RELEASE, GLFW_PRESS}, true, true},
        {"held, then released", {GLFW_PRESS}, {GLFW_RELEASE}, false, false},
        {"held, released and pressed again", {GLFW_PRESS}, {GLFW_RELEASE, GLFW_PRESS}, true, true},
        {"released without a press", {}, {GLFW_RELEASE}, false, false},
        {"repeated without a press", {}, {GLFW_REPEAT}, false, false},
        {"nothing", {}, {}, false, false},
    };
    for (const Input& input : inputs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(input.name + ", " + c.name);
            // Every case shares the program's state, so it is reset first; otherwise the key left
            // down by "pressed" would still be held in the case after it.
            resetInputState(false, false, false, false);
            for (int action : c.before) input.apply(action);
            // Ends the earlier frame: its presses are forgotten, while a key that is still down
            // stays held.
            endInputFrame(inputState());
            for (int action : c.between) input.apply(action);
            // The reading has to come before endInputFrame, which drops the presses that make a
            // tapped key count.
            EXPECT_EQ(input.held(), c.inFrame);
            endInputFrame(inputState());
            EXPECT_EQ(input.held(), c.nextFrame);
        }
    }
    // The switches act on each release, so a key tapped between two frames switches once.
    resetInputState(false, false, false, false);
    applyKeyEvent(inputState(), GLFW_KEY_N, GLFW_PRESS);
    applyKeyEvent(inputState(), GLFW_KEY_N, GLFW_RELEASE);
    EXPECT_TRUE(inputState().normals);
    // Ending a frame clears the remembered presses only; a switch keeps the value its release gave
    // it.
    endInputFrame(inputState());
    EXPECT_TRUE(inputState().normals);
}

// The cursor's way that a held button drags the view along in a frame: from its press, up to its release.
TEST(FrameInputTest, TheDragRunsFromThePressToTheReleaseWhereTheCursorWasThen)
{
    // The cursor position is the one at the moment of the event, which may differ from where the
    // cursor stands when the frame reads the drag.
    struct Step {
        int action;
        CursorPosition cursor;
    };
    // fromPress says that the button went down since the last frame, and from has a meaning only
    // then; for a button held from before, just the end of the span is given.
    struct Case {
        const char* name;
        std::vector<Step> before;   // taken by an earlier frame
        std::vector<Step> between;  // since that frame
        CursorPosition now;
        bool fromPress;
        CursorPosition from;
        CursorPosition to;
    };
    // In "held, then released" the cursor is back at 10, 0 when the frame looks, but the span ends
    // at 40, 2, where the button was let go. In "pressed twice" the span starts at the first
    // press, 1, 0, and ends at the present cursor, 4, 0, because the button is down again.
    const std::vector<Case> cases = {
        {"pressed and released", {}, {{GLFW_PRESS, {10, 0}}, {GLFW_RELEASE, {50, 5}}}, {0, 0}, true, {10, 0}, {50, 5}},
        {"pressed", {}, {{GLFW_PRESS, {10, 0}}}, {30, 0}, true, {10, 0}, {30, 0}},
        {"held", {{GLFW_PRESS, {10, 0}}}, {}, {30, 0}, false, {}, {30, 0}},
        {"held, then released", {{GLFW_PRESS, {10, 0}}}, {{GLFW_RELEASE, {40, 2}}}, {10, 0}, false, {}, {40, 2}},
        {"pressed twice",
         {},
         {{GLFW_PRESS, {1, 0}}, {GLFW_RELEASE, {2, 0}}, {GLFW_PRESS, {3, 0}}},
         {4, 0},
         true,
         {1, 0},
         {4, 0}},
        {"untouched", {}, {}, {7, 7}, false, {}, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputState state;
        for (const Step& step : c.before)
            applyMouseButtonEvent(state, GLFW_MOUSE_BUTTON_RIGHT, step.action, step.cursor);
        endInputFrame(state);
        for (const Step& step : c.between)
            applyMouseButtonEvent(state, GLFW_MOUSE_BUTTON_RIGHT, step.action, step.cursor);
        // Read before any further endInputFrame, since the presses and the release since the last
        // frame are what the span is made from.
        const DragSpan span = dragSpan(state.rightButton, c.now);
        EXPECT_EQ(span.fromPress, c.fromPress);
        if (c.fromPress) {
            EXPECT_EQ(span.from.x, c.from.x);
            EXPECT_EQ(span.from.y, c.from.y);
        }
        EXPECT_EQ(span.to.x, c.to.x);
        EXPECT_EQ(span.to.y, c.to.y);
        // True as well for a button that was down at the start and released within the frame,
        // although it no longer counts as held. The short expected value relies on each non-empty
        // before list leaving the button down.
        EXPECT_EQ(downThisFrame(state.rightButton), !c.between.empty() || !c.before.empty());
    }
}

// The new zoom is the old one less half the offset, kept within 2 and 30, so a positive offset
// lowers it: 5 scrolled by 1 gives 4.5, and by -2 gives 6.
TEST(ScrollTest, ZoomMovesByHalfTheOffsetWithinTwoAndThirty)
{
    struct Case {
        float start;
        double offset;
        float expected;
    };
    // Both limits are met exactly and then passed: from 5, an offset of 6 lands on 2 and 100 is
    // held there, while -50 lands on 30 and -51, which would give 30.5, is held at 30.
    const std::vector<Case> cases = {
        {5.0f, 1.0, 4.5f},    {5.0f, -2.0, 6.0f}, {5.0f, 6.0, 2.0f},    {5.0f, 100.0, 2.0f}, {5.0f, -50.0, 30.0f},
        {5.0f, -51.0, 30.0f}, {2.0f, 0.0, 2.0f},  {30.0f, -0.5, 30.0f}, {29.9f, 0.0, 29.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " scrolled by " << c.offset);
        InputState state;
        state.zoom = c.start;
        applyScrollEvent(state, c.offset);
        EXPECT_FLOAT_EQ(state.zoom, c.expected);
    }
}

TEST(ProgramInputStateTest, ResetStartsFromRendererSwitchesAndCallbacksWriteIt)
{
    // The three true arguments and the false one come back as both mode indices at 1, normals on
    // and texcoords off. The checks after them cover the fields' other starting values.
    resetInputState(true, true, true, false);
    EXPECT_EQ(inputState().polygonModeIndex, 1);
    EXPECT_EQ(inputState().cullModeIndex, 1);
    EXPECT_TRUE(inputState().normals);
    EXPECT_FALSE(inputState().texcoords);
    EXPECT_FALSE(inputState().toggleB);
    EXPECT_TRUE(inputState().toggleM);
    EXPECT_EQ(inputState().cameraMode, CameraMode::player);
    EXPECT_FLOAT_EQ(inputState().zoom, 5.0f);

    applyKeyEvent(inputState(), GLFW_KEY_T, GLFW_RELEASE);
    applyKeyEvent(inputState(), GLFW_KEY_W, GLFW_PRESS);
    applyMouseButtonEvent(inputState(), GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    // From the starting zoom of 5, an offset of -4 adds 2, which is the 7 that currentMouseState()
    // must report below.
    applyScrollEvent(inputState(), -4.0);
    EXPECT_TRUE(inputState().texcoords);
    EXPECT_EQ(inputState().movementKeys.w, 1);
    const MouseState mouse = currentMouseState();
    EXPECT_FALSE(mouse.left);
    EXPECT_TRUE(mouse.right);
    EXPECT_FLOAT_EQ(mouse.zoom, 7.0f);

    // The reset must also free the W key and the right button held above; without that they would
    // stay down for whatever uses the shared state next.
    resetInputState(false, false, false, false);
    EXPECT_EQ(inputState().movementKeys.w, 0);
    EXPECT_EQ(inputState().polygonModeIndex, 0);
    EXPECT_FALSE(currentMouseState().right);
}

TEST(ProgramInputStateTest, ANewRoundStartsTheZoomAgainAndKeepsTheCameraTheSwitchesAndTheMute)
{
    InputState state;
    // Moves the zoom from 5 to 8, so that its return to the starting value can be seen.
    applyScrollEvent(state, -6.0);
    // Releases alone are enough, since switches ignore the press. Each key takes its field off its
    // starting value: F3 goes from the player's view to fly, F1 from index 0 to 1, and N and K
    // turn normals and the mute on.
    for (int key : {GLFW_KEY_F3, GLFW_KEY_F1, GLFW_KEY_N, GLFW_KEY_K}) applyKeyEvent(state, key, GLFW_RELEASE);
    startRoundInput(state);
    EXPECT_FLOAT_EQ(state.zoom, InputState{}.zoom);
    EXPECT_EQ(state.cameraMode, CameraMode::fly);
    EXPECT_EQ(state.polygonModeIndex, 1);
    EXPECT_TRUE(state.normals);
    EXPECT_TRUE(state.muted);
}

TEST(GameCommandKeyTest, EachCommandActsOnReleaseAndFullscreenIsF11OrAltEnter)
{
    struct Case {
        int key;
        int action;
        int mods;
        GameCommand command;
    };
    // F11 counts whatever modifiers are held, while Enter needs Alt among them and may have others
    // too. The keypad's Enter is a different key and does nothing even with Alt.
    const std::vector<Case> cases = {
        {GLFW_KEY_F11, GLFW_RELEASE, 0, GameCommand::fullscreen},
        {GLFW_KEY_F11, GLFW_RELEASE, GLFW_MOD_SHIFT, GameCommand::fullscreen},
        {GLFW_KEY_F11, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_F11, GLFW_REPEAT, 0, GameCommand::none},
        {GLFW_KEY_ENTER, GLFW_RELEASE, GLFW_MOD_ALT, GameCommand::fullscreen},
        {GLFW_KEY_ENTER, GLFW_RELEASE, GLFW_MOD_ALT | GLFW_MOD_CONTROL, GameCommand::fullscreen},
        {GLFW_KEY_ENTER, GLFW_RELEASE, 0, GameCommand::none},
        {GLFW_KEY_ENTER, GLFW_PRESS, GLFW_MOD_ALT, GameCommand::none},
        {GLFW_KEY_KP_ENTER, GLFW_RELEASE, GLFW_MOD_ALT, GameCommand::none},
        {GLFW_KEY_F10, GLFW_RELEASE, 0, GameCommand::developerPanel},
        {GLFW_KEY_F10, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_LEFT_ALT, GLFW_RELEASE, GLFW_MOD_ALT, GameCommand::none},
        {GLFW_KEY_P, GLFW_RELEASE, 0, GameCommand::pause},
        {GLFW_KEY_P, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_P, GLFW_REPEAT, 0, GameCommand::none},
        {GLFW_KEY_R, GLFW_RELEASE, 0, GameCommand::restart},
        {GLFW_KEY_R, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_O, GLFW_RELEASE, GLFW_MOD_SHIFT, GameCommand::overlay},
        {GLFW_KEY_O, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_W, GLFW_RELEASE, 0, GameCommand::none},
        {GLFW_KEY_F12, GLFW_RELEASE, 0, GameCommand::screenshot},
        {GLFW_KEY_F12, GLFW_PRESS, 0, GameCommand::none},
        {GLFW_KEY_F12, GLFW_REPEAT, 0, GameCommand::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " action " << c.action << " mods " << c.mods);
        // Both functions are asked about every row, so the fullscreen test must also say no to the
        // keys of the other commands.
        EXPECT_EQ(isFullscreenToggle(c.key, c.action, c.mods), c.command == GameCommand::fullscreen);
        EXPECT_EQ(gameCommandOf(c.key, c.action, c.mods), c.command);
    }
}

TEST(GameCommandKeyTest, WhilePausedOnlyPauseOverlayFullscreenScreenshotReloadMuteEscapeAndMovementKeysGetThrough)
{
    for (int key :
         {GLFW_KEY_P, GLFW_KEY_O, GLFW_KEY_F10, GLFW_KEY_F11, GLFW_KEY_F12, GLFW_KEY_F5, GLFW_KEY_K, GLFW_KEY_ESCAPE,
          GLFW_KEY_W, GLFW_KEY_A, GLFW_KEY_S, GLFW_KEY_D, GLFW_KEY_SPACE, GLFW_KEY_LEFT_CONTROL}) {
        EXPECT_TRUE(reachesPausedGame(key, GLFW_RELEASE, 0)) << key;
    }
    // Enter depends on its modifiers here too: with Alt it is the fullscreen key and gets through,
    // alone it is in the refused list below.
    EXPECT_TRUE(reachesPausedGame(GLFW_KEY_ENTER, GLFW_RELEASE, GLFW_MOD_ALT));
    EXPECT_TRUE(reachesPausedGame(GLFW_KEY_W, GLFW_PRESS, 0)) << "held keys keep following the keyboard";
    // Restart, the view and drawing switches, plain Enter and an unbound key must all be held
    // back, so that a release during a pause changes nothing in the game.
    for (int key : {GLFW_KEY_R, GLFW_KEY_F1, GLFW_KEY_F2, GLFW_KEY_F3, GLFW_KEY_N, GLFW_KEY_T, GLFW_KEY_B, GLFW_KEY_M,
                    GLFW_KEY_ENTER, GLFW_KEY_Q}) {
        EXPECT_FALSE(reachesPausedGame(key, GLFW_RELEASE, 0)) << key;
    }
}

}  // namespace
