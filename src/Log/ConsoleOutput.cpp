// std::cout on standard output, every write waiting through the stop-signal watch.
#include "ConsoleOutput.h"

#include "StopSignalWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace taldor_log {

namespace {

constexpr std::size_t flushBytes = 4096;

// Unbuffered as seen from the stream (every character reaches the buffer under its lock), so that threads
// writing at once never corrupt it, as with the C library's own stream.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        append(&character, 1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (count > 0) append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        const std::lock_guard lock(mutex_);
        send();
        return 0;
    }

private:
    void append(const char* text, std::size_t count)
    {
        const std::lock_guard lock(mutex_);
        waiting_.append(text, count);
        if (waiting_.size() >= flushBytes || (terminal_ && std::memchr(text, '\n', count) != nullptr)) send();
    }

    // A console that has gone (a closed pipe) or that takes nothing once a stop signal came loses the rest:
    // the game's lines are never worth a hung game.
    void send()
    {
        std::size_t done = 0;
        while (done < waiting_.size()) {
            const ssize_t written =
                stop_signal_watch::writeWhenReady(fd_, waiting_.data() + done, waiting_.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        waiting_.clear();
    }

    const int fd_;
    const bool terminal_;
    std::mutex mutex_;
    std::string waiting_;
};

}  // namespace

void ownStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: fd itself, as every one below it is open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void routeConsoleOutput()
{
    // Never destroyed: std::cout is flushed at exit after every other static object is gone.
    static ConsoleBuffer* const buffer = new ConsoleBuffer(STDOUT_FILENO);
    std::cout.rdbuf(buffer);
}

}  // namespace taldor_log
