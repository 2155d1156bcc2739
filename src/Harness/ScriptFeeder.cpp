// Playing an input script: its events go through the callbacks installed on the window, frame by frame.
#include "ScriptFeeder.h"

#include "ConsoleText.h"
#include "Input.h"
#include "Log.h"

// Replays scripted input by calling the window's own callbacks, from a list in memory or a file
// read as the run goes. peek hides which source is in use, feed takes from it all that is due, and
// dispatch hands each event on. Frames are to be fed in rising order, and the frame time is read
// after the feed it belongs to.
ScriptFeeder::ScriptFeeder(GLFWwindow* window, const std::vector<ScriptEvent>& events) : window(window), events(&events)
{
    installCallbacks();
}

// Buffer, stream and reader each refer to the one before, so they are built in this order. If the
// file does not open, the reader stays empty and peek reports the end of the script at once.
ScriptFeeder::ScriptFeeder(GLFWwindow* window, const std::string& path)
    : window(window), path(path), file(openForReading(path, "--input_script", UINT64_MAX))
{
    if (file.isOpen()) {
        buffer.emplace(file);
        stream.emplace(&*buffer);
        reader.emplace(*stream);
    } else {
        logWarning(file.refusal() << "; its events end here");
    }
    installCallbacks();
}

void ScriptFeeder::installCallbacks()
{
    // GLFW has no getter for a callback: setting one returns the previous one, so each is swapped
    // for null, noted and put back.
    keyCallback = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, keyCallback);
    mouseButtonCallback = glfwSetMouseButtonCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    scrollCallback = glfwSetScrollCallback(window, nullptr);
    glfwSetScrollCallback(window, scrollCallback);
    // Until the script moves it the cursor rests at the window's corner, wherever the real pointer is.
    startScriptedPointer(window);
}

// Looking does not consume: repeated calls give the same event until feed moves on.
const ScriptEvent* ScriptFeeder::peek()
{
    if (events != nullptr) return next < events->size() ? &(*events)[next] : nullptr;
    if (!pending && reader) {
        ScriptEvent event;
        if (reader->next(event)) {
            pending = event;
        } else {
            // The reader returns false both at the normal end and on an error; only the error is
            // worth a warning. Dropping the reader afterwards keeps the warning from repeating
            // every frame.
            if (!reader->ok()) {
                logWarning("--input_script '" << printableText(path) << "' no longer reads as it did (line "
                                              << reader->errorLine() << ": " << reader->error()
                                              << "); its events end here");
            }
            reader.reset();
        }
    }
    return pending ? &*pending : nullptr;
}

bool ScriptFeeder::feed(int64_t frame)
{
    // A scripted duration holds for one frame only.
    frameTime = -1;
    // With events at frames 3, 3 and 5, feeding 3 dispatches two, feeding 4 none, and feeding 5
    // the last.
    for (const ScriptEvent* event = peek(); event != nullptr && event->frame <= frame; event = peek()) {
        // The end event is not consumed, so a later feed would stop here again.
        if (event->kind == ScriptEventKind::end) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            return false;
        }
        // The event may live in pending, so it must be dispatched before pending is cleared.
        dispatch(*event);
        ++next;
        pending.reset();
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
    case ScriptEventKind::cursor: setScriptedCursor(window, CursorPosition{event.x, event.y}); break;
    case ScriptEventKind::scroll:
        // The vertical scroll offset is carried in the event's x.
        if (scrollCallback != nullptr) scrollCallback(window, 0.0, event.x);
        break;
    case ScriptEventKind::frameTime: frameTime = event.code; break;
    // Unlike an end met in feed, a close lets feed return true, so the current frame still runs.
    case ScriptEventKind::close:
    case ScriptEventKind::end: glfwSetWindowShouldClose(window, GLFW_TRUE); break;
    case ScriptEventKind::gamepad:
    case ScriptEventKind::gamepadButton:
    case ScriptEventKind::gamepadAxis: applyGamepadEvent(pad, event); break;
    }
}
