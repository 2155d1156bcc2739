// The game's inputs in one table.
#include "KeyBindings.h"

#include <GLFW/glfw3.h>

#include <array>

namespace {

using enum InputAction;

constexpr InputChord key(int code, InputAction action, int mods = 0)
{
    return InputChord{InputDevice::key, code, mods, action};
}

constexpr InputChord button(int code, InputAction action)
{
    return InputChord{InputDevice::mouseButton, code, 0, action};
}

constexpr std::array walkKeys{key(GLFW_KEY_W, walkForward), key(GLFW_KEY_A, walkLeft), key(GLFW_KEY_S, walkBack),
                              key(GLFW_KEY_D, walkRight)};
constexpr std::array upDownKeys{key(GLFW_KEY_SPACE, up), key(GLFW_KEY_LEFT_CONTROL, down)};
constexpr std::array lookButton{button(GLFW_MOUSE_BUTTON_RIGHT, look)};
constexpr std::array fireButton{button(GLFW_MOUSE_BUTTON_LEFT, fire)};
constexpr std::array wheel{InputChord{InputDevice::wheel, 0, 0, zoom}};
constexpr std::array f1{key(GLFW_KEY_F1, wireframe)};
constexpr std::array f2{key(GLFW_KEY_F2, cullMode)};
constexpr std::array f3{key(GLFW_KEY_F3, cameraMode)};
constexpr std::array f5{key(GLFW_KEY_F5, reloadShaders)};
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

constexpr Audience player = Audience::player;
constexpr Audience developer = Audience::developer;
constexpr bool whilePaused = true;
constexpr bool notWhilePaused = false;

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

struct KeyMatch {
    const InputBindingRow* row = nullptr;
    const InputChord* chord = nullptr;
};

// The first row and chord of the key whose modifiers are all held.
KeyMatch findKey(int key, int mods)
{
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            if (chord.device == InputDevice::key && chord.code == key && (mods & chord.mods) == chord.mods) {
                return KeyMatch{&row, &chord};
            }
        }
    }
    return {};
}

}  // namespace

std::span<const InputBindingRow> inputBindings()
{
    return rows;
}

const InputBindingRow* keyBindingRow(int key, int mods)
{
    return findKey(key, mods).row;
}

std::optional<InputAction> keyAction(int key, int mods)
{
    const KeyMatch match = findKey(key, mods);
    if (match.chord == nullptr) return std::nullopt;
    return match.chord->action;
}

int keyFor(InputAction action)
{
    for (const InputBindingRow& row : rows) {
        for (const InputChord& chord : row.chords) {
            if (chord.device == InputDevice::key && chord.action == action) return chord.code;
        }
    }
    return -1;
}

std::vector<std::string> playerKeyLines(std::size_t lineWidth)
{
    constexpr std::string_view gap = "   ";
    std::vector<std::string> lines;
    std::string line;
    for (const InputBindingRow& row : rows) {
        if (row.audience != Audience::player) continue;
        std::string entry = std::string(row.hudKeys) + " " + std::string(row.hudLabel);
        if (!line.empty() && line.size() + gap.size() + entry.size() >= lineWidth) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += gap;
        line += entry;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
