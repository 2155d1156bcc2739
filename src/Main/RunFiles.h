// The files a harness or a measurement asks of a run: the headless screenshot of its last frame, the benchmark's
// frames, its summary and per-frame file, the state report and the session's recording.
#pragma once

#include "Benchmark.h"
#include "FrameInput.h"
#include "FrameTimer.h"
#include "RunOptions.h"
#include "Startup.h"

#include <cstdint>

class RunFiles {
public:
    explicit RunFiles(const RunOptions& run);

    // Whether the frames are measured (a summary or a per-frame file is asked for).
    bool measuring() const { return measuring_; }
    // The frame's time and phases, for the benchmark.
    void addFrame(double frameMs, const FramePhaseTimes& phases);
    // After the last frame's submission, before its present, while the image is still ours: a headless run's
    // screenshot holds exactly the frame that is presented.
    void afterLastSubmit(const GameContext& context);

    // Writes what the run asked for, each file attempted even when an earlier one failed, so that the harness gets
    // whatever could be written: the missing screenshot told (unless a failure ended the run, which has said why
    // in its one line), the state report, the per-frame file, the recording's end, the benchmark summary with the
    // start-up phases. frames: the frames the loop ran. False when a file could not be written.
    bool finish(int64_t frames, bool failed, FrameInput& input, const StartupPhaseTimes& startup);

private:
    const RunOptions& run_;
    bool measuring_ = false;
    BenchmarkRecorder recorder_;
    bool filesWritten_ = true;
    bool screenshotSaved_ = false;
};
