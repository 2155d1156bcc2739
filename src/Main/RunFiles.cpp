// The files a harness or a measurement asks of a run.
#include "RunFiles.h"

#include "Corvane.h"
#include "DisplayLoss.h"
#include "Log.h"
#include "MainLoop.h"
#include "Screenshot.h"
#include "StateReport.h"

// Only a reference to the options is kept, so they must outlive this object. Either the summary or
// the per-frame file alone turns the measuring on.
RunFiles::RunFiles(const RunOptions& run)
    : run_(run), measuring_(run.benchmark || !run.benchmarkCsvPath.empty()),
      recorder_(benchmarkWarmupFrames(run.lastFrame))
{}

void RunFiles::addFrame(double frameMs, const FramePhaseTimes& phases)
{
    if (measuring_) recorder_.addFrame(frameMs, phases);
}

void RunFiles::afterLastSubmit(const GameContext& context)
{
    if (!run_.headless) return;
    const bool saved = saveScreenshot(
        run_.screenshotName, context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
        static_cast<int32_t>(context.swapchainExtent.width), static_cast<int32_t>(context.swapchainExtent.height),
        context.surfaceFormat.format, context.device, context.physicalDevice, context.queue, context.queueFamilyIndex);
    filesWritten_ = filesWritten_ && saved;
    // Set even when the write failed: that failure is already in filesWritten_, and finish tells
    // only of a screenshot that was never attempted.
    screenshotSaved_ = true;
}

bool RunFiles::finish(int64_t frames, bool failed, FrameInput& input, const StartupPhaseTimes& startup)
{
    if (run_.headless && !screenshotSaved_ && !displayLost() && !failed) {
        reportMissingScreenshot(run_.screenshotName, frames);
        filesWritten_ = false;
    }
    // The state is captured only when a report is asked for, because the empty path ends the
    // condition first.
    if (!run_.stateReportPath.empty() && !writeStateReportFile(run_.stateReportPath, captureStateReport(frames))) {
        filesWritten_ = false;
    }
    if (!run_.benchmarkCsvPath.empty() && !recorder_.writeCsvFile(run_.benchmarkCsvPath)) filesWritten_ = false;
    // Called whatever failed before it, and a failure here can only turn the result false, never
    // back to true.
    if (!input.finish()) filesWritten_ = false;
    if (run_.benchmark) {
        for (const std::string& line : recorder_.summaryLines(startup)) taldor_log::writeBareLine(line);
    }
    return filesWritten_;
}
