// Recording of a live session: every input event the window delivers and every frame's duration, written as an
// input script that replays the session exactly.
#pragma once

#include "CheckedFileWriter.h"
#include "Gamepad.h"
#include "Input.h"
#include "InputScript.h"

#include <cstdint>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

// The file side of a recording, without the window system: events are stamped with the frame they belong to and
// written as script lines when their frame ends. The file is written in place through the checked writer and
// handed to the system after every frame, so that a game killed outright leaves every complete frame up to then
// under the name, ready to replay. A recording that is never finished explicitly (a fatal error unwinding the
// loop) is finished by the destructor, so it still holds every line written up to then.
class InputRecording {
public:
    explicit InputRecording(std::string path);
    ~InputRecording();
    InputRecording(const InputRecording&) = delete;
    InputRecording& operator=(const InputRecording&) = delete;

    // The frame that events arriving now belong to: the one the loop is about to run (the first is 1).
    int64_t frame() const { return frame_; }

    // Writes the event for the current frame; events the script cannot name (keys without a script name, other
    // mouse buttons) change nothing in the game and are left out. Cursor positions and scroll offsets are held
    // within the script's range. A close request is written after the frame's other events when the frame ends.
    void add(ScriptEvent event);
    // Writes the cursor as the frame reads it, when it differs from the last one written (at first 0, 0, where
    // a replay's cursor starts).
    void addCursor(CursorPosition position);
    // Writes what changed on the gamepad since the last call (a pad connected or gone, buttons, axes).
    void addGamepad(const GamepadState& pad);
    // Writes the frame's duration and moves on to the next frame.
    void endFrame(float frameTimeMs);
    // Puts these events in the place of the last one added in this frame (none: it is taken out): the session's
    // own screens stand in for the input a replay would see (a key the player rebound, one their menu took).
    void replaceLast(const std::vector<ScriptEvent>& events);

    // Writes the rest and closes the file; on failure prints one error line naming the file and the reason and
    // returns false. When the loop ended after events or a close request of a frame that never ran (the window
    // was closed, or Escape pressed, while it showed nothing; a close before the first frame), that frame's
    // events are written and then an "end" line, so that a replay applies them and ends without running it.
    // Last comes the recording's end line (recordingEndLine), which tells a replay that nothing is missing. A write
    // that fails leaves the file ending at its last whole line, without the end line. Called once; the destructor
    // calls it when nobody did, without the "end" line and without the end line of the recording.
    bool finish();

private:
    void writeLine(const std::string& line);
    void writeClose(int64_t frame);
    bool close(bool endedByTheLoop);

    CheckedFileWriter writer_;
    int64_t frame_ = 1;
    CursorPosition lastCursor_;
    GamepadState lastGamepad_;
    bool closePending_ = false;
    std::string frameLines_;  // the current frame's events, written when it ends (or at the finish)
    std::size_t lastEventAt_ = std::string::npos;  // where the last event added begins in frameLines_
    bool finished_ = false;
};

// The window-system side: takes the key, mouse button, scroll and close callbacks installed on the window in
// front of them (each event is written, then passed on unchanged) and reads the cursor once per frame and at
// each mouse button event (written before the button when it moved, and held for the game's callback). Its
// callbacks reach it through the window's WindowOwners (the user pointer), whose recorder member the owner of
// both sets to it; finish() puts the window's callbacks back as they were.
class InputRecorder {
public:
    InputRecorder(GLFWwindow* window, std::string path);
    ~InputRecorder() = default;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Reads the real cursor, writes it and holds it for the frame, so that the scene sees exactly the position
    // that was written however the pointer moves meanwhile. Call once per frame before the frame's update.
    void captureCursor();
    // After the frame timer's tick: writes the frame's gamepad changes and its duration.
    void endFrame(const GamepadState& pad, float frameTimeMs)
    {
        recording_.addGamepad(pad);
        recording_.endFrame(frameTimeMs);
    }
    // A close request that did not come through the window's close button (a stop signal): written as one.
    void addClose();
    // Events of the current frame that no window callback brought: as InputRecording::add.
    void addEvents(const std::vector<ScriptEvent>& events)
    {
        for (const ScriptEvent& event : events) recording_.add(event);
    }
    // The event just passed on (the key, button or scroll of the callback under way) replaced by these, as
    // InputRecording::replaceLast.
    void replaceLastEvent(const std::vector<ScriptEvent>& events) { recording_.replaceLast(events); }
    bool finish();

private:
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void onScroll(GLFWwindow* window, double xOffset, double yOffset);
    static void onClose(GLFWwindow* window);

    GLFWwindow* window_;
    InputRecording recording_;
    // The callbacks that were installed before ours: every event is passed on to them.
    GLFWkeyfun keyCallback_ = nullptr;
    GLFWmousebuttonfun mouseButtonCallback_ = nullptr;
    GLFWscrollfun scrollCallback_ = nullptr;
    GLFWwindowclosefun closeCallback_ = nullptr;
    bool callbacksInstalled_ = false;
};
