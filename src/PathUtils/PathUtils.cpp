// Asset lookup: resolves relative asset names by walking up from the executable to the project root.
#include "PathUtils.h"
#include "PathUtilsInternal.h"

#include "ConsoleText.h"
#include "Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The executable path query uses a buffer of this size; a path that fills it is treated as truncated.
constexpr std::size_t executablePathBufferSize = 1337;

// The marker that ends the walk: the project root holds it.
constexpr const char* projectRootMarker = "CMakeLists.txt";

fs::path& startDirectoryOverride()
{
    static fs::path directory;
    return directory;
}

// A path counts as present when it opens for reading and is not a directory. O_NONBLOCK keeps a FIFO
// from stalling the walk.
bool opensForReading(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    const bool readable = ::fstat(descriptor, &status) == 0 && !S_ISDIR(status.st_mode);
    ::close(descriptor);
    return readable;
}

// An injected start directory without its trailing separators, so that parent_path really goes up.
fs::path normalisedStartDirectory(const fs::path& directory)
{
    fs::path result = fs::absolute(directory).lexically_normal();
    while (!result.has_filename() && result != result.root_path()) {
        result = result.parent_path();
    }
    return result;
}

fs::path searchStartDirectory()
{
    const fs::path& injected = startDirectoryOverride();
    return injected.empty() ? pathutils_detail::executableDirectoryFromLink("/proc/self/exe") : injected;
}

}  // namespace

fs::path pathutils_detail::executableDirectoryFromLink(const fs::path& link)
{
    char buffer[executablePathBufferSize];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof(buffer));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) {
        // The wording is kept from the game's first platform so that harness scripts match on one text.
        failWithError("Error retrieving executable path on Windows!");
    }
    return fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
}

void setAssetSearchStartDirectory(const fs::path& directory)
{
    startDirectoryOverride() = directory.empty() ? fs::path() : normalisedStartDirectory(directory);
}

std::string findAssetPath(const std::string& name)
{
    // Joining an absolute name to every level would yield the same path each time and read as duplicates.
    if (fs::path(name).is_absolute()) {
        return opensForReading(name) ? name : std::string();
    }

    std::vector<std::string> candidates;
    fs::path directory = searchStartDirectory();
    while (true) {
        const fs::path candidate = directory / name;
        if (opensForReading(candidate)) {
            candidates.push_back(candidate.string());
        }
        if (opensForReading(directory / projectRootMarker)) {
            break;
        }
        const fs::path parent = directory.parent_path();
        if (parent == directory) {
            break;
        }
        directory = parent;
    }

    if (candidates.empty()) {
        return {};
    }
    if (candidates.size() == 1) {
        return candidates.front();
    }
    logWarning("Ambiguous asset file path: '" << printableText(name) << "'");
    logWarning("Found this path at multiple locations. Don't know which one shall be used. Candidates are:");
    for (const std::string& candidate : candidates) {
        logInfo("  - " << printableText(candidate));
    }
    failWithError("Remove all duplicates to fix this!");
}

std::vector<fs::path> assetDirectories()
{
    std::vector<fs::path> found;
    fs::path directory = searchStartDirectory();
    while (true) {
        std::error_code error;
        if (fs::is_directory(directory / "assets", error)) found.push_back(directory / "assets");
        if (opensForReading(directory / projectRootMarker)) break;
        const fs::path parent = directory.parent_path();
        if (parent == directory) break;
        directory = parent;
    }
    return found;
}

std::string findModelFile(const std::string& name)
{
    std::string path = findAssetPath(name);
    if (path.empty()) {
        failWithError("Could not find model file: " << printableText(name));
    }
    return path;
}

std::string findShaderFile(const std::string& name)
{
    std::string path = findAssetPath(name);
    if (path.empty()) {
        failWithError("Could not find shader file: " << printableText(name));
    }
    return path;
}

std::vector<std::string> findTextureFiles(const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        std::string path = findAssetPath(name);
        if (path.empty()) {
            failWithError("Could not find texture file: " << printableText(name));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}
