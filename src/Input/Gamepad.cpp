// The gamepad's mapping onto the game's input, and the polling of a real pad.
#include "Gamepad.h"

#include "ConsoleText.h"
#include "Log.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* buttonNames[gamepadButtonCount] = {
    "a",     "b",          "x",           "y",       "left_bumper", "right_bumper", "back",      "start",
    "guide", "left_thumb", "right_thumb", "dpad_up", "dpad_right",  "dpad_down",    "dpad_left",
};
constexpr const char* axisNames[gamepadAxisCount] = {"left_x",  "left_y",       "right_x",
                                                     "right_y", "left_trigger", "right_trigger"};
static_assert(GLFW_GAMEPAD_BUTTON_LAST + 1 == gamepadButtonCount && GLFW_GAMEPAD_AXIS_LAST + 1 == gamepadAxisCount);

// A stick's tilt with the dead zone taken out: zero inside it, then rising from 0 at its edge to 1 at full throw,
// in the stick's own direction.
void stickBeyondDeadZone(float x, float y, float& outX, float& outY)
{
    const float length = std::hypot(x, y);
    if (length <= gamepadDeadZone) {
        outX = 0.0f;
        outY = 0.0f;
        return;
    }
    const float scale = std::min((length - gamepadDeadZone) / (1.0f - gamepadDeadZone), 1.0f) / length;
    outX = x * scale;
    outY = y * scale;
}

int indexOf(const char* const* names, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

}  // namespace

int gamepadButtonFromName(const std::string& name)
{
    return indexOf(buttonNames, gamepadButtonCount, name);
}

int gamepadAxisFromName(const std::string& name)
{
    return indexOf(axisNames, gamepadAxisCount, name);
}

std::string gamepadButtonName(int button)
{
    return button >= 0 && button < gamepadButtonCount ? buttonNames[button] : "";
}

std::string gamepadAxisName(int axis)
{
    return axis >= 0 && axis < gamepadAxisCount ? axisNames[axis] : "";
}

GamepadControls mapGamepad(const GamepadState& previous, const GamepadState& current, float dtMs)
{
    GamepadControls controls;
    if (!current.connected) return controls;
    const auto& axes = current.axes;

    float walkX = 0.0f;
    float walkY = 0.0f;
    stickBeyondDeadZone(axes[GLFW_GAMEPAD_AXIS_LEFT_X], axes[GLFW_GAMEPAD_AXIS_LEFT_Y], walkX, walkY);
    // The keys are all or nothing: past the dead zone a direction holds its key once it leans that way by more
    // than about 22 degrees, so that a diagonal holds two keys and a nearly straight push one.
    constexpr float lean = 0.38f;  // sin(22.5 degrees)
    const float walkLength = std::hypot(walkX, walkY);
    if (walkLength > 0.0f) {
        controls.movementKeys.w = -walkY / walkLength > lean ? 1 : 0;
        controls.movementKeys.s = walkY / walkLength > lean ? 1 : 0;
        controls.movementKeys.d = walkX / walkLength > lean ? 1 : 0;
        controls.movementKeys.a = -walkX / walkLength > lean ? 1 : 0;
    }
    controls.movementKeys.space = current.buttons[GLFW_GAMEPAD_BUTTON_A] ? 1 : 0;
    controls.fire = axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] > gamepadTriggerThreshold;

    float lookX = 0.0f;
    float lookY = 0.0f;
    stickBeyondDeadZone(axes[GLFW_GAMEPAD_AXIS_RIGHT_X], axes[GLFW_GAMEPAD_AXIS_RIGHT_Y], lookX, lookY);
    if (lookX != 0.0f || lookY != 0.0f) {
        // Right turns right and up looks up, as the mouse moving that way does.
        const double pixels = double{gamepadLookDegreesPerSecond} / gamepadLookDegreesPerPixel * dtMs / 1000.0;
        controls.look = true;
        controls.lookX = lookX * pixels;
        controls.lookY = lookY * pixels;
    }
    controls.switchCamera =
        previous.connected && previous.buttons[GLFW_GAMEPAD_BUTTON_Y] && !current.buttons[GLFW_GAMEPAD_BUTTON_Y];
    return controls;
}

void applyGamepadControls(InputState& state, const GamepadControls& controls)
{
    state.gamepad = controls;
    state.gamepadCursor.x += controls.lookX;
    state.gamepadCursor.y += controls.lookY;
    if (controls.switchCamera) state.cameraMode = nextCameraMode(state.cameraMode);
}

GamepadState pollGamepad()
{
    static int connectedPad = -1;  // the pad last seen, for the lines printed when it comes and goes
    GamepadState state;
    for (int pad = GLFW_JOYSTICK_1; pad <= GLFW_JOYSTICK_LAST; ++pad) {
        GLFWgamepadstate reported;
        if (glfwJoystickIsGamepad(pad) != GLFW_TRUE || glfwGetGamepadState(pad, &reported) != GLFW_TRUE) continue;
        if (connectedPad != pad) {
            const char* name = glfwGetGamepadName(pad);
            logInfo("Gamepad connected: " << (name != nullptr ? printableText(name) : "unnamed"));
            connectedPad = pad;
        }
        state.connected = true;
        for (int i = 0; i < gamepadButtonCount; ++i) state.buttons[i] = reported.buttons[i] == GLFW_PRESS;
        for (int i = 0; i < gamepadAxisCount; ++i) state.axes[i] = std::clamp(reported.axes[i], -1.0f, 1.0f);
        return state;
    }
    if (connectedPad >= 0) logInfo("Gamepad disconnected");
    connectedPad = -1;
    return state;
}
