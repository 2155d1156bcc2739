// Internal seams of the asset lookup, declared for its unit tests; the game uses PathUtils.h only.
#pragma once

#include <filesystem>

namespace pathutils_detail {

// The directory of the file that the symbolic link names (the game passes "/proc/self/exe"). Fatal with
// "Error retrieving executable path on Windows!" when the link cannot be read or its target needs 1337 or
// more characters.
std::filesystem::path executableDirectoryFromLink(const std::filesystem::path& link);

}  // namespace pathutils_detail
