// One name, one file: an output is refused when it is a file the game keeps (the player's best times, whether
// there yet or not), the game's own program, a file the run has read, or another output through a link or a
// bind mount. Files are known by their identity, names not yet there by their folder's identity and their name.
#include "FileAccess.h"
#include "OutputNames.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputNamesTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_;
    const fs::path directory = temporary_.path();
    const fs::path bestTimes = directory / "data/taldor/best-times.txt";

    static NamedFile output(const std::string& option, const fs::path& path)
    {
        return NamedFile{option, path.string(), path.string(), true};
    }
};

TEST_F(OutputNamesTest, AnOutputIsRefusedWhenItIsAFileTheGameKeepsOrReadsOrItsOwnProgram)
{
    fs::create_directories(bestTimes.parent_path());
    temporary_.writeFile("read.ini", "[camera]\nfov = 50\n");
    ASSERT_TRUE(openForReading((directory / "read.ini").string(), "The test file", 1000).isOpen());
    fs::create_symlink(bestTimes, directory / "times-link.txt");
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const std::vector<KeptFile> kept = {{"the player's best times", bestTimes.string()}};
    struct Case {
        const char* name;
        fs::path path;
        bool bestTimesThere;
        std::string refusal;  // after "--state_report '<path>' names the same file as "
    };
    const std::vector<Case> cases = {
        {"the best times, not yet there", bestTimes, false, "the player's best times '" + bestTimes.string() + "'"},
        {"the best times", bestTimes, true, "the player's best times '" + bestTimes.string() + "'"},
        {"a link to the best times", directory / "times-link.txt", true,
         "the player's best times '" + bestTimes.string() + "'"},
        {"the best times by another spelling", directory / "data/./taldor/../taldor/best-times.txt", true,
         "the player's best times '" + bestTimes.string() + "'"},
        {"the game's program", program, true, "the game's own program '" + program.string() + "'"},
        {"a file read", directory / "read.ini", true,
         "a file the game reads '" + (directory / "read.ini").string() + "'"},
        {"a file of its own", directory / "report.json", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bestTimes);
        if (c.bestTimesThere) std::ofstream(bestTimes) << "taldor best times 1\n0:41.2 2026-12-17\n";
        const std::string refusal = findSharedFile({output("--state_report", c.path)}, kept);
        EXPECT_EQ(refusal, c.refusal.empty()
                               ? ""
                               : "--state_report '" + c.path.string() + "' names the same file as " + c.refusal);
    }
}

// The cache folder fills with files of the game's own (the pipeline cache at the end of the run, under a name of
// the device's): no output lands inside it, whether the folder is there yet or not, by any spelling or link.
TEST_F(OutputNamesTest, AnOutputInsideAKeptFolderIsRefused)
{
    const fs::path cache = directory / "cache/taldor";
    const std::vector<KeptFile> kept = {{"the game's cache folder", cache.string(), true}};
    fs::create_directory_symlink(directory / "cache", directory / "cache-link");
    struct Case {
        const char* name;
        fs::path path;
        bool folderThere;
        bool refused;
    };
    const Case cases[] = {
        {"a future pipeline cache, the folder not yet there", cache / "pipelines-00010005-00000000.bin", false, true},
        {"a future pipeline cache", cache / "pipelines-00010005-00000000.bin", true, true},
        {"through a linked folder", directory / "cache-link/taldor/x.json", true, true},
        {"by another spelling, the folder not yet there", directory / "cache/./taldor/../taldor/x.json", false, true},
        {"beside the folder", directory / "cache/x.json", true, false},
        {"inside a folder of its own below it", cache / "mine/x.json", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cache);
        if (c.folderThere) fs::create_directories(cache / "mine");
        const std::string refusal = findSharedFile({output("--state_report", c.path)}, kept);
        EXPECT_EQ(refusal, c.refused ? "--state_report '" + c.path.string() +
                                           "' names a file inside the game's cache folder '" + cache.string() + "'"
                                     : "");
    }
}

// A descriptor of the game's own by its name: one not open at the check would be a descriptor the game opens for
// itself later (its X server's socket, a pipe of its own), and is refused; one it was given (a shell's
// ">(command)", "9> file") is an output like any other.
TEST_F(OutputNamesTest, ADescriptorTheGameWasNotGivenIsRefused)
{
    int given[2] = {-1, -1};
    ASSERT_EQ(::pipe(given), 0);
    const int notOpen = ::dup(given[1]);
    ASSERT_GE(notOpen, 0);
    ::close(notOpen);
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {"/proc/self/fd/" + std::to_string(notOpen), true},
        {"/dev/fd/" + std::to_string(notOpen), true},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(notOpen), true},
        {"/proc/self/fd/" + std::to_string(given[1]), false},
        {"/dev/fd/" + std::to_string(given[1]), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(findSharedFile({output("--state_report", c.path)}),
                  c.refused ? "--state_report '" + c.path +
                                  "' names a descriptor the game was not given: it would be one the game opens for "
                                  "itself"
                            : "");
    }
    ::close(given[0]);
    ::close(given[1]);
}

// Two outputs not yet there, named through a link to their folder: one file, refused.
TEST_F(OutputNamesTest, TwoNamesThroughALinkedFolderAreOneFile)
{
    fs::create_directories(directory / "a");
    fs::create_directory_symlink(directory / "a", directory / "b");
    EXPECT_EQ(findSharedFile({output("--state_report", directory / "a/x.json"),
                              output("--benchmark_csv", directory / "b/x.json")}),
              "--benchmark_csv '" + (directory / "b/x.json").string() + "' names the same file as --state_report '" +
                  (directory / "a/x.json").string() + "'");
    EXPECT_EQ(findSharedFile({output("--state_report", directory / "a/x.json"),
                              output("--benchmark_csv", directory / "b/y.json")}),
              "");
}

// A folder mounted a second time elsewhere (mount --bind) is one folder: two outputs through it are one file.
TEST_F(OutputNamesTest, TwoNamesThroughABindMountAreOneFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root; the test runs as another user";
    fs::create_directories(directory / "a");
    fs::create_directories(directory / "b");
    if (::mount((directory / "a").c_str(), (directory / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "this machine allows no bind mount here (" << std::strerror(errno) << ")";
    }
    const std::string refusal = findSharedFile(
        {output("--state_report", directory / "a/x.json"), output("--benchmark_csv", directory / "b/x.json")});
    ::umount((directory / "b").c_str());
    EXPECT_EQ(refusal, "--benchmark_csv '" + (directory / "b/x.json").string() +
                           "' names the same file as --state_report '" + (directory / "a/x.json").string() + "'");
}

}  // namespace
