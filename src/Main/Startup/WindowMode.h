// The window's two modes: the settings' window, and fullscreen on the primary monitor.
#pragma once

#include "GameSettings.h"

struct GLFWwindow;

// Switches a window to fullscreen on the primary monitor at the monitor's current video mode, or a fullscreen
// window back to a window of the settings' size where it was before (centred on the monitor when it started
// fullscreen). The swapchain follows at the next frame, which finds the window's new size. Without a monitor
// the window stays as it is.
void toggleFullscreen(GLFWwindow* window, const GameSettings& settings);
