// The gamepad's mapping onto the game's input, from hand-built pad states, and its round trip through a recording.
#include "Gamepad.h"
#include "InputRecorder.h"
#include "InputScript.h"
#include "TemporaryDirectory.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a connected pad from only the inputs a test cares about; axes and buttons not listed keep
// the defaults of GamepadState, so pad() with no arguments is a pad at rest. Indices are the GLFW
// gamepad constants.
GamepadState pad(std::vector<std::pair<int, float>> axes = {}, std::vector<int> buttons = {})
{
    GamepadState state;
    state.connected = true;
    for (const auto& [axis, value] : axes) state.axes.at(axis) = value;
    for (const int button : buttons) state.buttons.at(button) = true;
    return state;
}

constexpr int leftX = GLFW_GAMEPAD_AXIS_LEFT_X;
constexpr int leftY = GLFW_GAMEPAD_AXIS_LEFT_Y;
constexpr int rightX = GLFW_GAMEPAD_AXIS_RIGHT_X;
constexpr int rightY = GLFW_GAMEPAD_AXIS_RIGHT_Y;
constexpr int rightTrigger = GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER;
constexpr int leftTrigger = GLFW_GAMEPAD_AXIS_LEFT_TRIGGER;

TEST(GamepadMapping, LeftStickWalksPastTheDeadZoneSouthButtonJumpsRightTriggerFires)
{
    struct Case {
        const char* name;
        GamepadState state;
        const char* keys;  // held movement keys among "wsda" and ' ' for space
        bool fire;
    };
    // Every input that would walk, fire or jump is active here, so only the connected flag can
    // keep the result empty.
    GamepadState disconnected = pad({{leftY, -1.0f}, {rightTrigger, 1.0f}}, {GLFW_GAMEPAD_BUTTON_A});
    disconnected.connected = false;
    // The rows bracket the thresholds. A push of 0.14 on both axes has length about 0.198, just
    // under a dead zone of 0.2, while 0.3 on one axis already walks. The trigger must fire at 0.6
    // but not at 0.4. In the nearly straight row the stick is well out of the dead zone, yet the
    // small sideways part must not add "d".
    const std::vector<Case> cases = {
        {"at rest", pad(), "", false},
        {"forward", pad({{leftY, -1.0f}}), "w", false},
        {"back", pad({{leftY, 0.7f}}), "s", false},
        {"right", pad({{leftX, 0.5f}}), "d", false},
        {"left", pad({{leftX, -0.3f}}), "a", false},
        {"inside the dead zone", pad({{leftX, 0.19f}}), "", false},
        {"inside the dead zone diagonally", pad({{leftX, 0.14f}, {leftY, -0.14f}}), "", false},
        {"diagonal", pad({{leftX, 0.6f}, {leftY, -0.6f}}), "wd", false},
        {"nearly straight", pad({{leftX, 0.2f}, {leftY, -0.9f}}), "w", false},
        {"south button", pad({}, {GLFW_GAMEPAD_BUTTON_A}), " ", false},
        {"other buttons", pad({}, {GLFW_GAMEPAD_BUTTON_B, GLFW_GAMEPAD_BUTTON_X, GLFW_GAMEPAD_BUTTON_START}), "",
         false},
        {"right trigger pulled", pad({{rightTrigger, 0.6f}}), "", true},
        {"right trigger half way", pad({{rightTrigger, 0.4f}}), "", false},
        {"left trigger", pad({{leftTrigger, 1.0f}}), "", false},
        {"no pad", disconnected, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing the same state as previous and current frame means no button changes, so
        // switchCamera has to stay false in every row.
        const GamepadControls controls = mapGamepad(c.state, c.state, 16.0f);
        const std::string keys = c.keys;
        EXPECT_EQ(controls.movementKeys.w, keys.find('w') != std::string::npos ? 1 : 0);
        EXPECT_EQ(controls.movementKeys.s, keys.find('s') != std::string::npos ? 1 : 0);
        EXPECT_EQ(controls.movementKeys.d, keys.find('d') != std::string::npos ? 1 : 0);
        EXPECT_EQ(controls.movementKeys.a, keys.find('a') != std::string::npos ? 1 : 0);
        EXPECT_EQ(controls.movementKeys.space, keys.find(' ') != std::string::npos ? 1 : 0);
        EXPECT_EQ(controls.movementKeys.leftControl, 0);
        EXPECT_EQ(controls.fire, c.fire);
        EXPECT_FALSE(controls.look);
        EXPECT_FALSE(controls.switchCamera);
    }
}

TEST(GamepadMapping, RightStickTurnsAtItsSpeedInDegreesPerSecond)
{
    struct Case {
        float x;
        float y;
        float dtMs;
        // Tells whether the stick is outside the dead zone, not whether the view moved: the row
        // with no time expects true with zero pixels.
        bool look;
        double pixelsX;  // cursor pixels this frame; a quarter degree each
        double pixelsY;
    };
    // Speed grows from the edge of the dead zone, not from the centre: a push of 0.6 gives (0.6 -
    // 0.2) / (1 - 0.2) = 0.5, so 60 degrees in a second, or 240 pixels at four per degree. Full
    // right for 25 ms is 3 degrees, or 12 pixels.
    const std::vector<Case> cases = {
        {1.0f, 0.0f, 1000.0f, true, 480.0, 0.0},  // full right for a second: 120 degrees
        {1.0f, 0.0f, 25.0f, true, 12.0, 0.0},
        {0.0f, -1.0f, 500.0f, true, 0.0, -240.0},   // up looks up, as the mouse moving up does
        {-0.6f, 0.0f, 1000.0f, true, -240.0, 0.0},  // half way out of the dead zone: half the speed
        {0.15f, -0.1f, 1000.0f, false, 0.0, 0.0},   // inside the dead zone
        {1.0f, 0.0f, 0.0f, true, 0.0, 0.0},         // a frame of no time turns nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " for " << c.dtMs << " ms");
        const GamepadState state = pad({{rightX, c.x}, {rightY, c.y}});
        const GamepadControls controls = mapGamepad(state, state, c.dtMs);
        EXPECT_EQ(controls.look, c.look);
        // The stick values and times are floats, so the products are compared with a small
        // tolerance.
        EXPECT_NEAR(controls.lookX, c.pixelsX, 1e-3);
        EXPECT_NEAR(controls.lookY, c.pixelsY, 1e-3);
        EXPECT_EQ(controls.movementKeys.w + controls.movementKeys.a, 0) << "the right stick does not walk";
    }
}

TEST(GamepadMapping, NorthButtonSwitchesTheCameraOnReleaseAndTheInputStateTakesTheFrame)
{
    const GamepadState rest = pad();
    const GamepadState held = pad({}, {GLFW_GAMEPAD_BUTTON_Y});
    // The first argument is the previous frame and the second the current one; a switch needs Y
    // down in the first and up in the second.
    EXPECT_FALSE(mapGamepad(rest, held, 16.0f).switchCamera) << "not on the press";
    EXPECT_FALSE(mapGamepad(held, held, 16.0f).switchCamera) << "nor while held";
    EXPECT_TRUE(mapGamepad(held, rest, 16.0f).switchCamera);
    // A default state has Y up, so after held it looks like a release; only its being disconnected
    // tells the two apart.
    GamepadState gone;
    EXPECT_FALSE(mapGamepad(held, gone, 16.0f).switchCamera) << "a pad that vanishes with Y held switches nothing";

    InputState state;
    state.movementKeys.s = 1;
    // Two frames of 25 ms at full right add 12 pixels each, which gives the 24 checked below. A
    // cursor that was overwritten instead of summed would stay at 12.
    applyGamepadControls(state, mapGamepad(rest, pad({{leftY, -1.0f}, {rightX, 1.0f}}), 25.0f));
    applyGamepadControls(state, mapGamepad(rest, pad({{leftY, -1.0f}, {rightX, 1.0f}}), 25.0f));
    EXPECT_DOUBLE_EQ(state.gamepadCursor.x, 24.0) << "the pad's cursor moves on frame by frame";
    const MovementKeys keys = heldMovementKeys(state);
    EXPECT_EQ(keys.w, 1);
    EXPECT_EQ(keys.s, 1) << "the keyboard's keys stay held beside the pad's";
    EXPECT_EQ(state.movementKeys.w, 0) << "the keyboard's own record is untouched";
    // The same state is carried through the loop, so each release moves one step on from the mode
    // the last one left, and the order of the list matters.
    for (CameraMode mode : {CameraMode::fly, CameraMode::orbit, CameraMode::player}) {
        applyGamepadControls(state, mapGamepad(held, rest, 16.0f));
        EXPECT_EQ(state.cameraMode, mode);
    }
    applyGamepadControls(state, mapGamepad(rest, gone, 16.0f));
    EXPECT_EQ(heldMovementKeys(state).w, 0) << "a pad that goes holds nothing";
    EXPECT_FALSE(state.gamepad.look);
    // The cursor is a running total, so losing the pad leaves it where it was instead of resetting
    // it.
    EXPECT_DOUBLE_EQ(state.gamepadCursor.x, 24.0);
}

// A real pad's frames, recorded and read back, give the script's pad exactly the same states frame by frame:
// a replay plays what the pad did.
TEST(GamepadRecording, RecordedPadStatesReplayExactly)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path path = temporary.path() / "gamepad_recording.txt";
    // Frame 0 stays at the default, so the recording begins without a pad and the connection
    // itself has to be recorded in frame 1.
    std::vector<GamepadState> frames(7);
    frames[1] = pad();
    // Long fractions show up any rounding when the values are written as text.
    frames[2] = pad({{leftX, 0.123456789f}, {leftY, -0.98765f}}, {GLFW_GAMEPAD_BUTTON_A});
    frames[3] = pad({{leftX, 0.123456789f}, {rightTrigger, 1.0f}}, {GLFW_GAMEPAD_BUTTON_DPAD_LEFT});
    frames[4] = GamepadState{};                                       // gone
    frames[5] = pad({{rightY, -1.0f}}, {GLFW_GAMEPAD_BUTTON_GUIDE});  // back with a stick and a button held
    frames[6] = frames[5];
    {
        InputRecording recording(path.string());
        for (const GamepadState& state : frames) {
            // The pad state goes in before endFrame, so that it belongs to the frame being closed.
            recording.addGamepad(state);
            recording.endFrame(16.0f);
        }
        ASSERT_TRUE(recording.finish());
    }
    std::ifstream file(path);
    const InputScriptParse parse = parseInputScript(file);
    ASSERT_TRUE(parse.ok()) << parse.error;
    GamepadState replayed;
    // Both replayed and next live across frames: events are applied on top of the state so far,
    // and a frame without events, such as a repeat of the one before, keeps it.
    std::size_t next = 0;
    for (std::size_t frame = 1; frame <= frames.size(); ++frame) {
        // Script frames count from 1 while the vector counts from 0. The single forward pass
        // relies on events being in frame order.
        for (; next < parse.events.size() && parse.events[next].frame <= static_cast<int64_t>(frame); ++next) {
            applyGamepadEvent(replayed, parse.events[next]);
        }
        EXPECT_TRUE(replayed == frames[frame - 1]) << "frame " << frame;
    }
}

TEST(GamepadRecording, ScriptLinesNameEveryButtonAndAxis)
{
    // Going from index to name and back also proves the names distinct, since two indices sharing
    // a name could not both return to themselves.
    for (int button = 0; button < gamepadButtonCount; ++button) {
        EXPECT_EQ(gamepadButtonFromName(gamepadButtonName(button)), button);
    }
    for (int axis = 0; axis < gamepadAxisCount; ++axis) EXPECT_EQ(gamepadAxisFromName(gamepadAxisName(axis)), axis);
    EXPECT_EQ(gamepadButtonFromName("A"), -1) << "names are lower case";
    EXPECT_EQ(gamepadAxisFromName("left"), -1);
    // GLFW numbers its gamepad buttons 0 to 14, so 15 is the first index past the end and yields
    // an empty name.
    EXPECT_EQ(gamepadButtonName(15), "");
}

}  // namespace
