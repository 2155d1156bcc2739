// Scripted input: events keyed by frame number, read from a small text file and fed through the input callbacks.
#pragma once

#include "Gamepad.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// frameTime: how long the frame lasts for the simulation (a recorded session's clock); close: the window is asked
// to close, as its close button does; end: the run ends before this frame runs, after the frame's earlier events
// (a recorded session that ended while its window showed nothing); gamepad: a pad connected or gone (action
// GLFW_PRESS or GLFW_RELEASE), gamepadButton and gamepadAxis: one of its buttons or axes.
enum class ScriptEventKind {
    key,
    mouseButton,
    cursor,
    scroll,
    frameTime,
    close,
    end,
    gamepad,
    gamepadButton,
    gamepadAxis
};

// One input event. frame counts from 1 (the first frame of the loop).
struct ScriptEvent {
    int64_t frame = 1;
    ScriptEventKind kind = ScriptEventKind::key;
    int code = 0;    // GLFW key code, mouse or gamepad button, gamepad axis, or the frame time in milliseconds
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT (keys and buttons)
    int mods = 0;    // GLFW modifier bits held with a key (shift, control, alt, super only)
    double x = 0.0;  // cursor x in window pixels, the scroll offset (wheel steps, positive away from the user), or
                     // a gamepad axis's value (-1 to 1)
    double y = 0.0;  // cursor y in window pixels
};

// Bounds of a script. Real scripts are a few kilobytes of short lines; the bounds keep a wrong file (a device,
// an endless pipe, a huge binary) from eating memory or printing a giant error line.
inline constexpr std::size_t maximumScriptBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t maximumScriptLineBytes = 4096;  // without the newline
// Cursor positions (pixels) and scroll offsets (wheel steps) lie within plus or minus this: larger values turn
// the cameras by amounts that overflow their single-precision angles.
inline constexpr double maximumScriptNumber = 1'000'000.0;
// A frame time lies within 0 and this many milliseconds (an hour): every whole number up to it is exact in the
// float the simulation takes.
inline constexpr int maximumScriptFrameTimeMs = 3'600'000;
// The modifier bits a key line can carry.
inline constexpr int scriptModifierMask = 0x0001 | 0x0002 | 0x0004 | 0x0008;  // GLFW_MOD_SHIFT ... GLFW_MOD_SUPER
// Script text quoted in an error line is cut to this many bytes.
inline constexpr std::size_t maximumQuotedBytes = 80;

// The first and the last line of a recorded session (comments to every other reader). A script that starts with
// the header is a recording, and one whose last line is not the end line was cut short: the game was killed, the
// disk filled up. Recordings from before the end line start with another header and are read as any script.
inline constexpr std::string_view recordingHeader =
    "# input recorded from a live session; replay it with --input_script; its last line marks its end";
inline constexpr std::string_view recordingEndLine = "# end of the recording";

// Events in file order (frame numbers never decrease), or the first malformed line's number and reason.
struct InputScriptParse {
    std::vector<ScriptEvent> events;
    int errorLine = 0;      // 1-based line number of the first malformed line; 0 when the script is fine or too large
    std::string error;      // what is wrong with that line, or with the whole script; empty when the script is fine
    bool cutShort = false;  // a recording without its end line
    int64_t lastWholeFrame = 0;  // the last frame whose frame_time line the script holds; 0 for none

    bool ok() const { return error.empty(); }
};

// Line format ('#' starts a comment, blank lines are skipped, words are separated by white space):
//   <frame> key press|release|repeat <key name> [<modifiers>]   modifiers: shift, control, alt, super joined by '+'
//   <frame> button press|release left|right|middle
//   <frame> cursor <x> <y>
//   <frame> scroll <offset>
//   <frame> frame_time <ms>      at most one per frame
//   <frame> close
//   <frame> end
//   <frame> gamepad connect|disconnect
//   <frame> gamepad button press|release <button name>    a, b, x, y, left_bumper, ..., dpad_left
//   <frame> gamepad axis <axis name> <value>              left_x, left_y, right_x, right_y, left_trigger,
//                                                         right_trigger; -1 to 1
// Reads at most maximumScriptBytes + one line, so an endless stream ends too.
InputScriptParse parseInputScript(std::istream& text);

// Reads a script event by event in bounded memory (one line at a time), for scripts of any length: a recorded
// session of hours. Lines, checks and messages as parseInputScript's.
class InputScriptReader {
public:
    // byteLimit: the most bytes read before the script is refused as too large; 0 for none.
    explicit InputScriptReader(std::istream& text, std::size_t byteLimit = 0);

    // The next event, in file order; false at the end of the script or at its first malformed line.
    bool next(ScriptEvent& event);

    bool ok() const { return error_.empty(); }
    int errorLine() const { return errorLine_; }  // 0 when fine or too large
    const std::string& error() const { return error_; }
    // Once next() returned false on a script that is fine: whether it is a recording without its end line.
    bool cutShort() const { return recording_ && !endLineLast_; }
    // The last frame whose frame_time line was read; 0 for none.
    int64_t lastWholeFrame() const { return lastFrameTimeFrame_; }

private:
    bool fail(int errorLine, std::string reason);

    std::streambuf* in_;  // null once the script has ended
    std::size_t byteLimit_;
    std::size_t bytesRead_ = 0;
    int lineNumber_ = 0;
    int64_t lastFrame_ = 1;
    int64_t lastFrameTimeFrame_ = 0;
    int errorLine_ = 0;
    std::string error_;
    bool recording_ = false;    // the first line is the recording's header
    bool endLineLast_ = false;  // the last line that is not blank is the recording's end line
};

// The event as one script line (without the newline) that parseInputScript reads back to an equal event: numbers
// are written with as many digits as they need to read back exactly. Empty for a key that has no script name.
std::string formatScriptEvent(const ScriptEvent& event);

// Script text as an error line quotes it: the first maximumQuotedBytes bytes, every byte outside printable
// ASCII (and the backslash) written as \xNN, and "..." when the text was longer.
std::string quoteScriptText(std::string_view text);

// GLFW key code of a key name as the script writes it (W, F3, SPACE, ESCAPE, LEFT_CONTROL, ...; any case),
// or -1 when the name is unknown.
int keyCodeFromName(std::string_view name);
// The script's name of a GLFW key code (upper case), or empty when the script has no name for it.
std::string keyNameFromCode(int code);

// Applies a scripted gamepad event (connect, disconnect, button, axis) to the script's pad; other events leave it
// as it is. A connected pad starts at rest; a button or axis event connects the pad if it was not yet.
void applyGamepadEvent(GamepadState& pad, const ScriptEvent& event);
