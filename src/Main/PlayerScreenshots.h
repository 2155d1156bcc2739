// The player's screenshots (F12) of one run: the frame copied back and handed to the saver's thread, and what the
// console and the overlay tell of each once it is written.
#pragma once

#include "ScreenshotFiles.h"
#include "Startup.h"

#include <cstdint>
#include <optional>
#include <string>

class PlayerScreenshots {
public:
    // After a frame's submission, before its present: F12 since the last frame takes the frame just submitted,
    // as the headless screenshot takes it (a skipped frame leaves the request to the next one). waitForIt: the
    // frames wait until the file is written, so that a scripted run tells of it in the same frame however fast the
    // machine (its frames stay repeatable). Then tells of the screenshots finished since the last frame, and lets
    // the notice fade after its time (frameMs: the frame's game time).
    void afterSubmit(const GameContext& context, bool frameSkipped, bool waitForIt, int64_t frameMs);

    // Where the window's F12 lands: set, the next frame drawn is taken.
    bool* request() { return &requested_; }

    // Waits for the screenshots still being written, and tells of them.
    void finish();

    // "Screenshot saved: <path>" or why not, for a few seconds after the last one; "" otherwise.
    const std::string& notice() const { return notice_; }

private:
    void take(const GameContext& context, bool waitForIt);
    void tell(int64_t frameMs);
    void report(const ScreenshotResult& result);

    bool requested_ = false;
    std::optional<ScreenshotSaver> saver_;
    std::string notice_;
    int64_t noticeLeftMs_ = 0;
};
