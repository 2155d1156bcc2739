// The Debian package as a player gets it: what it holds, what it depends on, what Debian's checkers say, its
// manual page against the game's own usage and the README's inputs, and the game unpacked from it.
#include "PpmImage.h"
#include "ReferenceFrame.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Command {
    int exitStatus = -1;
    std::string output;  // standard output and standard error together
};

Command runCommand(const std::string& command)
{
    Command result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> chunk{};
    for (std::size_t count; (count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        result.output.append(chunk.data(), count);
    }
    const int status = ::pclose(pipe);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Builds the package once and unpacks it into a temporary root for every test of the suite.
class PackageTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new fs::path(fs::temp_directory_path() / "taldor-package-test");
        fs::remove_all(*scratch_);
        fs::create_directories(*scratch_);
        const Command built =
            runCommand("TALDOR_BUILD_DIR=" + quoted(fs::path(testPath("TALDOR_BINARY_DIR"))) + " bash " +
                       quoted(fs::path(testPath("TALDOR_SOURCE_DIR")) / "scripts/package.sh"));
        packageLog_ = new std::string(built.output);
        const std::vector<std::string> output = lines(built.output);
        if (built.exitStatus == 0 && !output.empty()) {
            package_ = new fs::path(output.back());
            runCommand("dpkg-deb -x " + quoted(*package_) + " " + quoted(*scratch_ / "root"));
        }
    }

    static void TearDownTestSuite()
    {
        fs::remove_all(*scratch_);
        delete scratch_;
        delete package_;
        delete packageLog_;
    }

    void SetUp() override { ASSERT_NE(package_, nullptr) << "scripts/package.sh failed:\n" << *packageLog_; }

    static const fs::path& package() { return *package_; }
    static fs::path unpacked() { return *scratch_ / "root"; }
    static fs::path scratch() { return *scratch_; }

    static std::string controlField(const std::string& field)
    {
        const Command shown = runCommand("dpkg-deb -f " + quoted(package()) + " " + field);
        return shown.output.empty() ? "" : shown.output.substr(0, shown.output.find_last_not_of('\n') + 1);
    }

private:
    static inline fs::path* scratch_ = nullptr;
    static inline fs::path* package_ = nullptr;
    static inline std::string* packageLog_ = nullptr;
};

TEST_F(PackageTest, IsNamedForTheProjectVersionAndPassesDebiansCheckers)
{
    EXPECT_EQ(package().filename().string(), "taldor_" TALDOR_VERSION "_amd64.deb");
    EXPECT_EQ(controlField("Version"), TALDOR_VERSION);
    EXPECT_EQ(controlField("Section"), "games");

    const Command lintian = runCommand("lintian --fail-on error " + quoted(package()));
    EXPECT_EQ(lintian.exitStatus, 0) << lintian.output;
    for (const std::string& line : lines(lintian.output)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;

    const Command desktop =
        runCommand("desktop-file-validate " + quoted(unpacked() / "usr/share/applications/org.taldor.taldor.desktop"));
    EXPECT_EQ(desktop.exitStatus, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");
    const Command metainfo = runCommand("appstreamcli validate --no-net " +
                                        quoted(unpacked() / "usr/share/metainfo/org.taldor.taldor.metainfo.xml"));
    EXPECT_EQ(metainfo.exitStatus, 0) << metainfo.output;
    EXPECT_NE(readText(unpacked() / "usr/share/metainfo/org.taldor.taldor.metainfo.xml")
                  .find("<release version=\"" TALDOR_VERSION "\" date=\"2023-09-19\"/>"),
              std::string::npos);
}

TEST_F(PackageTest, HoldsTheStrippedGameItsDataAndDesktopFilesAndNoBuildPath)
{
    std::set<std::string> executables;
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(unpacked())) {
        const std::string relative = fs::relative(entry.path(), unpacked()).string();
        names.insert(entry.path().filename().string());
        if (entry.is_regular_file() && !entry.is_symlink() &&
            (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
            executables.insert(relative);
        }
    }
    EXPECT_EQ(executables, std::set<std::string>{"usr/lib/games/taldor/taldor"});
    // No test, benchmark or tool of the build under any name.
    for (const auto& built : fs::directory_iterator(fs::path(testPath("TALDOR_BINARY_DIR")) / "bin")) {
        if (built.path().filename() != "taldor") {
            EXPECT_EQ(names.count(built.path().filename()), 0u) << built.path();
        }
    }
    EXPECT_EQ(fs::read_symlink(unpacked() / "usr/games/taldor"), "../lib/games/taldor/taldor");
    EXPECT_TRUE(fs::is_regular_file(unpacked() / "usr/lib/games/taldor/assets/settings/window.ini"));
    for (const char* file :
         {"usr/share/icons/hicolor/256x256/apps/taldor.png", "usr/share/icons/hicolor/scalable/apps/taldor.svg",
          "usr/share/man/man6/taldor.6.gz", "usr/share/doc/taldor/copyright", "usr/share/doc/taldor/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(unpacked() / file)) << file;
    }

    const fs::path game = unpacked() / "usr/lib/games/taldor/taldor";
    const Command sections = runCommand("readelf -S --wide " + quoted(game));
    EXPECT_EQ(sections.output.find(".debug_"), std::string::npos) << "not stripped";
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped";
    // Neither the source tree nor the build folder of this machine appears in any file.
    for (const fs::path& local : {fs::path(testPath("TALDOR_SOURCE_DIR")), fs::path(testPath("TALDOR_BINARY_DIR"))}) {
        const Command found = runCommand("grep -rlaF " + quoted(local) + " " + quoted(unpacked()));
        EXPECT_EQ(found.output, "") << local;
    }
}

// Every shared library the game loads comes from a package that Depends names, and a Vulkan driver is asked for.
TEST_F(PackageTest, DependsOnTheSharedLibrariesPackagesAndAVulkanDriver)
{
    const std::string depends = controlField("Depends");
    const std::string suffix = ", mesa-vulkan-drivers | vulkan-icd";
    ASSERT_GE(depends.size(), suffix.size());
    EXPECT_EQ(depends.substr(depends.size() - suffix.size()), suffix) << depends;

    const fs::path game = unpacked() / "usr/lib/games/taldor/taldor";
    const Command needed = runCommand("readelf -d " + quoted(game));
    const std::string resolved = runCommand("ldd " + quoted(game)).output;
    std::smatch match;
    std::string text = needed.output;
    int libraries = 0;
    while (std::regex_search(text, match, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"))) {
        const std::string library = match[1];
        text = match.suffix();
        ++libraries;
        // The file this machine's loader takes for it, and the package that installed that file.
        // ldd names the dynamic loader (needed by code that reaches the C++ library's thread-local state) by its
        // path alone, "\t/lib64/ld-linux-x86-64.so.2 (0x...)", every other library as "\t<name> => <path> (0x...)".
        const std::string arrow = "\t" + library + " => ";
        std::size_t at = resolved.find(arrow);
        std::size_t start = at + arrow.size();
        if (at == std::string::npos) {
            at = resolved.find("/" + library + " (");
            if (at != std::string::npos) start = resolved.rfind('\t', at) + 1;
        }
        ASSERT_NE(at, std::string::npos) << library << "\n" << resolved;
        const std::string loaded = resolved.substr(start, resolved.find(' ', start) - start);
        // dpkg knows a library by the name its package installed it under, in /usr/lib or in /lib.
        const std::string file = fs::canonical(loaded).string();
        const std::string underLib = file.rfind("/usr/", 0) == 0 ? file.substr(4) : file;
        const Command owner =
            runCommand("dpkg -S '" + file + "' '" + underLib + "' 2>/dev/null | head -n 1 | cut -d: -f1");
        const std::string package = owner.output.substr(0, owner.output.find('\n'));
        ASSERT_FALSE(package.empty()) << library;
        EXPECT_NE(depends.find(package + " ("), std::string::npos) << library << " from " << package << ": " << depends;
    }
    EXPECT_GE(libraries, 5) << needed.output;
}

// The manual page's options are the game's own usage lines; its keys are the README's inputs.
TEST_F(PackageTest, ManualPageListsEveryOptionOfTheUsageAndEveryInputOfTheReadme)
{
    const std::string page = runCommand("zcat " + quoted(unpacked() / "usr/share/man/man6/taldor.6.gz")).output;
    ASSERT_FALSE(page.empty());
    const auto roff = [](std::string text) {
        for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) text.insert(at, "\\");
        return text;
    };

    const Command usage = runCommand("env -u DISPLAY " + quoted(unpacked() / "usr/games/taldor") + " --help");
    EXPECT_EQ(usage.exitStatus, 0);
    int options = 0;
    for (const std::string& line : lines(usage.output)) {
        std::smatch match;
        if (!std::regex_match(line, match, std::regex(R"(  (--[a-z_]+)(?: <([a-z]+)>)? +(\S.*))"))) continue;
        ++options;
        const std::string head =
            match[2].matched ? ".BI \"" + roff(match[1]) + " \" " + std::string(match[2]) : ".B " + roff(match[1]);
        EXPECT_NE(page.find(head + "\n" + roff(match[3]) + "\n"), std::string::npos) << line;
    }
    EXPECT_GE(options, 12);
    EXPECT_NE(page.find(".B \\-\\-version\n"), std::string::npos);

    const std::string readme = readText(fs::path(testPath("TALDOR_SOURCE_DIR")) / "README.md");
    const std::string playing = readme.substr(readme.find("## Playing"));
    int keys = 0;
    std::string part;  // the "###" part a table stands in: the player's keys, the developer's, the gamepad
    const std::regex twoCells(R"(\| ([^|]+?) \| ([^|]+?) \|)");
    const std::vector<std::string> section = lines(playing.substr(0, playing.find("\n## ", 1)));
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i].rfind("### ", 0) == 0) part = section[i].substr(4);
        std::smatch match;
        if (!std::regex_match(section[i], match, twoCells)) continue;
        const bool header = i + 1 < section.size() && section[i + 1].rfind("|-", 0) == 0;
        // Inputs are listed with what they do; a table's header row is no input.
        EXPECT_EQ(page.find(".B " + roff(match[1]) + "\n" + roff(match[2]) + "\n") != std::string::npos, !header)
            << section[i];
        if (!header) ++keys;
        // Each table's inputs stand under its part's title, so that the developer's keys stay apart.
        std::smatch first;
        if (header && !part.empty() && i + 2 < section.size() && std::regex_match(section[i + 2], first, twoCells)) {
            EXPECT_NE(page.find(".SS " + roff(part) + "\n.TP\n.B " + roff(first[1]) + "\n"), std::string::npos) << part;
        }
    }
    EXPECT_GE(keys, 15);
    EXPECT_EQ(
        runCommand("env -u DISPLAY " + quoted(unpacked() / "usr/games/taldor") + " --version").output,
        runCommand("env -u DISPLAY " + quoted(fs::path(testPath("TALDOR_BINARY_DIR")) / "bin/taldor") + " --version")
            .output);
}

// The game as unpacked from the package, started from a folder that has nothing to do with it, finds its data
// through the links and draws the reference frame (its one frame lasting no time, whatever the machine's load).
TEST_F(PackageTest, UnpackedGameRendersTheReferenceFrameFromAnUnrelatedFolder)
{
    const fs::path elsewhere = scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    const Command run =
        runCommand("cd " + quoted(elsewhere) + " && XDG_CONFIG_HOME=" + quoted(elsewhere / "config") + " " +
                   quoted(unpacked() / "usr/games/taldor") + " --run_headless --fixed_frame_time 0 --filename first");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    for (const std::string& line : lines(run.output)) {
        EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
        EXPECT_NE(line.rfind("WARNING:", 0), 0u) << line;
    }
    const PpmImage frame = readPpm(elsewhere / "first.ppm");
    ASSERT_FALSE(frame.empty());
    expectMatchesReferenceFrame(frame, testPath("TALDOR_SOURCE_DIR"));
}

}  // namespace
