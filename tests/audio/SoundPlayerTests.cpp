// The sound player in this process, mixing into OpenAL Soft's file output (its wave driver, chosen through its
// own configuration file): effects heard on their side and softer with distance, the volume and the mute
// obeyed, and a missing or broken effect file told once while the other effects still play. The mix follows the
// real clock: each test waits for the player's mixer clock to pass the span it listens to, and reads the file
// only once the player has closed the device (OpenAL completes the file then).
#include "PathUtils.h"
#include "SoundPlayer.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "WavReading.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// OpenAL reads its configuration once per process: one output file serves every test, each reading it after its
// player has closed the device.
const fs::path& mixedOutput()
{
    static const fs::path output = [] {
        const fs::path folder = fs::temp_directory_path() / ("taldor_sound_player_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "alsoft.conf") << "drivers = wave\nchannels = stereo\nsample-type = float32\n"
                                                 "frequency = 44100\nperiod_size = 1024\nhrtf = false\n"
                                                 "stereo-mode = speakers\ndither = false\n[wave]\nfile = "
                                              << (folder / "mixed.wav").string() << "\n";
        ::setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
        ::unsetenv("ALSOFT_DRIVERS");
        return folder / "mixed.wav";
    }();
    return output;
}

class CleanUpOutput : public testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(mixedOutput().parent_path(), ignored);
    }
};
const testing::Environment* const cleanUp = testing::AddGlobalTestEnvironment(new CleanUpOutput);

// Waits until the player's mixer clock has reached mixSeconds, whatever the machine's load; fails, saying so,
// after a generous deadline.
testing::AssertionResult mixReaches(SoundPlayer& player, double mixSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (double mixed = player.mixedSeconds(); mixed < mixSeconds; mixed = player.mixedSeconds()) {
        if (mixed < 0.0) return testing::AssertionFailure() << "the audio device keeps no mixer clock";
        if (std::chrono::steady_clock::now() > deadline) {
            return testing::AssertionFailure()
                   << "waited 60 s for the mix to reach " << mixSeconds << " s; it stands at " << mixed << " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return testing::AssertionSuccess();
}

// Plays the events once through a fresh player and returns what the device mixed: at least seconds of it
// from the mix time at which the events were started.
Sound playAndRecord(const std::vector<SceneEvent>& events, float volume = 1.0f, bool muted = false,
                    const glm::mat4& view = glm::mat4(1.0f), double seconds = 0.9)
{
    const fs::path& output = mixedOutput();
    double end = 0.0;
    {
        SoundPlayer player(volume);
        EXPECT_TRUE(player.hasDevice());
        player.setMuted(muted);
        player.play(view, events);
        // The effects start with the mixer's next block, at this point of the mix or sooner.
        end = player.mixedSeconds() + seconds;
        EXPECT_TRUE(mixReaches(player, end));
    }
    Sound mixed = readSound(output);
    EXPECT_EQ(mixed.channels.size(), 2u);
    if (mixed.channels.size() != 2) mixed.channels.assign(2, std::vector<float>{});
    EXPECT_GE(mixed.secondsAt(mixed.frames()), end - 1e-6) << "the file ends before the mix time waited for";
    return mixed;
}

struct SideCase {
    const char* name;
    float yawDegrees;  // the listener's turn to the left, about +Y
    glm::vec3 position;
    double leftOverRight;  // the expected ratio of the channels' energies: at least this (>1) or at most (<1)
};

class SoundSideTest : public testing::TestWithParam<SideCase> {};

TEST_P(SoundSideTest, AStruckTargetIsHeardOnItsSide)
{
    const SideCase& c = GetParam();
    const glm::mat4 camera = glm::rotate(glm::mat4(1.0f), glm::radians(c.yawDegrees), glm::vec3(0, 1, 0));
    const Sound mixed =
        playAndRecord({SceneEvent{SceneEventKind::targetStruck, c.position}}, 1.0f, false, glm::inverse(camera));
    const double left = energy(mixed.channels[0]);
    const double right = energy(mixed.channels[1]);
    ASSERT_GT(left + right, 1.0);
    if (c.leftOverRight > 1.0) {
        EXPECT_GT(left / right, c.leftOverRight);
    } else if (c.leftOverRight < 1.0) {
        EXPECT_LT(left / right, c.leftOverRight);
    } else {
        EXPECT_NEAR(left / right, 1.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, SoundSideTest,
                         testing::Values(SideCase{"left", 0.0f, {-8, 0, 0}, 3.0},
                                         SideCase{"right", 0.0f, {8, 0, 0}, 1 / 3.0},
                                         SideCase{"ahead", 0.0f, {0, 0, -8}, 1.0},
                                         // Turned to look along -X, the listener has -Z on its right.
                                         SideCase{"rightOfATurnedListener", 90.0f, {0, 0, -8}, 1 / 3.0}),
                         [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(SoundPlayer, AnEffectAcrossTheArenaIsFarSofterThanOneNearby)
{
    const Sound near = playAndRecord({SceneEvent{SceneEventKind::shot, {0, 0, -3}}});
    const Sound far = playAndRecord({SceneEvent{SceneEventKind::shot, {0, 0, -45}}});
    EXPECT_LT(peak(far.channels[0]), 0.25f * peak(near.channels[0]));
    EXPECT_GT(peak(far.channels[0]), 0.02f * peak(near.channels[0])) << "still heard across the arena";
}

TEST(SoundPlayer, TheVolumeScalesEverythingAndMutedOrAtZeroNothingIsHeard)
{
    const std::vector<SceneEvent> events = {{SceneEventKind::shot, {0, 0, -2}}, {SceneEventKind::roundCleared, {}}};
    const float full = peak(playAndRecord(events, 1.0f).channels[0]);
    const float half = peak(playAndRecord(events, 0.5f).channels[0]);
    ASSERT_GT(full, 0.05f);
    EXPECT_NEAR(half / full, 0.5f, 0.03f);
    for (const Sound& silent : {playAndRecord(events, 0.0f), playAndRecord(events, 1.0f, true)}) {
        EXPECT_EQ(peak(silent.channels[0]), 0.0f);
        EXPECT_EQ(peak(silent.channels[1]), 0.0f);
    }
}

TEST(SoundPlayer, HarderStrikesSoundLouder)
{
    const float soft = peak(playAndRecord({{SceneEventKind::bulletStruckFloor, {0, 0, -2}, 0.1f}}).channels[0]);
    const float hard = peak(playAndRecord({{SceneEventKind::bulletStruckFloor, {0, 0, -2}, 1.0f}}).channels[0]);
    EXPECT_GT(soft, 0.0f);
    EXPECT_GT(hard, 2.0f * soft);
}

// A copy of the sounds with the shot missing and the jump not a sound: two warnings naming them, and the rest
// plays.
TEST(SoundPlayer, AMissingOrBrokenFileIsToldOnceAndTheOtherEffectsStillPlay)
{
    mixedOutput();
    const test_support::TemporaryDirectory temporary;
    const fs::path tree = temporary.path();
    temporary.writeFile("CMakeLists.txt", "# project marker for the asset lookup\n");
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "assets");
    fs::copy(fs::path(testPath("TALDOR_REPO_DIR")) / "assets/sounds", tree / "assets/sounds");
    fs::remove(tree / "assets/sounds/shot.wav");
    temporary.writeFile("assets/sounds/jump.wav", "RIFF but nothing of a sound\n");
    setAssetSearchStartDirectory(tree / "bin");
    testing::internal::CaptureStdout();
    std::vector<std::string> warnings;
    double landingFrom = 0.0;
    {
        SoundPlayer player(1.0f);
        EXPECT_TRUE(player.hasDevice());  // waits for the set-up, which prints what it found
        std::istringstream console(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(console, line);) {
            if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
        }
        EXPECT_FALSE(player.hasEffect(SceneEventKind::shot));
        EXPECT_FALSE(player.hasEffect(SceneEventKind::jump));
        EXPECT_TRUE(player.hasEffect(SceneEventKind::landing));
        EXPECT_TRUE(player.hasEffect(SceneEventKind::targetStruck));
        // Neither effect was loaded: 0.3 s of the mix after they were asked for stays silent. The landing is
        // started after that, so it is heard from landingFrom on.
        player.play(glm::mat4(1.0f), {{SceneEventKind::shot, {}}, {SceneEventKind::jump, {}}});
        EXPECT_TRUE(mixReaches(player, player.mixedSeconds() + 0.3));
        landingFrom = player.mixedSeconds();
        player.play(glm::mat4(1.0f), {{SceneEventKind::landing, {0, 0, -1}}});
        EXPECT_TRUE(mixReaches(player, landingFrom + 0.4));
    }
    setAssetSearchStartDirectory({});
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("assets/sounds/shot.wav is missing"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("jump.wav cannot be read as a sound"), std::string::npos) << warnings[1];
    const Sound mixed = readSound(mixedOutput());
    ASSERT_EQ(mixed.channels.size(), 2u);
    ASSERT_GE(mixed.secondsAt(mixed.frames()), landingFrom + 0.4 - 1e-6) << "the file ends before the landing's span";
    const std::size_t landing = mixed.frameAt(landingFrom);
    EXPECT_EQ(peak(mixed.channels[0], 0, landing), 0.0f) << "neither effect was loaded";
    EXPECT_EQ(peak(mixed.channels[1], 0, landing), 0.0f) << "neither effect was loaded";
    EXPECT_GT(peak(mixed.channels[0], landing), 0.01f) << "the landing plays";
}

// How strongly an effect's own waveform is in one channel of the mix, aligned where it fits best within the
// first block of the mixer's after the first sound: the least-squares factor of the effect's samples.
struct EffectInMix {
    double left = 0.0;
    double right = 0.0;
};

EffectInMix effectInMix(const Sound& mixed, const std::vector<float>& effect)
{
    const std::size_t onset = firstSound(mixed);
    double effectEnergy = 0.0;
    for (const float sample : effect) effectEnergy += double{sample} * sample;
    const auto fit = [&](const std::vector<float>& channel, std::size_t offset) {
        double product = 0.0;
        for (std::size_t i = 0; i < effect.size() && offset + i < channel.size(); ++i) {
            product += double{channel[offset + i]} * effect[i];
        }
        return product / effectEnergy;
    };
    EffectInMix best;
    for (std::size_t offset = onset; offset < std::min(onset + 4096, mixed.frames()); ++offset) {
        const EffectInMix here{fit(mixed.channels[0], offset), fit(mixed.channels[1], offset)};
        if (here.left + here.right > best.left + best.right) best = here;
    }
    return best;
}

// A struck target plays, beside its chime at its place, the hit confirmation at the listener: the same in both
// ears and as loud wherever the target was, near or across the arena, in front or behind. No other event plays it.
TEST(SoundPlayer, AStruckTargetIsConfirmedAtTheListenerWhereverItWas)
{
    const Sound file = readSound(fs::path(testPath("TALDOR_REPO_DIR")) / "assets/sounds/hit_confirm.wav");
    ASSERT_EQ(file.channels.size(), 1u);
    const std::vector<float>& confirmation = file.channels[0];
    const glm::vec3 places[] = {{-6, 0, 0}, {-40, 0, 0}, {30, 2, 30}};
    std::vector<EffectInMix> heard;
    for (const glm::vec3& place : places) {
        const Sound mixed = playAndRecord({SceneEvent{SceneEventKind::targetStruck, place}});
        heard.push_back(effectInMix(mixed, confirmation));
        std::cout << "confirmation of a target struck at (" << place.x << ", " << place.y << ", " << place.z
                  << "): " << heard.back().left << " left, " << heard.back().right << " right\n";
    }
    for (const EffectInMix& ears : heard) {
        EXPECT_GT(ears.left, 0.5);
        EXPECT_NEAR(ears.right, ears.left, 0.03 * heard[0].left) << "not in the middle of the listener's head";
        EXPECT_NEAR(ears.left, heard[0].left, 0.03 * heard[0].left) << "softer or louder with the target's place";
    }
    // Another effect matches the confirmation's waveform only by chance, at some offset within the block.
    for (const SceneEventKind kind : {SceneEventKind::shot, SceneEventKind::bulletStruckWall, SceneEventKind::jump}) {
        const EffectInMix ears = effectInMix(playAndRecord({SceneEvent{kind, {0, 0, -2}}}), confirmation);
        EXPECT_LT(std::max(ears.left, ears.right), 0.25 * heard[0].left) << "confirmed an event that hit nothing";
    }
}

struct SourceCase {
    const char* name;
    std::array<bool, 4> playing;
    std::array<uint64_t, 4> startOrder;
    std::size_t taken;
};

class SourceChoiceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceChoiceTest, AFreeSourceOrElseTheOneThatStartedLongestAgo)
{
    const SourceCase& c = GetParam();
    EXPECT_EQ(sourceToTake(c.playing, c.startOrder), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    States, SourceChoiceTest,
    testing::Values(SourceCase{"allFree", {false, false, false, false}, {0, 0, 0, 0}, 0},
                    SourceCase{"firstFree", {true, true, false, false}, {1, 2, 0, 0}, 2},
                    SourceCase{"allPlayingInOrder", {true, true, true, true}, {1, 2, 3, 4}, 0},
                    // The first source still playing was skipped for a free one behind it, which then started
                    // last: the oldest is still the first, not the one after the source taken last.
                    SourceCase{"oldestBeforeTheLastTaken", {true, true, true, true}, {1, 6, 3, 4}, 0},
                    SourceCase{"oldestInTheMiddle", {true, true, true, true}, {7, 8, 2, 5}, 2}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// The mixer's clock moves a whole block at a time (the configuration's period_size), and an effect started while
// it reads t is mixed from t on, in the block the mixer makes next: never earlier, and no later than the clock
// reads once the effect was started. On top of that OpenAL Soft's output holds the whole mix back by a fixed
// millisecond, and every effect file begins with one silent sample. The frames' pacing (MixPacing) and the game
// heard end to end count on this. Each start falls a few milliseconds further into a block than the one before;
// the naps that put them there only place them, and the outcome holds wherever they fall.
TEST(SoundPlayer, AnEffectIsMixedFromTheClocksReadingAtItsStartOn)
{
    constexpr int starts = 6;
    constexpr double block = 1024.0 / 44100.0;
    constexpr double outputDelay = 0.002;
    std::array<double, starts> before{};
    std::array<double, starts> after{};
    {
        SoundPlayer player(1.0f);
        ASSERT_TRUE(player.hasDevice());
        for (int i = 0; i < starts; ++i) {
            // The shot before (0.4 s) has died away.
            ASSERT_TRUE(mixReaches(player, player.mixedSeconds() + 0.5));
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * i));
            before[i] = player.mixedSeconds();
            player.play(glm::mat4(1.0f), {SceneEvent{SceneEventKind::shot, {0, 0, -2}}});
            after[i] = player.mixedSeconds();
        }
        ASSERT_TRUE(mixReaches(player, after.back() + 0.5));
    }
    const Sound mixed = readSound(mixedOutput());
    ASSERT_EQ(mixed.channels.size(), 2u);
    for (int i = 0; i < starts; ++i) {
        SCOPED_TRACE("start " + std::to_string(i) + ", the clock reading " + std::to_string(before[i]) + " s, then " +
                     std::to_string(after[i]) + " s");
        EXPECT_NEAR(std::remainder(before[i], block), 0.0, 1e-6) << "the clock moves a whole block at a time";
        const std::size_t onset = firstSound(mixed, 0.0f, i == 0 ? 0 : mixed.frameAt(after[i - 1] + 0.45));
        ASSERT_LT(onset, mixed.frames()) << "nothing heard";
        EXPECT_GE(mixed.secondsAt(onset), before[i]) << "heard before it was started";
        EXPECT_LE(mixed.secondsAt(onset), after[i] + outputDelay) << "heard later than the mix had gone";
    }
}

// Every source busy with a quiet strike far to the left, the shot close on the right in the same frame takes one
// of them: it is heard, on the right.
TEST(SoundPlayer, AShotAfterSixteenStrikesInOneFrameIsHeard)
{
    std::vector<SceneEvent> events(soundSourceCount, SceneEvent{SceneEventKind::bulletStruckWall, {-40, 0, 0}, 0.0f});
    events.push_back(SceneEvent{SceneEventKind::shot, {3, 0, 0}});
    const Sound mixed = playAndRecord(events);
    EXPECT_GT(peak(mixed.channels[1]), 0.2f) << "the shot is heard";
    EXPECT_GT(energy(mixed.channels[1]), 3.0 * energy(mixed.channels[0])) << "the shot is heard on the right";
}

// The round's loss (1.56 s, heard at the listener) and a strike start together. Once the strike is over, a frame
// of sixteen quiet strikes: fifteen take the free sources, and the last finds every source playing and takes the
// one that started longest ago, the loss's. The strikes are over within 0.3 s, and from then on nothing is heard,
// where the loss would still be ringing had another source been taken.
TEST(SoundPlayer, AFrameWithNoFreeSourceTakesTheOneThatStartedLongestAgo)
{
    mixedOutput();
    const glm::mat4 view(1.0f);
    // The test's steps are set by the mix: a machine so busy that the mix ran on too far between them gives too
    // little of the loss to listen to, and the scene is played again.
    constexpr int tries = 5;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        double lossFrom = 0.0;
        double burstFrom = 0.0;
        double silentFrom = 0.0;
        double silentTo = 0.0;
        {
            SoundPlayer player(1.0f);
            ASSERT_TRUE(player.hasDevice());
            lossFrom = player.mixedSeconds();
            player.play(view, {{SceneEventKind::roundLost, {}}, {SceneEventKind::bulletStruckWall, {0, 0, -2}, 1.0f}});
            // The strike lasts 0.15 s at its lowest pitch, and starts with the mixer's next block.
            ASSERT_TRUE(mixReaches(player, player.mixedSeconds() + 0.25));
            burstFrom = player.mixedSeconds();
            player.play(view, std::vector<SceneEvent>(soundSourceCount,
                                                      SceneEvent{SceneEventKind::bulletStruckWall, {0, 0, -6}, 0.0f}));
            silentFrom = player.mixedSeconds() + 0.3;
            // The loss still rings, well above silence, until 1.4 s after its start.
            silentTo = lossFrom + 1.4;
            ASSERT_TRUE(mixReaches(player, std::max(silentFrom, silentTo) + 0.05));
        }
        if (silentFrom + 0.2 > silentTo) {
            std::cout << "Try " << attempt << ": the mix ran " << burstFrom - lossFrom
                      << " s between the loss and the burst, too far to hear what the burst silenced\n";
            continue;
        }
        const Sound mixed = readSound(mixedOutput());
        ASSERT_EQ(mixed.channels.size(), 2u);
        ASSERT_GE(mixed.secondsAt(mixed.frames()), silentTo - 1e-6) << "the file ends before the span listened to";
        EXPECT_GT(peak(mixed.channels[0], mixed.frameAt(lossFrom), mixed.frameAt(burstFrom)), 0.05f)
            << "the loss is heard before the burst";
        for (const std::vector<float>& channel : mixed.channels) {
            EXPECT_EQ(peak(channel, mixed.frameAt(silentFrom), mixed.frameAt(silentTo)), 0.0f)
                << "the burst's last strike took the loss's source, and the strikes are over";
        }
        return;
    }
    FAIL() << "in " << tries << " tries the mix always ran on too far between the test's steps";
}

}  // namespace
