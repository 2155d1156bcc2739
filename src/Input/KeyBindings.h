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
// A row whose actions the player has rebound names the player's keys; the others read as the table has them.
// Without a sound device the sound's row, whose key would change nothing heard, is left out.
std::vector<std::string> playerKeyLines(std::size_t lineWidth = 80, bool soundDevice = true);

// The player's own bindings, laid over the table's defaults: an action given one answers to that key or button
// instead of its defaults, every other action keeps the table's. Only a player's run sets any (a harness's run
// plays with the defaults, so that its runs stay the same).
// The actions a player may rebind, in the order the options show them: the walk keys, jump, look, fire, the
// camera, sound, pause, new round, overlay and screenshot keys (Escape keeps quitting, F11 and Alt+Enter stay).
std::span<const InputAction> rebindableActions();
// The action's name in a settings file ("walk_forward") and its words in the options ("walk forward").
std::string_view actionSettingName(InputAction action);
std::string_view actionLabel(InputAction action);
std::optional<InputAction> actionNamed(std::string_view settingName);
// Whether the action is taken from a mouse button (look, fire) rather than a key.
bool bindsMouseButton(InputAction action);

// A key or mouse button's name as the options and the settings file write it ("W", "Space", "F3", "Mouse 1"),
// and back; nothing for a code without a name.
std::string inputName(const InputChord& chord);
std::optional<InputChord> chordNamed(std::string_view name, InputAction action);

// Binds the action to the chord (its device must fit the action); false, and nothing changed, otherwise.
bool setPlayerBinding(InputAction action, InputDevice device, int code);
// The action back on the table's defaults; all of them.
void clearPlayerBinding(InputAction action);
void clearPlayerBindings();
// Whether the player has bound the action to a key or button of their own.
bool isPlayerBound(InputAction action);
// The table's own first chord of an action (what a replay, which plays with the defaults, knows it by).
std::optional<InputChord> defaultChord(InputAction action);
// The chords an action answers to now: the player's one, else the table's.
std::vector<InputChord> currentChords(InputAction action);
// The keys as the options show an action's binding now: "W", "Mouse 2", "F11/Alt+Enter".
std::string currentInputNames(InputAction action);
// The other actions (rebindable or not) that answer to one of this action's current chords: a conflict the
// options show beside it. The first in the table wins such a key.
std::vector<InputAction> bindingConflicts(InputAction action);

// The action a mouse button is bound to (look or fire), or none.
std::optional<InputAction> mouseButtonAction(int button);
