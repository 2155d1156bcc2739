// Benchmark arithmetic: percentiles of frame times and the per-phase CPU averages.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

// Summary of a set of durations in milliseconds; all zero for an empty set.
struct DurationSummary {
    std::size_t count = 0;
    double min = 0.0;
    double median = 0.0;
    double p95 = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    double mean = 0.0;
};

// The value below which the fraction q (0 to 1) of the samples lie, interpolated linearly between the two
// nearest ranks. samples need not be sorted; 0 when empty.
double percentile(std::vector<double> samples, double q);

DurationSummary summarizeDurations(const std::vector<double>& samplesMs);

// The frames of the last few seconds, for a live graph: each frame's wall-clock and CPU milliseconds.
class RecentFrames {
public:
    // Keeps the newest frames that together last at most spanMs, and never more than maxFrames of them.
    explicit RecentFrames(double spanMs = 5000.0, std::size_t maxFrames = 2000);

    void add(double frameMs, double cpuMs);

    std::vector<float> frameTimesMs() const;  // oldest first
    DurationSummary frameSummary() const;
    double cpuMedianMs() const;
    double framesPerSecond() const;  // the frames kept over the time they took; 0 while they took none

private:
    struct Frame {
        double frameMs;
        double cpuMs;
    };
    double spanMs_;
    std::size_t maxFrames_;
    double totalMs_ = 0.0;
    std::deque<Frame> frames_;
};
