// The test stage's own plumbing. scripts/test.sh passes a stage without running it when a record says it passed
// with the same inputs (scripts/inputs-digest.py): every condition a developer can change that changes a
// stage's outcome must change the digest, or a record would let a failing stage through. And each test gets
// player folders that are new for it (tests/support/test-launcher.sh), so that nothing another test or an
// earlier run wrote there can change its outcome.
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The standard output of a shell command, and its exit status.
struct Ran {
    int status = -1;
    std::string output;
};
Ran runShell(const std::string& command)
{
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        ran.output.append(buffer, read);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The digest of the clone's inputs (no build folder) for the tests stage, with shell words run before it: "ulimit
// -f 1000;" or a command prefix "nice -n 3".
std::string digestWith(const std::string& before, const std::string& options = "")
{
    const std::string root = testPath("TALDOR_SOURCE_DIR");
    const Ran ran = runShell("cd " + quoted(root) + " && " + before + " python3 scripts/inputs-digest.py " + options +
                             " " + quoted(root) + " -- tests");
    EXPECT_EQ(ran.status, 0) << before << "\n" << ran.output;
    return ran.output;
}

// The index-th core this process may run on (from 0); empty when it may run on fewer.
std::string coreOfOurs(int index)
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return "";
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &cores) && index-- == 0) return std::to_string(core);
    }
    return "";
}

struct DigestCase {
    const char* name;
    std::string before;  // shell words run before the digest
    bool changes;        // whether the stage's outcome, and so the digest, may differ
};
void PrintTo(const DigestCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputsDigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(InputsDigestTest, ChangesWithEveryConditionThatCanChangeAStagesOutcome)
{
    const DigestCase& c = GetParam();
    const std::string plain = digestWith("");
    ASSERT_EQ(plain.size(), 65u) << plain;  // one hexadecimal SHA-256 and its line's end
    ASSERT_EQ(digestWith(""), plain) << "the same inputs give the same digest";
    if (c.changes) {
        EXPECT_NE(digestWith(c.before), plain) << c.before;
    } else {
        EXPECT_EQ(digestWith(c.before), plain) << c.before;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, InputsDigestTest,
    testing::Values(
        // Resource limits: under a file size limit of 1000 blocks the game's screenshots cannot be written.
        DigestCase{"fileSizeLimit", "ulimit -f 1000;", true},
        DigestCase{"virtualMemoryLimit", "ulimit -v 16000000;", true},
        DigestCase{"openFilesLimit", "ulimit -n 512;", true},
        // Files the tests write become unreadable to anyone else.
        DigestCase{"umask", "umask 077;", true},
        // Slower against the machine's other work.
        DigestCase{"niceLevel", "nice -n 3", true},
        // nproc counts these, and the stage runs as many tests at once as nproc says.
        DigestCase{"threadCount", "OMP_NUM_THREADS=1", true}, DigestCase{"threadLimit", "OMP_THREAD_LIMIT=2", true},
        // What the dynamic linker and the C library see in every program the stage starts before the tests'
        // own machine clears the environment.
        DigestCase{"libraryPath", "LD_LIBRARY_PATH=/nowhere", true},
        DigestCase{"libraryTunables", "GLIBC_TUNABLES=glibc.malloc.perturb=85", true},
        DigestCase{"searchPath", "PATH=/usr/bin:/bin", true}, DigestCase{"shellStartUp", "BASH_ENV=/nowhere", true},
        DigestCase{"temporaryFolder", "TMPDIR=/var/tmp", true},
        // Passed on to the tests themselves.
        DigestCase{"testVariable", "TALDOR_WAIT_SECONDS=7", true},
        // The records' own switches, and a variable that nothing of the stage reads.
        DigestCase{"rerunSwitch", "TALDOR_RERUN_TESTS=1", false},
        DigestCase{"unreadVariable", "UNREAD_BY_ANY=1", false}),
    [](const testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

// Which cores the stage may run on, not only how many: one core against another.
TEST(InputsDigest, TellsWhichCoresNotOnlyHowMany)
{
    if (coreOfOurs(1).empty()) GTEST_SKIP() << "this test runs on one core only";
    EXPECT_NE(digestWith("taskset -c " + coreOfOurs(0)), digestWith("taskset -c " + coreOfOurs(1)));
}

// The dynamic linker's configuration and cache decide which library every program of the stage loads.
TEST(InputsDigest, ListsTheDynamicLinkersConfigurationAndCache)
{
    const std::string listed = digestWith("", "--list");
    std::vector<fs::path> expected;
    for (const char* file : {"/etc/ld.so.conf", "/etc/ld.so.cache", "/etc/ld.so.preload"}) {
        if (fs::is_regular_file(file)) expected.emplace_back(file);
    }
    if (fs::is_directory("/etc/ld.so.conf.d")) {
        for (const auto& entry : fs::recursive_directory_iterator("/etc/ld.so.conf.d")) {
            if (entry.is_regular_file()) expected.push_back(entry.path());
        }
    }
    ASSERT_FALSE(expected.empty()) << "this machine has no dynamic linker configuration to list";
    for (const fs::path& file : expected) {
        EXPECT_NE(listed.find("machine file\t" + file.string() + "\t"), std::string::npos) << file << " not digested";
    }
}

// This test's own folders, as the launcher gave them, and two runs of the launcher one after the other: the
// second never sees what the first wrote into its folders, and nothing of the first is left.
TEST(TestFolders, EachTestsPlayerFoldersAreNewAndNoneIsLeftAfterIt)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* folder = std::getenv(name);
        ASSERT_NE(folder, nullptr) << name;
        EXPECT_FALSE(fs::exists(folder)) << name << " = " << folder << " exists before the test wrote anything";
    }
    const std::string launcher = quoted(testPath("TALDOR_SOURCE_DIR") + "/tests/support/test-launcher.sh");
    const Ran first = runShell(
        "bash " + launcher +
        " sh -c 'mkdir -p \"$XDG_CONFIG_HOME/taldor\" \"$XDG_DATA_HOME/taldor\" && "
        "echo \"[window]\" > \"$XDG_CONFIG_HOME/taldor/window.ini\" && echo x > \"$XDG_DATA_HOME/taldor/best.txt\" && "
        "echo \"$XDG_CONFIG_HOME\" && echo \"$XDG_DATA_HOME\"'");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<std::string> folders = lines(first.output);
    ASSERT_EQ(folders.size(), 2u) << first.output;
    for (const std::string& folder : folders) EXPECT_FALSE(fs::exists(folder)) << folder << " was left";
    const Ran second = runShell("bash " + launcher +
                                " sh -c 'test ! -e \"$XDG_CONFIG_HOME\" && test ! -e \"$XDG_DATA_HOME\" && "
                                "echo \"$XDG_CONFIG_HOME\" && echo \"$XDG_DATA_HOME\"'");
    ASSERT_EQ(second.status, 0) << "the second run found folders there:\n" << second.output;
    EXPECT_NE(lines(second.output), folders) << "both runs were given the same folders";
}

}  // namespace
