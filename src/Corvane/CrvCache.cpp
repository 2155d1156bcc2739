// The start-up caches: compiled shaders and the driver's pipeline cache, kept in the player's cache folder.
#include "CrvCache.h"

#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "CrvShaderInterface.h"
#include "FileAccess.h"
#include "Log.h"
#include "XdgFolders.h"

#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every cache file: this mark (its last character the format's version), the key's length and bytes, the
// payload's length and bytes, and a checksum of all before it.
constexpr std::string_view fileMark = "TALDORC1";
constexpr uint32_t spirvMagic = 0x07230203;
constexpr std::string_view pipelineCacheKey = "the driver's pipeline cache";

struct CacheState {
    std::mutex mutex;
    bool folderChosen = false;
    fs::path folder;
    int warnings = 0;
    bool writeFailed = false;  // the folder cannot be written: the run tries no more
};

CacheState& cacheState()
{
    static auto* state = new CacheState;  // never destroyed: a driver thread may still be at exit
    return *state;
}

// One warning a run at most: the first thing that went wrong is told, the rest is silent.
void warnOnce(const std::string& message)
{
    CacheState& state = cacheState();
    std::lock_guard lock(state.mutex);
    if (state.warnings > 0) return;
    ++state.warnings;
    logWarning(message);
}

uint64_t fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull)
{
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

void appendNumber(std::string& out, uint64_t value)
{
    for (int byte = 0; byte < 8; ++byte) out.push_back(static_cast<char>((value >> (8 * byte)) & 0xff));
}

bool readNumber(std::string_view bytes, size_t& at, uint64_t& value)
{
    if (bytes.size() - at < 8) return false;
    value = 0;
    for (int byte = 0; byte < 8; ++byte) {
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(byte)])) << (8 * byte);
    }
    at += 8;
    return true;
}

std::string containerOf(std::string_view key, std::string_view payload)
{
    std::string bytes(fileMark);
    appendNumber(bytes, key.size());
    bytes.append(key);
    appendNumber(bytes, payload.size());
    bytes.append(payload);
    appendNumber(bytes, fnv1a(bytes));
    return bytes;
}

struct Opened {
    std::string key;
    std::string payload;
    std::string problem;  // why the file cannot be trusted; empty when it can
};

Opened openContainer(std::string_view bytes)
{
    Opened opened;
    if (bytes.size() < fileMark.size() || bytes.substr(0, fileMark.size()) != fileMark) {
        opened.problem = bytes.substr(0, fileMark.size() - 1) == fileMark.substr(0, fileMark.size() - 1)
                             ? "written by another version of the game"
                             : "not a cache file";
        return opened;
    }
    size_t at = fileMark.size();
    uint64_t keyLength = 0;
    uint64_t payloadLength = 0;
    uint64_t checksum = 0;
    if (!readNumber(bytes, at, keyLength) || bytes.size() - at < keyLength) {
        opened.problem = "cut short";
        return opened;
    }
    opened.key = bytes.substr(at, keyLength);
    at += keyLength;
    if (!readNumber(bytes, at, payloadLength) || bytes.size() - at < payloadLength) {
        opened.problem = "cut short";
        return opened;
    }
    opened.payload = bytes.substr(at, payloadLength);
    at += payloadLength;
    const size_t checked = at;
    if (!readNumber(bytes, at, checksum)) {
        opened.problem = "cut short";
    } else if (at != bytes.size()) {
        opened.problem = "damaged (bytes after its end)";
    } else if (checksum != fnv1a(bytes.substr(0, checked))) {
        opened.problem = "damaged (its checksum does not match)";
    }
    return opened;
}

// The largest cache file taken: far beyond what the game's shaders and pipelines fill, and a file beyond it (a
// sparse file of terabytes, say) is refused before a byte of it is read.
constexpr std::uint64_t cacheFileLimit = std::uint64_t{64} << 20;

// The file's bytes; empty when there is none. A file that exists but cannot be read (not a regular file, too
// large, or a read that fails) is one warning. Read as every file the game reads, so that a FIFO in its place
// never holds the start-up; not remembered as read, for the cache rewrites what it read.
std::optional<std::string> readCacheFile(const fs::path& path)
{
    ReadableFile file = openForReading(path.string(), "The cache file", cacheFileLimit, false);
    std::string problem;
    std::optional<std::string> bytes;
    if (file.isOpen()) {
        bytes = file.readAll(&problem);
    } else if (!file.missing()) {
        problem = file.reason();
    }
    if (!problem.empty()) {
        warnOnce("The cache file '" + printableText(path.string()) + "' cannot be read (" + problem +
                 "); started without it");
    }
    return bytes;
}

void writeCacheFile(const fs::path& path, std::string_view key, std::string_view payload)
{
    // A file the next start would refuse (and warn of, every run) is not written at all.
    if (containerOf(key, "").size() + payload.size() > cacheFileLimit) return;
    {
        CacheState& state = cacheState();
        std::lock_guard lock(state.mutex);
        if (state.writeFailed) return;
    }
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::string failure =
        error ? error.message()
              : writeFileChecked(path.string(), containerOf(key, payload), CheckedFileWriter::Placement::replaceEntry);
    if (failure.empty()) return;
    {
        CacheState& state = cacheState();
        std::lock_guard lock(state.mutex);
        state.writeFailed = true;
    }
    warnOnce("The cache file '" + printableText(path.string()) + "' cannot be written (" + printableText(failure) +
             "); the next start compiles anew");
}

std::string hexOf(uint64_t value, int digits)
{
    static constexpr char digitsText[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int at = digits - 1; at >= 0; --at, value >>= 4) text[static_cast<size_t>(at)] = digitsText[value & 0xf];
    return text;
}

}  // namespace

fs::path crvDefaultCacheFolder()
{
    return xdgGameFolder(environmentValue("XDG_CACHE_HOME"), environmentValue("HOME"), ".cache");
}

void crvSetCacheFolder(const fs::path& folder)
{
    CacheState& state = cacheState();
    std::lock_guard lock(state.mutex);
    state.folder = folder;
    state.folderChosen = true;
}

fs::path crvGetCacheFolder()
{
    CacheState& state = cacheState();
    std::lock_guard lock(state.mutex);
    if (!state.folderChosen) {
        state.folder = crvDefaultCacheFolder();
        state.folderChosen = true;
    }
    return state.folder;
}

int crvGetCacheWarningCount()
{
    CacheState& state = cacheState();
    std::lock_guard lock(state.mutex);
    return state.warnings;
}

void crvResetCacheWarnings()
{
    CacheState& state = cacheState();
    std::lock_guard lock(state.mutex);
    state.warnings = 0;
    state.writeFailed = false;
}

// ---- Compiled shaders ----

std::string crvShaderCacheKey(std::string_view compiler, std::string_view options, std::string_view stage,
                              std::string_view source, const std::vector<std::string>& includedTexts)
{
    // Each part with its length ahead of it, so that no two lists of parts spell the same key.
    std::string key;
    const auto add = [&key](std::string_view part) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
        key += '\n';
    };
    add(compiler);
    add(options);
    add(stage);
    add(source);
    for (const std::string& text : includedTexts) add(text);
    return key;
}

std::vector<std::string> crvIncludedTexts(std::string_view source, const fs::path& folder)
{
    std::vector<std::string> texts;
    std::set<fs::path> seen;
    std::vector<std::pair<std::string, fs::path>> pending{{std::string(source), folder}};
    for (size_t next = 0; next < pending.size(); ++next) {
        const auto [text, base] = pending[next];
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#') continue;
            const size_t word = line.find_first_not_of(" \t", hash + 1);
            if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
            const size_t open = line.find_first_of("\"<", word + 7);
            if (open == std::string::npos) continue;
            const size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
            if (close == std::string::npos) continue;
            const fs::path name = base / line.substr(open + 1, close - open - 1);
            if (!seen.insert(name.lexically_normal()).second) continue;
            // Read as every file the game reads: a FIFO or a device named here never holds the start-up.
            const std::optional<std::string> read = readWholeFile(name.string(), "The included file", cacheFileLimit);
            texts.push_back(name.string() + (read ? "\n" + *read : std::string(" (unreadable)")));
            if (read) pending.emplace_back(*read, name.parent_path());
        }
    }
    return texts;
}

fs::path crvShaderCacheFile(const std::string& key)
{
    return fs::path("shaders") / (hexOf(fnv1a(key), 16) + ".spv");
}

std::optional<std::vector<uint32_t>> crvLoadCachedSpirv(const std::string& key)
{
    const fs::path folder = crvGetCacheFolder();
    if (folder.empty()) return std::nullopt;
    const fs::path path = folder / crvShaderCacheFile(key);
    const std::optional<std::string> bytes = readCacheFile(path);
    if (!bytes) return std::nullopt;
    const Opened opened = openContainer(*bytes);
    std::string problem = opened.problem;
    if (problem.empty() && opened.key != key) return std::nullopt;  // another source of the same name: compiled anew
    if (problem.empty() && (opened.payload.size() % 4 != 0 || opened.payload.size() < 20)) {
        problem = "damaged (no SPIR-V module)";
    }
    std::vector<uint32_t> words(opened.payload.size() / 4);
    if (problem.empty()) {
        std::memcpy(words.data(), opened.payload.data(), words.size() * 4);
        if (words.front() != spirvMagic) problem = "damaged (no SPIR-V module)";
    }
    // Whole and for this key, yet words a module cannot be read from are never handed to a driver.
    if (problem.empty()) {
        const CrvShaderInterfaceReading reading = crvReadShaderInterface(words.data(), words.size());
        if (!reading.shader) problem = "no SPIR-V module that can be read: " + reading.error;
    }
    if (!problem.empty()) {
        warnOnce("The cache file '" + printableText(path.string()) + "' is not used (" + problem + "); compiled anew");
        return std::nullopt;
    }
    return words;
}

void crvStoreCachedSpirv(const std::string& key, const std::vector<uint32_t>& words)
{
    const fs::path folder = crvGetCacheFolder();
    if (folder.empty() || words.empty()) return;
    writeCacheFile(folder / crvShaderCacheFile(key), key,
                   std::string_view(reinterpret_cast<const char*>(words.data()), words.size() * 4));
}

// ---- The driver's pipeline cache ----

std::string crvPipelineCacheHeaderMismatch(const std::vector<uint8_t>& data,
                                           const VkPhysicalDeviceProperties& properties)
{
    // The header as Vulkan lays it out: length, version, vendor ID, device ID (four 32-bit words), then the UUID.
    constexpr size_t headerLength = 16 + VK_UUID_SIZE;
    if (data.size() < headerLength) return "shorter than its header";
    const auto word = [&data](size_t index) {
        uint32_t value = 0;
        std::memcpy(&value, data.data() + 4 * index, sizeof value);
        return value;
    };
    if (word(0) < headerLength || word(0) > data.size()) return "its header length does not fit";
    if (word(1) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) return "its header is of another version";
    if (word(2) != properties.vendorID) return "made for another vendor's device";
    if (word(3) != properties.deviceID) return "made for another device";
    if (std::memcmp(data.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) != 0) {
        return "made by another driver or driver version";
    }
    return {};
}

fs::path crvPipelineCacheFile(const VkPhysicalDeviceProperties& properties)
{
    return "pipelines-" + hexOf(properties.vendorID, 8) + "-" + hexOf(properties.deviceID, 8) + ".bin";
}

std::vector<uint8_t> crvLoadPipelineCacheData(const VkPhysicalDeviceProperties& properties)
{
    const fs::path folder = crvGetCacheFolder();
    if (folder.empty()) return {};
    const fs::path path = folder / crvPipelineCacheFile(properties);
    const std::optional<std::string> bytes = readCacheFile(path);
    if (!bytes) return {};
    const Opened opened = openContainer(*bytes);
    std::string problem = opened.problem;
    if (problem.empty() && opened.key != pipelineCacheKey) problem = "not a pipeline cache";
    std::vector<uint8_t> data(opened.payload.begin(), opened.payload.end());
    if (problem.empty()) problem = crvPipelineCacheHeaderMismatch(data, properties);
    if (!problem.empty()) {
        warnOnce("The cache file '" + printableText(path.string()) + "' is not used (" + problem +
                 "); pipelines built without it");
        return {};
    }
    return data;
}

void crvStorePipelineCacheData(const std::vector<uint8_t>& data, const VkPhysicalDeviceProperties& properties)
{
    const fs::path folder = crvGetCacheFolder();
    if (folder.empty() || data.empty()) return;
    writeCacheFile(folder / crvPipelineCacheFile(properties), pipelineCacheKey,
                   std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}
