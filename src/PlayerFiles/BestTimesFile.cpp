// The player's best times on disk.
#include "BestTimesFile.h"

#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "Log.h"
#include "PlayerFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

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

}  // namespace

fs::path keepAside(const fs::path& path)
{
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = path.string() + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const int error = renameWithoutReplacing(path, aside);
        if (error == 0) return aside;
        if (error != EEXIST) return {};
    }
    return {};
}

BestTimesLoad loadBestTimes(const fs::path& path)
{
    BestTimesLoad load;
    // Never an open that waits (a FIFO under the name), and never a link's target elsewhere taken for ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Nothing there (or a file where a folder on the way should be, which the write then tells of).
        if (errno == ENOENT || errno == ENOTDIR) return load;
        logWarning("The best times file " << quoted(path) << " cannot be read (" << reasonOf(errno)
                                          << "); no best times are kept this run");
        load.usable = false;
        return load;
    }
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        logWarning("The best times file " << quoted(path) << " is not a regular file; no best times are kept this run");
        load.usable = false;
        return load;
    }
    std::string text;
    bool tooLong = false;
    bool readFailed = false;
    for (;;) {
        char bytes[1024];
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) readFailed = true;
        if (count <= 0) break;
        text.append(bytes, static_cast<std::size_t>(count));
        if (text.size() > maximumBestTimesBytes) {
            tooLong = true;
            break;
        }
    }
    ::close(fd);
    if (readFailed) {
        logWarning("The best times file " << quoted(path) << " cannot be read; no best times are kept this run");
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
    const std::string where = parse.line == 0 ? std::string() : "line " + std::to_string(parse.line) + ": ";
    const fs::path aside = keepAside(path);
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
    if (kept != 0) {
        load.table = BestTimesTable(std::move(parse.readable));
        if (const std::string failure = saveBestTimes(path, load.table); !failure.empty()) {
            logWarning("Couldn't save the best times to " << quoted(path) << ": " << failure);
        }
    }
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

ClearedRound BestTimesKeeper::addClearedRound(int64_t roundMs, const std::string& date)
{
    ClearedRound cleared;
    cleared.tenths = tenthsOfRound(roundMs);
    if (usable_) {
        // What another game wrote meanwhile counts too.
        BestTimesLoad load = loadBestTimes(path_);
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
