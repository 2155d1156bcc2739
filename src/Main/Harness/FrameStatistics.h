// Benchmark arithmetic: percentiles of frame times and the per-phase CPU averages.
#pragma once

#include <cstddef>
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
