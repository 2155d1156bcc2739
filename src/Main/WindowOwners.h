// What the game's window callbacks reach through the window's user pointer: the owners of per-window state.
#pragma once

class InputRecorder;

// Set once on the window with glfwSetWindowUserPointer by the frame loop; every member may be null.
struct WindowOwners {
    InputRecorder* recorder = nullptr;  // the session's recording, while one runs
};
