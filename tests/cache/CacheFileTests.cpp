// The start-up caches' files without a device: keys, every kind of damage to a kept file, folders that cannot be
// written, the pipeline cache's header against a device, and several games writing and reading at once.
#include "CrvCache.h"
#include "FileText.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::readWholeFile;
using test_support::writeWholeFile;

// A vertex shader's module by hand: an empty main, with nops to make it as long as wanted.
std::vector<uint32_t> moduleWords(size_t nops = 0)
{
    // Each instruction starts with a word that has its length in the high 16 bits and its opcode
    // in the low ones: (5u << 16) | 15 is five words of opcode 15. The bound is 5 because the ids
    // used are 1 to 4.
    std::vector<uint32_t> words{
        0x07230203,      0x00010300, 0, 5,          0,              // header: magic, 1.3, generator, bound, schema
        (2u << 16) | 17, 1,                                         // OpCapability Shader
        (3u << 16) | 14, 0,          1,                             // OpMemoryModel Logical GLSL450
        (5u << 16) | 15, 0,          1, 0x6e69616d, 0};             // OpEntryPoint Vertex %1 "main"
    // Each nop adds exactly one word to the 29 of the bare module, so moduleWords(4096) gives 4125
    // words, or 16500 bytes.
    words.insert(words.end(), nops, 1u << 16);                      // OpNop
    const std::vector<uint32_t> body{(2u << 16) | 19,  2,           // %2 = OpTypeVoid
                                     (3u << 16) | 33,  3, 2,        // %3 = OpTypeFunction %2
                                     (5u << 16) | 54,  2, 1, 0, 3,  // %1 = OpFunction %2 None %3
                                     (2u << 16) | 248, 4,           // %4 = OpLabel
                                     (1u << 16) | 253,              // OpReturn
                                     (1u << 16) | 56};              // OpFunctionEnd
    words.insert(words.end(), body.begin(), body.end());
    return words;
}

const std::vector<uint32_t> someWords = moduleWords();

// The defaults describe one device. A test passes other arguments to change the vendor, the device
// or the driver's UUID and leave the rest equal.
VkPhysicalDeviceProperties deviceProperties(uint32_t vendor = 0x10005, uint32_t device = 7, uint8_t uuidByte = 0xab)
{
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = vendor;
    properties.deviceID = device;
    std::memset(properties.pipelineCacheUUID, uuidByte, VK_UUID_SIZE);
    return properties;
}

// Pipeline cache data as a driver lays it out: the header for the device, then its own bytes.
std::vector<uint8_t> pipelineData(const VkPhysicalDeviceProperties& properties, uint32_t headerLength = 32,
                                  uint32_t version = VK_PIPELINE_CACHE_HEADER_VERSION_ONE, size_t extra = 40)
{
    // The four words fill bytes 0 to 15, the UUID bytes 16 to 31, and the 0x5a filler starts at
    // 32. headerLength is only written into the first word and does not size the buffer, so a test
    // can make the header claim a length that is not there.
    std::vector<uint8_t> data(32 + extra, 0x5a);
    const uint32_t words[4]{headerLength, version, properties.vendorID, properties.deviceID};
    std::memcpy(data.data(), words, sizeof words);
    std::memcpy(data.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE);
    return data;
}

class CacheFileTest : public ::testing::Test {
protected:
    // The cache folder and the warning count belong to the whole process, not to the fixture, so
    // each test sets both here. The folder itself is not created: the first store has to do that.
    void SetUp() override
    {
        crvSetCacheFolder(folder);
        crvResetCacheWarnings();
    }
    void TearDown() override
    {
        // An empty path turns the cache off. This runs before the members are destroyed, so the
        // cache has let go of the folder by the time temporary_ ends.
        crvSetCacheFolder({});
        crvResetCacheWarnings();
    }

    // What the console got while the action ran.
    static std::string consoleOf(const std::function<void()>& action)
    {
        ::testing::internal::CaptureStdout();
        // GoogleTest allows one capture of stdout at a time, so an action must not call consoleOf
        // itself.
        action();
        return ::testing::internal::GetCapturedStdout();
    }

    // The order of these members matters: folder is initialised from temporary_, so temporary_
    // must be declared first.
    test_support::TemporaryDirectory temporary_;
    const fs::path folder = temporary_.path() / "taldor";
    const std::string key = crvShaderCacheKey("compiler 1", "options", "vertex", "void main() {}", {});
};

TEST(CacheFolder, FollowsTheXdgCacheHomeElseTheHomesCacheFolder)
{
    // The values are copied into strings because the pointers from getenv may no longer hold once
    // setenv has changed the variable.
    const std::string savedCache = getenv("XDG_CACHE_HOME") != nullptr ? getenv("XDG_CACHE_HOME") : "";
    const std::string savedHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
    struct Case {
        const char* cache;
        const char* home;
        const char* expected;
    };
    // An empty XDG_CACHE_HOME counts as unset and falls back to the home folder. With neither
    // usable the result is an empty path, which crvSetCacheFolder takes as no cache.
    const Case cases[] = {
        {"/x/cache", "/home/p", "/x/cache/taldor"},
        {"", "/home/p", "/home/p/.cache/taldor"},
        {"relative/cache", "/home/p", "/home/p/.cache/taldor"},  // a relative one is ignored, as the rules say
        {"", "", ""},
    };
    for (const Case& c : cases) {
        setenv("XDG_CACHE_HOME", c.cache, 1);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(crvDefaultCacheFolder(), fs::path(c.expected)) << c.cache << " " << c.home;
    }
    setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(ShaderCacheKey, ChangesWithEveryInputAndOnlyWithThem)
{
    const std::string base = crvShaderCacheKey("glslang 12", "Vulkan 1.1", "vertex", "void main() {}", {"a"});
    EXPECT_EQ(crvShaderCacheKey("glslang 12", "Vulkan 1.1", "vertex", "void main() {}", {"a"}), base);
    // Each entry but the last changes one argument of base. The last joins to the same text,
    // "glslang 12Vulkan 1.1", so it differs only if the key records where one part ends and the
    // next begins.
    const std::string others[] = {
        crvShaderCacheKey("glslang 13", "Vulkan 1.1", "vertex", "void main() {}", {"a"}),
        crvShaderCacheKey("glslang 12", "Vulkan 1.2", "vertex", "void main() {}", {"a"}),
        crvShaderCacheKey("glslang 12", "Vulkan 1.1", "fragment", "void main() {}", {"a"}),
        crvShaderCacheKey("glslang 12", "Vulkan 1.1", "vertex", "void main() { }", {"a"}),
        crvShaderCacheKey("glslang 12", "Vulkan 1.1", "vertex", "void main() {}", {"b"}),
        crvShaderCacheKey("glslang 12", "Vulkan 1.1", "vertex", "void main() {}", {}),
        // The parts' edges count: moving text from one part to the next is another key.
        crvShaderCacheKey("glslang 1", "2Vulkan 1.1", "vertex", "void main() {}", {"a"}),
    };
    for (const std::string& other : others) EXPECT_NE(other, base);
    // The file name has to follow the key too, or two shaders would keep replacing each other's
    // file. others[3] differs from base by a single space in the source.
    EXPECT_NE(crvShaderCacheFile(others[3]), crvShaderCacheFile(base));
}

TEST(ShaderCacheKey, HoldsTheTextOfEveryIncludedFileEachOnce)
{
    test_support::TemporaryDirectory temporary;
    const fs::path dir = temporary.path();
    fs::create_directories(dir / "lib");
    // The two files include each other, so a walk that did not remember what it had seen would
    // never end. The second directive has spaces around the # and angle brackets, and its path
    // starts from lib; looked up from dir it would add a fourth, unreadable text.
    writeWholeFile(dir / "common.glsl", "#include \"lib/light.glsl\"\nfloat common;\n");
    writeWholeFile(dir / "lib" / "light.glsl", "  #  include <../common.glsl>\nfloat light;\n");
    const std::string source = "#version 440\n#include \"common.glsl\"\n#include \"absent.glsl\"\nvoid main() {}\n";

    const std::vector<std::string> texts = crvIncludedTexts(source, dir);
    // The order is breadth first: both includes of the source come before the one found inside
    // common.glsl.
    ASSERT_EQ(texts.size(), 3u);  // common.glsl, absent.glsl (by name), lib/light.glsl; common.glsl not twice
    EXPECT_NE(texts[0].find("float common;"), std::string::npos);
    EXPECT_NE(texts[1].find("absent.glsl (unreadable)"), std::string::npos);
    EXPECT_NE(texts[2].find("float light;"), std::string::npos);

    // The source stays the same and only a file included at second hand changes, which must still
    // give another key; otherwise an edited include would go on using the old words.
    const std::string before = crvShaderCacheKey("c", "o", "s", source, texts);
    writeWholeFile(dir / "lib" / "light.glsl", "float light = 2.0;\n");
    EXPECT_NE(crvShaderCacheKey("c", "o", "s", source, crvIncludedTexts(source, dir)), before);
    EXPECT_TRUE(crvIncludedTexts("void main() {}\n// #include \"x\" in a comment is no directive\n", dir).empty());
    // A FIFO named by an include is never waited on: it counts as its name alone, as an absent file.
    ASSERT_EQ(::mkfifo((dir / "pipe.glsl").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until someone writes to it, so a mistake here
    // would show as a hanging test and not as a failed check.
    const std::vector<std::string> piped = crvIncludedTexts("#include \"pipe.glsl\"\n", dir);
    ASSERT_EQ(piped.size(), 1u);
    EXPECT_NE(piped[0].find("pipe.glsl (unreadable)"), std::string::npos);
}

TEST_F(CacheFileTest, KeptWordsComeBackForTheirKeyOnly)
{
    EXPECT_FALSE(crvLoadCachedSpirv(key));  // empty folder: a miss, silently
    crvStoreCachedSpirv(key, someWords);
    EXPECT_EQ(crvLoadCachedSpirv(key), someWords);
    EXPECT_FALSE(crvLoadCachedSpirv(key + "x"));
    // Another key whose file name is the same (as if the names collided): never taken for this one.
    const fs::path file = folder / crvShaderCacheFile(key);
    const std::string otherKey = crvShaderCacheKey("compiler 1", "options", "vertex", "void main() { }", {});
    // The copy sits under the other key's file name but still holds the first key inside. The load
    // must compare the stored key with the one asked for and treat a difference as a plain miss,
    // without a warning.
    fs::copy_file(file, folder / crvShaderCacheFile(otherKey));
    EXPECT_FALSE(crvLoadCachedSpirv(otherKey));
    EXPECT_EQ(crvGetCacheWarningCount(), 0);

    crvSetCacheFolder({});  // off: nothing read, nothing written
    EXPECT_FALSE(crvLoadCachedSpirv(key));
    crvStoreCachedSpirv(otherKey + "y", someWords);
    // The cache is turned on again before the last check, because a load with it off would miss
    // whether or not the store had written anything.
    crvSetCacheFolder(folder);
    EXPECT_FALSE(crvLoadCachedSpirv(otherKey + "y"));
}

// Every state a kept file can be found in: each is at most one warning, never words that were not stored.
TEST_F(CacheFileTest, EveryDamagedFileIsOneWarningAndAMiss)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> harm;
        bool warns;
    };
    // Only the missing file is silent, since that is the normal state before a first store. Every
    // other case leaves something under the file's name that cannot be used, and must be reported.
    const Case cases[] = {
        {"missing", [](const fs::path& file) { fs::remove(file); }, false},
        {"empty", [](const fs::path& file) { writeWholeFile(file, ""); }, true},
        {"garbage", [](const fs::path& file) { writeWholeFile(file, "GIF89a and so on, nothing of ours"); }, true},
        {"truncated by one byte", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 1); }, true},
        {"truncated to half", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, true},
        {"a byte of the words changed",
         [](const fs::path& file) {
             std::string bytes = readWholeFile(file);
             // Flipping one bit leaves the size and layout as they were, so only a check of the
             // content can notice it.
             bytes[bytes.size() - 12] ^= 0x01;
             writeWholeFile(file, bytes);
         },
         true},
        {"bytes added after its end", [](const fs::path& file) { writeWholeFile(file, readWholeFile(file) + "x"); },
         true},
        {"whole, but its words no module",
         [&](const fs::path&) {
             // This goes through the normal store, which does not examine the words, so the file
             // is whole and only its content is wrong. The last word, 0xdeadbeef, claims an
             // instruction of 0xdead = 57005 words in a module of six, and the load has to reject
             // it.
             crvStoreCachedSpirv(key, {0x07230203, 0x00010300, 0, 9, 0, 0xdeadbeef});
         },
         true},
        {"written by another version",
         [](const fs::path& file) {
             std::string bytes = readWholeFile(file);
             // Byte 7 is the last of the 8-byte mark at the start of the file, so the rest of the
             // file stays valid behind a mark that does not match.
             bytes[7] = '0';
             writeWholeFile(file, bytes);
         },
         true},
        {"a FIFO in its place (never waited on)",
         [](const fs::path& file) {
             // The file has to go first, because mkfifo fails when the name is already taken.
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         true},
        {"a sparse file of 64 GiB (refused before it is read)",
         [](const fs::path& file) { fs::resize_file(file, std::uintmax_t{64} << 30); }, true},
        {"unreadable (a folder in its place)",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         true},
        {"a link to an endless device in its place (never waited on)",
         [](const fs::path& file) {
             fs::remove(file);
             // /dev/zero never reaches an end of file, so a loader that followed the link and read
             // to the end would not return.
             fs::create_symlink("/dev/zero", file);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same file name, and a file is warned about only once until this reset,
        // so without it the later cases would stay silent.
        crvResetCacheWarnings();
        const fs::path file = folder / crvShaderCacheFile(key);
        fs::remove_all(file);
        crvStoreCachedSpirv(key, someWords);
        c.harm(file);
        std::optional<std::vector<uint32_t>> loaded;
        // The first result is kept for the checks below; the second load is there only to show
        // that the warning is not repeated.
        const std::string console = consoleOf([&] {
            loaded = crvLoadCachedSpirv(key);
            crvLoadCachedSpirv(key);  // the same file again: no second warning
        });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(crvGetCacheWarningCount(), c.warns ? 1 : 0);
        if (c.warns) {
            // rfind with position 0 tests only the start of the text, so the warning must be the
            // first thing printed. The next check finds the first newline at the very end, which
            // means one line and no more.
            EXPECT_EQ(console.rfind("WARNING: The cache file '" + file.string() + "'", 0), 0u) << console;
            EXPECT_EQ(console.find('\n'), console.size() - 1) << console;
        } else {
            EXPECT_EQ(console, "");
        }
        // The next store puts the file right.
        fs::remove_all(file);
        // The name was cleared first because one case leaves a folder there, and a file cannot be
        // renamed over a folder.
        crvStoreCachedSpirv(key, someWords);
        EXPECT_EQ(crvLoadCachedSpirv(key), someWords);
    }
}

// The cache folder is the game's own: whatever stands under a kept file's name (a link to a file of the
// player's, to a FIFO) is replaced by the file, never written through.
TEST_F(CacheFileTest, AKeptFileReplacesWhatStandsUnderItsNameNeverWritingThroughIt)
{
    const VkPhysicalDeviceProperties device = deviceProperties();
    const fs::path player = temporary_.path() / "best-times.txt";
    const fs::path fifo = temporary_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path target;
    };
    const Case cases[] = {{"a link to a file of the player's", player}, {"a link to a FIFO", fifo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWholeFile(player, "kept times\n");
        // Storing first makes sure both files exist under their real names; they are then swapped
        // for links, as create_symlink fails on a name that is taken.
        crvStorePipelineCacheData(pipelineData(device), device);
        crvStoreCachedSpirv(key, someWords);
        for (const fs::path& file : {folder / crvPipelineCacheFile(device), folder / crvShaderCacheFile(key)}) {
            fs::remove(file);
            fs::create_symlink(c.target, file);
        }
        crvResetCacheWarnings();
        // The text is dropped: the capture only keeps the expected warnings out of the test's
        // output. The loads come before the stores because the stores replace the links.
        consoleOf([&] {
            EXPECT_TRUE(crvLoadPipelineCacheData(device).empty());
            EXPECT_FALSE(crvLoadCachedSpirv(key));
            crvStorePipelineCacheData(pipelineData(device), device);
            crvStoreCachedSpirv(key, someWords);
        });
        // A store that opened the name for writing would follow the link and overwrite this text.
        // Replacing the name itself leaves the target as it was.
        EXPECT_EQ(readWholeFile(player), "kept times\n");
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
        EXPECT_EQ(crvLoadPipelineCacheData(device), pipelineData(device));
        EXPECT_EQ(crvLoadCachedSpirv(key), someWords);
        EXPECT_FALSE(fs::is_symlink(folder / crvPipelineCacheFile(device)));
    }
}

TEST_F(CacheFileTest, AFileWithoutReadPermissionIsOneWarning)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    crvStoreCachedSpirv(key, someWords);
    const fs::path file = folder / crvShaderCacheFile(key);
    // The file can still be deleted afterwards, since on POSIX that depends on the folder's
    // permissions and not on the file's.
    fs::permissions(file, fs::perms::none);
    const std::string console = consoleOf([&] { EXPECT_FALSE(crvLoadCachedSpirv(key)); });
    EXPECT_NE(console.find("cannot be read (Permission denied)"), std::string::npos) << console;
    EXPECT_EQ(crvGetCacheWarningCount(), 1);
}

// A folder that cannot be written: one warning at the first store, and the run tries no more.
TEST_F(CacheFileTest, AFolderThatCannotBeWrittenIsOneWarningForTheWholeRun)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> undo;
        const char* reason;
    };
    // At 16500 bytes these words cannot fit under the 4096-byte limit of the full-disk case, so
    // that write has to fail part of the way through.
    const std::vector<uint32_t> largeWords = moduleWords(4096);
    rlimit savedLimit{};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    const Case cases[] = {
        {"the folder is a file",
         [&] {
             fs::create_directories(folder.parent_path());
             writeWholeFile(folder, "not a folder");
         },
         [&] { fs::remove(folder); }, "Not a directory"},
        {"the shaders' folder is a file",
         [&] {
             fs::create_directories(folder);
             writeWholeFile(folder / "shaders", "not a folder");
         },
         [&] { fs::remove(folder / "shaders"); }, "Not a directory"},
        {"the disk is full (a file size limit)",
         [&] {
             // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
             // the write fail with an error, which the store can then report.
             std::signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is lowered. The hard limit stays, so undo may raise the soft
             // one again without special rights.
             rlimit limit = savedLimit;
             limit.rlim_cur = 4096;  // beyond the console line the test captures, short of the words
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &savedLimit); }, "File too large"},
        {"a read-only folder",
         [&] {
             // The folder must exist before it loses its write permission. It keeps read and
             // search permission, so what fails is creating a file in it.
             fs::create_directories(folder / "shaders");
             fs::permissions(folder / "shaders", fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&] { fs::permissions(folder / "shaders", fs::perms::owner_all); }, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0) continue;  // the superuser writes
        fs::remove_all(folder);
        // The reset also lets the cache write again, since the failed store of the previous case
        // stopped further attempts.
        crvResetCacheWarnings();
        c.prepare();
        // Two shaders and the pipeline cache are stored in a row, yet one warning must come out,
        // so the first failure has to silence the other kind of file as well.
        const std::string console = consoleOf([&] {
            crvStoreCachedSpirv(key, largeWords);
            crvStoreCachedSpirv(key + "2", largeWords);
            crvStorePipelineCacheData(pipelineData(deviceProperties()), deviceProperties());
        });
        // The obstacle goes before the checks, so the miss below shows that nothing was stored and
        // not merely that the folder is still blocked.
        c.undo();
        EXPECT_EQ(crvGetCacheWarningCount(), 1);
        EXPECT_NE(console.find("cannot be written (" + std::string(c.reason)), std::string::npos) << console;
        EXPECT_EQ(console.find('\n'), console.size() - 1) << console;
        EXPECT_FALSE(crvLoadCachedSpirv(key));
        // Nothing was left behind: no temporary file, no half-written one.
        std::error_code error;
        // With an error_code the iterator does not throw on a missing folder, which is what the
        // first case leaves after its undo; the loop then has nothing to visit.
        for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; ++entry) {
            EXPECT_EQ(entry->path().filename().string().find(".tmp-"), std::string::npos) << entry->path();
        }
    }
}

TEST(PipelineCacheHeader, IsCheckedAgainstTheDeviceFieldByField)
{
    const VkPhysicalDeviceProperties device = deviceProperties();
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* problem;  // part of the reason; empty when the header fits
    };
    std::vector<uint8_t> shortData = pipelineData(device);
    // One byte short of the 32 the header takes. The case with no extra data, exactly 32 bytes, is
    // the shortest that fits.
    shortData.resize(31);
    // Each mismatch changes one thing against device, so the reason names that field. The lengths
    // lie on both sides of the valid range: 16 is less than the header, 4096 more than the 72
    // bytes present.
    const Case cases[] = {
        {"fits", pipelineData(device), ""},
        {"fits, header alone", pipelineData(device, 32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, 0), ""},
        {"shorter than the header", shortData, "shorter than its header"},
        {"nothing", {}, "shorter than its header"},
        {"header length too small", pipelineData(device, 16), "header length"},
        {"header length beyond the data", pipelineData(device, 4096), "header length"},
        {"another header version", pipelineData(device, 32, 2), "another version"},
        {"another vendor", pipelineData(deviceProperties(0x10de)), "another vendor"},
        {"another device", pipelineData(deviceProperties(0x10005, 8)), "another device"},
        {"another driver", pipelineData(deviceProperties(0x10005, 7, 0xac)), "another driver"},
    };
    for (const Case& c : cases) {
        const std::string problem = crvPipelineCacheHeaderMismatch(c.data, device);
        // The fitting cases need their own branch, because find with an empty string succeeds in
        // any text and would accept every problem.
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

TEST_F(CacheFileTest, PipelineCacheDataIsGivenBackOnlyToTheDeviceItFits)
{
    const VkPhysicalDeviceProperties device = deviceProperties();
    EXPECT_TRUE(crvLoadPipelineCacheData(device).empty());
    crvStorePipelineCacheData(pipelineData(device), device);
    EXPECT_EQ(crvLoadPipelineCacheData(device), pipelineData(device));
    EXPECT_EQ(crvGetCacheWarningCount(), 0);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> harm;
        const char* reason;
    };
    // The first two store data whose header belongs elsewhere under the name made for device. The
    // store does not compare them, so it is the load that must refuse.
    const Case cases[] = {
        {"a newer driver's header",
         [&](const fs::path&) { crvStorePipelineCacheData(pipelineData(deviceProperties(0x10005, 7, 1)), device); },
         "another driver"},
        {"another device's header",
         [&](const fs::path&) { crvStorePipelineCacheData(pipelineData(deviceProperties(0x10005, 9)), device); },
         "another device"},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 20); }, "cut short"},
        {"damaged",
         [](const fs::path& file) {
             std::string bytes = readWholeFile(file);
             // The size stays the same, so this cannot be taken for a file cut short and only the
             // checksum tells.
             bytes[bytes.size() - 20] ^= 0x40;
             writeWholeFile(file, bytes);
         },
         "checksum"},
        {"a shader's file in its place",
         [&](const fs::path& file) {
             // The shader's file is whole in itself but of the wrong kind. overwrite_existing is
             // needed because copy_file otherwise fails on the file already there.
             crvStoreCachedSpirv(key, someWords);
             fs::copy_file(folder / crvShaderCacheFile(key), file, fs::copy_options::overwrite_existing);
         },
         "not a pipeline cache"},
    };
    const fs::path file = folder / crvPipelineCacheFile(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crvStorePipelineCacheData(pipelineData(device), device);
        c.harm(file);
        crvResetCacheWarnings();
        // It starts with one byte in it, so that finding it empty proves the load returned
        // nothing.
        std::vector<uint8_t> loaded{1};
        const std::string console = consoleOf([&] { loaded = crvLoadPipelineCacheData(device); });
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(crvGetCacheWarningCount(), 1);
        EXPECT_NE(console.find(c.reason), std::string::npos) << console;
        EXPECT_NE(console.find("pipelines built without it"), std::string::npos) << console;
    }
}

// Data beyond what a start reads back (a driver's pipeline cache grown beyond all bounds) is not kept: a file
// the next start would refuse, with a warning every run, is never written.
TEST_F(CacheFileTest, DataBeyondWhatAStartReadsBackIsNotKept)
{
    const VkPhysicalDeviceProperties device = deviceProperties();
    // The data is 64 MiB of filler plus the 32-byte header, 67108896 bytes in all. Its header fits
    // the device, so size is the only ground for turning it away.
    crvStorePipelineCacheData(pipelineData(device, 32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, std::size_t{64} << 20),
                              device);
    EXPECT_FALSE(fs::exists(folder / crvPipelineCacheFile(device)));
    EXPECT_TRUE(consoleOf([&] { EXPECT_TRUE(crvLoadPipelineCacheData(device).empty()); }).empty());
    EXPECT_EQ(crvGetCacheWarningCount(), 0);
    // Unlike a failed write, turning data away for its size does not stop later stores.
    crvStorePipelineCacheData(pipelineData(device), device);  // one that fits is kept as before
    EXPECT_EQ(crvLoadPipelineCacheData(device), pipelineData(device));
}

// Games starting together: each writes whole files under a temporary name and renames them, so a reader meets
// the old file or the new one, never a half-written one.
TEST_F(CacheFileTest, GamesWritingAndReadingAtOnceNeverSeeAHalfWrittenFile)
{
    constexpr int games = 6;
    constexpr int rounds = 150;
    // The module has 20029 words, about 80 kB, which gives a reader more chance to meet an
    // unfinished file than a tiny one would.
    const std::vector<uint32_t> bigWords = moduleWords(20000);
    std::vector<pid_t> children;
    for (int game = 0; game < games; ++game) {
        // Real processes are used, as separate games would be: each child inherits the folder set
        // in SetUp but has its own warning count.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Failures are only counted here, because a failed expectation in a child would not
            // reach the parent; the exit code carries the result. The child leaves by _exit so
            // that it never runs TearDown or removes the folder the others still use.
            int bad = 0;
            for (int round = 0; round < rounds; ++round) {
                crvStoreCachedSpirv(key, bigWords);
                const std::optional<std::vector<uint32_t>> loaded = crvLoadCachedSpirv(key);
                // A miss is as bad as wrong words: the child has just stored this key, and other
                // games only replace the file with the same content, so a whole file must be there
                // at every moment.
                if (!loaded || *loaded != bigWords) ++bad;
            }
            ::_exit(bad == 0 && crvGetCacheWarningCount() == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child
        // killed by a signal fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a game met a file it could not trust";
    }
    EXPECT_EQ(crvLoadCachedSpirv(key), bigWords);
    // All children have been waited for, so a temporary name found now is a leftover and not a
    // write in progress.
    for (const auto& entry : fs::directory_iterator(folder / "shaders")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

}  // namespace
