// Recording of a live session as an input script.
#include "InputRecorder.h"

#include "Log.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The recording that the callbacks write to (none once the recorder is gone), and the callbacks they pass every
// event on to.
InputRecording* gRecording = nullptr;
GLFWkeyfun gKeyCallback = nullptr;
GLFWmousebuttonfun gMouseButtonCallback = nullptr;
GLFWscrollfun gScrollCallback = nullptr;
GLFWwindowclosefun gCloseCallback = nullptr;

void record(const ScriptEvent& event)
{
    if (gRecording != nullptr) gRecording->add(event);
}

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    ScriptEvent event;
    event.kind = ScriptEventKind::key;
    event.code = key;
    event.action = action;
    event.mods = mods & scriptModifierMask;
    record(event);
    if (gKeyCallback != nullptr) gKeyCallback(window, key, scancode, action, mods);
}

void onMouseButton(GLFWwindow* window, int button, int action, int mods)
{
    ScriptEvent event;
    event.kind = ScriptEventKind::mouseButton;
    event.code = button;
    event.action = action;
    record(event);
    if (gMouseButtonCallback != nullptr) gMouseButtonCallback(window, button, action, mods);
}

void onScroll(GLFWwindow* window, double xOffset, double yOffset)
{
    ScriptEvent event;
    event.kind = ScriptEventKind::scroll;
    event.x = yOffset;  // the game scrolls along y only
    record(event);
    if (gScrollCallback != nullptr) gScrollCallback(window, xOffset, yOffset);
}

void onClose(GLFWwindow* window)
{
    ScriptEvent event;
    event.kind = ScriptEventKind::close;
    record(event);
    if (gCloseCallback != nullptr) gCloseCallback(window);
}

double withinScriptRange(double value)
{
    return std::clamp(value, -maximumScriptNumber, maximumScriptNumber);
}

}  // namespace

InputRecording::InputRecording(std::string path) : writer_(std::move(path))
{
    writeLine("# input recorded from a live session; replay it with --input_script");
}

InputRecording::~InputRecording()
{
    if (!finished_) finish();
}

void InputRecording::writeLine(const std::string& line)
{
    if (line.empty()) return;
    writer_.write(line);
    writer_.write("\n");
}

void InputRecording::add(ScriptEvent event)
{
    if (event.kind == ScriptEventKind::close) {
        // Written when its frame ends: a window closed while hidden ends the loop before that frame runs.
        closePending_ = true;
        return;
    }
    event.frame = frame_;
    event.x = withinScriptRange(event.x);
    event.y = withinScriptRange(event.y);
    if (const std::string line = formatScriptEvent(event); !line.empty()) frameLines_ += line + "\n";
}

void InputRecording::addCursor(CursorPosition position)
{
    // The frame reads the cursor through a float: that is the value that must come back.
    const CursorPosition read{withinScriptRange(static_cast<float>(position.x)),
                              withinScriptRange(static_cast<float>(position.y))};
    if (read.x == lastCursor_.x && read.y == lastCursor_.y) return;
    lastCursor_ = read;
    ScriptEvent event;
    event.kind = ScriptEventKind::cursor;
    event.x = read.x;
    event.y = read.y;
    add(event);
}

void InputRecording::addGamepad(const GamepadState& pad)
{
    if (pad == lastGamepad_) return;
    ScriptEvent event;
    if (pad.connected != lastGamepad_.connected) {
        // A pad that connects starts at rest, as a replay's does; one that goes leaves nothing held.
        event.kind = ScriptEventKind::gamepad;
        event.action = pad.connected ? GLFW_PRESS : GLFW_RELEASE;
        add(event);
        lastGamepad_ = GamepadState{};
        lastGamepad_.connected = pad.connected;
    }
    event.kind = ScriptEventKind::gamepadButton;
    for (int i = 0; i < gamepadButtonCount; ++i) {
        if (pad.buttons.at(i) == lastGamepad_.buttons.at(i)) continue;
        event.code = i;
        event.action = pad.buttons.at(i) ? GLFW_PRESS : GLFW_RELEASE;
        add(event);
    }
    event.kind = ScriptEventKind::gamepadAxis;
    for (int i = 0; i < gamepadAxisCount; ++i) {
        if (pad.axes.at(i) == lastGamepad_.axes.at(i)) continue;
        event.code = i;
        event.x = std::clamp(static_cast<double>(pad.axes.at(i)), -1.0, 1.0);
        add(event);
    }
    lastGamepad_ = pad;
}

void InputRecording::writeClose(int64_t frame)
{
    closePending_ = false;
    ScriptEvent event;
    event.kind = ScriptEventKind::close;
    event.frame = frame;
    writeLine(formatScriptEvent(event));
}

void InputRecording::endFrame(float frameTimeMs)
{
    writer_.write(frameLines_);
    frameLines_.clear();
    if (closePending_) writeClose(frame_);
    ScriptEvent event;
    event.kind = ScriptEventKind::frameTime;
    // The timer yields whole milliseconds; a frame beyond the script's bound (an hour) is held at it.
    event.code = static_cast<int>(std::clamp(frameTimeMs, 0.0f, static_cast<float>(maximumScriptFrameTimeMs)));
    event.frame = frame_;
    writeLine(formatScriptEvent(event));
    ++frame_;
}

bool InputRecording::finish()
{
    if (finished_) return writer_.failure().empty();
    finished_ = true;
    // The loop ended before the close's frame ran: the replay closes after the last frame that did. The lines
    // of the frame that never ran (or that a fatal error cut short) follow; they are kept, but never replayed.
    if (closePending_) writeClose(std::max<int64_t>(frame_ - 1, 1));
    writer_.write(frameLines_);
    frameLines_.clear();
    const bool written = writer_.finish();
    if (!written) logError("Failed to write the input recording '" << writer_.path() << "': " << writer_.failure());
    return written;
}

InputRecorder::InputRecorder(GLFWwindow* window, std::string path) : window_(window), recording_(std::move(path))
{
    gRecording = &recording_;
    // Installed in front of whatever is there, once: a second recorder finds its own callbacks installed.
    if (GLFWkeyfun previous = glfwSetKeyCallback(window, onKey); previous != onKey) gKeyCallback = previous;
    if (GLFWmousebuttonfun previous = glfwSetMouseButtonCallback(window, onMouseButton); previous != onMouseButton) {
        gMouseButtonCallback = previous;
    }
    if (GLFWscrollfun previous = glfwSetScrollCallback(window, onScroll); previous != onScroll) {
        gScrollCallback = previous;
    }
    if (GLFWwindowclosefun previous = glfwSetWindowCloseCallback(window, onClose); previous != onClose) {
        gCloseCallback = previous;
    }
}

InputRecorder::~InputRecorder()
{
    // The callbacks stay and pass events on as before. No window-system call here: a fatal error may have ended
    // the window system already.
    gRecording = nullptr;
}

void InputRecorder::captureCursor()
{
    clearScriptedCursor(window_);
    const CursorPosition position = readCursorPosition(window_);
    recording_.addCursor(position);
    setScriptedCursor(window_, position);
}
