// Our sound generator: every effect of the game synthesised from oscillators, noise, envelopes and filters, and
// written as 16-bit mono WAV files, byte for byte the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace soundgen {

inline constexpr int sampleRate = 44100;

// One file: its name (under assets/sounds) and its bytes.
using GeneratedSound = std::pair<std::string, std::vector<uint8_t>>;

// Every effect of the game, in a fixed order, as WAV bytes.
std::vector<GeneratedSound> generateGameSounds();

// The samples (-1 to 1) as a RIFF WAV file: PCM, 16 bits, one channel, sampleRate.
std::vector<uint8_t> encodeWav(const std::vector<float>& samples);

// Writes each file into directory; false (with the file named on the standard error) when one cannot be written.
bool writeGeneratedSounds(const std::vector<GeneratedSound>& sounds, const std::string& directory);

}  // namespace soundgen
