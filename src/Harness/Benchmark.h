// Benchmark mode: timing of the start-up phases and of every frame, the summary and the per-frame file.
#pragma once

#include "FrameTimer.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The game's own CPU milliseconds in one frame, the driver's waits excluded.
struct FramePhaseTimes {
    double updateMs = 0.0;  // updateScene
    double uploadMs = 0.0;  // uploadScene
    double recordMs = 0.0;  // drawScene's command recording
    double soundMs = 0.0;   // the listener and the frame's effects handed to the sound player
};

// Frames at the start of a run that the summary leaves out: 30, or a quarter of a shorter run (0 = no limit).
int64_t benchmarkWarmupFrames(int64_t frameLimit);

// Collects one sample per frame; the first warmupFrames are kept for the per-frame file only.
class BenchmarkRecorder {
public:
    explicit BenchmarkRecorder(int64_t warmupFrames);

    void addFrame(double frameMs, const FramePhaseTimes& phases);

    // The summary: counted frames, frame time statistics, frames per second, CPU milliseconds per phase
    // (medians) and the start-up phases, one "benchmark ..." line each.
    std::vector<std::string> summaryLines(const StartupPhaseTimes& startup) const;
    // A header line and one line per frame, warm-up frames marked.
    void writeCsv(std::ostream& out) const;
    // writeCsv into the file at path, through a temporary file renamed at the end. On failure prints one
    // error line naming the file and the reason, leaves the name as it was and returns false.
    bool writeCsvFile(const std::string& path) const;

private:
    struct Sample {
        double frameMs;
        FramePhaseTimes phases;
    };
    int64_t warmupFrames;
    std::vector<Sample> samples;
};
