// Switching between the settings' window and fullscreen.
#include "WindowMode.h"

#include "Log.h"

#include <GLFW/glfw3.h>

bool WindowMode::takeToggle()
{
    // Three noted toggles act as one, two as none.
    const bool odd = pendingToggles_ % 2 != 0;
    pendingToggles_ = 0;
    return odd;
}

void WindowMode::toggle(GLFWwindow* window, const GameSettings& settings)
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    // GLFW reports a monitor only for a fullscreen window, so the window itself tells the current
    // mode and no flag has to be kept in step.
    if (glfwGetWindowMonitor(window) != nullptr) {
        std::pair<int, int> position{0, 0};
        if (windowedPosition_) {
            position = *windowedPosition_;
        } else if (mode != nullptr) {
            // A 1280 x 720 window on a 1920 x 1080 mode lands at (320, 180).
            position = {(mode->width - settings.width) / 2, (mode->height - settings.height) / 2};
        }
        glfwSetWindowMonitor(window, nullptr, position.first, position.second, settings.width, settings.height,
                             GLFW_DONT_CARE);
        logInfo("Window: " << settings.width << " x " << settings.height);
        return;
    }
    // Tested only on the way to fullscreen; the way back above works without a video mode.
    if (mode == nullptr) {
        logInfo("Window: no monitor to go fullscreen on");
        return;
    }
    int x = 0;
    int y = 0;
    // Read before the switch, since afterwards the windowed position is gone.
    glfwGetWindowPos(window, &x, &y);
    windowedPosition_ = std::pair{x, y};
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    logInfo("Window: fullscreen " << mode->width << " x " << mode->height);
}
