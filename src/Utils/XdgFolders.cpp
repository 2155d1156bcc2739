// The player's folders as the XDG base-directory rules place them.
#include "XdgFolders.h"

#include <cstdlib>

namespace fs = std::filesystem;

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

fs::path xdgGameFolder(const std::string& xdgValue, const std::string& home, const fs::path& underHome)
{
    if (!xdgValue.empty() && fs::path(xdgValue).is_absolute()) return fs::path(xdgValue) / "taldor";
    if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home) / underHome / "taldor";
    return {};
}
