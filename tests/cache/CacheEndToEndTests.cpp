// The real game started with a cache folder of the test's own: empty, filled, damaged in every way a folder can
// hold it, or turned off. Every start tells the same console (but for one warning where the cache was harmed),
// draws the same frame and reaches the same state, shader reload included.
#include "CrvCache.h"
#include "FileText.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::readWholeFile;
using test_support::writeWholeFile;

struct GameRun {
    int status = -1;
    std::string console;
    std::string screenshot;
    std::string state;
};

// The console's lines but those that start with prefix.
std::string withoutLinesStarting(const std::string& console, const std::string& prefix)
{
    std::istringstream lines(console);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) kept += line + "\n";
    }
    return kept;
}

size_t linesStarting(const std::string& console, const std::string& prefix)
{
    std::istringstream lines(console);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

std::vector<fs::path> filesBelow(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file()) files.push_back(entry->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class CacheEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private tree, so that a test may change a shader.
        fs::create_directories(tree / "bin");
        fs::copy(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets", tree / "assets", fs::copy_options::recursive);
        std::ofstream(tree / "CMakeLists.txt") << "# project marker for the asset lookup\n";
        fs::copy_file(testPath("TALDOR_EXECUTABLE"), tree / "bin" / "taldor");
        // A shader reload (F5) in the second frame: the reload takes its words from the cache as start-up does.
        writeWholeFile(directory / "reload.txt", "2 key press F5\n2 key release F5\n");
    }

    // A headless run of a few frames with the given XDG cache folder (its taldor folder is the game's cache).
    GameRun run(const fs::path& cacheHome, const std::string& extra = "")
    {
        const fs::path shot = directory / "shot.ppm";
        const fs::path state = directory / "state.json";
        fs::remove(shot);
        fs::remove(state);
        const std::string command = "cd '" + directory.string() + "' && XDG_CACHE_HOME='" + cacheHome.string() + "' '" +
                                    (tree / "bin" / "taldor").string() +
                                    "' --run_headless --frames 4 --fixed_frame_time 16 --input_script reload.txt "
                                    "--state_report state.json --filename shot " +
                                    extra + " > console.txt 2>&1";
        const int status = std::system(command.c_str());
        GameRun result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = readWholeFile(directory / "console.txt");
        result.screenshot = readWholeFile(shot);
        result.state = readWholeFile(state);
        return result;
    }

    // The same game as the reference run: status, console (but for the lines of allowedPrefix), frame and state.
    static void expectSameGame(const GameRun& reference, const GameRun& other, const std::string& allowedPrefix = "")
    {
        EXPECT_EQ(other.status, 0) << other.console;
        const std::string console =
            allowedPrefix.empty() ? other.console : withoutLinesStarting(other.console, allowedPrefix);
        EXPECT_EQ(console, reference.console);
        EXPECT_FALSE(other.screenshot.empty());
        EXPECT_TRUE(other.screenshot == reference.screenshot) << "another frame";
        EXPECT_EQ(other.state, reference.state);
    }

    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();
    const fs::path tree = directory / "tree";
};

TEST_F(CacheEndToEndTest, AnEmptyAFilledAndNoCacheStartTheSameGame)
{
    const fs::path home = directory / "cache";
    const GameRun empty = run(home);
    ASSERT_EQ(empty.status, 0) << empty.console;
    EXPECT_EQ(linesStarting(empty.console, "WARNING:"), 0u) << empty.console;
    const std::vector<fs::path> kept = filesBelow(home / "taldor");
    // Four framework shaders, the two of the lightmap bake, and the device's pipeline cache.
    ASSERT_EQ(kept.size(), 7u);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const fs::path& p) { return p.extension() == ".spv"; }), 6);

    const GameRun filled = run(home);
    expectSameGame(empty, filled);
    EXPECT_EQ(filesBelow(home / "taldor"), kept);

    const fs::path unused = directory / "unused";
    expectSameGame(empty, run(unused, "--no_cache"));
    // (The driver keeps its own shader cache beside ours: only the game's folder is looked at.)
    EXPECT_FALSE(fs::exists(unused / "taldor")) << "--no_cache wrote into the cache folder";
}

// A changed shader is compiled anew and kept beside the others; the unchanged ones come from the cache.
TEST_F(CacheEndToEndTest, AChangedShaderIsCompiledAnew)
{
    const fs::path home = directory / "cache";
    ASSERT_EQ(run(home).status, 0);
    const size_t before = filesBelow(home / "taldor").size();
    std::ofstream(tree / "assets/shaders_vk/texture.frag", std::ios::app) << "\n// changed\n";
    const GameRun changed = run(home);
    EXPECT_EQ(changed.status, 0) << changed.console;
    EXPECT_EQ(filesBelow(home / "taldor").size(), before + 1);
}

// Each harm to a filled cache (or to the folder) costs one warning at most; the game is the same.
TEST_F(CacheEndToEndTest, AHarmedCacheIsOneWarningAndTheSameGame)
{
    const fs::path clean = directory / "clean";
    const GameRun reference = run(clean);
    ASSERT_EQ(reference.status, 0) << reference.console;
    const std::vector<fs::path> kept = filesBelow(clean / "taldor");
    ASSERT_FALSE(kept.empty());

    const auto forEachFile = [](const fs::path& folder, const std::function<void(const fs::path&)>& harm) {
        for (const fs::path& file : filesBelow(folder)) harm(file);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> harm;
        bool putRight = true;  // the run writes the cache anew, so that the next one is not warned
    };
    const Case cases[] = {
        {"every file truncated",
         [&](const fs::path& folder) {
             forEachFile(folder, [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); });
         }},
        {"every file damaged",
         [&](const fs::path& folder) {
             forEachFile(folder, [](const fs::path& f) {
                 std::string bytes = readWholeFile(f);
                 bytes[bytes.size() / 2] ^= 0x10;
                 writeWholeFile(f, bytes);
             });
         }},
        {"every file empty",
         [&](const fs::path& folder) { forEachFile(folder, [](const fs::path& f) { writeWholeFile(f, ""); }); }},
        {"every file unreadable (a folder in its place)",
         [&](const fs::path& folder) {
             forEachFile(folder, [](const fs::path& f) {
                 fs::remove(f);
                 fs::create_directory(f);
             });
         },
         false},
        {"the pipeline cache made by another driver",
         [&](const fs::path& folder) {
             for (const fs::path& file : filesBelow(folder)) {
                 if (file.extension() != ".bin") continue;
                 // pipelines-<vendor>-<device>.bin: the same device, another driver's UUID in the header.
                 VkPhysicalDeviceProperties device{};
                 const std::string name = file.stem().string();
                 device.vendorID = static_cast<uint32_t>(std::stoul(name.substr(10, 8), nullptr, 16));
                 device.deviceID = static_cast<uint32_t>(std::stoul(name.substr(19, 8), nullptr, 16));
                 std::vector<uint8_t> data(32, 0);
                 const uint32_t header[4]{32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, device.vendorID, device.deviceID};
                 std::memcpy(data.data(), header, sizeof header);
                 std::memset(data.data() + 16, 0xee, VK_UUID_SIZE);
                 crvSetCacheFolder(folder);
                 crvStorePipelineCacheData(data, device);
                 crvSetCacheFolder({});
                 ASSERT_EQ(crvGetCacheWarningCount(), 0);
             }
         }},
        {"every shader's words whole but no module (as a faulty compiler would have kept them)",
         [&](const fs::path& folder) {
             for (const fs::path& file : filesBelow(folder)) {
                 if (file.extension() != ".spv") continue;
                 // The key as the file holds it: after the 8-byte mark, its 64-bit length, then its bytes.
                 const std::string bytes = readWholeFile(file);
                 uint64_t keyLength = 0;
                 std::memcpy(&keyLength, bytes.data() + 8, sizeof keyLength);
                 const std::string key = bytes.substr(16, keyLength);
                 crvSetCacheFolder(folder);
                 crvStoreCachedSpirv(key, {0x07230203, 0x00010300, 0, 99, 0, 0xdeadbeef, 0x12345678});
                 crvSetCacheFolder({});
                 ASSERT_EQ(crvGetCacheWarningCount(), 0);
             }
         }},
        {"the cache folder cannot be written (a file in its place)",
         [](const fs::path& folder) {
             fs::remove_all(folder);
             writeWholeFile(folder, "a file where the folder would be\n");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = directory / "harmed";
        fs::remove_all(home);
        fs::create_directories(home);
        fs::copy(clean, home, fs::copy_options::recursive);
        c.harm(home / "taldor");
        const GameRun harmed = run(home);
        EXPECT_EQ(linesStarting(harmed.console, "WARNING: The cache file '" + (home / "taldor").string()), 1u)
            << harmed.console;
        EXPECT_EQ(linesStarting(harmed.console, "WARNING:"), 1u) << harmed.console;
        expectSameGame(reference, harmed, "WARNING: The cache file");
        // The next start finds the cache put right: no warning.
        if (c.putRight) {
            const GameRun after = run(home);
            expectSameGame(reference, after);
        }
    }
}

}  // namespace
