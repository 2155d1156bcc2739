// The options a player sets in the game's menu: their values, ranges and steps, how a slider shows them, and the
// round's difficulty. No files and no window here: the front end reads and writes them (FrontEnd.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// How fast the targets come: the standard round is the game's own, the others slower or faster.
enum class Difficulty { gentler, standard, harder };

// What the targets' speeds are multiplied by.
float targetSpeedFactor(Difficulty difficulty);
// "gentler", "standard", "harder": the settings file's word and the options' value.
std::string_view difficultyName(Difficulty difficulty);
std::optional<Difficulty> difficultyNamed(std::string_view name);
// The best times' file of a difficulty: the standard round keeps the file it always had, so that an old file
// stays the standard round's table; the others have one each beside it.
std::string bestTimesFileNameFor(Difficulty difficulty);

struct PlayerOptions {
    float lookSensitivity = 1.0f;  // how far the view turns, as a factor of the game's own
    bool invertLook = false;
    float volume = 1.0f;  // 0 silent to 1
    bool fullscreen = false;
    float hudTextScale = 1.0f;  // the HUD's text against the size the window asks for
    bool hudShown = true;
    Difficulty difficulty = Difficulty::standard;

    bool operator==(const PlayerOptions&) const = default;
};

// The ranges. The look's range is wide at its low end, where a mouse of many thousand counts per inch wants it, and
// reaches the settings file's own limit at the other.
inline constexpr float minimumLookSensitivity = 0.02f;
inline constexpr float maximumMenuLookSensitivity = 10.0f;
inline constexpr float minimumHudTextScale = 0.5f;
inline constexpr float maximumHudTextScale = 2.0f;

// A slider's place, 0 to 1, for a value and back, and one step of the keyboard or the pad from a value (up or
// down): the look on a scale of ratios (each step about a tenth more or less), the volume in twentieths, the text
// size in tenths. Every result lies inside its range.
float lookSensitivityFraction(float sensitivity);
float lookSensitivityAt(float fraction);
float steppedLookSensitivity(float sensitivity, bool up);
float steppedVolume(float volume, bool up);
float steppedHudTextScale(float scale, bool up);

// A value as the menu and the settings files write it: "1.25", "0.05", "80 %" (volume), "on", "off".
std::string formattedNumber(float value);
std::string volumeText(float volume);
