// The five fastest cleared rounds a player has played, and their file's line format. No files here: the table
// and its text only (BestTimesFile.h reads and writes the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One cleared round: its time as the overlay shows it (whole tenths of a second of the round's clock) and the
// local date it was cleared on ("2026-12-17").
struct BestTime {
    int64_t tenths = 0;
    std::string date;

    bool operator==(const BestTime&) const = default;
};

inline constexpr std::size_t keptBestTimes = 5;

// The round's clock (game milliseconds) in the tenths the overlay shows: cut, not rounded, as the overlay does.
inline int64_t tenthsOfRound(int64_t roundMs)
{
    return roundMs < 0 ? 0 : roundMs / 100;
}

// "M:SS.t", as the overlay shows a round's time: "0:07.4", "12:03.0".
std::string formatTenths(int64_t tenths);

// Fastest first; of equal times the earlier one stays ahead, so a round that only equals a kept time is never
// a new best, and one equal to the slowest of five full places is not kept.
class BestTimesTable {
public:
    BestTimesTable() = default;
    // Builds a table from entries already in order (parseBestTimes checks the order); at most keptBestTimes.
    explicit BestTimesTable(std::vector<BestTime> entries) : entries_(std::move(entries)) {}

    // Puts time in its place and drops what falls beyond the fifth; returns its place (0: the new best), or
    // nothing when it is not among the five.
    std::optional<std::size_t> insert(const BestTime& time);

    const std::vector<BestTime>& entries() const { return entries_; }
    // The fastest time kept, if any.
    std::optional<BestTime> best() const;

    bool operator==(const BestTimesTable&) const = default;

private:
    std::vector<BestTime> entries_;
};

// The file's text: a first line "taldor best times <count>", then one line "<M:SS.t> <YYYY-MM-DD>" per entry,
// fastest first, each ending with a newline.
std::string formatBestTimes(const BestTimesTable& table);

// What parseBestTimes found: the table, or the reason the text is damaged (with the line it is on, 1 for the
// first; 0 for the text as a whole).
struct BestTimesParse {
    std::optional<BestTimesTable> table;
    std::size_t line = 0;
    std::string problem;
    // For damaged text whose first line is ours: the times of its whole lines that read well, in the table's
    // order (at most keptBestTimes), so that one damaged line does not cost the player the rest.
    std::vector<BestTime> readable;
};

// Reads formatBestTimes's text back. Anything else is damaged: a missing or different first line, a count
// beyond keptBestTimes or that the lines do not match, a line that does not parse, a time or a date that cannot
// be (seconds from 60, month 13), times out of order, a line without its newline, anything after the last.
BestTimesParse parseBestTimes(const std::string& text);
