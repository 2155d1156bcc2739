// Output files of the game (screenshot, state report, frame times): every failure is caught and named, and a
// reader never finds a half-written file under the final name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Writes one file through a temporary file beside it ("<name>.tmp-<pid>-<n>", same directory so that the
// rename stays on one file system; the name part is cut so that the temporary name stays within the file-name
// limit) and renames it onto the name at the end, keeping the permissions of a file it replaces; a symbolic link
// to a regular file keeps pointing at the replaced file. Placement::inPlace writes the name itself from the
// start instead, for a file of lines that must hold everything written so far when the game is killed (see
// flush()); a write that fails there (a full disk, a file size limit) leaves the file ending at the last whole
// line that reached it, never within a line. Placement::replaceEntry is for a file in a folder of the game's
// own (its caches): whatever the name holds (a symbolic link, a FIFO, a device) is replaced by the new file
// itself, never written through. A
// name that already exists and is not a regular file (a device such as /dev/null or /dev/full, a pipe) is
// written in place as well and checked the same way; the file that standard output or standard error goes to (named as
// /dev/stdout, say) is written through that stream's descriptor, after the lines already there. Neither the open
// nor a write of a pipe or a device ever waits beyond a stop signal (StopSignalWatch.h): an output pipe that no
// reader opens is given up when one comes, and so is one whose reader stops taking bytes after it. When the
// stop-signal watchdog ends a run that did not end in time, it removes every writer's temporary file and cuts a
// file written in place back to its last whole line (StopSignalWatch.h): no output is ever left torn.
// Single-threaded use; errors are remembered, never thrown.
class CheckedFileWriter {
public:
    // replaceKept: a file of the player's that the game itself read and now writes back (its settings from the
    // menu), replaced as with replace although the game read it.
    enum class Placement { replace, inPlace, replaceEntry, replaceKept };

    // Opens the temporary file (or the target itself, see above); a failure shows in failure().
    explicit CheckedFileWriter(std::string path, Placement placement = Placement::replace);
    // Removes the temporary file unless finish() succeeded.
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    // Appends bytes (buffered); ignored after the first failure.
    void write(const void* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Hands what is buffered to the file now (one system call; no sync).
    void flush();

    // Writes what is buffered, syncs and closes the file and renames it onto the name. True when every byte
    // reached the file; false otherwise, with the target left as it was before (written in place: as far as
    // the writing got). Call once.
    bool finish();

    // Empty while all went well; otherwise the system's reason for the first failure ("No space left on
    // device", "Is a directory", ...).
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return path_; }

private:
    void fail(int error);
    void fail(std::string reason);
    void flushBuffer();
    void openWithoutBlocking();

    std::string path_;       // the name the caller sees
    std::string finalPath_;  // the file the rename replaces (the link's target for a symbolic link)
    std::string tempPath_;   // empty when writing in place
    int fd_ = -1;
    std::vector<char> buffer_;
    std::string failure_;
    bool finished_ = false;
    bool consoleStream_ = false;    // writing through standard output's or standard error's descriptor
    bool waitsForReader_ = false;   // a pipe, a device or a console: every write waits through the stop watch
    bool keepsWholeLines_ = false;  // a regular file written in place: cut back to its last whole line on failure
    off_t fileLength_ = 0;          // bytes that reached the file written in place
    off_t wholeLinesLength_ = 0;    // of them, those up to and including the last newline
    int slot_ = -1;                 // the watchdog's note of the temporary file or of the file written in place
};

// Writes bytes to path through a CheckedFileWriter; returns "" on success, otherwise the reason it failed.
std::string writeFileChecked(const std::string& path, std::string_view bytes,
                             CheckedFileWriter::Placement placement = CheckedFileWriter::Placement::replace);
