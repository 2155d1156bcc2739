// Benchmark mode: timing of the start-up phases and of every frame, the summary and the per-frame file.
#include "Benchmark.h"

#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "FrameStatistics.h"
#include "Log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// The result is cut to the 63 characters that fit the buffer, never written past it. With the
// default decimals, 16.66667 becomes "16.667".
std::string fixed(double value, int decimals = 3)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int64_t benchmarkWarmupFrames(int64_t frameLimit)
{
    constexpr int64_t standardWarmup = 30;
    // A limit of 60 frames gives 15 and one of 400 gives 30; from 120 frames on, the standard
    // count applies. Below 4 frames the integer division gives 0, so even the shortest run keeps
    // all its frames in the summary.
    return frameLimit <= 0 ? standardWarmup : std::min(standardWarmup, frameLimit / 4);
}

// A negative count is raised to 0 because summaryLines casts it to an unsigned type, where it
// would turn into a huge number and skip every sample.
BenchmarkRecorder::BenchmarkRecorder(int64_t warmupFrames) : warmupFrames(std::max<int64_t>(0, warmupFrames)) {}

void BenchmarkRecorder::addFrame(double frameMs, const FramePhaseTimes& phases)
{
    samples.push_back(Sample{frameMs, phases});
}

std::vector<std::string> BenchmarkRecorder::summaryLines(const StartupPhaseTimes& startup) const
{
    // Held to the number of samples, so a run that ended during warm-up leaves the loop below
    // without a pass and the first line reports the frames really skipped.
    const std::size_t skipped = std::min(samples.size(), static_cast<std::size_t>(warmupFrames));
    std::vector<double> frame, update, upload, record, sound, cpu;
    for (std::size_t i = skipped; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        frame.push_back(s.frameMs);
        update.push_back(s.phases.updateMs);
        upload.push_back(s.phases.uploadMs);
        record.push_back(s.phases.recordMs);
        sound.push_back(s.phases.soundMs);
        // Summed frame by frame, since the median of the sums is not the sum of the medians:
        // updates of 1, 2, 9 and uploads of 9, 1, 1 have medians 2 and 1, yet the totals 10, 3, 10
        // have median 10.
        cpu.push_back(s.phases.updateMs + s.phases.uploadMs + s.phases.recordMs + s.phases.soundMs);
    }
    const DurationSummary frames = summarizeDurations(frame);
    // Taken from the mean time, which equals frames divided by elapsed time: frames of 10 and 30
    // ms give 50, where averaging their separate rates would give about 67. With no counted frame
    // the mean is 0 and so is the rate.
    const double fps = frames.mean > 0.0 ? 1000.0 / frames.mean : 0.0;
    const double startupTotal = startup.windowAndDeviceMs + startup.pipelinesMs + startup.texturesAndNoiseMs +
                                startup.lightmapBakeMs + startup.sceneObjectsMs + startup.soundMs;
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0.0;
        for (const double value : values) sum += value;
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    };
    // All lines are produced even when no frame was counted: the statistics, percentile and mean
    // each return 0 for an empty set.
    return {
        "benchmark frames " + std::to_string(frames.count) + " warmup " + std::to_string(skipped),
        "benchmark frame_ms min " + fixed(frames.min) + " median " + fixed(frames.median) + " p95 " +
            fixed(frames.p95) + " p99 " + fixed(frames.p99) + " max " + fixed(frames.max) + " mean " +
            fixed(frames.mean),
        "benchmark fps " + fixed(fps, 2),
        "benchmark cpu_ms_median update " + fixed(percentile(update, 0.5)) + " upload " +
            fixed(percentile(upload, 0.5)) + " record " + fixed(percentile(record, 0.5)) + " sound " +
            fixed(percentile(sound, 0.5)) + " total " + fixed(percentile(cpu, 0.5)),
        "benchmark cpu_ms_mean sound " + fixed(mean(sound), 4) + " total " + fixed(mean(cpu), 4),
        "benchmark startup_ms window_and_device " + fixed(startup.windowAndDeviceMs, 1) + " pipelines " +
            fixed(startup.pipelinesMs, 1) + " textures_and_noise " + fixed(startup.texturesAndNoiseMs, 1) +
            " lightmap_bake " + fixed(startup.lightmapBakeMs, 1) + " scene_objects " +
            fixed(startup.sceneObjectsMs, 1) + " sound " + fixed(startup.soundMs, 1) + " total " +
            fixed(startupTotal, 1),
    };
}

void BenchmarkRecorder::writeCsv(std::ostream& out) const
{
    out << "frame,warmup,frame_ms,update_ms,upload_ms,record_ms\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        // Frames are numbered from 1 but the warm-up test uses the index from 0: with 30 warm-up
        // frames, 1 to 30 are marked and 31 is the first unmarked, the same split as in
        // summaryLines.
        out << (i + 1) << ',' << (static_cast<int64_t>(i) < warmupFrames ? 1 : 0) << ',' << fixed(s.frameMs, 4) << ','
            << fixed(s.phases.updateMs, 4) << ',' << fixed(s.phases.uploadMs, 4) << ',' << fixed(s.phases.recordMs, 4)
            << '\n';
    }
}

bool BenchmarkRecorder::writeCsvFile(const std::string& path) const
{
    std::ostringstream csv;
    writeCsv(csv);
    // The complete text is built in memory and handed over in one call; an empty string back means
    // success.
    const std::string failure = writeFileChecked(path, csv.str());
    if (!failure.empty()) logError("Failed to write the benchmark file '" << printableText(path) << "': " << failure);
    return failure.empty();
}
