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

// Program-wide input and render switches; written by the callbacks below, read once per frame.
struct InputState {
    MovementKeys movementKeys;
    bool leftButtonHeld = false;
    bool rightButtonHeld = false;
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

// The mouse part of the input state as the cameras and the weapon take it.
struct MouseState {
    bool left = false;
    bool right = false;
    float zoom = 5.0f;
};

inline constexpr float minimumZoom = 2.0f;
inline constexpr float maximumZoom = 30.0f;

InputState& inputState();  // the one program-wide instance
// The movement keys held on the keyboard or by the gamepad.
MovementKeys heldMovementKeys(const InputState& state);
MouseState currentMouseState();

// Puts every field back to its initial value, with the renderer settings' starting switches.
void resetInputState(bool wireframe, bool backfaceCulling, bool normals, bool texcoords);

// Applies one key event (GLFW key code and action); returns true when the window should close.
bool applyKeyEvent(InputState& state, int key, int action);
void applyMouseButtonEvent(InputState& state, int button, int action);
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
};
GameCommand gameCommandOf(int key, int action, int mods);

// While the game is paused only these key events reach it: the pause, overlay (O and F10) and fullscreen keys, F5 (shader
// reload), K (mute) and Escape, and the movement keys, whose held state keeps following the keyboard (nothing moves
// while paused, and nothing is left held when a key is let go during the pause).
bool reachesPausedGame(int key, int action, int mods);

// The window's cursor, or the scripted one while a script drives the cursor (setScriptedCursor). The scripted
// cursor is kept by the window's owners (WindowOwners.h), found through the window's user pointer.
CursorPosition readCursorPosition(GLFWwindow* window);

// From now on readCursorPosition returns this position instead of the window's: scripted runs must not depend
// on where the real pointer happens to be. Needs the window's owners to be installed.
void setScriptedCursor(GLFWwindow* window, CursorPosition position);
// Back to reading the window's cursor.
void clearScriptedCursor(GLFWwindow* window);
