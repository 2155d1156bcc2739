// Sandbox trees for the input sweep and a run of the game that a hang cannot stall.
#include "SweepSandbox.h"
#include "TestPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace sweep {

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

RunOutcome runBounded(const fs::path& executable, const std::vector<std::string>& arguments,
                      const fs::path& workingDirectory, int timeoutSeconds)
{
    const fs::path outPath = workingDirectory.parent_path() / "run.stdout";
    const fs::path errPath = workingDirectory.parent_path() / "run.stderr";

    std::vector<std::string> argumentStrings{executable.string()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    RunOutcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            outcome.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

Sandbox::Sandbox(const std::string& name) : root_(fs::temp_directory_path() / ("taldor_sweep_" + name))
{
    fs::remove_all(root_);
    fs::create_directories(tree() / "bin");
    fs::create_directories(work());
    fs::copy(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets", tree() / "assets", fs::copy_options::recursive);
    writeFile(tree() / "CMakeLists.txt", "# project root marker for the asset lookup\n");
    executable = tree() / "bin" / "taldor";
    fs::copy_file(testPath("TALDOR_EXECUTABLE"), executable);
}

Sandbox::~Sandbox()
{
    if (!keep_) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

}  // namespace sweep
