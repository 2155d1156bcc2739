// Playing an input script: its events go through the callbacks installed on the window, frame by frame.
#pragma once

#include "Gamepad.h"
#include "InputScript.h"

#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Plays the script's events into the callbacks installed on the window, so that scripted keys take exactly
// the path of real ones (the framework's hot-reload key handler included). Construct it after every callback
// is installed; while it lives, the cursor comes from the script only.
class ScriptFeeder {
public:
    ScriptFeeder(GLFWwindow* window, const std::vector<ScriptEvent>& events);
    ScriptFeeder(const ScriptFeeder&) = delete;
    ScriptFeeder& operator=(const ScriptFeeder&) = delete;
    ~ScriptFeeder();

    // Dispatches every event of the given frame (1-based) in file order. False when the frame ends the run before
    // it runs (an "end" line): the window is then asked to close, and no frame should follow.
    bool feed(int64_t frame);

    // The duration in milliseconds that the script gives the frame just fed, or -1 when it gives none.
    int32_t frameTimeMs() const { return frameTime; }
    // The script's gamepad: while a script plays, a real pad plays no part, like the real pointer.
    const GamepadState& gamepad() const { return pad; }

private:
    void dispatch(const ScriptEvent& event);

    GLFWwindow* window;
    const std::vector<ScriptEvent>& events;
    std::size_t next = 0;
    int32_t frameTime = -1;
    GamepadState pad;
    GLFWkeyfun keyCallback = nullptr;
    GLFWmousebuttonfun mouseButtonCallback = nullptr;
    GLFWscrollfun scrollCallback = nullptr;
};
