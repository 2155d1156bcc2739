// The frame's input beyond the window's own events: an input script's events and frame times, the recording of
// the session, the frame clock and the gamepad.
#pragma once

#include "FrameTimer.h"
#include "Gamepad.h"
#include "InputRecorder.h"
#include "RunOptions.h"
#include "ScriptFeeder.h"
#include "WindowOwners.h"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <functional>
#include <optional>

class FrameInput {
public:
    // After every window callback is installed (the script plays through them, the recorder sits in front of
    // them); the recorder is hung on the owners. Starts the frame clock.
    FrameInput(GLFWwindow* window, const RunOptions& run, WindowOwners& owners);

    // After the poll: the script's events for frame (1-based). False when a recorded session ended before it
    // (closed while hidden): the replay ends there too.
    bool feed(int64_t frame);
    // Whether the world runs this frame, told the pad before and now (a player's front end takes the pad's part
    // on its screens).
    using PadGate = std::function<bool(const GamepadState& previous, const GamepadState& pad)>;
    // The frame's time and pad, at one point after its events (and a new round): the frame's cursor, pad and
    // time recorded; the pad mapped onto the input state unless paused or held by the gate (it is still followed,
    // so that nothing it did meanwhile acts later).
    void tick(bool paused, const PadGate& worldRuns);
    // A stop signal closed the window: the recording ends with it.
    void noteClose();
    // Writes the recording's end; false when it could not be written (its error line printed).
    bool finish();

    bool scripted() const { return script_.has_value(); }
    // The session's recording, or null when none is made.
    InputRecorder* recorder() { return recorder_ ? &*recorder_ : nullptr; }
    float frameTimeMs() const { return timer_.frameTimeMs; }
    FrameTimer& timer() { return timer_; }

private:
    std::optional<int32_t> fixedFrameTimeMs_;
    FrameTimer timer_;
    std::optional<ScriptFeeder> script_;
    std::optional<InputRecorder> recorder_;
    GamepadState previousPad_;
};
