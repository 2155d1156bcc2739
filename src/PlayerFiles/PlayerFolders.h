// Where the game keeps what it saves for the player: the data folder (best times) and the pictures folder
// (screenshots), found as the desktop's rules say.
#pragma once

#include "XdgFolders.h"

#include <filesystem>
#include <optional>
#include <string>

// $XDG_DATA_HOME/taldor, or $HOME/.local/share/taldor when XDG_DATA_HOME is unset, empty or not absolute; empty
// when neither gives an absolute path.
std::filesystem::path playerDataDirectory(const std::string& xdgDataHome, const std::string& home);
// The same from this process's environment (HOME unset or relative: the account's home folder).
std::filesystem::path playerDataDirectory();

// Makes folder and every missing folder above it (new ones only for the user: 0700). "" when it exists
// afterwards as a folder, otherwise the reason it does not.
std::string makeFolders(const std::filesystem::path& folder);

// What the pictures folder is chosen from.
struct PicturesChoice {
    std::optional<std::string> xdgAnswer;  // what "xdg-user-dir PICTURES" printed, its line end taken off
    std::string home;                      // the home folder
    std::filesystem::path dataDirectory;   // the last resort
};

// The answer of xdg-user-dir when it names an existing folder other than the home folder (which it names when
// the desktop has no pictures folder), else ~/Pictures when that is a folder, else the data folder.
std::filesystem::path choosePicturesDirectory(const PicturesChoice& choice);

// "xdg-user-dir PICTURES" within a second: its answer's first line, or nothing when it could not be run, failed,
// took too long or printed no absolute path.
std::optional<std::string> askPicturesDirectory();
