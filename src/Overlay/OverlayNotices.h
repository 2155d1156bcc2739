// The overlay's notices: a cleared round's time against the player's best times, and where a screenshot went.
// Drawn in a panel of their own, centred a quarter down the window, also while the rest of the overlay is hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Filled by the frame loop; all empty, nothing is drawn (and nothing of the overlay set up for it).
struct OverlayNotices {
    // A round played by hand and cleared, until the next round starts.
    std::optional<int64_t> clearedMs;  // its time, game milliseconds
    std::optional<int64_t> bestMs;     // the best time kept, this round's included
    std::optional<std::size_t> place;  // its place among the best five (0: a new best)
    std::string screenshot;            // "Screenshot saved: <path>", for a few seconds after F12

    bool empty() const { return !clearedMs && screenshot.empty(); }
};

// The notice lines, top to bottom: "Cleared in 0:41.3", "Best: 0:39.0", then "New best!" or "Number 3 of the
// best five" when the round joined the table, then the screenshot's line.
std::vector<std::string> noticeLines(const OverlayNotices& notices);

// Whether line i of noticeLines is the "New best!" line.
bool isNewBestLine(const OverlayNotices& notices, std::size_t i);
