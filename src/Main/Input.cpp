// Input callbacks: movement keys while held, switches on key release, mouse buttons and zoom.
#include "Input.h"

#include "WindowOwners.h"

#include <GLFW/glfw3.h>

namespace {

// The one program-wide input state that the game's design makes global.
InputState gInputState;

// The byte of MovementKeys that a key drives, or nullptr for every other key.
uint8_t* movementKeyByte(MovementKeys& keys, int key)
{
    // The pointer leads into the caller's keys: applyKeyEvent writes through it, while
    // reachesPausedGame only tests it for null.
    switch (key) {
    case GLFW_KEY_W: return &keys.w;
    case GLFW_KEY_S: return &keys.s;
    case GLFW_KEY_D: return &keys.d;
    case GLFW_KEY_A: return &keys.a;
    case GLFW_KEY_SPACE: return &keys.space;
    case GLFW_KEY_LEFT_CONTROL: return &keys.leftControl;
    default: return nullptr;
    }
}

}  // namespace

InputState& inputState()
{
    return gInputState;
}

MovementKeys heldMovementKeys(const InputState& state)
{
    // Keyboard and pad keep separate bytes, so letting go of W on one does not cancel it while the
    // other still holds it. The bitwise or yields an int, hence the casts back to a byte.
    const MovementKeys& keyboard = state.movementKeys;
    const MovementKeys& pad = state.gamepad.movementKeys;
    return MovementKeys{
        static_cast<uint8_t>(keyboard.w | pad.w),         static_cast<uint8_t>(keyboard.s | pad.s),
        static_cast<uint8_t>(keyboard.d | pad.d),         static_cast<uint8_t>(keyboard.a | pad.a),
        static_cast<uint8_t>(keyboard.space | pad.space), static_cast<uint8_t>(keyboard.leftControl | pad.leftControl)};
}

MouseState currentMouseState()
{
    return MouseState{gInputState.leftButtonHeld, gInputState.rightButtonHeld, gInputState.zoom};
}

void resetInputState(bool wireframe, bool backfaceCulling, bool normals, bool texcoords)
{
    // Replaces the whole state first, so held keys, zoom, mute and camera mode return to their
    // defaults before the four switches are set.
    gInputState = InputState{};
    gInputState.polygonModeIndex = wireframe ? 1 : 0;
    // The setting reaches only modes 0 and 1; front-face culling (2) comes from cycling with F2.
    gInputState.cullModeIndex = backfaceCulling ? 1 : 0;
    gInputState.normals = normals;
    gInputState.texcoords = texcoords;
}

bool applyKeyEvent(InputState& state, int key, int action)
{
    // Movement keys come before the release test below because they need the press as well. A
    // repeat matches neither action and leaves the byte as it was.
    if (uint8_t* byte = movementKeyByte(state.movementKeys, key)) {
        if (action == GLFW_PRESS) *byte = 1;
        if (action == GLFW_RELEASE) *byte = 0;
        return false;
    }
    // Switches act on release so that a held key (with its repeats) flips them exactly once.
    if (action != GLFW_RELEASE) return false;
    switch (key) {
    // The one path that returns true; the state itself is left unchanged.
    case GLFW_KEY_ESCAPE: return true;
    case GLFW_KEY_F1: state.polygonModeIndex = 1 - state.polygonModeIndex; break;
    // Cycles 0, 1, 2 and back to 0.
    case GLFW_KEY_F2: state.cullModeIndex = (state.cullModeIndex + 1) % 3; break;
    case GLFW_KEY_F3: state.cameraMode = nextCameraMode(state.cameraMode); break;
    case GLFW_KEY_N: state.normals = !state.normals; break;
    case GLFW_KEY_T: state.texcoords = !state.texcoords; break;
    case GLFW_KEY_B: state.toggleB = !state.toggleB; break;
    case GLFW_KEY_M: state.toggleM = !state.toggleM; break;
    case GLFW_KEY_K: state.muted = !state.muted; break;
    default: break;
    }
    return false;
}

void applyMouseButtonEvent(InputState& state, int button, int action)
{
    // Any other action is dropped here, since the next line would otherwise read it as a release.
    if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
    const bool held = action == GLFW_PRESS;
    if (button == GLFW_MOUSE_BUTTON_LEFT) state.leftButtonHeld = held;
    if (button == GLFW_MOUSE_BUTTON_RIGHT) state.rightButtonHeld = held;
}

void applyScrollEvent(InputState& state, double yOffset)
{
    // Scrolling up brings the camera closer by half a unit per step: from 5.0, an offset of 1
    // gives 4.5. At 2.0 the same step gives 1.5, which is put back to 2.0.
    state.zoom -= 0.5f * static_cast<float>(yOffset);
    if (state.zoom < minimumZoom) {
        state.zoom = minimumZoom;
    } else if (state.zoom > maximumZoom) {
        state.zoom = maximumZoom;
    }
}

CameraMode nextCameraMode(CameraMode mode)
{
    switch (mode) {
    case CameraMode::player: return CameraMode::fly;
    case CameraMode::fly: return CameraMode::orbit;
    case CameraMode::orbit: break;
    }
    // Reached from orbit, and also from a value outside the enum, so the result is a valid mode in
    // either case.
    return CameraMode::player;
}

bool isFullscreenToggle(int key, int action, int mods)
{
    if (action != GLFW_RELEASE) return false;
    // Only the Alt bit is tested, so Alt+Enter still counts with Shift or Control held too.
    return key == GLFW_KEY_F11 || (key == GLFW_KEY_ENTER && (mods & GLFW_MOD_ALT) != 0);
}

GameCommand gameCommandOf(int key, int action, int mods)
{
    // Goes first because it is the only command that depends on the modifiers: Enter alone falls
    // through to none.
    if (isFullscreenToggle(key, action, mods)) return GameCommand::fullscreen;
    if (action != GLFW_RELEASE) return GameCommand::none;
    switch (key) {
    case GLFW_KEY_P: return GameCommand::pause;
    case GLFW_KEY_R: return GameCommand::restart;
    case GLFW_KEY_O: return GameCommand::overlay;
    case GLFW_KEY_F10: return GameCommand::developerPanel;
    default: return GameCommand::none;
    }
}

bool reachesPausedGame(int key, int action, int mods)
{
    // Passes whatever the action is. If releases were held back, a key let go during the pause
    // would stay set in the input state and move the player on resuming.
    if (movementKeyByte(gInputState.movementKeys, key) != nullptr) return true;
    // Commands exist only on release, so pressing P is held back and releasing it gets through.
    // Restart is refused: R then fails the last test as well.
    switch (gameCommandOf(key, action, mods)) {
    case GameCommand::pause:
    case GameCommand::overlay:
    case GameCommand::developerPanel:
    case GameCommand::fullscreen: return true;
    case GameCommand::restart:
    case GameCommand::none: break;
    }
    // The sound can be muted while paused as well: it changes nothing in the game.
    return key == GLFW_KEY_ESCAPE || key == GLFW_KEY_F5 || key == GLFW_KEY_K;
}

CursorPosition readCursorPosition(GLFWwindow* window)
{
    const WindowOwners* owners = windowOwners(window);
    // Without owners, or with no scripted position set, the real cursor is read below.
    if (owners != nullptr && owners->scriptedCursor) {
        const CursorPosition& scripted = *owners->scriptedCursor;
        // Rounded through float just like the real cursor, so a position that was read here and
        // then set as the scripted one comes back unchanged.
        return CursorPosition{static_cast<float>(scripted.x), static_cast<float>(scripted.y)};
    }
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    return CursorPosition{static_cast<float>(x), static_cast<float>(y)};
}

void setScriptedCursor(GLFWwindow* window, CursorPosition position)
{
    // Does nothing when the window has no owners; readCursorPosition then keeps returning the real
    // pointer.
    if (WindowOwners* owners = windowOwners(window)) owners->scriptedCursor = position;
}

void clearScriptedCursor(GLFWwindow* window)
{
    // Emptying the optional is what hands reading back to the window; a position of 0, 0 would
    // still count as scripted.
    if (WindowOwners* owners = windowOwners(window)) owners->scriptedCursor.reset();
}
