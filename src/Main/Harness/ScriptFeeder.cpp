// Playing an input script: its events go through the callbacks installed on the window, frame by frame.
#include "ScriptFeeder.h"

#include "Input.h"

// Replays a script by calling the window's own key, mouse button and scroll callbacks, as captured
// at construction; gamepad events change the feeder's own pad, and a frame time is kept for the
// caller. Frames are fed in rising order, and the events vector must outlive the feeder, which
// holds only a reference.
ScriptFeeder::ScriptFeeder(GLFWwindow* window, const std::vector<ScriptEvent>& events) : window(window), events(events)
{
    // GLFW hands back a callback only when another is set, so each is swapped for null and put
    // straight back.
    keyCallback = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, keyCallback);
    mouseButtonCallback = glfwSetMouseButtonCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    scrollCallback = glfwSetScrollCallback(window, nullptr);
    glfwSetScrollCallback(window, scrollCallback);
    // Until the script moves it the cursor rests at the window's corner, wherever the real pointer is.
    setScriptedCursor(CursorPosition{});
}

ScriptFeeder::~ScriptFeeder()
{
    clearScriptedCursor();
}

bool ScriptFeeder::feed(int64_t frame)
{
    frameTime = -1;
    // Stops at the first event of a later frame, so the events must be sorted by frame; next
    // carries the position over to the following call.
    for (; next < events.size() && events[next].frame <= frame; ++next) {
        if (events[next].kind == ScriptEventKind::end) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            // next stays on the end event, so a further call returns false again.
            return false;
        }
        dispatch(events[next]);
    }
    return true;
}

void ScriptFeeder::dispatch(const ScriptEvent& event)
{
    switch (event.kind) {
    case ScriptEventKind::key:
        if (keyCallback != nullptr) {
            keyCallback(window, event.code, glfwGetKeyScancode(event.code), event.action, event.mods);
        }
        break;
    case ScriptEventKind::mouseButton:
        if (mouseButtonCallback != nullptr) mouseButtonCallback(window, event.code, event.action, 0);
        break;
    case ScriptEventKind::cursor: setScriptedCursor(CursorPosition{event.x, event.y}); break;
    case ScriptEventKind::scroll:
        // A scroll event carries its vertical offset in x.
        if (scrollCallback != nullptr) scrollCallback(window, 0.0, event.x);
        break;
    case ScriptEventKind::frameTime: frameTime = event.code; break;
    case ScriptEventKind::close:
    case ScriptEventKind::end: glfwSetWindowShouldClose(window, GLFW_TRUE); break;
    case ScriptEventKind::gamepad:
    case ScriptEventKind::gamepadButton:
    case ScriptEventKind::gamepadAxis: applyGamepadEvent(pad, event); break;
    }
}
