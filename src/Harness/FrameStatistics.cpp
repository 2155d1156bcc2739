// Benchmark arithmetic: percentiles of frame times and the per-phase CPU averages.
#include "FrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

// Takes its own copy of the samples because it sorts them; the caller's order stays intact.
double percentile(std::vector<double> samples, double q)
{
    // Must come first: size() - 1 below is unsigned and would wrap around for an empty set.
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    // A fractional index into the sorted samples. For 10, 20, 30, 40 and q = 0.95 it is 2.85, so
    // the result lies 0.85 of the way from 30 to 40, which is 38.5.
    const double position = std::clamp(q, 0.0, 1.0) * static_cast<double>(samples.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(position));
    // At q = 1 the position is the last index itself, and the next one would be past the end.
    const std::size_t above = std::min(below + 1, samples.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return samples[below] + fraction * (samples[above] - samples[below]);
}

DurationSummary summarizeDurations(const std::vector<double>& samplesMs)
{
    DurationSummary summary;
    if (samplesMs.empty()) return summary;
    summary.count = samplesMs.size();
    // Dereferencing these iterators relies on the early return above, as an empty range yields
    // end().
    const auto [low, high] = std::minmax_element(samplesMs.begin(), samplesMs.end());
    summary.min = *low;
    summary.max = *high;
    summary.median = percentile(samplesMs, 0.5);
    summary.p95 = percentile(samplesMs, 0.95);
    summary.p99 = percentile(samplesMs, 0.99);
    summary.mean = std::accumulate(samplesMs.begin(), samplesMs.end(), 0.0) / static_cast<double>(samplesMs.size());
    return summary;
}

RecentFrames::RecentFrames(double spanMs, std::size_t maxFrames) : spanMs_(spanMs), maxFrames_(maxFrames) {}

void RecentFrames::add(double frameMs, double cpuMs)
{
    frames_.push_back(Frame{frameMs, cpuMs});
    totalMs_ += frameMs;
    // Drops the oldest frames until both limits hold, but never the newest: with a span of 5000
    // ms, a single frame of 6000 ms pushes out all the others and stays alone.
    while (frames_.size() > 1 && (totalMs_ > spanMs_ || frames_.size() > maxFrames_)) {
        // The running total has to follow every push and pop, because framesPerSecond divides by
        // it instead of summing the frames again.
        totalMs_ -= frames_.front().frameMs;
        frames_.pop_front();
    }
}

std::vector<float> RecentFrames::frameTimesMs() const
{
    std::vector<float> times;
    times.reserve(frames_.size());
    for (const Frame& frame : frames_) times.push_back(static_cast<float>(frame.frameMs));
    return times;
}

DurationSummary RecentFrames::frameSummary() const
{
    std::vector<double> times;
    times.reserve(frames_.size());
    for (const Frame& frame : frames_) times.push_back(frame.frameMs);
    return summarizeDurations(times);
}

double RecentFrames::cpuMedianMs() const
{
    std::vector<double> times;
    times.reserve(frames_.size());
    for (const Frame& frame : frames_) times.push_back(frame.cpuMs);
    return percentile(std::move(times), 0.5);
}

double RecentFrames::framesPerSecond() const
{
    return totalMs_ > 0.0 ? 1000.0 * static_cast<double>(frames_.size()) / totalMs_ : 0.0;
}
