// The options a player sets in the game's menu.
#include "PlayerOptions.h"

#include "BestTimesFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns option values into words, file names, slider places and next steps, with no state kept
// between calls. A difficulty's word is made in one place and read back by comparing against it,
// so writing and reading agree. Look sensitivity runs on a logarithmic scale, and a key step
// passes through the same slider conversion, so both routes land on equally rounded values.
std::string_view difficultyName(Difficulty difficulty)
{
    switch (difficulty) {
    case Difficulty::gentler: return "gentler";
    case Difficulty::harder: return "harder";
    case Difficulty::standard: break;
    }
    return "standard";
}

float targetSpeedFactor(Difficulty difficulty)
{
    switch (difficulty) {
    case Difficulty::gentler: return 0.6f;
    case Difficulty::harder: return 1.4f;
    case Difficulty::standard: break;
    }
    return 1.0f;
}

std::optional<Difficulty> difficultyNamed(std::string_view name)
{
    // A difficulty missing from this list could be written but not read back. The match is exact,
    // capitals included.
    for (Difficulty difficulty : {Difficulty::gentler, Difficulty::standard, Difficulty::harder}) {
        if (difficultyName(difficulty) == name) return difficulty;
    }
    return std::nullopt;
}

std::string bestTimesFileNameFor(Difficulty difficulty)
{
    if (difficulty == Difficulty::standard) return bestTimesFileName;
    return "best-times-" + std::string(difficultyName(difficulty)) + ".txt";
}

float lookSensitivityFraction(float sensitivity)
{
    const float clamped = std::clamp(sensitivity, minimumLookSensitivity, maximumMenuLookSensitivity);
    // Equal ratios take equal slider travel. The range spans a factor of 500, so 1.0 sits at log
    // 50 / log 500, about 0.63.
    return std::log(clamped / minimumLookSensitivity) / std::log(maximumMenuLookSensitivity / minimumLookSensitivity);
}

float lookSensitivityAt(float fraction)
{
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    const float value = minimumLookSensitivity * std::pow(maximumMenuLookSensitivity / minimumLookSensitivity, f);
    // Two significant digits, so that the file reads as a person would write it.
    const float magnitude = std::pow(10.0f, std::floor(std::log10(value)) - 1.0f);
    // At fraction 0.5 the value is about 0.447 and the magnitude 0.01, which gives 0.45. The clamp
    // keeps rounding from leaving the range.
    return std::clamp(std::round(value / magnitude) * magnitude, minimumLookSensitivity, maximumMenuLookSensitivity);
}

float steppedLookSensitivity(float sensitivity, bool up)
{
    const float clamped = std::clamp(sensitivity, minimumLookSensitivity, maximumMenuLookSensitivity);
    // From 1.0 this gives 1.1 upwards and 0.91 downwards.
    const float next = lookSensitivityAt(lookSensitivityFraction(clamped * (up ? 1.1f : 1.0f / 1.1f)));
    // A step always moves, unless the end of the range is reached.
    if (up && next <= clamped) return lookSensitivityAt(lookSensitivityFraction(clamped * 1.2f));
    if (!up && next >= clamped) return lookSensitivityAt(lookSensitivityFraction(clamped / 1.2f));
    return next;
}

float steppedVolume(float volume, bool up)
{
    // Rounding first puts an in-between value on the grid: 0.52 becomes 10 twentieths, so up gives
    // 0.55 and down 0.45.
    const float twentieths = std::round(std::clamp(volume, 0.0f, 1.0f) * 20.0f) + (up ? 1.0f : -1.0f);
    return std::clamp(twentieths, 0.0f, 20.0f) / 20.0f;
}

float steppedHudTextScale(float scale, bool up)
{
    const float tenths =
        std::round(std::clamp(scale, minimumHudTextScale, maximumHudTextScale) * 10.0f) + (up ? 1.0f : -1.0f);
    return std::clamp(tenths / 10.0f, minimumHudTextScale, maximumHudTextScale);
}

std::string formattedNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
    return text;
}

std::string volumeText(float volume)
{
    // Rounds, since a product just under a whole percent would lose one if truncated.
    return std::to_string(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * 100.0f))) + " %";
}
