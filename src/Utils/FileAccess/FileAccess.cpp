// The one way the game opens a file it reads.
#include "FileAccess.h"

#include "ConsoleText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

// Opens files for reading under fixed checks, reads them whole or as a stream, and keeps a
// process-wide list of what was opened. openForReading yields a ReadableFile that owns a checked
// descriptor or carries the text of a refusal; readAll and FileReadBuffer then read through that
// descriptor, sharing its one file offset. readWholeFile joins opening and reading in one call.
// This mutex guards the list, which the query functions search or copy.
std::mutex gReadMutex;
std::vector<ReadFileRecord> gRead;

// The caller must hold gReadMutex; locking a std::mutex again in the same thread is undefined.
bool knownLocked(const FileIdentity& file)
{
    return std::any_of(gRead.begin(), gRead.end(),
                       [&file](const ReadFileRecord& read) { return read.identity == file; });
}

// Each file once by each name it was opened by: a file removed since may have left its inode to another.
void rememberRead(const FileIdentity& file, const std::string& path)
{
    const std::lock_guard lock(gReadMutex);
    // The search and the insertion share one lock, so two threads opening the same file cannot
    // both add it.
    if (std::none_of(gRead.begin(), gRead.end(),
                     [&](const ReadFileRecord& read) { return read.identity == file && read.path == path; })) {
        gRead.push_back(ReadFileRecord{file, path});
    }
}

// What a non-regular file is, for its refusal.
std::string kindOfEntry(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode)) return "it is a character device, not a regular file";
    if (S_ISBLK(mode)) return "it is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

}  // namespace

std::string errnoReason(int error)
{
    return std::generic_category().message(error);
}

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0) ::close(fd_);
}

// Leaves -1 in the source, so that only one of the two destructors closes the descriptor.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), sizeLimit_(other.sizeLimit_), identity_(other.identity_),
      missing_(other.missing_), kind_(other.kind_), reason_(std::move(other.reason_)),
      refusal_(std::move(other.refusal_))
{}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        sizeLimit_ = other.sizeLimit_;
        identity_ = other.identity_;
        missing_ = other.missing_;
        kind_ = other.kind_;
        reason_ = std::move(other.reason_);
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

std::optional<std::string> ReadableFile::readAll(std::string* problem)
{
    const auto fail = [problem](std::string reason) -> std::optional<std::string> {
        if (problem != nullptr) *problem = std::move(reason);
        return std::nullopt;
    };
    if (fd_ < 0) return fail(reason_);
    // Rewinds first, so a second call, or one after a FileReadBuffer has read, still starts at the
    // first byte.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return fail("lseek: " + errnoReason(errno));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size_));
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail("read: " + errnoReason(errno));
        // The end is where read returns 0, not at size_: a file that shrank since it was opened
        // gives fewer bytes and no error.
        if (count == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(count));
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() > sizeLimit_) {
            return fail("it is larger than " + std::to_string(sizeLimit_) + " bytes");
        }
    }
    return bytes;
}

ReadableFile openForReading(const std::string& path, const std::string& kind, std::uint64_t sizeLimit, bool remember)
{
    ReadableFile file;
    file.sizeLimit_ = sizeLimit;
    // The reason is built before this is called, so errno is read before close can change it. file
    // is captured by reference, so returning it needs the explicit move.
    const auto refuse = [&](ReadRefusal why, std::string reason) {
        file.kind_ = why;
        if (file.fd_ >= 0) ::close(file.fd_);
        file.fd_ = -1;
        file.reason_ = std::move(reason);
        file.refusal_ = kind + " '" + printableText(path) + "' cannot be read: " + file.reason_;
        return std::move(file);
    };
    if (path.empty()) {
        file.missing_ = true;
        return refuse(ReadRefusal::cannotOpen, "no file name");
    }
    file.fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd_ < 0) {
        const int error = errno;
        // Other errors, such as EACCES, leave missing_ false: something may be there that cannot
        // be opened.
        file.missing_ = error == ENOENT || error == ENOTDIR;
        return refuse(ReadRefusal::cannotOpen, errnoReason(error));
    }
    struct stat status {};
    if (::fstat(file.fd_, &status) != 0) return refuse(ReadRefusal::systemCall, "fstat: " + errnoReason(errno));
    if (!S_ISREG(status.st_mode)) return refuse(ReadRefusal::notRegularFile, kindOfEntry(status.st_mode));
    // The sign is tested before the cast: -1 would become 2^64 - 1, which is not above a limit of
    // UINT64_MAX. A size equal to the limit is accepted.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > sizeLimit) {
        return refuse(ReadRefusal::tooLarge, "it is larger than " + std::to_string(sizeLimit) + " bytes");
    }
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return refuse(ReadRefusal::systemCall, "fcntl: " + errnoReason(errno));
    }
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    file.identity_ = FileIdentity{status.st_dev, status.st_ino};
    // Comes after all the checks, so a refused open adds nothing to the list.
    if (remember) rememberRead(file.identity_, path);
    return file;
}

std::optional<std::string> readWholeFile(const std::string& path, const std::string& kind, std::uint64_t sizeLimit,
                                         std::string* refusal, bool* missing)
{
    ReadableFile file = openForReading(path, kind, sizeLimit);
    if (missing != nullptr) *missing = file.missing();
    if (!file.isOpen()) {
        if (refusal != nullptr) *refusal = file.refusal();
        return std::nullopt;
    }
    std::string problem;
    std::optional<std::string> bytes = file.readAll(&problem);
    if (!bytes && refusal != nullptr) *refusal = kind + " '" + printableText(path) + "' cannot be read: " + problem;
    return bytes;
}

std::vector<ReadFileRecord> filesReadSoFar()
{
    const std::lock_guard lock(gReadMutex);
    return gRead;
}

bool wasReadSoFar(const FileIdentity& file)
{
    const std::lock_guard lock(gReadMutex);
    return knownLocked(file);
}

std::optional<std::string> readByTheGame(const FileIdentity& file)
{
    // Works on a copy of the list, so the mutex is not held during the stat calls.
    for (const ReadFileRecord& read : filesReadSoFar()) {
        struct stat now {};
        // A file read as a.ini and then deleted may pass its inode to a new b.ini: the identity
        // matches, but stat on a.ini fails, so that record does not count.
        if (read.identity == file && ::stat(read.path.c_str(), &now) == 0 &&
            FileIdentity{now.st_dev, now.st_ino} == file) {
            return read.path;
        }
    }
    return std::nullopt;
}

// Borrows the descriptor and does not close it; that stays with the ReadableFile.
FileReadBuffer::FileReadBuffer(const ReadableFile& file) : fd_(file.fd())
{
    if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
}

FileReadBuffer::int_type FileReadBuffer::underflow()
{
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    for (;;) {
        const ssize_t count = ::read(fd_, bytes_, sizeof bytes_);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return traits_type::eof();
        // The bytes just read become the get area, and the first is returned without being
        // consumed. to_int_type keeps a 0xFF byte distinct from eof.
        setg(bytes_, bytes_, bytes_ + count);
        return traits_type::to_int_type(*gptr());
    }
}
