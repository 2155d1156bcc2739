// Asset lookup: finds a relative asset name by walking up from the executable's directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The one full path at which the relative name exists on the walk, or "" when none. Fatal when the name is
// found at several levels or the executable path cannot be read. An absolute name is taken as it stands.
std::string findAssetPath(const std::string& name);
std::string findModelFile(const std::string& name);   // fatal "Could not find model file: <name>"
std::string findShaderFile(const std::string& name);  // fatal "Could not find shader file: <name>"
std::vector<std::string> findTextureFiles(const std::vector<std::string>& names);  // fatal at the first miss

// Every directory named "assets" on the walk, nearest first: the places any asset of the game is read from.
std::vector<std::filesystem::path> assetDirectories();

// Tests: start the walk in this directory instead of the executable's; an empty path restores the default.
void setAssetSearchStartDirectory(const std::filesystem::path& directory);
