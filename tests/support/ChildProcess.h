// Test support: the real executable started as a child of the test, in a folder and a process group of its own,
// with its standard descriptors chosen (a file, a descriptor of the test's such as a terminal, or none), and
// waited for with a deadline that fails loudly: a child still there at the deadline is killed, with its whole
// group, and named as hung.
#pragma once

#include "FileText.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// What one of the child's descriptors 0, 1 and 2 is.
struct StandardStream {
    enum class Kind { file, descriptor, closed };
    Kind kind = Kind::file;
    std::string path;  // Kind::file: opened for reading (descriptor 0) or created for writing (1, 2)
    int fd = -1;       // Kind::descriptor: one of the test's, duplicated

    static StandardStream file(const std::filesystem::path& path) { return {Kind::file, path.string(), -1}; }
    static StandardStream descriptor(int fd) { return {Kind::descriptor, "", fd}; }
    static StandardStream closed() { return {Kind::closed, "", -1}; }
};

struct ChildLaunch {
    std::vector<std::string> arguments;  // arguments[0] is the executable's path
    std::filesystem::path folder;        // the working directory
    std::vector<std::string> environment = inherited();
    StandardStream in = StandardStream::file("/dev/null");
    StandardStream out = StandardStream::file("/dev/null");
    StandardStream err = StandardStream::file("/dev/null");

    // The test's own environment, as "NAME=value" entries.
    static std::vector<std::string> inherited()
    {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
        return entries;
    }
};

// How a child ended.
struct ChildEnd {
    bool hung = false;    // still there at the deadline: killed with its group
    bool exited = false;  // through exit; false for a signal
    int status = -1;      // valid when exited
    int signal = 0;       // the signal that ended it, when !exited
};

class ChildProcess {
public:
    // Starts the child at once (with every signal at its default action and none blocked).
    explicit ChildProcess(ChildLaunch launch) : launch_(std::move(launch))
    {
        std::vector<char*> argv;
        for (std::string& argument : launch_.arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : launch_.environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string folder = launch_.folder.string();
        const StandardStream* streams[3] = {&launch_.in, &launch_.out, &launch_.err};

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec. Each source is opened above 2 first, so that
            // no stream's choice takes another's descriptor.
            ::setpgid(0, 0);
            int sources[3] = {-1, -1, -1};
            for (int fd = 0; fd < 3; ++fd) {
                const StandardStream& stream = *streams[fd];
                int opened = -1;
                if (stream.kind == StandardStream::Kind::file) {
                    opened = ::open(stream.path.c_str(), fd == 0 ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC), 0644);
                    if (opened < 0) ::_exit(127);
                } else if (stream.kind == StandardStream::Kind::descriptor) {
                    opened = stream.fd;
                }
                if (opened >= 0) {
                    sources[fd] = ::fcntl(opened, F_DUPFD, 10);
                    if (sources[fd] < 0) ::_exit(127);
                }
            }
            for (int fd = 0; fd < 3; ++fd) {
                if (sources[fd] >= 0) {
                    ::dup2(sources[fd], fd);
                    ::close(sources[fd]);
                } else {
                    ::close(fd);
                }
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(number, SIG_DFL);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }

    ~ChildProcess()
    {
        if (running()) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return !ended_; }

    // Sends the signal to the child alone, and notes when.
    void signal(int number)
    {
        signalled_ = std::chrono::steady_clock::now();
        ::kill(pid_, number);
    }

    // Milliseconds from the last signal() to the child's end, as waitEnd saw it (checks every 5 ms).
    long msFromSignalToEnd() const
    {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt_ - signalled_).count());
    }

    // Waits until the child ends or the deadline passes; a child still there then is killed, group and all.
    ChildEnd waitEnd(std::chrono::milliseconds deadline)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!ended_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                noteEnd(status);
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                noteEnd(status);
                end_.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // What the child's group left (a helper it started) goes with it.
        ::kill(-pid_, SIGKILL);
        return end_;
    }

    // Waits until state() holds, the child ends, or the deadline passes; true when state() held.
    bool waitFor(const std::function<bool()>& state, std::chrono::milliseconds deadline)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (state()) return true;
            int status = 0;
            if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) noteEnd(status);
            if (ended_ || std::chrono::steady_clock::now() > until) return state();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    void noteEnd(int status)
    {
        ended_ = true;
        endedAt_ = std::chrono::steady_clock::now();
        end_.exited = WIFEXITED(status);
        end_.status = end_.exited ? WEXITSTATUS(status) : -1;
        end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    ChildLaunch launch_;
    pid_t pid_ = -1;
    bool ended_ = false;
    ChildEnd end_;
    std::chrono::steady_clock::time_point signalled_{};
    std::chrono::steady_clock::time_point endedAt_{};
};

// Starts the child and waits for its end (see ChildProcess::waitEnd).
inline ChildEnd runChild(ChildLaunch launch, std::chrono::milliseconds deadline)
{
    ChildProcess child(std::move(launch));
    return child.waitEnd(deadline);
}

}  // namespace test_support
