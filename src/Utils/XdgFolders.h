// The player's folders as the XDG base-directory rules place them.
#pragma once

#include <filesystem>
#include <string>

// The variable's value, or "" when it is not set.
std::string environmentValue(const char* name);

// This process's home folder: $HOME when absolute, else the account's (its password entry), else empty. The one
// rule for every folder of the player's found under the home folder.
std::string homeDirectory();

// The game's folder under an XDG base directory: <xdgValue>/taldor when xdgValue is an absolute path (a relative
// or empty one is ignored, as the rules say), else <home>/<underHome>/taldor when home is absolute, else empty.
std::filesystem::path xdgGameFolder(const std::string& xdgValue, const std::string& home,
                                    const std::filesystem::path& underHome);
