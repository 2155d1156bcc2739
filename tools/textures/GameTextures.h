// The game's procedurally generated textures and the fuzzing seed files, produced deterministically as DDS bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace texgen {

// A generated file: its name (without directory) and its complete bytes.
using GeneratedFile = std::pair<std::string, std::vector<uint8_t>>;

// The five textures of assets/textures/, each block-compressed with its full mip chain down to 1x1.
// Same bytes on every run.
std::vector<GeneratedFile> generateGameTextures();

// Small valid DDS files covering every header style and format the reader knows, for the fuzzer's seed corpus.
std::vector<GeneratedFile> generateFuzzSeeds();

// Writes files into directory (which must exist); false at the first file that cannot be written.
bool writeGeneratedFiles(const std::vector<GeneratedFile>& files, const std::string& directory);

}  // namespace texgen
