// The window's input callbacks, reaching their owners through the window's user pointer.
#include "WindowCallbacks.h"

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
    if (owners != nullptr && handleKeyEvent(*owners, key, action, mods)) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void mouseButtonCallback(GLFWwindow* /*window*/, int button, int action, int /*mods*/)
{
    applyMouseButtonEvent(inputState(), button, action);
}

void scrollCallback(GLFWwindow* window, double /*xOffset*/, double yOffset)
{
    if (WindowOwners* owners = windowOwners(window)) handleScrollEvent(*owners, yOffset);
}

}  // namespace

void installWindowCallbacks(GLFWwindow* window, WindowOwners& owners)
{
    glfwSetWindowUserPointer(window, &owners);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetScrollCallback(window, scrollCallback);
}

bool handleKeyEvent(WindowOwners& owners, int key, int action, int mods)
{
    if (paused(owners) && !reachesPausedGame(key, action, mods)) return false;
    const bool close = applyKeyEvent(inputState(), key, action);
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
    case GameCommand::none: break;
    }
    return close;
}

void handleScrollEvent(WindowOwners& owners, double yOffset)
{
    if (!paused(owners)) applyScrollEvent(inputState(), yOffset);
}
