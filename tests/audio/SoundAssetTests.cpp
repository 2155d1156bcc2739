// The committed effects: the generator's bytes, readable by libsndfile as positional (mono) sounds, and each
// shaped as intended: strikes below the shot, the round's phrases rising and falling, the hit confirmation a quick
// bright tick, every tail silent.
#include "GameSounds.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "WavReading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

const std::filesystem::path soundsDir = std::filesystem::path(testPath("TALDOR_REPO_DIR")) / "assets/sounds";

std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(GameSounds, RegeneratingGivesTheCommittedBytes)
{
    const test_support::TemporaryDirectory temporary;
    const auto sounds = soundgen::generateGameSounds();
    ASSERT_TRUE(soundgen::writeGeneratedSounds(sounds, temporary.path().string()));
    ASSERT_EQ(sounds.size(), 10u);
    for (const auto& [name, bytes] : sounds) {
        const std::vector<uint8_t> committed = readBytes(soundsDir / name);
        EXPECT_FALSE(committed.empty()) << name << " is not committed";
        EXPECT_TRUE(committed == bytes) << name << " differs from a fresh generation";
        EXPECT_TRUE(readBytes(temporary.path() / name) == bytes) << name << " is not written as generated";
    }
    // Nothing in the folder that the generator does not make.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(soundsDir)) ++files;
    EXPECT_EQ(files, sounds.size());
}

// Zero crossings per second in [begin, end) seconds: for these tones, twice their pitch.
double crossingsPerSecond(const Sound& sound, double begin, double end)
{
    const std::vector<float>& s = sound.channels[0];
    int crossings = 0;
    for (std::size_t i = sound.frameAt(begin) + 1; i < sound.frameAt(end); ++i) {
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
    }
    return crossings / (end - begin);
}

TEST(GameSounds, EveryEffectIsAShortMonoSoundThatEndsInSilence)
{
    std::map<std::string, Sound> sounds;
    for (const auto& [name, bytes] : soundgen::generateGameSounds()) sounds[name] = readSound(soundsDir / name);
    for (const auto& [name, sound] : sounds) {
        ASSERT_EQ(sound.channels.size(), 1u) << name << ": a positional source needs one channel";
        EXPECT_EQ(sound.sampleRate, 44100) << name;
        EXPECT_GT(sound.secondsAt(sound.frames()), 0.1) << name;
        EXPECT_LT(sound.secondsAt(sound.frames()), 1.6) << name;
        EXPECT_GT(peak(sound.channels[0]), 0.3f) << name;
        EXPECT_LE(peak(sound.channels[0]), 0.9f) << name;
        EXPECT_LT(peak(sound.channels[0], sound.frames() - 10), 0.01f) << name << " ends in a click";
    }
    // The bullet's strikes are never louder than the shot, and a step lighter than it.
    const float shot = peak(sounds["shot.wav"].channels[0]);
    for (const char* strike : {"strike_wall.wav", "strike_floor.wav", "strike_ceiling.wav"}) {
        EXPECT_LE(peak(sounds[strike].channels[0]), 0.6f * shot) << strike;
        EXPECT_LT(sounds[strike].frames(), sounds["shot.wav"].frames()) << strike;
    }
    // The cleared round rises (its last note above its first), the lost one falls.
    const Sound& cleared = sounds["round_cleared.wav"];
    EXPECT_GT(crossingsPerSecond(cleared, 0.38, 0.5), 1.6 * crossingsPerSecond(cleared, 0.01, 0.1));
    const Sound& lost = sounds["round_lost.wav"];
    EXPECT_LT(crossingsPerSecond(lost, 0.68, 0.85), 0.6 * crossingsPerSecond(lost, 0.01, 0.18));
    // The jump swoops up; the landing sits low.
    EXPECT_GT(crossingsPerSecond(sounds["jump.wav"], 0.12, 0.17),
              1.5 * crossingsPerSecond(sounds["jump.wav"], 0.0, 0.05));
    // The hit confirmation is a quick bright tick: all but gone after a tenth of a second, and pitched well above
    // the chime it sounds beside.
    const Sound& confirmation = sounds["hit_confirm.wav"];
    EXPECT_LT(confirmation.secondsAt(confirmation.frames()), 0.2);
    EXPECT_LT(peak(confirmation.channels[0], confirmation.frameAt(0.1)), 0.05f * peak(confirmation.channels[0]));
    EXPECT_GT(crossingsPerSecond(confirmation, 0.005, 0.05),
              1.8 * crossingsPerSecond(sounds["target_struck.wav"], 0.005, 0.05));
}

}  // namespace
