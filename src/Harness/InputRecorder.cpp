// Recording of a live session as an input script.
#include "InputRecorder.h"

#include "ConsoleText.h"
#include "Log.h"
#include "WindowOwners.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The recorder of the window's session, reached through the window's owners; null once none records.
InputRecorder* recorderOf(GLFWwindow* window)
{
    const WindowOwners* owners = windowOwners(window);
    return owners != nullptr ? owners->recorder : nullptr;
}

double withinScriptRange(double value)
{
    return std::clamp(value, -maximumScriptNumber, maximumScriptNumber);
}

}  // namespace

InputRecording::InputRecording(std::string path) : writer_(std::move(path), CheckedFileWriter::Placement::inPlace)
{
    writeLine(std::string(recordingHeader));
}

InputRecording::~InputRecording()
{
    if (!finished_) close(false);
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
        // Written when its frame ends, after the frame's other events: a window closed while hidden ends the loop
        // before that frame runs, and its events must still be replayed.
        closePending_ = true;
        return;
    }
    event.frame = frame_;
    event.x = withinScriptRange(event.x);
    event.y = withinScriptRange(event.y);
    lastEventAt_ = frameLines_.size();
    if (const std::string line = formatScriptEvent(event); !line.empty()) frameLines_ += line + "\n";
}

void InputRecording::replaceLast(const std::vector<ScriptEvent>& events)
{
    if (lastEventAt_ != std::string::npos && lastEventAt_ <= frameLines_.size()) frameLines_.resize(lastEventAt_);
    lastEventAt_ = std::string::npos;
    for (const ScriptEvent& event : events) add(event);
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
    lastEventAt_ = std::string::npos;
    if (closePending_) writeClose(frame_);
    ScriptEvent event;
    event.kind = ScriptEventKind::frameTime;
    // The timer yields whole milliseconds; a frame beyond the script's bound (an hour) is held at it.
    event.code = static_cast<int>(std::clamp(frameTimeMs, 0.0f, static_cast<float>(maximumScriptFrameTimeMs)));
    event.frame = frame_;
    writeLine(formatScriptEvent(event));
    ++frame_;
    // Every complete frame reaches the file before the next one starts.
    writer_.flush();
}

bool InputRecording::finish()
{
    return close(true);
}

bool InputRecording::close(bool endedByTheLoop)
{
    if (finished_) return writer_.failure().empty();
    finished_ = true;
    // Events or a close request after the last frame that ran: the loop ended before their frame. A replay feeds
    // them and ends there, without running that frame. A fatal error's cut keeps its lines without an end.
    const bool endsBeforeFrame = endedByTheLoop && (closePending_ || !frameLines_.empty());
    writer_.write(frameLines_);
    frameLines_.clear();
    if (endsBeforeFrame) {
        ScriptEvent event;
        event.kind = ScriptEventKind::end;
        event.frame = frame_;
        writeLine(formatScriptEvent(event));
    }
    // Only a recording the loop finished is whole: a replay of one without this line says it was cut short.
    if (endedByTheLoop) writeLine(std::string(recordingEndLine));
    const bool written = writer_.finish();
    if (!written)
        logError("Failed to write the input recording '" << printableText(writer_.path())
                                                         << "': " << writer_.failure());
    return written;
}

void InputRecorder::onKey(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    InputRecorder* recorder = recorderOf(window);
    if (recorder == nullptr) return;
    ScriptEvent event;
    event.kind = ScriptEventKind::key;
    event.code = key;
    event.action = action;
    event.mods = mods & scriptModifierMask;
    recorder->recording_.add(event);
    if (recorder->keyCallback_ != nullptr) recorder->keyCallback_(window, key, scancode, action, mods);
}

void InputRecorder::onMouseButton(GLFWwindow* window, int button, int action, int mods)
{
    InputRecorder* recorder = recorderOf(window);
    if (recorder == nullptr) return;
    // The game takes the cursor where it is at the press or the release (the view turns from the one and up to
    // the other): written before the button, the replay's cursor is there too when the button comes.
    recorder->captureCursor();
    ScriptEvent event;
    event.kind = ScriptEventKind::mouseButton;
    event.code = button;
    event.action = action;
    recorder->recording_.add(event);
    if (recorder->mouseButtonCallback_ != nullptr) recorder->mouseButtonCallback_(window, button, action, mods);
}

void InputRecorder::onScroll(GLFWwindow* window, double xOffset, double yOffset)
{
    InputRecorder* recorder = recorderOf(window);
    if (recorder == nullptr) return;
    ScriptEvent event;
    event.kind = ScriptEventKind::scroll;
    event.x = yOffset;  // the game scrolls along y only
    recorder->recording_.add(event);
    if (recorder->scrollCallback_ != nullptr) recorder->scrollCallback_(window, xOffset, yOffset);
}

void InputRecorder::onClose(GLFWwindow* window)
{
    InputRecorder* recorder = recorderOf(window);
    if (recorder == nullptr) return;
    recorder->addClose();
    if (recorder->closeCallback_ != nullptr) recorder->closeCallback_(window);
}

InputRecorder::InputRecorder(GLFWwindow* window, std::string path) : window_(window), recording_(std::move(path))
{
    keyCallback_ = glfwSetKeyCallback(window, onKey);
    mouseButtonCallback_ = glfwSetMouseButtonCallback(window, onMouseButton);
    scrollCallback_ = glfwSetScrollCallback(window, onScroll);
    closeCallback_ = glfwSetWindowCloseCallback(window, onClose);
    callbacksInstalled_ = true;
}

void InputRecorder::addClose()
{
    ScriptEvent event;
    event.kind = ScriptEventKind::close;
    recording_.add(event);
}

bool InputRecorder::finish()
{
    if (callbacksInstalled_) {
        glfwSetKeyCallback(window_, keyCallback_);
        glfwSetMouseButtonCallback(window_, mouseButtonCallback_);
        glfwSetScrollCallback(window_, scrollCallback_);
        glfwSetWindowCloseCallback(window_, closeCallback_);
        callbacksInstalled_ = false;
    }
    return recording_.finish();
}

void InputRecorder::captureCursor()
{
    clearScriptedCursor(window_);
    const CursorPosition position = readCursorPosition(window_);
    recording_.addCursor(position);
    setScriptedCursor(window_, position);
}
