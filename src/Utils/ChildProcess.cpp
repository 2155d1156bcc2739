// A program run as a child of the game, with a deadline.
#include "ChildProcess.h"

#include "Deadline.h"
#include "FileAccess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::size_t maximumOutput = std::size_t{64} * 1024;

// Owns what runProgram opened until it is done with it.
class SpawnParts {
public:
    SpawnParts()
    {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnParts()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
        for (const int fd : pipe_) {
            if (fd >= 0) ::close(fd);
        }
    }
    SpawnParts(const SpawnParts&) = delete;
    SpawnParts& operator=(const SpawnParts&) = delete;

    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    int pipe_[2] = {-1, -1};
};

// Ends a child that outlived its time, and reaps it.
void killAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    ProgramRun run;
    if (arguments.empty()) {
        run.startProblem = "no program";
        return run;
    }
    SpawnParts parts;
    if (::pipe2(parts.pipe_, O_CLOEXEC) != 0) {
        run.startProblem = errnoReason(errno);
        return run;
    }
    // The child's standard output is the pipe's write end (dup2 clears its close-on-exec flag); everything else
    // of ours closes on exec.
    posix_spawn_file_actions_adddup2(&parts.actions_, parts.pipe_[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&parts.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&parts.actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No signal blocked, and every one at its default action: the game's blocked stop signals and its ignored
    // SIGPIPE would otherwise pass on through the exec.
    sigset_t none;
    sigemptyset(&none);
    sigset_t every;
    sigemptyset(&every);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaddset(&every, signal);
    }
    posix_spawnattr_setsigmask(&parts.attributes_, &none);
    posix_spawnattr_setsigdefault(&parts.attributes_, &every);
    posix_spawnattr_setflags(&parts.attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));  // NOLINT
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &parts.actions_, &parts.attributes_, argv.data(), environ);
    ::close(parts.pipe_[1]);
    parts.pipe_[1] = -1;
    if (spawned != 0) {
        run.startProblem = errnoReason(spawned);
        return run;
    }
    run.started = true;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto msLeft = [&deadline] { return msUntil(deadline); };
    // Its output up to the end of the pipe (every writer gone) or the deadline.
    bool open = true;
    while (open) {
        pollfd entry{parts.pipe_[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, msLeft());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[4096];
        const ssize_t count = ::read(parts.pipe_[0], bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            open = false;
        } else if (run.output.size() < maximumOutput) {
            run.output.append(bytes, std::min(static_cast<std::size_t>(count), maximumOutput - run.output.size()));
        }
    }
    // Then its end, within what is left of the time.
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            run.finished = true;
            if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (open || msLeft() == 0) {
            killAndReap(child);
            break;
        }
        ::poll(nullptr, 0, std::min(msLeft(), 5));
    }
    return run;
}
