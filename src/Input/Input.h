// Input state of the game: what the window-system callbacks record and the scene phases read.
#pragma once

#include "MovementKeys.h"

#include <cstdint>

struct GLFWwindow;

// Cursor position in window pixels, rounded through float as the cameras expect it.
struct CursorPosition {
    double x = 0.0;
    double y = 0.0;
};

// The camera the scene is seen through. F3 (or the gamepad's north button) moves on to the next, in this order.
enum class CameraMode : int32_t {
    player = 0,  // the follow camera behind the player, who walks, jumps and fires
    fly = 1,     // the free fly camera; the player stands still
    orbit = 2,   // the orbit camera around the room's centre; the player stands still
};
// The mode after mode: player, fly, orbit, and back to player.
CameraMode nextCameraMode(CameraMode mode);

// What a gamepad adds to one frame (see Gamepad.h): nothing while none is connected.
struct GamepadControls {
    MovementKeys movementKeys;  // held by the pad this frame, on top of the keyboard's
    bool fire = false;          // as the left mouse button
    bool look = false;          // as the right mouse button: the view follows the pad's cursor
    double lookX = 0.0;         // how far the pad's cursor moves this frame, in cursor pixels
    double lookY = 0.0;
    bool switchCamera = false;  // as F3 released
};

// One mouse button as the frame takes it: held now, and what it did since the last frame began, so that a press
// and release between two frames still acts once. The cursor positions are the ones read at the events.
struct ButtonInput {
    bool held = false;
    bool pressed = false;       // pressed at least once since the last frame began
    bool released = false;      // released at least once since the last frame began
    CursorPosition pressedAt;   // the cursor at the first of those presses
    CursorPosition releasedAt;  // the cursor at the last of those releases
};

// Whether the button counts as held in the frame: held now, or pressed since the last frame began.
inline bool actsThisFrame(const ButtonInput& button)
{
    return button.held || button.pressed;
}

// Whether the button was down at some time since the last frame began: held now, pressed or released meanwhile.
// The look follows the cursor over all of that time; firing and walking take actsThisFrame.
inline bool downThisFrame(const ButtonInput& button)
{
    return button.held || button.pressed || button.released;
}

// The cursor's way over the frame that turns (or pans) the view while the button is held: from the press when it
// came since the last frame began (the motion before it turns nothing), else from where the camera last took the
// cursor; to the release when the button is no longer held (the motion after it turns nothing), else to the
// cursor now.
struct DragSpan {
    bool fromPress = false;
    CursorPosition from;  // meaningful when fromPress
    CursorPosition to;
};
DragSpan dragSpan(const ButtonInput& button, CursorPosition now);

// Program-wide input and render switches; written by the callbacks below, read once per frame.
struct InputState {
    MovementKeys movementKeys;
    // The movement keys pressed since the last frame began: a key tapped between two frames counts as held in the
    // frame after it, once.
    MovementKeys movementKeysPressed;
    ButtonInput leftButton;
    ButtonInput rightButton;
    float zoom = 5.0f;             // follow and orbit camera distance, kept within [2, 30]
    int32_t polygonModeIndex = 0;  // 0 fill, 1 line
    int32_t cullModeIndex = 0;     // 0 none, 1 back faces, 2 front faces
    bool normals = false;
    bool texcoords = false;
    bool toggleB = false;
    bool toggleM = true;
    bool muted = false;  // K: the sound is switched off
    CameraMode cameraMode = CameraMode::player;
    GamepadControls gamepad;       // the pad's part of the current frame
    CursorPosition gamepadCursor;  // the right stick's own cursor, added to the mouse's for the cameras
};

// The mouse part of the input state as the cameras and the weapon take it in the frame.
struct MouseState {
    bool left = false;
    bool right = false;
    float zoom = 5.0f;
};

inline constexpr float minimumZoom = 2.0f;
inline constexpr float maximumZoom = 30.0f;

InputState& inputState();  // the one program-wide instance
// The movement keys that count as held in the frame: held on the keyboard, pressed on it since the last frame
// began, or held by the gamepad.
MovementKeys heldMovementKeys(const InputState& state);
MouseState currentMouseState();

// Puts every field back to its initial value, with the renderer settings' starting switches.
void resetInputState(bool wireframe, bool backfaceCulling, bool normals, bool texcoords);
// After each frame's update: what happened since the last frame began has been taken; only what is held stays.
void endInputFrame(InputState& state);
// A new round: the wheel's zoom starts again, as at a fresh start; the camera mode, the render switches and the
// mute stay.
void startRoundInput(InputState& state);

// Applies one key event (GLFW key code, action and modifier bits) as the table of bindings (KeyBindings.h) says;
// returns true when the window should close.
bool applyKeyEvent(InputState& state, int key, int action, int mods = 0);
// A mouse button pressed or released with the cursor at the given position.
void applyMouseButtonEvent(InputState& state, int button, int action, CursorPosition cursor = {});
void applyScrollEvent(InputState& state, double yOffset);

// True for the key events that switch between the window and fullscreen: F11 released, or Enter released with
// Alt held (GLFW modifier bits).
bool isFullscreenToggle(int key, int action, int mods);

// What a key event asks of the game beyond the input state: each acts on release, like the switches.
enum class GameCommand {
    none,
    pause,           // P: pause or resume
    restart,         // R: a new round
    overlay,         // O: show or hide the overlay
    developerPanel,  // F10: show or hide the developer's panel of the overlay
    fullscreen,      // F11 or Alt+Enter
    screenshot,      // F12: the frame saved as a picture
};
GameCommand gameCommandOf(int key, int action, int mods);

// While the game is paused only these key events reach it: the pause, overlay (O and F10), fullscreen and
// screenshot keys, F5 (shader
// reload), K (mute) and Escape, and the movement keys, whose held state keeps following the keyboard (nothing moves
// while paused, and nothing is left held when a key is let go during the pause).
bool reachesPausedGame(int key, int action, int mods);

// The window's cursor, or the scripted one while a script drives the cursor (setScriptedCursor). The scripted
// cursor is kept by the window's owners (WindowOwners.h), found through the window's user pointer.
CursorPosition readCursorPosition(GLFWwindow* window);

// From now on readCursorPosition returns this position instead of the window's: scripted runs must not depend
// on where the real pointer happens to be. Needs the window's owners to be installed.
void setScriptedCursor(GLFWwindow* window, CursorPosition position);
// A script plays from now on: the cursor is the script's (at 0, 0 until it moves) and the real pointer is never
// captured by the look button.
void startScriptedPointer(GLFWwindow* window);
// Back to reading the window's cursor.
void clearScriptedCursor(GLFWwindow* window);
