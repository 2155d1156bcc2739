// A private copy of the game (marker, assets, executable in bin/) with a working directory, and a bounded run of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sweep {

// How one run of the executable ended, with everything it wrote.
struct RunOutcome {
    bool timedOut = false;  // killed after the time limit: the game hung
    bool exited = false;    // ended through exit; false for a signal
    int exitStatus = -1;    // valid when exited
    int signalNumber = 0;   // valid when !exited
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs executable with arguments in workingDirectory; kills it after timeoutSeconds.
RunOutcome runBounded(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingDirectory, int timeoutSeconds);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> splitLines(const std::string& text);

// root/tree holds "CMakeLists.txt", assets/ and bin/taldor; root/work is the working directory of a run.
class Sandbox {
public:
    explicit Sandbox(const std::string& name);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path tree() const { return root_ / "tree"; }
    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path asset(const std::string& relative) const { return tree() / relative; }

    // The executable a run starts; a case may move it (for example out of the project tree).
    std::filesystem::path executable;

    void keepOnDisk() { keep_ = true; }

private:
    std::filesystem::path root_;
    bool keep_ = false;
};

}  // namespace sweep
