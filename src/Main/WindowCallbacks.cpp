// The window's input callbacks, reaching their owners through the window's user pointer.
#include "WindowCallbacks.h"

#include "FrontEnd.h"
#include "KeyBindings.h"
#include "Overlay.h"
#include "RoundControl.h"
#include "WindowMode.h"

namespace {

bool paused(const WindowOwners& owners)
{
    return owners.round != nullptr && owners.round->paused();
}

void keyCallback(GLFWwindow* window, int key, int /*scancode*/, int action, int mods)
{
    WindowOwners* owners = windowOwners(window);
    if (owners != nullptr && owners->frontEnd != nullptr && owners->frontEnd->handleKey(key, action, mods)) return;
    if (owners != nullptr && handleKeyEvent(*owners, key, action, mods)) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void focusCallback(GLFWwindow* window, int focused)
{
    WindowOwners* owners = windowOwners(window);
    if (owners != nullptr && owners->frontEnd != nullptr) owners->frontEnd->focusChanged(focused == GLFW_TRUE);
}

void mouseButtonCallback(GLFWwindow* window, int button, int action, int /*mods*/)
{
    if (WindowOwners* owners = windowOwners(window)) {
        if (owners->frontEnd != nullptr && owners->frontEnd->handleMouseButton(button, action)) return;
        handleMouseButtonEvent(window, *owners, button, action);
    } else {
        applyMouseButtonEvent(inputState(), button, action, readCursorPosition(window));
    }
}

void scrollCallback(GLFWwindow* window, double /*xOffset*/, double yOffset)
{
    WindowOwners* owners = windowOwners(window);
    if (owners != nullptr && owners->frontEnd != nullptr && owners->frontEnd->handleScroll()) return;
    if (owners != nullptr) handleScrollEvent(*owners, yOffset);
}

}  // namespace

void installWindowCallbacks(GLFWwindow* window, WindowOwners& owners)
{
    glfwSetWindowUserPointer(window, &owners);
    // Unaccelerated motion while the look button holds the pointer, where the window system has it.
    if (glfwRawMouseMotionSupported() == GLFW_TRUE) glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetScrollCallback(window, scrollCallback);
    glfwSetWindowFocusCallback(window, focusCallback);
}

bool handleKeyEvent(WindowOwners& owners, int key, int action, int mods)
{
    if (paused(owners) && !reachesPausedGame(key, action, mods)) return false;
    const bool close = applyKeyEvent(inputState(), key, action, mods);
    switch (gameCommandOf(key, action, mods)) {
    case GameCommand::pause:
        if (owners.round != nullptr) owners.round->togglePause();
        break;
    case GameCommand::restart:
        if (owners.round != nullptr) owners.round->requestRestart();
        break;
    case GameCommand::overlay:
        if (owners.overlay != nullptr) owners.overlay->toggle();
        break;
    case GameCommand::developerPanel:
        if (owners.overlay != nullptr) owners.overlay->toggleDeveloperPanel();
        break;
    case GameCommand::fullscreen:
        if (owners.windowMode != nullptr) owners.windowMode->noteToggle();
        break;
    case GameCommand::screenshot:
        if (owners.screenshotRequested != nullptr) *owners.screenshotRequested = true;
        break;
    case GameCommand::none: break;
    }
    return close;
}

void handleMouseButtonEvent(GLFWwindow* window, WindowOwners& owners, int button, int action)
{
    // Read before the pointer is captured or let go: the press and the release each take the cursor where it was.
    applyMouseButtonEvent(inputState(), button, action, readCursorPosition(window));
    if (mouseButtonAction(button) != InputAction::look || owners.scriptPlays) return;
    // While the look button is held the pointer is hidden and held by the window, so the view turns on without an
    // edge; let go, the window system puts it back where it was at the press.
    if (action == GLFW_PRESS) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    if (action == GLFW_RELEASE) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void handleScrollEvent(WindowOwners& owners, double yOffset)
{
    if (!paused(owners)) applyScrollEvent(inputState(), yOffset);
}
