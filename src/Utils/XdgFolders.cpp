// The player's folders as the XDG base-directory rules place them.
#include "XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

// An unset variable and one set to nothing both come back empty, so the path rules below need just
// one test for either.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

fs::path xdgGameFolder(const std::string& xdgValue, const std::string& home, const fs::path& underHome)
{
    // With xdgValue "cfg", home "/home/u" and underHome ".config", the result is
    // /home/u/.config/taldor.
    if (!xdgValue.empty() && fs::path(xdgValue).is_absolute()) return fs::path(xdgValue) / "taldor";
    // underHome must be relative, since joining an absolute path would discard home.
    if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home) / underHome / "taldor";
    return {};
}

std::string homeDirectory()
{
    std::string home = environmentValue("HOME");
    if (!home.empty() && fs::path(home).is_absolute()) return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // A return of 0 with found null means no such account; pw_dir points into buffer, so it is
    // copied out on return.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
        return found->pw_dir;
    }
    return {};
}
