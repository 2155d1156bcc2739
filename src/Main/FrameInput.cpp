// The frame's input beyond the window's own events.
#include "FrameInput.h"

#include "Input.h"

// Supplies each frame's time and gamepad state, from a script when there is one and from the clock
// and device otherwise. feed plays the frame's events first; tick then settles time and pad,
// records them and applies the pad. The owners keep a pointer to the recorder inside this object,
// so it must stay in place while they use it.
FrameInput::FrameInput(GLFWwindow* window, const RunOptions& run, WindowOwners& owners)
    : fixedFrameTimeMs_(run.fixedFrameTimeMs)
{
    timer_.start();
    if (run.scripted && !run.scriptPath.empty()) {
        script_.emplace(window, run.scriptPath);
    } else if (run.scripted) {
        script_.emplace(window, run.script);
    }
    if (!run.recordInputPath.empty()) owners.recorder = &recorder_.emplace(window, run.recordInputPath);
}

bool FrameInput::feed(int64_t frame)
{
    return !script_ || script_->feed(frame);
}

void FrameInput::tick(bool paused, const PadGate& worldRuns)
{
    if (recorder_) recorder_->captureCursor();
    // A recorded session's frames last what they lasted when it was played.
    std::optional<int32_t> fixedMs = fixedFrameTimeMs_;
    // A negative time means the script sets none, and the run's own fixed time, if given, stands.
    if (script_ && script_->frameTimeMs() >= 0) fixedMs = script_->frameTimeMs();
    if (fixedMs) {
        // Steps from the timer's own last value, not the real clock: 16 ms adds 16,000,000 ns and
        // yields exactly 16.
        timer_.tickAt(timer_.now + int64_t{*fixedMs} * 1'000'000);
    } else {
        timer_.tick();
    }
    const GamepadState pad = script_ ? script_->gamepad() : pollGamepad();
    // Records the pad before pause or gate can hold it back.
    if (recorder_) recorder_->endFrame(pad, timer_.frameTimeMs);
    const GamepadControls padControls = mapGamepad(previousPad_, pad, timer_.frameTimeMs);
    const bool runs = worldRuns(previousPad_, pad);
    if (!paused && runs) applyGamepadControls(inputState(), padControls);
    previousPad_ = pad;
}

void FrameInput::noteClose()
{
    if (recorder_) recorder_->addClose();
}

bool FrameInput::finish()
{
    return !recorder_ || recorder_->finish();
}
