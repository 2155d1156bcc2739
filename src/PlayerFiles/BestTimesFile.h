// The player's best times on disk: "best-times.txt" in the player's data folder, read at the start of a round
// played by hand and written through a temporary file and a rename whenever a cleared round joins the table.
#pragma once

#include "BestTimes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* bestTimesFileName = "best-times.txt";

// The longest a game waits for another to let the lock go.
inline constexpr std::chrono::milliseconds bestTimesLockWait{5000};

// A file of more than this is no table of ours: damaged.
inline constexpr std::size_t maximumBestTimesBytes = 4096;

// What loadBestTimes found.
struct BestTimesLoad {
    BestTimesTable table;  // the table read, or an empty one
    // False when the file is there but could not be read (no permission, not a regular file): the game then
    // leaves it alone, and keeps no best times this run.
    bool usable = true;
};

// Reads the table from path. No file: an empty table. A damaged file gets one WARNING line naming it and what is
// wrong, and is kept aside under "<name>.damaged" (or "<name>.damaged-2", "-3" ... when that is taken: an earlier
// one is never overwritten); the table then begins with the times of its lines that read well (written to path
// at once), or empty when none does or its first line is not ours. A file that cannot be read gets one WARNING
// line and is not usable. A damaged file is kept aside only under the table's lock (BestTimesLock), read again
// once it is held: another game starting at the same moment may have put it aside and begun the new table
// meanwhile, which is then the table read. lockTaken: the caller holds the lock already (or tried to).
BestTimesLoad loadBestTimes(const std::filesystem::path& path, bool lockTaken = false);

// Writes the table to path (making its folder when missing) through a temporary file beside it that is synced
// and renamed onto the name. Returns "" when it was written, otherwise the reason (no line is printed).
std::string saveBestTimes(const std::filesystem::path& path, const BestTimesTable& table);

// Renames path to the first free name of "<path>.damaged", "<path>.damaged-2", ... without ever replacing a file
// there. Returns the name it now has, or empty when it could not be moved.
std::filesystem::path keepAside(const std::filesystem::path& path);

// The exclusive lock (flock) on the folder that holds the table (made when missing), for as long as the object
// lives: the games that clear rounds at the same time take turns at the table's reload, merge and rename. Waits
// at most bestTimesLockWait.
class BestTimesLock {
public:
    explicit BestTimesLock(const std::filesystem::path& table);
    ~BestTimesLock();
    BestTimesLock(const BestTimesLock&) = delete;
    BestTimesLock& operator=(const BestTimesLock&) = delete;

    bool locked() const { return locked_; }
    // Another game held it for all of bestTimesLockWait.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Why it is not locked.
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    bool heldElsewhere_ = false;
    std::string problem_;
};

// The local date now, "YYYY-MM-DD".
std::string localDate();

// What a cleared round did to the table, for the overlay.
struct ClearedRound {
    int64_t tenths = 0;                 // the round's time
    std::optional<std::size_t> place;   // its place among the five (0: a new best), or nothing
    std::optional<int64_t> bestTenths;  // the best time now (this round's when it is the new best)
};

// The best times of a run played by hand: read when the run starts (so that a damaged file is told at once),
// read again and written whenever a round is cleared, so that two games played one after the other, or side
// by side, both count.
class BestTimesKeeper {
public:
    explicit BestTimesKeeper(std::filesystem::path path);

    // Enters a cleared round of roundMs (the round's clock) on date, and writes the table when it joins it; a
    // table that cannot be written gets one WARNING line naming the file and the reason.
    ClearedRound addClearedRound(int64_t roundMs, const std::string& date);

    const BestTimesTable& table() const { return table_; }

private:
    std::filesystem::path path_;
    BestTimesTable table_;
    bool usable_ = true;
};
