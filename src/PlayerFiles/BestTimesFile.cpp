// The player's best times on disk.
#include "BestTimesFile.h"

#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "Deadline.h"
#include "FileAccess.h"
#include "FreeName.h"
#include "Log.h"
#include "PlayerFolders.h"
#include "StopSignalWatch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Moves from to to unless something is at to already. Returns 0, or the errno of the failure (EEXIST: taken).
int renameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a new link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

std::string quoted(const fs::path& path)
{
    return "'" + printableText(path.string()) + "'";
}

// A second name for the damaged file, taken without replacing anything: the table's own name keeps the file
// until the new table replaces it, so that a game reading it meanwhile never finds no table at all. Empty when no
// link can be made there (a file system without hard links), or the name is a symbolic link (the new table
// would be written through it into the file kept aside).
fs::path linkAside(const fs::path& path)
{
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) return {};
    return takeFreeName(path.string() + ".damaged", "",
                        [&path](const fs::path& aside) { return ::link(path.c_str(), aside.c_str()) == 0 ? 0 : errno; })
        .path;
}

}  // namespace

fs::path keepAside(const fs::path& path)
{
    return takeFreeName(path.string() + ".damaged", "",
                        [&path](const fs::path& aside) { return renameWithoutReplacing(path, aside); })
        .path;
}

BestTimesLoad loadBestTimes(const fs::path& path, bool lockTaken)
{
    BestTimesLoad load;
    // Never an open that waits (a FIFO under the name); a file too long for a table is read only as far as it
    // shows that, and then is damaged.
    ReadableFile file = openForReading(path.string(), "The best times file", UINT64_MAX, false);
    if (!file.isOpen()) {
        // Nothing there (or a file where a folder on the way should be, which the write then tells of).
        if (file.missing()) return load;
        if (file.refusalKind() == ReadRefusal::notRegularFile) {
            logWarning("The best times file " << quoted(path)
                                              << " is not a regular file; no best times are kept this run");
        } else {
            logWarning("The best times file " << quoted(path) << " cannot be read (" << file.reason()
                                              << "); no best times are kept this run");
        }
        load.usable = false;
        return load;
    }
    const int fd = file.fd();
    std::string text;
    bool tooLong = false;
    int readError = 0;
    for (;;) {
        char bytes[1024];
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) readError = errno;
        if (count <= 0) break;
        text.append(bytes, static_cast<std::size_t>(count));
        if (text.size() > maximumBestTimesBytes) {
            tooLong = true;
            break;
        }
    }
    if (readError != 0) {
        logWarning("The best times file " << quoted(path) << " cannot be read (read: " << errnoReason(readError)
                                          << "); no best times are kept this run");
        load.usable = false;
        return load;
    }
    BestTimesParse parse;
    if (tooLong) {
        parse.problem = "it is larger than " + std::to_string(maximumBestTimesBytes) + " bytes";
    } else {
        parse = parseBestTimes(text);
    }
    if (parse.table) {
        load.table = std::move(*parse.table);
        return load;
    }
    if (!lockTaken) {
        // Kept aside and begun anew by one game only: the others read what it began.
        file = ReadableFile();
        const BestTimesLock lock(path);
        return loadBestTimes(path, true);
    }
    const std::string where = parse.line == 0 ? std::string() : "line " + std::to_string(parse.line) + ": ";
    fs::path aside = linkAside(path);
    const bool linked = !aside.empty();
    if (!linked) aside = keepAside(path);
    if (aside.empty()) {
        // Nowhere to keep it: the table is not replaced either, so that nothing of the player's is lost.
        logWarning("The best times file " << quoted(path) << " is damaged (" << where << printableText(parse.problem)
                                          << ") and cannot be kept aside; no best times are kept this run");
        load.usable = false;
        return load;
    }
    // The new table begins with the times of the lines that read well, written at once so that the next game reads
    // them too; the damaged file keeps every byte the player had.
    const std::size_t kept = parse.readable.size();
    const std::string with = kept == 0   ? std::string()
                             : kept == 1 ? " with the time that reads well"
                                         : " with the " + std::to_string(kept) + " times that read well";
    logWarning("The best times file " << quoted(path) << " is damaged (" << where << printableText(parse.problem)
                                      << "); kept as " << quoted(aside) << ", a new table begins" << with);
    bool replaced = false;
    if (kept != 0) {
        load.table = BestTimesTable(std::move(parse.readable));
        if (const std::string failure = saveBestTimes(path, load.table); !failure.empty()) {
            logWarning("Couldn't save the best times to " << quoted(path) << ": " << failure);
        } else {
            replaced = true;
        }
    }
    // The damaged file under the table's name goes once it is kept aside and nothing replaced it.
    if (linked && !replaced) ::unlink(path.c_str());
    return load;
}

std::string saveBestTimes(const fs::path& path, const BestTimesTable& table)
{
    if (std::string problem = makeFolders(path.parent_path()); !problem.empty()) {
        return "its folder " + quoted(path.parent_path()) + " cannot be made (" + problem + ")";
    }
    return writeFileChecked(path.string(), formatBestTimes(table));
}

std::string localDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

BestTimesKeeper::BestTimesKeeper(fs::path path) : path_(std::move(path))
{
    BestTimesLoad load = loadBestTimes(path_);
    table_ = std::move(load.table);
    usable_ = load.usable;
}

BestTimesLock::BestTimesLock(const fs::path& table)
{
    // The folder that holds the table is locked, not a file: the table itself is replaced by every write, and a
    // lock file would be one more file of ours in the player's folder. A folder that cannot be made or opened is
    // told by the write that follows.
    const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
    if (std::string problem = makeFolders(folder); !problem.empty()) {
        problem_ = "its folder cannot be made (" + problem + ")";
        return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        problem_ = "open " + quoted(folder) + ": " + errnoReason(errno);
        return;
    }
    // Another game holds it only while it reads, merges and writes a few lines; a holder that never lets go (a
    // game stopped in a debugger) is waited for a few seconds, never for ever.
    const auto deadline = std::chrono::steady_clock::now() + bestTimesLockWait;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            problem_ = "flock " + quoted(folder) + ": " + errnoReason(errno);
            return;
        }
        if (msUntil(deadline) == 0) {
            heldElsewhere_ = true;
            problem_ = "its folder stayed locked by another game for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bestTimesLockWait).count()) +
                       " s";
            return;
        }
        // A stop signal ends the wait: the round is then written without the lock, as for a holder that never
        // lets go, rather than lost when the run is ended for not ending in time.
        if (stop_signal_watch::waitFor(-1, 0, std::min(msUntil(deadline), 10)) == stop_signal_watch::Wait::stopped) {
            heldElsewhere_ = true;
            problem_ = "its folder was locked by another game when the run was stopped";
            return;
        }
    }
}

BestTimesLock::~BestTimesLock()
{
    // Closing the descriptor lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

ClearedRound BestTimesKeeper::addClearedRound(int64_t roundMs, const std::string& date)
{
    ClearedRound cleared;
    cleared.tenths = tenthsOfRound(roundMs);
    // Held across the reload, the merge and the rename: another game's round in between would otherwise be lost.
    std::optional<BestTimesLock> lock;
    if (usable_) {
        lock.emplace(path_);
        if (lock->heldElsewhere()) {
            logWarning("The best times file " << quoted(path_) << " cannot be locked (" << lock->problem()
                                              << "); it is read and written without the lock");
        }
    }
    if (usable_) {
        // What another game wrote meanwhile counts too.
        BestTimesLoad load = loadBestTimes(path_, true);  // the lock was taken (or tried) above
        usable_ = load.usable;
        if (usable_) table_ = std::move(load.table);
    }
    cleared.place = table_.insert(BestTime{cleared.tenths, date});
    if (usable_ && cleared.place) {
        if (const std::string failure = saveBestTimes(path_, table_); !failure.empty()) {
            logWarning("Couldn't save the best times to " << quoted(path_) << ": " << failure);
        }
    }
    if (const std::optional<BestTime> best = table_.best()) cleared.bestTenths = best->tenths;
    return cleared;
}
