// The gamepad: its state as the window system reports it with a standard mapping, and what that state does in the
// game. The mapping is a pure function, so scripted gamepad events and a real pad take exactly the same path.
#pragma once

#include "Input.h"
#include "MovementKeys.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int gamepadButtonCount = 15;  // GLFW's standard layout: A, B, X, Y, bumpers, ... d-pad
inline constexpr int gamepadAxisCount = 6;     // left x, left y, right x, right y, left trigger, right trigger

// One gamepad as GLFW's standard mapping reports it. Sticks run from -1 to 1 (y positive downwards), triggers from
// -1 (released) to 1 (fully pulled).
struct GamepadState {
    bool connected = false;
    std::array<bool, gamepadButtonCount> buttons{};
    std::array<float, gamepadAxisCount> axes{0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f};

    bool operator==(const GamepadState&) const = default;
};

// A stick tilted less than this (of its full throw, in any direction) counts as centred.
inline constexpr float gamepadDeadZone = 0.2f;
// A trigger pulled beyond this (on its -1 to 1 axis) fires.
inline constexpr float gamepadTriggerThreshold = 0.5f;
// Right stick fully tilted: the view turns this fast.
inline constexpr float gamepadLookDegreesPerSecond = 120.0f;
// The cameras turn a quarter of a degree per cursor pixel; the right stick moves a cursor of its own by as much.
inline constexpr float gamepadLookDegreesPerPixel = 0.25f;

// The names the input script uses for buttons and axes (lower case, GLFW's order), or -1 for an unknown name.
int gamepadButtonFromName(const std::string& name);
int gamepadAxisFromName(const std::string& name);
std::string gamepadButtonName(int button);
std::string gamepadAxisName(int axis);

// What the pad does in one frame: the left stick walks (flies in the fly camera) as W, A, S and D would, the south
// button (A) jumps as Space would, the right trigger fires as the left mouse button would, the right stick looks
// around as the mouse does with its right button held, and the north button (Y), on release, switches the camera
// mode as F3 does. dtMs: the frame's duration, which sets how far the view turns. previous: the pad in the frame
// before, for the release of Y. A pad that is not connected does nothing at all.
GamepadControls mapGamepad(const GamepadState& previous, const GamepadState& current, float dtMs);

// Puts the frame's controls into the input state: the pad's movement keys, fire and look for this frame, its
// own cursor moved on, and the camera mode switched when asked.
void applyGamepadControls(InputState& state, const GamepadControls& controls);

// The first joystick with a standard gamepad mapping, or a disconnected state when there is none. Prints one line
// when a pad appears or goes.
GamepadState pollGamepad();
