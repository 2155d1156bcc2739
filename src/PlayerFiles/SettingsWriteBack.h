// The player's settings written back from the game's options: into the player's own copy of a settings file, so
// that the next start reads it exactly as it reads a file the player edited by hand. The file's other lines (its
// comments, keys the options do not know, the player's own spacing) stay as they were.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// One key and the text of its value.
using SettingValue = std::pair<std::string, std::string>;

// The text of an INI file with these keys of the section set: a key already there (sections and keys without
// regard to case, as the reader matches them; the last of several) has its value replaced in its line, a key that
// is not is added at the end of the section, and a section that is missing is added at the end of the text.
std::string withSettingValues(const std::string& text, const std::string& section,
                              const std::vector<SettingValue>& values);

// Writes the keys into the player's copy of a settings file in folder (made when missing): the copy's text when
// there is one, else the installed file's (installedName, found as the game finds it), else nothing; through the
// game's checked writer, so that a reader never sees half a file. Returns "" or why it could not be written.
std::string writePlayerSettings(const std::filesystem::path& folder, const std::string& installedName,
                                const std::string& section, const std::vector<SettingValue>& values);
