// The window's two modes: the settings' window, and fullscreen on the primary monitor.
#pragma once

#include "GameSettings.h"

#include <optional>
#include <utility>

struct GLFWwindow;

// Owned by the frame loop for the window's life; the key callback notes the toggles, the loop applies them.
class WindowMode {
public:
    // A fullscreen toggle key was released (see isFullscreenToggle).
    void noteToggle() { ++pendingToggles_; }
    // Whether an odd number of toggles was noted since the last call (an even number cancels out); clears the
    // count. The loop switches the window at one fixed point of the frame, so that a replayed session switches
    // in the same frame as the session it recorded.
    bool takeToggle();

    // Switches the window to fullscreen on the primary monitor at the monitor's current video mode, or a
    // fullscreen window back to a window of the settings' size where it was before (centred on the monitor
    // when it started fullscreen). The swapchain follows at the next frame, which finds the window's new size.
    // Without a monitor the window stays as it is.
    void toggle(GLFWwindow* window, const GameSettings& settings);

private:
    int pendingToggles_ = 0;
    std::optional<std::pair<int, int>> windowedPosition_;  // where the window stood before it went fullscreen
};
