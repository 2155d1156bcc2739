// The game's effects, each a short recipe of oscillators, noise, envelopes and filters.
#include "GameSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace soundgen {

namespace {

using Signal = std::vector<float>;

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float dt = 1.0f / static_cast<float>(sampleRate);

std::size_t samplesFor(float seconds)
{
    return static_cast<std::size_t>(seconds * static_cast<float>(sampleRate));
}

// White noise from a fixed linear congruential sequence, so every run draws the same values.
Signal noise(std::size_t length, uint32_t seed)
{
    Signal out(length);
    uint32_t state = seed;
    for (float& sample : out) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return out;
}

// A sine whose frequency glides exponentially from startHz to endHz over the signal's length.
Signal glidingSine(std::size_t length, float startHz, float endHz)
{
    Signal out(length);
    float phase = 0.0f;
    for (std::size_t i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(length);
        const float hz = startHz * std::pow(endHz / startHz, t);
        out[i] = std::sin(phase);
        phase = std::fmod(phase + twoPi * hz * dt, twoPi);
    }
    return out;
}

// A linear rise over attack seconds, then an exponential fall with time constant decay seconds.
void applyEnvelope(Signal& signal, float attack, float decay, std::size_t offset = 0)
{
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (i < offset) {
            signal[i] = 0.0f;
            continue;
        }
        const float t = static_cast<float>(i - offset) * dt;
        const float rise = attack > 0.0f ? std::min(t / attack, 1.0f) : 1.0f;
        signal[i] *= rise * std::exp(-std::max(t - attack, 0.0f) / decay);
    }
}

// One-pole low pass at cutoffHz.
void lowPass(Signal& signal, float cutoffHz)
{
    const float a = 1.0f - std::exp(-twoPi * cutoffHz * dt);
    float state = 0.0f;
    for (float& sample : signal) {
        state += a * (sample - state);
        sample = state;
    }
}

// One-pole high pass at cutoffHz: the signal less its low pass.
void highPass(Signal& signal, float cutoffHz)
{
    Signal low = signal;
    lowPass(low, cutoffHz);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] -= low[i];
}

// A two-pole resonator (band pass) at centreHz with quality q.
void bandPass(Signal& signal, float centreHz, float q)
{
    const float w = twoPi * centreHz * dt;
    const float alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    const float b0 = alpha / a0;
    const float a1 = -2.0f * std::cos(w) / a0;
    const float a2 = (1.0f - alpha) / a0;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    for (float& sample : signal) {
        const float y = b0 * sample - b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = sample;
        y2 = y1;
        y1 = y;
        sample = y;
    }
}

// Adds part, scaled by gain and starting at offset samples, to mix (which grows to hold it).
void addInto(Signal& mix, const Signal& part, float gain, std::size_t offset = 0)
{
    if (mix.size() < offset + part.size()) mix.resize(offset + part.size(), 0.0f);
    for (std::size_t i = 0; i < part.size(); ++i) mix[offset + i] += gain * part[i];
}

// Scales the signal so that its loudest sample is peak, and fades the last 5 ms out so it ends without a click.
Signal normalised(Signal signal, float peak)
{
    float loudest = 0.0f;
    for (const float sample : signal) loudest = std::max(loudest, std::abs(sample));
    const float scale = loudest > 0.0f ? peak / loudest : 0.0f;
    const std::size_t fade = std::min(signal.size(), samplesFor(0.005f));
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const std::size_t left = signal.size() - i;
        const float tail = left < fade ? static_cast<float>(left) / static_cast<float>(fade) : 1.0f;
        signal[i] *= scale * tail;
    }
    return signal;
}

// A soft tone with a few harmonics, for the phrases of the round's end.
Signal note(float hz, float seconds, float decay, float glideTo = 1.0f)
{
    const std::size_t length = samplesFor(seconds);
    Signal tone(length, 0.0f);
    addInto(tone, glidingSine(length, hz, hz * glideTo), 1.0f);
    addInto(tone, glidingSine(length, 2.0f * hz, 2.0f * hz * glideTo), 0.3f);
    addInto(tone, glidingSine(length, 3.0f * hz, 3.0f * hz * glideTo), 0.12f);
    applyEnvelope(tone, 0.006f, decay);
    return tone;
}

// The handgun: a bright crack of noise over a thump that drops from 170 Hz, with a short low rumble behind.
Signal shot()
{
    const std::size_t length = samplesFor(0.4f);
    Signal crack = noise(length, 11u);
    highPass(crack, 1500.0f);
    applyEnvelope(crack, 0.001f, 0.018f);
    Signal thump = glidingSine(length, 170.0f, 50.0f);
    applyEnvelope(thump, 0.002f, 0.06f);
    Signal rumble = noise(length, 12u);
    lowPass(rumble, 300.0f);
    lowPass(rumble, 300.0f);
    applyEnvelope(rumble, 0.004f, 0.11f);
    Signal mix;
    addInto(mix, crack, 0.8f);
    addInto(mix, thump, 1.0f);
    addInto(mix, rumble, 2.5f);
    return normalised(mix, 0.9f);
}

// A bullet on hard ground: a short knock of noise around centreHz and a damped ring at ringHz.
Signal strike(float centreHz, float ringHz, float ringDecay, float seconds, uint32_t seed, float peak)
{
    const std::size_t length = samplesFor(seconds);
    Signal knock = noise(length, seed);
    bandPass(knock, centreHz, 3.0f);
    applyEnvelope(knock, 0.0005f, 0.01f);
    Signal ring = glidingSine(length, ringHz, ringHz * 0.94f);
    applyEnvelope(ring, 0.0005f, ringDecay);
    Signal mix;
    addInto(mix, knock, 1.0f);
    addInto(mix, ring, 0.25f);
    return normalised(mix, peak);
}

// A struck target: a glassy chime of three partials sliding down a fifth as it leaves play.
Signal targetStruck()
{
    const float seconds = 0.7f;
    const std::size_t length = samplesFor(seconds);
    Signal chime;
    addInto(chime, glidingSine(length, 880.0f, 587.0f), 1.0f);
    addInto(chime, glidingSine(length, 1322.0f, 882.0f), 0.5f);
    addInto(chime, glidingSine(length, 2217.0f, 1480.0f), 0.2f);
    applyEnvelope(chime, 0.003f, 0.16f);
    Signal tick = noise(samplesFor(0.03f), 31u);
    bandPass(tick, 3000.0f, 2.0f);
    applyEnvelope(tick, 0.0005f, 0.006f);
    addInto(chime, tick, 0.6f);
    return normalised(chime, 0.6f);
}

// A hit confirmed, heard at the player's ear: a dry click and two high, quick bell partials a fifth apart, over
// within a tenth of a second, bright enough to stand out from the chime at the target.
Signal hitConfirmation()
{
    const std::size_t length = samplesFor(0.14f);
    Signal tone;
    addInto(tone, glidingSine(length, 1760.0f, 1760.0f), 1.0f);
    addInto(tone, glidingSine(length, 2637.0f, 2637.0f), 0.6f);
    applyEnvelope(tone, 0.001f, 0.022f);
    Signal click = noise(samplesFor(0.012f), 51u);
    highPass(click, 4000.0f);
    applyEnvelope(click, 0.0003f, 0.002f);
    addInto(tone, click, 0.8f);
    return normalised(tone, 0.55f);
}

// The jump: a soft upward swoop.
Signal jump()
{
    const std::size_t length = samplesFor(0.18f);
    Signal swoop = glidingSine(length, 210.0f, 420.0f);
    addInto(swoop, glidingSine(length, 420.0f, 840.0f), 0.15f);
    applyEnvelope(swoop, 0.015f, 0.05f);
    return normalised(swoop, 0.35f);
}

// The landing: a dull low thud with a breath of noise.
Signal landing()
{
    const std::size_t length = samplesFor(0.16f);
    Signal thud = glidingSine(length, 110.0f, 65.0f);
    applyEnvelope(thud, 0.002f, 0.035f);
    Signal scuff = noise(length, 41u);
    lowPass(scuff, 600.0f);
    applyEnvelope(scuff, 0.001f, 0.02f);
    addInto(thud, scuff, 1.2f);
    return normalised(thud, 0.4f);
}

// The round cleared: a rising major arpeggio whose top note rings on.
Signal roundCleared()
{
    Signal phrase;
    const float step = 0.12f;
    const float notes[] = {523.25f, 659.26f, 783.99f};
    for (std::size_t i = 0; i < std::size(notes); ++i)
        addInto(phrase, note(notes[i], 0.3f, 0.09f), 1.0f, samplesFor(step * static_cast<float>(i)));
    addInto(phrase, note(1046.5f, 0.8f, 0.25f), 1.0f, samplesFor(step * 3.0f));
    return normalised(phrase, 0.6f);
}

// The round lost: a falling minor phrase, slower, its last note sagging a little as it fades.
Signal roundLost()
{
    Signal phrase;
    const float step = 0.22f;
    const float notes[] = {392.0f, 311.13f, 261.63f};
    for (std::size_t i = 0; i < std::size(notes); ++i)
        addInto(phrase, note(notes[i], 0.45f, 0.14f), 1.0f, samplesFor(step * static_cast<float>(i)));
    addInto(phrase, note(196.0f, 0.9f, 0.3f, 0.97f), 1.0f, samplesFor(step * 3.0f));
    return normalised(phrase, 0.6f);
}

void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> encodeWav(const std::vector<float>& samples)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    const auto tag = [&bytes](const char* text) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(text[i]));
    };
    tag("RIFF");
    putLittleEndian(bytes, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    putLittleEndian(bytes, 16, 4);  // the format chunk's size
    putLittleEndian(bytes, 1, 2);   // PCM
    putLittleEndian(bytes, 1, 2);   // one channel
    putLittleEndian(bytes, sampleRate, 4);
    putLittleEndian(bytes, sampleRate * 2, 4);  // bytes per second
    putLittleEndian(bytes, 2, 2);               // bytes per frame
    putLittleEndian(bytes, 16, 2);              // bits per sample
    tag("data");
    putLittleEndian(bytes, dataBytes, 4);
    for (const float sample : samples) {
        const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        putLittleEndian(bytes, static_cast<uint16_t>(value), 2);
    }
    return bytes;
}

std::vector<GeneratedSound> generateGameSounds()
{
    return {
        {"shot.wav", encodeWav(shot())},
        {"strike_wall.wav", encodeWav(strike(2400.0f, 1750.0f, 0.03f, 0.14f, 21u, 0.5f))},
        {"strike_floor.wav", encodeWav(strike(700.0f, 160.0f, 0.04f, 0.16f, 22u, 0.5f))},
        {"strike_ceiling.wav", encodeWav(strike(1300.0f, 930.0f, 0.025f, 0.14f, 23u, 0.45f))},
        {"target_struck.wav", encodeWav(targetStruck())},
        {"hit_confirm.wav", encodeWav(hitConfirmation())},
        {"jump.wav", encodeWav(jump())},
        {"landing.wav", encodeWav(landing())},
        {"round_cleared.wav", encodeWav(roundCleared())},
        {"round_lost.wav", encodeWav(roundLost())},
    };
}

bool writeGeneratedSounds(const std::vector<GeneratedSound>& sounds, const std::string& directory)
{
    for (const auto& [name, bytes] : sounds) {
        const std::string path = directory + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace soundgen
