// Scripted input: events keyed by frame number, read from a small text file and fed through the input callbacks.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptEventKind { key, mouseButton, cursor, scroll };

// One input event. frame counts from 1 (the first frame of the loop).
struct ScriptEvent {
    int64_t frame = 1;
    ScriptEventKind kind = ScriptEventKind::key;
    int code = 0;    // GLFW key code or mouse button number
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT (keys and buttons)
    double x = 0.0;  // cursor x in window pixels, or the scroll offset (wheel steps, positive away from the user)
    double y = 0.0;  // cursor y in window pixels
};

// Events in file order (frame numbers never decrease), or the first malformed line's number and reason.
struct InputScriptParse {
    std::vector<ScriptEvent> events;
    int errorLine = 0;  // 1-based line number of the first malformed line; 0 when the script is fine
    std::string error;  // what is wrong with that line
};

// Line format ('#' starts a comment, blank lines are skipped, words are separated by white space):
//   <frame> key press|release|repeat <key name>
//   <frame> button press|release left|right|middle
//   <frame> cursor <x> <y>
//   <frame> scroll <offset>
InputScriptParse parseInputScript(std::istream& text);

// GLFW key code of a key name as the script writes it (W, F3, SPACE, ESCAPE, LEFT_CONTROL, ...; any case),
// or -1 when the name is unknown.
int keyCodeFromName(std::string_view name);
