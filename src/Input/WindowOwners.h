// What the window's callbacks reach: the objects that own what a key, a button or a close request changes.
// One record per game window, owned by the frame loop, hung on the window with glfwSetWindowUserPointer; every
// member may be null.
#pragma once

#include "Input.h"

#include <GLFW/glfw3.h>

#include <optional>

class FrontEnd;
class InputRecorder;
class Overlay;
class RoundControl;
class WindowMode;

struct WindowOwners {
    RoundControl* round = nullptr;        // pause, restart
    Overlay* overlay = nullptr;           // shown or hidden
    WindowMode* windowMode = nullptr;     // fullscreen toggles
    InputRecorder* recorder = nullptr;    // the session's recording, while one runs
    bool* screenshotRequested = nullptr;  // set by F12; the loop saves the frame it draws next
    FrontEnd* frontEnd = nullptr;         // a player's menus: sees each event first, and may take it
    // The script's cursor while a script (or a recording, for the frame or the button event it writes) drives the
    // cursor; unset, the window's own cursor is read.
    std::optional<CursorPosition> scriptedCursor;
    // A script plays: the real pointer takes no part, and the look button never captures it.
    bool scriptPlays = false;
};

// The window's owners, or null when none are installed (a window of a test, or before the loop).
inline WindowOwners* windowOwners(GLFWwindow* window)
{
    return window == nullptr ? nullptr : static_cast<WindowOwners*>(glfwGetWindowUserPointer(window));
}
