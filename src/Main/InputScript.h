// Scripted input: events keyed by frame number, read from a small text file and fed through the input callbacks.
#pragma once

#include <cstddef>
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

// Bounds of a script. Real scripts are a few kilobytes of short lines; the bounds keep a wrong file (a device,
// an endless pipe, a huge binary) from eating memory or printing a giant error line.
inline constexpr std::size_t maximumScriptBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t maximumScriptLineBytes = 4096;  // without the newline
// Cursor positions (pixels) and scroll offsets (wheel steps) lie within plus or minus this: larger values turn
// the cameras by amounts that overflow their single-precision angles.
inline constexpr double maximumScriptNumber = 1'000'000.0;
// Script text quoted in an error line is cut to this many bytes.
inline constexpr std::size_t maximumQuotedBytes = 80;

// Events in file order (frame numbers never decrease), or the first malformed line's number and reason.
struct InputScriptParse {
    std::vector<ScriptEvent> events;
    int errorLine = 0;  // 1-based line number of the first malformed line; 0 when the script is fine or too large
    std::string error;  // what is wrong with that line, or with the whole script; empty when the script is fine

    bool ok() const { return error.empty(); }
};

// Line format ('#' starts a comment, blank lines are skipped, words are separated by white space):
//   <frame> key press|release|repeat <key name>
//   <frame> button press|release left|right|middle
//   <frame> cursor <x> <y>
//   <frame> scroll <offset>
// Reads at most maximumScriptBytes + one line, so an endless stream ends too.
InputScriptParse parseInputScript(std::istream& text);

// Script text as an error line quotes it: the first maximumQuotedBytes bytes, every byte outside printable
// ASCII (and the backslash) written as \xNN, and "..." when the text was longer.
std::string quoteScriptText(std::string_view text);

// GLFW key code of a key name as the script writes it (W, F3, SPACE, ESCAPE, LEFT_CONTROL, ...; any case),
// or -1 when the name is unknown.
int keyCodeFromName(std::string_view name);
