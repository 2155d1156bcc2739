// The player's screenshots (F12) of one run.
#include "PlayerScreenshots.h"

#include "ConsoleText.h"
#include "Corvane.h"
#include "FrameReadBack.h"
#include "Log.h"
#include "PlayerFolders.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

// A path as the overlay shows it: the home folder as "~", so that it stays short.
std::string shownPath(const std::filesystem::path& path)
{
    const std::string home = homeDirectory();
    std::string text = path.string();
    if (home.size() > 1 && text.size() > home.size() && text.compare(0, home.size(), home) == 0 &&
        text[home.size()] == '/') {
        return "~" + text.substr(home.size());
    }
    return text;
}

// How long, in the game's frame time, the overlay tells where a screenshot went.
constexpr int64_t screenshotNoticeMs = 4000;

}  // namespace

void PlayerScreenshots::afterSubmit(const GameContext& context, bool frameSkipped, bool waitForIt, int64_t frameMs)
{
    if (requested_ && !frameSkipped) {
        requested_ = false;
        take(context, waitForIt);
    }
    tell(frameMs);
}

// Copies the frame just submitted back to the host (on this thread: it waits for the copy) and hands it to the
// saver, made at the first screenshot.
void PlayerScreenshots::take(const GameContext& context, bool waitForIt)
{
    FramePixels pixels;
    const std::string failure =
        readBackImage(context.swapchainImages[crvGetCurrentSwapchainImageIndex()],
                      static_cast<int32_t>(context.swapchainExtent.width),
                      static_cast<int32_t>(context.swapchainExtent.height), context.surfaceFormat.format,
                      context.device, context.physicalDevice, context.queue, context.queueFamilyIndex, pixels, true);
    if (!failure.empty()) {
        report(ScreenshotResult{{}, failure});
        return;
    }
    if (!saver_) {
        // Without a thread of its own (too many threads, no memory for one) there is no screenshot this time.
        try {
            saver_.emplace();
        } catch (const std::system_error& error) {
            report(ScreenshotResult{
                {}, std::string("its writer could not be started (std::thread: ") + error.what() + ")"});
            return;
        }
    }
    saver_->save(std::move(pixels), std::chrono::system_clock::now());
    if (waitForIt) saver_->waitUntilDone();
}

// Tells of the screenshots finished since the last call, and lets the notice fade after its time.
void PlayerScreenshots::tell(int64_t frameMs)
{
    if (saver_) {
        for (const ScreenshotResult& result : saver_->takeResults()) report(result);
    }
    if (noticeLeftMs_ > 0) {
        noticeLeftMs_ -= frameMs;
        if (noticeLeftMs_ <= 0) notice_.clear();
    }
}

void PlayerScreenshots::finish()
{
    if (!saver_) return;
    saver_->waitUntilDone();
    tell(0);
}

void PlayerScreenshots::report(const ScreenshotResult& result)
{
    if (result.failure.empty()) {
        taldor_log::writeBareLine("Screenshot saved: " + printableText(result.path.string()));
        notice_ = "Screenshot saved: " + printableText(shownPath(result.path));
    } else {
        notice_ = "Screenshot not saved: " + printableText(result.failure);
        logWarning("The screenshot could not be saved: " << printableText(result.failure));
    }
    noticeLeftMs_ = screenshotNoticeMs;
}
