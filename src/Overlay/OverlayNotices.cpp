// The overlay's notices as lines of text.
#include "OverlayNotices.h"

#include "OverlayText.h"

// Turns the notices into lines of text, each added only when its value is set. isNewBestLine works
// out an index from the same conditions and order, so the two must change together.
std::vector<std::string> noticeLines(const OverlayNotices& notices)
{
    std::vector<std::string> lines;
    if (notices.clearedMs) {
        lines.push_back("Cleared in " + formatRoundTime(*notices.clearedMs));
        if (notices.bestMs) lines.push_back("Best: " + formatRoundTime(*notices.bestMs));
        if (notices.place && *notices.place == 0) {
            lines.emplace_back("New best!");
        } else if (notices.place) {
            lines.push_back("Number " + std::to_string(*notices.place + 1) + " of the best five");
        }
    }
    if (!notices.screenshot.empty()) lines.push_back(notices.screenshot);
    return lines;
}

bool isNewBestLine(const OverlayNotices& notices, std::size_t i)
{
    if (!notices.clearedMs || !notices.place || *notices.place != 0) return false;
    return i == (notices.bestMs ? 2u : 1u);
}
