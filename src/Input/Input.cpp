// Input callbacks: movement keys while held, switches on key release, mouse buttons and zoom, each as the table of
// bindings says.
#include "Input.h"

#include "KeyBindings.h"
#include "WindowOwners.h"

#include <GLFW/glfw3.h>

#include <optional>

namespace {

// The one program-wide input state that the game's design makes global.
InputState gInputState;

// The byte of MovementKeys that an action drives, or nullptr for every action that is no movement.
uint8_t* movementKeyByte(MovementKeys& keys, InputAction action)
{
    // The switch covers the six actions that walk, climb or sink, so applyKeyEvent can use a null
    // result as its test for "this action is a switch, not a movement". A new movement action
    // needs a case here, or its key would be handled on release only.
    switch (action) {
    case InputAction::walkForward: return &keys.w;
    case InputAction::walkBack: return &keys.s;
    case InputAction::walkRight: return &keys.d;
    case InputAction::walkLeft: return &keys.a;
    case InputAction::up: return &keys.space;
    case InputAction::down: return &keys.leftControl;
    default: return nullptr;
    }
}

// The operands are promoted to int by the bitwise or, hence the cast back. The result is nonzero
// as soon as one source is: 0, 1, 0 gives 1.
uint8_t either(uint8_t a, uint8_t b, uint8_t c)
{
    return static_cast<uint8_t>(a | b | c);
}

}  // namespace

InputState& inputState()
{
    return gInputState;
}

// Merges three sources without changing the state, so the frame may ask more than once. The values
// are positional: their order w, s, d, a, space, leftControl has to match MovementKeys.
MovementKeys heldMovementKeys(const InputState& state)
{
    const MovementKeys& keyboard = state.movementKeys;
    const MovementKeys& tapped = state.movementKeysPressed;
    const MovementKeys& pad = state.gamepad.movementKeys;
    return MovementKeys{either(keyboard.w, tapped.w, pad.w),
                        either(keyboard.s, tapped.s, pad.s),
                        either(keyboard.d, tapped.d, pad.d),
                        either(keyboard.a, tapped.a, pad.a),
                        either(keyboard.space, tapped.space, pad.space),
                        either(keyboard.leftControl, tapped.leftControl, pad.leftControl)};
}

MouseState currentMouseState()
{
    // Reads the global state, unlike the functions that take an InputState. Only the mouse's
    // buttons count here; the pad's fire and look stay in state.gamepad.
    return MouseState{actsThisFrame(gInputState.leftButton), actsThisFrame(gInputState.rightButton), gInputState.zoom};
}

DragSpan dragSpan(const ButtonInput& button, CursorPosition now)
{
    DragSpan span;
    span.fromPress = button.pressed;
    span.from = button.pressedAt;
    // The release position ends the span only if the button is up now. After a release and a new
    // press within one frame, held is true again and the span runs to the cursor's present place.
    span.to = button.held || !button.released ? now : button.releasedAt;
    return span;
}

void resetInputState(bool wireframe, bool backfaceCulling, bool normals, bool texcoords)
{
    // Starting from a fresh InputState also drops held keys, pending presses and the pad's cursor;
    // fields without a parameter, such as toggleM, take their defaults.
    gInputState = InputState{};
    gInputState.polygonModeIndex = wireframe ? 1 : 0;
    gInputState.cullModeIndex = backfaceCulling ? 1 : 0;
    gInputState.normals = normals;
    gInputState.texcoords = texcoords;
}

void endInputFrame(InputState& state)
{
    // The held state must survive this, because a key kept down sends no second press event. The
    // recorded cursor positions stay too, but mean something only along with the flags cleared
    // below.
    state.movementKeysPressed = MovementKeys{};
    for (ButtonInput* button : {&state.leftButton, &state.rightButton}) {
        button->pressed = false;
        button->released = false;
    }
}

void startRoundInput(InputState& state)
{
    // Taking the value from a default InputState keeps the starting distance defined in one place.
    state.zoom = InputState{}.zoom;
}

bool applyKeyEvent(InputState& state, int key, int action, int mods)
{
    // The action depends on the modifiers as well as on the key, and a key without a binding
    // changes nothing.
    const std::optional<InputAction> bound = keyAction(key, mods);
    if (!bound) return false;
    if (uint8_t* byte = movementKeyByte(state.movementKeys, *bound)) {
        if (action == GLFW_PRESS) {
            *byte = 1;
            *movementKeyByte(state.movementKeysPressed, *bound) = 1;
        }
        // Only the held byte is cleared; the one in movementKeysPressed waits for endInputFrame,
        // so a quick tap is not lost. Key repeats match neither test.
        if (action == GLFW_RELEASE) *byte = 0;
        return false;
    }
    // Switches act on release so that a held key (with its repeats) flips them exactly once.
    if (action != GLFW_RELEASE) return false;
    switch (*bound) {
    case InputAction::quit: return true;
    // 1 minus the index swaps 0 and 1, while the cull mode below steps 0, 1, 2 and back to 0.
    case InputAction::wireframe: state.polygonModeIndex = 1 - state.polygonModeIndex; break;
    case InputAction::cullMode: state.cullModeIndex = (state.cullModeIndex + 1) % 3; break;
    case InputAction::cameraMode: state.cameraMode = nextCameraMode(state.cameraMode); break;
    case InputAction::normals: state.normals = !state.normals; break;
    case InputAction::texcoords: state.texcoords = !state.texcoords; break;
    case InputAction::shaderB: state.toggleB = !state.toggleB; break;
    case InputAction::shaderM: state.toggleM = !state.toggleM; break;
    case InputAction::mute: state.muted = !state.muted; break;
    default: break;  // the commands of the run's owners (gameCommandOf) and the framework's shader reload
    }
    return false;
}

void applyMouseButtonEvent(InputState& state, int button, int action, CursorPosition cursor)
{
    if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
    ButtonInput* input = nullptr;
    const std::optional<InputAction> bound = mouseButtonAction(button);
    if (bound == InputAction::fire) input = &state.leftButton;
    if (bound == InputAction::look) input = &state.rightButton;
    if (input == nullptr) return;
    if (action == GLFW_PRESS) {
        // With two clicks in one frame the first press position is kept, while releasedAt below is
        // overwritten by the last release.
        if (!input->pressed) input->pressedAt = cursor;
        input->pressed = true;
        input->held = true;
    } else {
        // pressed is left set, so a click that ends before the frame still fires through
        // actsThisFrame.
        input->released = true;
        input->releasedAt = cursor;
        input->held = false;
    }
}

void applyScrollEvent(InputState& state, double yOffset)
{
    // A positive offset brings the camera closer: from 5, an offset of 1 gives 4.5. From 2.2 it
    // would give 1.7, which is raised to 2.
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
    return CameraMode::player;
}

bool isFullscreenToggle(int key, int action, int mods)
{
    return gameCommandOf(key, action, mods) == GameCommand::fullscreen;
}

GameCommand gameCommandOf(int key, int action, int mods)
{
    if (action != GLFW_RELEASE) return GameCommand::none;
    // quit only fills in for a key without a binding: it is no GameCommand, so it ends in the
    // default case like every action not listed.
    switch (keyAction(key, mods).value_or(InputAction::quit)) {
    case InputAction::fullscreen: return GameCommand::fullscreen;
    case InputAction::pause: return GameCommand::pause;
    case InputAction::restart: return GameCommand::restart;
    case InputAction::overlay: return GameCommand::overlay;
    case InputAction::developerPanel: return GameCommand::developerPanel;
    case InputAction::screenshot: return GameCommand::screenshot;
    default: return GameCommand::none;
    }
}

bool reachesPausedGame(int key, int /*action*/, int mods)
{
    // The event's kind is ignored so that releases get through as well as presses; otherwise a
    // movement key let go during the pause would stay held.
    const InputBindingRow* row = keyBindingRow(key, mods);
    return row != nullptr && row->reachesPausedGame;
}

CursorPosition readCursorPosition(GLFWwindow* window)
{
    const WindowOwners* owners = windowOwners(window);
    if (owners != nullptr && owners->scriptedCursor) {
        const CursorPosition& scripted = *owners->scriptedCursor;
        // The scripted position takes the same rounding through float as the real one below, so
        // both give the cameras equal values for equal positions.
        return CursorPosition{static_cast<float>(scripted.x), static_cast<float>(scripted.y)};
    }
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    return CursorPosition{static_cast<float>(x), static_cast<float>(y)};
}

void setScriptedCursor(GLFWwindow* window, CursorPosition position)
{
    // Without installed owners there is nowhere to keep the position, and the call does nothing.
    if (WindowOwners* owners = windowOwners(window)) owners->scriptedCursor = position;
}

void startScriptedPointer(GLFWwindow* window)
{
    if (WindowOwners* owners = windowOwners(window)) {
        owners->scriptedCursor = CursorPosition{};
        owners->scriptPlays = true;
    }
}

void clearScriptedCursor(GLFWwindow* window)
{
    // Only the position is dropped; scriptPlays keeps its value.
    if (WindowOwners* owners = windowOwners(window)) owners->scriptedCursor.reset();
}
