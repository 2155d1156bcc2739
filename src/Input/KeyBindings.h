// The game's inputs in one table: which key, button or wheel does what, what the README's table of inputs says
// about it and what the overlay's key line shows. The key handling dispatches from it (Input.cpp), the overlay
// writes its key line from it (OverlayText.cpp) and a test holds the README's table to it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What an input does. The movement actions hold while their key is held; the others act once, on release.
enum class InputAction {
    walkForward,     // W
    walkLeft,        // A
    walkBack,        // S
    walkRight,       // D
    up,              // Space: jump, or up in the fly camera
    down,            // Left Control: down in the fly camera
    look,            // the right button held: look around, orbit
    fire,            // the left button: fire, pan in the orbit camera
    zoom,            // the wheel
    wireframe,       // F1
    cullMode,        // F2
    cameraMode,      // F3
    reloadShaders,   // F5 (carried out by the framework's own key handler)
    fullscreen,      // F11, Alt+Enter
    screenshot,      // F12
    normals,         // N
    texcoords,       // T
    shaderB,         // B
    shaderM,         // M
    mute,            // K
    pause,           // P
    restart,         // R
    overlay,         // O
    developerPanel,  // F10
    quit,            // Escape
};

enum class InputDevice { key, mouseButton, wheel };

// Who a row is for: the overlay's key line shows the player's rows only.
enum class Audience { player, developer };

// One key (or button, or the wheel) and the action it is bound to.
struct InputChord {
    InputDevice device = InputDevice::key;
    int code = 0;  // GLFW key or mouse button code; unused for the wheel
    int mods = 0;  // GLFW modifier bits that must be held with the key (others may be held too); 0 for none
    InputAction action = InputAction::quit;
};

// One row of the README's tables of inputs under "Playing" (the player's or the developer's, by audience).
struct InputBindingRow {
    std::string_view input;     // the table's Input column, as written there
    std::string_view effect;    // the table's Effect column, as written there
    std::string_view hudKeys;   // the keys as the overlay's key line names them
    std::string_view hudLabel;  // what they do there, in a word or two
    Audience audience = Audience::player;
    // Whether its events reach a paused game: the pause, overlay, fullscreen, reload, mute and quit keys act, and
    // held keys and buttons keep following the keyboard and mouse (nothing moves while paused).
    bool reachesPausedGame = false;
    std::span<const InputChord> chords;
};

// Every row, in the README's order.
std::span<const InputBindingRow> inputBindings();

// The row a key with these modifiers belongs to, or null for a key bound to nothing.
const InputBindingRow* keyBindingRow(int key, int mods);
// The action a key with these modifiers is bound to, or none.
std::optional<InputAction> keyAction(int key, int mods);
// The key bound to an action (its first, without modifiers where it has one), or -1 when no key is.
int keyFor(InputAction action);

// The overlay's key line: the player's rows as "<keys> <label>", three spaces apart, wrapped before lineWidth.
std::vector<std::string> playerKeyLines(std::size_t lineWidth = 80);
