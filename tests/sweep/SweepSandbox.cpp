// Sandbox trees for the input sweep and a run of the game that a hang cannot stall.
#include "SweepSandbox.h"
#include "ChildProcess.h"
#include "GameTree.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace sweep {

// Bytes come back untranslated because of binary mode; a file that cannot be opened yields an
// empty string, not an error.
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

// A final newline adds no extra entry: "a\n\nb\n" gives "a", "" and "b", and empty text gives no
// lines.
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
    // The captures sit beside the working directory, not in it; for a Sandbox run that is
    // root/run.stdout.
    const fs::path outPath = workingDirectory.parent_path() / "run.stdout";
    const fs::path errPath = workingDirectory.parent_path() / "run.stderr";
    test_support::ChildLaunch launch;
    launch.arguments = {executable.string()};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.folder = workingDirectory;
    launch.out = test_support::StandardStream::file(outPath);
    launch.err = test_support::StandardStream::file(errPath);
    const test_support::ChildEnd end = test_support::runChild(launch, std::chrono::seconds(timeoutSeconds));
    RunOutcome outcome;
    outcome.timedOut = end.hung;
    outcome.exited = end.exited;
    outcome.exitStatus = end.status;
    outcome.signalNumber = end.signal;
    // Read only after runChild returns, on a timeout too, so a hung run still reports what it
    // wrote.
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

// The name alone picks the folder, so two live sandboxes must not share one: the second would wipe
// the first's tree.
Sandbox::Sandbox(const std::string& name) : root_(fs::temp_directory_path() / ("taldor_sweep_" + name))
{
    // Clears what an earlier run left behind, including a tree held by keepOnDisk.
    fs::remove_all(root_);
    fs::create_directories(work());
    executable = test_support::copyGameTree(tree());
}

Sandbox::~Sandbox()
{
    if (!keep_) {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

}  // namespace sweep
