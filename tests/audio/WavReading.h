// Test support: a sound file as libsndfile reads it, and the few measures the sound tests take of it.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <vector>

// Every channel of the file as floats (-1 to 1); empty channels when it cannot be read.
struct Sound {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    std::size_t frameAt(double seconds) const
    {
        return std::min(frames(), static_cast<std::size_t>(std::max(seconds, 0.0) * sampleRate));
    }
    double secondsAt(std::size_t frame) const { return static_cast<double>(frame) / sampleRate; }
};

inline Sound readSound(const std::filesystem::path& path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return sound;
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    sound.sampleRate = info.samplerate;
    sound.channels.assign(static_cast<std::size_t>(info.channels), std::vector<float>(static_cast<std::size_t>(read)));
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(read); ++frame) {
        for (std::size_t c = 0; c < sound.channels.size(); ++c) {
            sound.channels[c][frame] = interleaved[frame * sound.channels.size() + c];
        }
    }
    return sound;
}

// The loudest sample of one channel in [begin, end) (frames).
inline float peak(const std::vector<float>& channel, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    float loudest = 0.0f;
    for (std::size_t i = begin; i < std::min(end, channel.size()); ++i)
        loudest = std::max(loudest, std::abs(channel[i]));
    return loudest;
}

// The energy (sum of squares) of one channel in [begin, end) (frames).
inline double energy(const std::vector<float>& channel, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < std::min(end, channel.size()); ++i) sum += double{channel[i]} * channel[i];
    return sum;
}

// The first frame at or after begin at which any channel is louder than threshold; frames() when none is.
inline std::size_t firstSound(const Sound& sound, float threshold = 0.0f, std::size_t begin = 0)
{
    for (std::size_t i = begin; i < sound.frames(); ++i) {
        for (const std::vector<float>& channel : sound.channels) {
            if (std::abs(channel[i]) > threshold) return i;
        }
    }
    return sound.frames();
}
