// Where the game keeps what it saves for the player: the data folder and the pictures folder.
#include "PlayerFolders.h"

#include "XdgFolders.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maximumOutput = std::size_t{64} * 1024;

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// The same folder, also through a link or a different spelling ("/home/a/", "/home/./a").
bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error);
}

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

fs::path playerDataDirectory(const std::string& xdgDataHome, const std::string& home)
{
    return xdgGameFolder(xdgDataHome, home, fs::path(".local") / "share");
}

fs::path playerDataDirectory()
{
    return playerDataDirectory(environmentValue("XDG_DATA_HOME"), homeDirectory());
}

std::string homeDirectory()
{
    std::string home = environmentValue("HOME");
    if (!home.empty() && fs::path(home).is_absolute()) return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
        return found->pw_dir;
    }
    return {};
}

std::string makeFolders(const fs::path& folder)
{
    if (folder.empty()) return "no folder (neither XDG_DATA_HOME nor HOME is an absolute path)";
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return std::generic_category().message(errno);
    }
    if (!isFolder(folder)) return "it is not a folder";
    return {};
}

fs::path choosePicturesDirectory(const PicturesChoice& choice)
{
    if (choice.xdgAnswer && fs::path(*choice.xdgAnswer).is_absolute() && isFolder(*choice.xdgAnswer) &&
        !(isFolder(choice.home) && sameFolder(*choice.xdgAnswer, choice.home))) {
        return *choice.xdgAnswer;
    }
    if (!choice.home.empty() && fs::path(choice.home).is_absolute() && isFolder(fs::path(choice.home) / "Pictures")) {
        return fs::path(choice.home) / "Pictures";
    }
    return choice.dataDirectory;
}

ProgramRun runProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    ProgramRun run;
    if (arguments.empty()) {
        run.startProblem = "no program";
        return run;
    }
    SpawnParts parts;
    if (::pipe2(parts.pipe_, O_CLOEXEC) != 0) {
        run.startProblem = std::generic_category().message(errno);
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
        run.startProblem = std::generic_category().message(spawned);
        return run;
    }
    run.started = true;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto msLeft = [&deadline] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(left < 0 ? 0 : left);
    };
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

std::optional<std::string> askPicturesDirectory()
{
    const ProgramRun run = runProgram({"xdg-user-dir", "PICTURES"}, std::chrono::seconds(1));
    if (!run.finished || run.exitStatus != 0) return std::nullopt;
    std::string answer = run.output.substr(0, run.output.find('\n'));
    if (answer.empty() || answer.front() != '/') return std::nullopt;
    return answer;
}
