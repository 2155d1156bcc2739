// The game's inputs in one table.
#include "KeyBindings.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <utility>

namespace {

using enum InputAction;

// A chord with mods 0 asks for no modifier, and so also matches while Shift, Control or Alt is
// down (see matches).
constexpr InputChord key(int code, InputAction action, int mods = 0)
{
    return InputChord{InputDevice::key, code, mods, action};
}

constexpr InputChord button(int code, InputAction action)
{
    return InputChord{InputDevice::mouseButton, code, 0, action};
}

// The chords stand in named arrays of their own so that rows with one, two or four of them can
// share one row type.
constexpr std::array walkKeys{key(GLFW_KEY_W, walkForward), key(GLFW_KEY_A, walkLeft), key(GLFW_KEY_S, walkBack),
                              key(GLFW_KEY_D, walkRight)};
constexpr std::array upDownKeys{key(GLFW_KEY_SPACE, up), key(GLFW_KEY_LEFT_CONTROL, down)};
constexpr std::array lookButton{button(GLFW_MOUSE_BUTTON_RIGHT, look)};
constexpr std::array fireButton{button(GLFW_MOUSE_BUTTON_LEFT, fire)};
// The wheel has no code to match, and findInput is called for keys and mouse buttons only. This
// chord lets the table describe the zoom, while the scrolling itself goes through
// applyScrollEvent.
constexpr std::array wheel{InputChord{InputDevice::wheel, 0, 0, zoom}};
constexpr std::array f1{key(GLFW_KEY_F1, wireframe)};
constexpr std::array f2{key(GLFW_KEY_F2, cullMode)};
constexpr std::array f3{key(GLFW_KEY_F3, cameraMode)};
constexpr std::array f5{key(GLFW_KEY_F5, reloadShaders)};
// Enter counts only with Alt held, so plain Enter stays free. F11 works with or without modifiers.
constexpr std::array fullscreenKeys{key(GLFW_KEY_F11, fullscreen), key(GLFW_KEY_ENTER, fullscreen, GLFW_MOD_ALT)};
constexpr std::array screenshotKey{key(GLFW_KEY_F12, screenshot)};
constexpr std::array viewKeys{key(GLFW_KEY_N, normals), key(GLFW_KEY_T, texcoords)};
constexpr std::array shaderKeys{key(GLFW_KEY_B, shaderB), key(GLFW_KEY_M, shaderM)};
constexpr std::array muteKey{key(GLFW_KEY_K, mute)};
constexpr std::array pauseKey{key(GLFW_KEY_P, pause)};
constexpr std::array restartKey{key(GLFW_KEY_R, restart)};
constexpr std::array overlayKey{key(GLFW_KEY_O, overlay)};
constexpr std::array developerPanelKey{key(GLFW_KEY_F10, developerPanel)};
constexpr std::array quitKey{key(GLFW_KEY_ESCAPE, quit)};

// Short names for the last columns of the table, so that a row reads as words instead of bare true
// and false.
constexpr Audience player = Audience::player;
constexpr Audience developer = Audience::developer;
constexpr bool whilePaused = true;
constexpr bool notWhilePaused = false;

// The order of the rows matters twice: findInput takes the first match, and playerKeyLines writes
// its entries in this order. The row also decides for all its chords together whether they act
// while paused and whether the player's key lines show them. Keep the array's size in step when
// adding or removing a row.
constexpr std::array<InputBindingRow, 19> rows{{
    {"W, A, S, D", "walk (player view) or fly (fly camera)", "W A S D", "walk", player, whilePaused, walkKeys},
    {"Space, Left Control", "jump (player view); up and down (fly camera)", "Space", "jump", player, whilePaused,
     upDownKeys},
    {"mouse, right button held", "look around; orbit (orbit camera)", "right button", "look", player, whilePaused,
     lookButton},
    {"left button", "fire (player view); pan (orbit camera)", "left button", "fire", player, whilePaused, fireButton},
    {"wheel", "zoom", "wheel", "zoom", player, notWhilePaused, wheel},
    {"F1", "wireframe on or off", "F1", "wireframe", developer, notWhilePaused, f1},
    {"F2", "cull mode: none, back faces, front faces", "F2", "cull", developer, notWhilePaused, f2},
    {"F3", "camera: player view, fly camera, orbit camera", "F3", "camera", player, notWhilePaused, f3},
    {"F5", "reload the shaders from disk", "F5", "reload shaders", developer, whilePaused, f5},
    {"F11, Alt+Enter", "fullscreen or back to the window", "F11/Alt+Enter", "fullscreen", player, whilePaused,
     fullscreenKeys},
    {"F12", "screenshot, a PNG in the pictures folder", "F12", "screenshot", player, whilePaused, screenshotKey},
    {"N, T", "show normals, texture coordinates", "N T", "normals, texcoords", developer, notWhilePaused, viewKeys},
    {"B, M", "shader toggles", "B M", "shader toggles", developer, notWhilePaused, shaderKeys},
    {"K", "sound off or on", "K", "sound", player, whilePaused, muteKey},
    {"P", "pause or resume (only P, O, F10, F5, F11, F12, Alt+Enter, K and Escape act while paused)", "P", "pause",
     player, whilePaused, pauseKey},
    {"R", "a new round (not while paused)", "R", "new round", player, notWhilePaused, restartKey},
    {"O", "show or hide the overlay", "O", "overlay", player, whilePaused, overlayKey},
    {"F10", "the developer's panel of the overlay on or off", "F10", "developer panel", developer, whilePaused,
     developerPanelKey},
    {"Escape", "quit", "Esc", "quit", player, whilePaused, quitKey},
}};

// Both pointers are set or both are null. chord may point into gPlayerChords rather than into the
// table, so use it before the player's bindings change.
struct KeyMatch {
    const InputBindingRow* row = nullptr;
    const InputChord* chord = nullptr;
};

// Relies on quit being the last action. An action placed after it in the enumeration would index
// past the end of gPlayerChords.
constexpr std::size_t actionCount = static_cast<std::size_t>(quit) + 1;

// The player's bindings over the table, one place per action; empty where the table's defaults hold.
std::array<std::optional<InputChord>, actionCount> gPlayerChords;

// Returns a reference so that the same access serves reading, setting and resetting. The index is
// not checked; it must be one of the enumeration's actions.
std::optional<InputChord>& playerChord(InputAction action)
{
    return gPlayerChords[static_cast<std::size_t>(action)];
}

// The chord that stands for the table's chord now: the player's for its action, else the table's own.
const InputChord& effectiveChord(const InputChord& chord)
{
    // The lookup goes by action, not by key: once an action has a player's chord, that chord
    // replaces each table chord of the action, and the default key no longer triggers it.
    const std::optional<InputChord>& own = playerChord(chord.action);
    return own ? *own : chord;
}

// The modifiers held may be more than the chord asks for: Alt+Shift+Enter still matches the chord
// Alt+Enter, because only the chord's own bits are compared. Enter alone does not, as its Alt bit
// is missing.
bool matches(const InputChord& chord, InputDevice device, int code, int mods)
{
    return chord.device == device && chord.code == code && (mods & chord.mods) == chord.mods;
}

// The first row and chord of the key (or button) whose modifiers are all held.
KeyMatch findInput(InputDevice device, int code, int mods)
{
    // When two actions share a key, the earlier row wins: with jump bound to P, P jumps and no
    // longer pauses, since the row of Space comes before the row of P. bindingConflicts is there
    // to report such pairs.
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            const InputChord& now = effectiveChord(chord);
            if (matches(now, device, code, mods)) return KeyMatch{&row, &now};
        }
    }
    return {};
}

KeyMatch findKey(int key, int mods)
{
    return findInput(InputDevice::key, key, mods);
}

// settingName is the fixed key by which actionNamed finds the action again; label is the text for
// display. Changing a settingName makes names already stored under the old one unknown.
struct ActionWords {
    InputAction action;
    std::string_view settingName;
    std::string_view label;
};

// Being listed here is what makes an action rebindable: setPlayerBinding refuses the others. Each
// of these has exactly one chord in the table, so one player's chord can replace it completely.
constexpr std::array<ActionWords, 13> rebindable{{
    {walkForward, "walk_forward", "walk forward"},
    {walkLeft, "walk_left", "walk left"},
    {walkBack, "walk_back", "walk back"},
    {walkRight, "walk_right", "walk right"},
    {up, "jump", "jump"},
    {look, "look", "look (hold)"},
    {fire, "fire", "fire"},
    {cameraMode, "camera", "camera mode"},
    {mute, "sound", "sound on or off"},
    {pause, "pause", "pause menu"},
    {restart, "new_round", "new round"},
    {overlay, "overlay", "HUD on or off"},
    {screenshot, "screenshot", "screenshot"},
}};

// The actions alone, built from the table above at compile time, so that rebindableActions can
// hand out a span over static storage and the two lists cannot drift apart.
constexpr std::array<InputAction, rebindable.size()> rebindableList = [] {
    std::array<InputAction, rebindable.size()> list{};
    for (std::size_t i = 0; i < rebindable.size(); ++i) list[i] = rebindable[i].action;
    return list;
}();

// A null result also serves as the test for "not rebindable", in setPlayerBinding and in rowKeys.
const ActionWords* wordsOf(InputAction action)
{
    for (const ActionWords& words : rebindable) {
        if (words.action == action) return &words;
    }
    return nullptr;
}

// The names of the keys a player is likely to bind, as the options and the settings file write them.
constexpr std::array<std::pair<int, std::string_view>, 44> namedKeys{{
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_APOSTROPHE, "'"},
    {GLFW_KEY_COMMA, ","},
    {GLFW_KEY_MINUS, "-"},
    {GLFW_KEY_PERIOD, "."},
    {GLFW_KEY_SLASH, "/"},
    {GLFW_KEY_SEMICOLON, ";"},
    {GLFW_KEY_EQUAL, "="},
    {GLFW_KEY_LEFT_BRACKET, "["},
    {GLFW_KEY_BACKSLASH, "\\"},
    {GLFW_KEY_RIGHT_BRACKET, "]"},
    {GLFW_KEY_GRAVE_ACCENT, "`"},
    {GLFW_KEY_ESCAPE, "Esc"},
    {GLFW_KEY_ENTER, "Enter"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "Backspace"},
    {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_PAGE_UP, "Page Up"},
    {GLFW_KEY_PAGE_DOWN, "Page Down"},
    {GLFW_KEY_HOME, "Home"},
    {GLFW_KEY_END, "End"},
    {GLFW_KEY_CAPS_LOCK, "Caps Lock"},
    {GLFW_KEY_KP_0, "Keypad 0"},
    {GLFW_KEY_KP_1, "Keypad 1"},
    {GLFW_KEY_KP_2, "Keypad 2"},
    {GLFW_KEY_KP_3, "Keypad 3"},
    {GLFW_KEY_KP_4, "Keypad 4"},
    {GLFW_KEY_KP_5, "Keypad 5"},
    {GLFW_KEY_KP_6, "Keypad 6"},
    {GLFW_KEY_KP_7, "Keypad 7"},
    {GLFW_KEY_KP_8, "Keypad 8"},
    {GLFW_KEY_KP_9, "Keypad 9"},
    {GLFW_KEY_KP_ENTER, "Keypad Enter"},
    {GLFW_KEY_LEFT_SHIFT, "Left Shift"},
    {GLFW_KEY_LEFT_CONTROL, "Left Control"},
    {GLFW_KEY_LEFT_ALT, "Left Alt"},
    {GLFW_KEY_RIGHT_SHIFT, "Right Shift"},
    {GLFW_KEY_RIGHT_CONTROL, "Right Control"},
    {GLFW_KEY_RIGHT_ALT, "Right Alt"},
}};

std::string keyName(int code)
{
    // GLFW's codes for letters and digits equal their ASCII characters, so the code itself is the
    // name: 87 gives "W".
    if ((code >= GLFW_KEY_A && code <= GLFW_KEY_Z) || (code >= GLFW_KEY_0 && code <= GLFW_KEY_9)) {
        return std::string(1, static_cast<char>(code));
    }
    // The function keys have consecutive codes, so the distance from F1 gives the number: F5 is 4
    // codes after F1, and 4 + 1 makes "F5".
    if (code >= GLFW_KEY_F1 && code <= GLFW_KEY_F25) return "F" + std::to_string(code - GLFW_KEY_F1 + 1);
    for (const auto& [key, name] : namedKeys) {
        if (key == code) return std::string(name);
    }
    // An empty string means the key has no name here; setPlayerBinding refuses such a key, since
    // keyCodeNamed could not find it again.
    return {};
}

// The inverse of keyName, but more lenient about case: "w" and "W" both give GLFW_KEY_W. Text that
// names no key gives nullopt.
std::optional<int> keyCodeNamed(std::string_view name)
{
    if (name.size() == 1) {
        const char c = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
        // A single character that is neither letter nor digit, such as a comma, falls through to
        // the named keys.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return int{c};
    }
    // A lone "F" was already taken as the letter above. Returning early on a bad number is fine as
    // long as no entry of namedKeys with two or three characters begins with F.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // "F12" builds 1, then 12, and gives GLFW_KEY_F1 + 11. "F0" and "F26" lie outside the
        // range and are refused.
        if (number >= 1 && number <= 25) return GLFW_KEY_F1 + number - 1;
        return std::nullopt;
    }
    // Named keys without regard to case, as a player may write them by hand ("space", "left shift").
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // The casts are needed because std::tolower is undefined for negative values,
                   // which a plain char can hold for characters beyond ASCII.
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [key, keyText] : namedKeys) {
        if (same(keyText, name)) return key;
    }
    return std::nullopt;
}

// Shared by inputName and chordNamed, so that a written button name can be read back. The space at
// the end belongs to it, and its case counts.
constexpr std::string_view mousePrefix = "Mouse ";

}  // namespace

std::span<const InputBindingRow> inputBindings()
{
    return rows;
}

const InputBindingRow* keyBindingRow(int key, int mods)
{
    // Because the lookup uses the chords in force, a rebound key finds the row of its action, and
    // with it that row's rule for the pause.
    return findKey(key, mods).row;
}

std::optional<InputAction> keyAction(int key, int mods)
{
    const KeyMatch match = findKey(key, mods);
    if (match.chord == nullptr) return std::nullopt;
    // Both the table's chord and the player's carry their action, so it can be read from whichever
    // one matched.
    return match.chord->action;
}

// Looks only at the table's defaults and ignores the player's bindings. The first key chord
// counts: fullscreen gives F11, not Enter. An action without a key, such as fire or zoom, gives
// -1.
int keyFor(InputAction action)
{
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            if (chord.device == InputDevice::key && chord.action == action) return chord.code;
        }
    }
    return -1;
}

namespace {

// A row's keys on the key line: as the table writes them, or the player's keys where any of its actions is rebound.
std::string rowKeys(const InputBindingRow& row)
{
    // One rebound action is enough to have the whole row spelled out from its chords. With walking
    // forward on the Up key, the row reads "Up A S D"; with jump on J, the row of Space reads just
    // "J".
    bool rebound = false;
    for (const InputChord& chord : row.chords) rebound = rebound || playerChord(chord.action).has_value();
    if (!rebound) return std::string(row.hudKeys);
    std::string keys;
    // first lets the first chord through although last already equals its action.
    InputAction last = row.chords.front().action;
    bool first = true;
    for (const InputChord& chord : row.chords) {
        // Of a row's actions, the ones the key line names: the walk keys all, but only jump of Space and Control.
        if (!first && (chord.action == last || wordsOf(chord.action) == nullptr)) continue;
        if (!first) keys += " ";
        keys += inputName(effectiveChord(chord));
        last = chord.action;
        first = false;
    }
    return keys;
}

}  // namespace

// Packs the entries greedily into lines, in table order. Developer rows are left out, and so is
// the sound switch when there is no sound device to switch.
std::vector<std::string> playerKeyLines(std::size_t lineWidth, bool soundDevice)
{
    constexpr std::string_view gap = "   ";
    std::vector<std::string> lines;
    std::string line;
    for (const InputBindingRow& row : rows) {
        if (row.audience != Audience::player) continue;
        if (!soundDevice && std::ranges::any_of(row.chords, [](const InputChord& c) { return c.action == mute; })) {
            continue;
        }
        std::string entry = rowKeys(row) + " " + std::string(row.hudLabel);
        // A line of joined entries stays shorter than lineWidth: at a width of 40, a line of 20
        // plus the gap of 3 and an entry of 17 makes 40 and starts a new line. A single entry
        // longer than the width is not cut; it gets a line to itself.
        if (!line.empty() && line.size() + gap.size() + entry.size() >= lineWidth) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += gap;
        line += entry;
    }
    // The loop stores a line only when the next entry does not fit, so the last one is still open
    // here.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::span<const InputAction> rebindableActions()
{
    return rebindableList;
}

std::string_view actionSettingName(InputAction action)
{
    const ActionWords* words = wordsOf(action);
    // An action that cannot be rebound has no words and gives an empty view. Otherwise the view
    // points to static text and stays valid.
    return words != nullptr ? words->settingName : std::string_view{};
}

std::string_view actionLabel(InputAction action)
{
    const ActionWords* words = wordsOf(action);
    return words != nullptr ? words->label : std::string_view{};
}

// The inverse of actionSettingName. The comparison is exact, so case counts here, unlike in the
// names of keys.
std::optional<InputAction> actionNamed(std::string_view settingName)
{
    for (const ActionWords& words : rebindable) {
        if (words.settingName == settingName) return words.action;
    }
    return std::nullopt;
}

// Splits the rebindable actions into two kinds: these two take mouse buttons only, the others keys
// only. setPlayerBinding enforces the split.
bool bindsMouseButton(InputAction action)
{
    return action == look || action == fire;
}

std::string inputName(const InputChord& chord)
{
    switch (chord.device) {
    case InputDevice::wheel: return "wheel";
    // GLFW counts buttons from 0 and the names count from 1, so the right button, code 1, is
    // "Mouse 2".
    case InputDevice::mouseButton: return std::string(mousePrefix) + std::to_string(chord.code + 1);
    case InputDevice::key: break;
    }
    std::string name = keyName(chord.code);
    if (name.empty()) return {};
    // Alt is the only modifier that appears in the name. A key without a name gives an empty
    // string above rather than a bare "Alt+".
    return (chord.mods & GLFW_MOD_ALT) != 0 ? "Alt+" + name : name;
}

// Reads a name without storing anything or judging whether the action may have that input;
// setPlayerBinding decides that. The resulting chord has no modifiers, so "Alt+Enter", as
// inputName writes it for the table's chord, is not accepted.
std::optional<InputChord> chordNamed(std::string_view name, InputAction action)
{
    if (name.starts_with(mousePrefix)) {
        const std::string_view number = name.substr(mousePrefix.size());
        // One digit from 1 to 8 covers GLFW's eight mouse buttons; subtracting '1' below turns
        // "Mouse 2" back into code 1.
        if (number.size() != 1 || number[0] < '1' || number[0] > '8') return std::nullopt;
        return InputChord{InputDevice::mouseButton, number[0] - '1', 0, action};
    }
    const std::optional<int> code = keyCodeNamed(name);
    if (!code) return std::nullopt;
    return InputChord{InputDevice::key, *code, 0, action};
}

// Checks everything before it stores, so a refused binding leaves the earlier one in force. A key
// already used by another action is accepted; bindingConflicts tells the caller about it.
bool setPlayerBinding(InputAction action, InputDevice device, int code)
{
    if (wordsOf(action) == nullptr || device == InputDevice::wheel) return false;
    // Refuses a key for look or fire and a mouse button for any other action: the two sides must
    // agree.
    if ((device == InputDevice::mouseButton) != bindsMouseButton(action)) return false;
    if (device == InputDevice::key && keyName(code).empty()) return false;
    if (device == InputDevice::mouseButton && (code < GLFW_MOUSE_BUTTON_1 || code > GLFW_MOUSE_BUTTON_LAST)) {
        return false;
    }
    playerChord(action) = InputChord{device, code, 0, action};
    return true;
}

void clearPlayerBinding(InputAction action)
{
    playerChord(action).reset();
}

void clearPlayerBindings()
{
    for (std::optional<InputChord>& chord : gPlayerChords) chord.reset();
}

// The table's first chord for the action, whatever the player has bound. It is returned as a copy.
std::optional<InputChord> defaultChord(InputAction action)
{
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            if (chord.action == action) return chord;
        }
    }
    return std::nullopt;
}

bool isPlayerBound(InputAction action)
{
    return playerChord(action).has_value();
}

// Returns copies, so the list stays usable after a rebinding. The player's chord stands alone;
// without one, an action may have several, as fullscreen has two.
std::vector<InputChord> currentChords(InputAction action)
{
    if (const std::optional<InputChord>& own = playerChord(action)) return {*own};
    std::vector<InputChord> chords;
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            if (chord.action == action) chords.push_back(chord);
        }
    }
    return chords;
}

std::string currentInputNames(InputAction action)
{
    std::string names;
    for (const InputChord& chord : currentChords(action)) {
        // Several chords are joined by a slash: fullscreen gives "F11/Alt+Enter".
        if (!names.empty()) names += "/";
        names += inputName(chord);
    }
    return names;
}

// Compares the chords in force on both sides, so a default key that its action has given up causes
// no conflict. With pause bound to K and sound left on its default, pause reports mute, and mute
// reports pause.
std::vector<InputAction> bindingConflicts(InputAction action)
{
    std::vector<InputAction> others;
    const std::vector<InputChord> mine = currentChords(action);
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            const InputChord& now = effectiveChord(chord);
            if (now.action == action) continue;
            for (const InputChord& own : mine) {
                // The modifiers must be equal here, stricter than in matches: Enter and Alt+Enter
                // are not reported as the same input.
                const bool same = own.device == now.device && own.code == now.code && own.mods == now.mods;
                // Each conflicting action is listed once, even if several of its chords collide.
                if (same && std::find(others.begin(), others.end(), now.action) == others.end()) {
                    others.push_back(now.action);
                }
            }
        }
    }
    return others;
}

std::optional<InputAction> mouseButtonAction(int button)
{
    // Passes no modifiers because no mouse chord asks for one: button() and setPlayerBinding both
    // store 0.
    const KeyMatch match = findInput(InputDevice::mouseButton, button, 0);
    if (match.chord == nullptr) return std::nullopt;
    return match.chord->action;
}
