// Output files of the game written through a temporary file and a rename, with every system call checked.
#include "CheckedFileWriter.h"

#include "FileAccess.h"
#include "StopSignalWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>

namespace {

constexpr std::size_t bufferSize = std::size_t{64} * 1024;
// How often an output pipe without a reader is tried again while the game waits for one.
constexpr int readerRetryMs = 50;
// Once a stop signal came, how long a pipe or a device may take to accept the next bytes before the file is
// given up: a reader that reads goes on, one that stopped reading holds the game no longer.
constexpr int afterStopMs = 200;
const char* const stoppedReason = "the run was ended by a stop signal before the file was finished";

// ---- What an unfinished output leaves, for the stop-signal watchdog to remove when it ends the run ----

// Each writer's temporary file (its name) or file written in place (its descriptor and its whole lines' length).
struct OpenOutput {
    enum State { free, filling, temporary, inPlace };
    std::atomic<int> state{free};
    char path[PATH_MAX]{};
    int fd = -1;
    std::atomic<off_t> wholeLines{0};
};

constexpr int openOutputSlots = 16;
OpenOutput gOpenOutputs[openOutputSlots];
// Once the watchdog ends the run no writer starts a write, an open or a rename any more.
std::atomic<bool> gEnding{false};
std::atomic<int> gUnderway{0};
// How long the watchdog lets a write to a regular file under way end.
constexpr long underwayGraceMs = 100;

// Marks a write, an open or a rename under way: the watchdog's clean-up waits for it (briefly), and none starts
// once the clean-up began.
class Underway {
public:
    Underway() { gUnderway.fetch_add(1); }
    ~Underway() { gUnderway.fetch_sub(1); }
    Underway(const Underway&) = delete;
    Underway& operator=(const Underway&) = delete;
    static bool allowed() { return !gEnding.load(); }
};

// Called by the watchdog: every temporary file removed, every file written in place cut back to its whole lines.
void removeUnfinishedOutputs()
{
    gEnding.store(true);
    for (long waited = 0; gUnderway.load() != 0 && waited < underwayGraceMs; ++waited) {
        const timespec step{0, 1000000L};
        ::nanosleep(&step, nullptr);
    }
    for (OpenOutput& output : gOpenOutputs) {
        const int state = output.state.load();
        if (state == OpenOutput::temporary) ::unlink(output.path);
        if (state == OpenOutput::inPlace) {
            [[maybe_unused]] const int cut = ::ftruncate(output.fd, output.wholeLines.load());
        }
    }
}

// A slot for an output, or -1 when every slot is taken (the output then goes without the watchdog's clean-up).
int registerOutput(OpenOutput::State state, const std::string& path, int fd)
{
    static const bool registered = (stop_signal_watch::atForcedEnd(&removeUnfinishedOutputs), true);
    (void)registered;
    if (path.size() >= PATH_MAX) return -1;
    for (int slot = 0; slot < openOutputSlots; ++slot) {
        OpenOutput& output = gOpenOutputs[slot];
        int expected = OpenOutput::free;
        if (!output.state.compare_exchange_strong(expected, OpenOutput::filling)) continue;
        std::memcpy(output.path, path.c_str(), path.size() + 1);
        output.fd = fd;
        output.wholeLines.store(0);
        output.state.store(state);
        return slot;
    }
    return -1;
}

void unregisterOutput(int& slot)
{
    if (slot >= 0) gOpenOutputs[slot].state.store(OpenOutput::free);
    slot = -1;
}

// The standard output or standard error descriptor when target is the file it writes to (for example
// /dev/stdout while the console is redirected into a file), otherwise -1.
int consoleStreamOf(const struct stat& target)
{
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(stream, &open) == 0 && open.st_dev == target.st_dev && open.st_ino == target.st_ino) {
            return stream;
        }
    }
    return -1;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The temporary file's name for base: "<base>.tmp-<pid>-<n>", with base cut so that the whole stays within the
// file-name limit (a name the file system accepts must never fail for its temporary name's sake).
std::string temporaryName(const std::string& base, unsigned sequence)
{
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence);
    const std::size_t room = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
    return base.substr(0, room) + suffix;
}

}  // namespace

CheckedFileWriter::CheckedFileWriter(std::string path, Placement placement) : path_(std::move(path)), finalPath_(path_)
{
    buffer_.reserve(bufferSize);
    if (path_.empty()) {
        fail(ENOENT);
        return;
    }
    struct stat target {};
    // An entry replaced as it is is looked at as it is: a link is not followed.
    const bool ownEntry = placement == Placement::replaceEntry;
    const bool exists = (ownEntry ? ::lstat(path_.c_str(), &target) : ::stat(path_.c_str(), &target)) == 0;
    const int console = exists && !ownEntry ? consoleStreamOf(target) : -1;
    if (console >= 0) {
        // Replacing the console's file would cut the console off, and a second descriptor would write over its
        // lines: write through the console's own descriptor, in order with its lines.
        consoleStream_ = true;
        waitsForReader_ = true;
        fd_ = ::fcntl(console, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) fail(errno);
        return;
    }
    // The last guard of one name, one file: a file the game has read (found after the options were checked, a
    // file under a name the check could not see) is never overwritten by an output.
    if (placement != Placement::replaceKept && exists && S_ISREG(target.st_mode) &&
        readByTheGame(FileIdentity{target.st_dev, target.st_ino})) {
        fail("it is a file the game reads");
        return;
    }
    if (exists && !S_ISREG(target.st_mode) && !ownEntry) {
        // Nothing to replace atomically (a device, a pipe): write where the name points, as any program does.
        openWithoutBlocking();
        return;
    }
    const Underway underway;
    if (!Underway::allowed()) {
        fail(stoppedReason);
        return;
    }
    if (placement == Placement::inPlace) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(errno);
        keepsWholeLines_ = fd_ >= 0;
        if (keepsWholeLines_) slot_ = registerOutput(OpenOutput::inPlace, path_, fd_);
        return;
    }
    if (exists && !ownEntry) {
        struct stat link {};
        if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // Replace the file the link points at, not the link.
            if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
                finalPath_ = resolved;
                std::free(resolved);
            }
        }
    }
    // Unique per process and call, so that two runs writing the same name never share a temporary file.
    static unsigned sequence = 0;
    const std::string base = finalPath_.substr(directoryOf(finalPath_).size());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = directoryOf(finalPath_) + temporaryName(base, sequence++);
        // Named to the watchdog before it exists, so that no moment leaves a temporary file it does not know.
        slot_ = registerOutput(OpenOutput::temporary, tempPath_, -1);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            unregisterOutput(slot_);
            errno = error;
        }
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        fail(errno);
        tempPath_.clear();
        return;
    }
    if (exists && S_ISREG(target.st_mode) && ::fchmod(fd_, target.st_mode & 07777) != 0) fail(errno);
}

void CheckedFileWriter::openWithoutBlocking()
{
    waitsForReader_ = true;
    // Never an open(2) that waits: a pipe without a reader is tried again until one comes, and given up when a
    // stop signal comes first (or came before).
    for (;;) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) return;
        const int error = errno;
        if (error == EINTR) continue;
        // Only a FIFO gets a reader later: a socket reached by its name (through /proc/self/fd, say) never opens.
        struct stat entry {};
        if (error != ENXIO || ::stat(path_.c_str(), &entry) != 0 || !S_ISFIFO(entry.st_mode)) {
            fail(error);
            return;
        }
        if (stop_signal_watch::waitFor(-1, 0, readerRetryMs) == stop_signal_watch::Wait::stopped) {
            fail("no reader opened the pipe before the run was stopped");
            return;
        }
    }
}

CheckedFileWriter::~CheckedFileWriter()
{
    const Underway underway;
    if (!Underway::allowed()) return;  // the watchdog is ending the run, and removes what is left
    if (fd_ >= 0) ::close(fd_);
    if (!finished_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    unregisterOutput(slot_);
}

void CheckedFileWriter::flush()
{
    if (failure_.empty() && !finished_) flushBuffer();
}

void CheckedFileWriter::fail(int error)
{
    fail(errnoReason(error));
}

void CheckedFileWriter::fail(std::string reason)
{
    if (failure_.empty()) failure_ = std::move(reason);
}

void CheckedFileWriter::write(const void* data, std::size_t size)
{
    if (!failure_.empty() || finished_) return;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && failure_.empty()) {
        const std::size_t room = bufferSize - buffer_.size();
        const std::size_t part = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + part);
        bytes += part;
        size -= part;
        if (buffer_.size() == bufferSize) flushBuffer();
    }
}

void CheckedFileWriter::flushBuffer()
{
    if (consoleStream_) {
        // Lines the game has buffered for the console go first, as they were written first.
        std::cout.flush();
        std::fflush(nullptr);
    }
    std::size_t done = 0;
    while (done < buffer_.size() && failure_.empty()) {
        const char* rest = buffer_.data() + done;
        const std::size_t left = buffer_.size() - done;
        ssize_t written = -1;
        if (waitsForReader_) {
            written = stop_signal_watch::writeWhenReady(fd_, rest, left, afterStopMs);
        } else {
            const Underway underway;
            if (!Underway::allowed()) {
                fail(stoppedReason);
                break;
            }
            written = ::write(fd_, rest, left);
        }
        if (written < 0) {
            if (errno == ECANCELED) {
                fail("it took no more bytes once the run was stopped");
            } else if (errno != EINTR) {
                fail(errno);
            }
        } else if (written == 0) {
            fail("the file took no more bytes");
        } else {
            // A short count is normal for pipes; the rest goes in the next call, whose error (a full disk,
            // a file size limit) is the reason we report.
            const char* part = buffer_.data() + done;
            const auto count = static_cast<std::size_t>(written);
            for (std::size_t i = count; i > 0; --i) {
                if (part[i - 1] == '\n') {
                    wholeLinesLength_ = fileLength_ + static_cast<off_t>(i);
                    break;
                }
            }
            fileLength_ += static_cast<off_t>(count);
            done += count;
            if (slot_ >= 0) gOpenOutputs[slot_].wholeLines.store(wholeLinesLength_);
        }
    }
    buffer_.clear();
    // The part of a line that reached the file before the failure goes again: a reader of the file (a replay)
    // must never take a cut line ("16" of "160") for a whole one.
    if (!failure_.empty() && keepsWholeLines_ && fileLength_ != wholeLinesLength_) {
        const Underway underway;
        if (Underway::allowed() && ::ftruncate(fd_, wholeLinesLength_) == 0) fileLength_ = wholeLinesLength_;
    }
}

bool CheckedFileWriter::finish()
{
    if (finished_) return false;
    finished_ = true;
    if (failure_.empty()) flushBuffer();
    // Some file systems report a lost write only when the data is synced or the file closed.
    struct stat written {};
    const bool regular = fd_ >= 0 && ::fstat(fd_, &written) == 0 && S_ISREG(written.st_mode);
    if (failure_.empty() && regular && ::fsync(fd_) != 0) fail(errno);
    const Underway underway;
    if (!Underway::allowed()) {
        // The watchdog is ending the run: the temporary file and the descriptor are its to remove and to cut.
        fail(stoppedReason);
        return false;
    }
    // The file written in place stays the watchdog's to cut until it is closed.
    if (tempPath_.empty()) unregisterOutput(slot_);
    if (fd_ >= 0) {
        if (::close(fd_) != 0) fail(errno);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        if (failure_.empty() && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) fail(errno);
        if (!failure_.empty()) ::unlink(tempPath_.c_str());
    }
    unregisterOutput(slot_);
    return failure_.empty();
}

std::string writeFileChecked(const std::string& path, std::string_view bytes, CheckedFileWriter::Placement placement)
{
    CheckedFileWriter writer(path, placement);
    writer.write(bytes);
    writer.finish();
    return writer.failure();
}
