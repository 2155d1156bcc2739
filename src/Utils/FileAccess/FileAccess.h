// The one way the game opens a file it reads, and the one description of a system error: an open never waits
// (a FIFO or a device under the name is refused unopened-for-long), only a regular file of a sane size is read,
// and it is read through the very descriptor that was checked. Every file read is remembered by its device and
// inode, so that no output of the run can be one of them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

// What a system error number means, as one line of text ("No such file or directory").
std::string errnoReason(int error);

// A file as the system knows it, whatever name it is reached by.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Why openForReading refused a file.
enum class ReadRefusal { none, cannotOpen, notRegularFile, tooLarge, systemCall };

// A file opened for reading by openForReading: the descriptor (blocking reads, closed on exec), or the refusal.
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }
    // Nothing under the name (or a folder on the way is a file): the quiet case of a file that is optional.
    bool missing() const { return missing_; }
    ReadRefusal refusalKind() const { return kind_; }
    // Why it was refused, without the file's name: "it is a FIFO, not a regular file", "No such file or directory".
    const std::string& reason() const { return reason_; }
    // The refusal as one line: "<kind> '<path>' cannot be read: <reason>" (the path printable); empty when open.
    const std::string& refusal() const { return refusal_; }

    // Every byte from the start (the descriptor's offset is moved). Empty optional with *problem (when given)
    // set when a read fails or the file grew beyond its limit meanwhile.
    std::optional<std::string> readAll(std::string* problem = nullptr);

private:
    friend ReadableFile openForReading(const std::string& path, const std::string& kind, std::uint64_t sizeLimit,
                                       bool remember);
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t sizeLimit_ = 0;
    FileIdentity identity_;
    bool missing_ = false;
    ReadRefusal kind_ = ReadRefusal::none;
    std::string reason_;
    std::string refusal_;
};

// Opens path for reading without ever waiting (O_NONBLOCK, O_NOCTTY, O_CLOEXEC), refuses what fstat shows is no
// regular file (a FIFO, a device, a folder, a socket) or holds more than sizeLimit bytes, then makes the
// descriptor's reads blocking again. kind names the file in the refusal ("the shader file"). The identity of a
// file opened is remembered (filesReadSoFar), unless it is one the game itself rewrites (the best times: remember
// false), which no output may be on other grounds.
ReadableFile openForReading(const std::string& path, const std::string& kind, std::uint64_t sizeLimit,
                            bool remember = true);

// The file's bytes in one call; on refusal or a failed read the optional is empty and *refusal (when given) holds
// the line naming the file and the reason, *missing (when given) whether nothing was under the name.
std::optional<std::string> readWholeFile(const std::string& path, const std::string& kind, std::uint64_t sizeLimit,
                                         std::string* refusal = nullptr, bool* missing = nullptr);

// A file openForReading opened, and the name it was first opened by.
struct ReadFileRecord {
    FileIdentity identity;
    std::string path;
};

// Every file openForReading has opened in this process, in order, each once by each name it was opened by.
std::vector<ReadFileRecord> filesReadSoFar();
// Whether the file was one of them.
bool wasReadSoFar(const FileIdentity& file);
// The name by which the game read the file, when one such name still leads to it (a file read and removed since
// may have left its inode to a new file, which the game has not read); empty otherwise.
std::optional<std::string> readByTheGame(const FileIdentity& file);

// A stream's bytes read from an opened file, from its start, through its checked descriptor: for a file read
// line by line (an input script of hours) rather than whole. A failed read ends the stream.
class FileReadBuffer final : public std::streambuf {
public:
    // file must outlive the buffer.
    explicit FileReadBuffer(const ReadableFile& file);

protected:
    int_type underflow() override;

private:
    int fd_;
    char bytes_[8192];
};
