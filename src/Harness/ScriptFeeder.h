// Playing an input script: its events go through the callbacks installed on the window, frame by frame.
#pragma once

#include "FileAccess.h"
#include "Gamepad.h"
#include "InputScript.h"

#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// Plays the script's events into the callbacks installed on the window, so that scripted keys take exactly
// the path of real ones (the framework's hot-reload key handler included). Construct it after every callback
// is installed; from then on the cursor comes from the script only (kept by the window's owners, which the
// feeder must not outlive).
class ScriptFeeder {
public:
    // The events given, which must outlive the feeder.
    ScriptFeeder(GLFWwindow* window, const std::vector<ScriptEvent>& events);
    // The events of a script file (checked before), read line by line as the frames reach them: memory stays
    // bounded however long the script is. Opened as every file the game reads (never waiting on a FIFO put in its
    // place meanwhile). Should the file no longer read as it did, its events end there, with one warning.
    ScriptFeeder(GLFWwindow* window, const std::string& path);
    ScriptFeeder(const ScriptFeeder&) = delete;
    ScriptFeeder& operator=(const ScriptFeeder&) = delete;

    // Dispatches every event of the given frame (1-based) in file order. False when the frame ends the run before
    // it runs (an "end" line): the window is then asked to close, and no frame should follow.
    bool feed(int64_t frame);

    // The duration in milliseconds that the script gives the frame just fed, or -1 when it gives none.
    int32_t frameTimeMs() const { return frameTime; }
    // The script's gamepad: while a script plays, a real pad plays no part, like the real pointer.
    const GamepadState& gamepad() const { return pad; }

private:
    void installCallbacks();
    // The next event not yet fed, or null at the end of the script.
    const ScriptEvent* peek();
    void dispatch(const ScriptEvent& event);

    GLFWwindow* window;
    const std::vector<ScriptEvent>* events = nullptr;
    std::size_t next = 0;
    std::string path;
    ReadableFile file;
    std::optional<FileReadBuffer> buffer;
    std::optional<std::istream> stream;
    std::optional<InputScriptReader> reader;
    std::optional<ScriptEvent> pending;  // read from the file, not yet fed
    int32_t frameTime = -1;
    GamepadState pad;
    GLFWkeyfun keyCallback = nullptr;
    GLFWmousebuttonfun mouseButtonCallback = nullptr;
    GLFWscrollfun scrollCallback = nullptr;
};
