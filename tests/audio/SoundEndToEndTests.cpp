// The game heard end to end: scripted sessions of the real executable mixed into OpenAL Soft's file output (its wave
// driver, chosen through its own configuration file), the mixed signal analysed on the game's timeline. The mix
// follows the real clock and the frames their fixed frame time, so the sessions run with --pace_to_sound: no
// frame runs ahead of the mix, and the game tells at which mix time its first frame started.
#include "GameTree.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"
#include "WavReading.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* noDeviceWarning = "WARNING: No audio device could be opened: the game plays on without sound";

// A shot fired at frame 30 and nothing else.
constexpr const char* shotScript = "30 button press left\n31 button release left\n";

// Every frame lasts this long on the game's timeline (--fixed_frame_time 16).
constexpr double frameSeconds = 0.016;

// The game prints mix times to the microsecond: a bound drawn from them is this much less exact.
constexpr double printedMixTime = 1e-6;

// An effect's first sample comes this long after the start of its block at most: OpenAL Soft's output holds the
// mix back by a millisecond, and an effect's file may begin with a few quiet samples.
constexpr double effectStartAllowance = 0.01;

// The game time at which frame (1-based) starts.
double frameStart(int frame)
{
    return (frame - 1) * frameSeconds;
}

class SoundEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    // A run that has not ended by then is stopped, and fails its test saying so.
    static constexpr int runDeadlineSeconds = 120;

    struct Run {
        int exitStatus = -1;
        std::vector<std::string> console;  // standard output, line by line
        std::string errors;                // standard error
    };

    // A paced session and what it played.
    struct Heard {
        Run run;
        Sound sound;
        bool paced = false;       // the game told where its timeline falls in the mix
        double origin = 0.0;      // the mix time (seconds of sound.wav) at which the first frame started
        double mostBehind = 0.0;  // how far behind its frame's place the mix had gone, at most, as effects started
        double mixedTo = 0.0;     // the mix time the game's last wait reached

        // The seconds of sound.wav at which the game time falls.
        double mixAt(double gameSeconds) const { return origin + gameSeconds; }
    };

    // OpenAL Soft's configuration writing the mix into output, a stereo file of 32-bit floats.
    fs::path writeConfig(const std::string& name, const fs::path& output)
    {
        std::ofstream(directory / name)
            << "drivers = wave\nchannels = stereo\nsample-type = float32\n"
               "frequency = 44100\nperiod_size = 1024\nhrtf = false\nstereo-mode = speakers\ndither = false\n"
               "[wave]\nfile = "
            << output.string() << "\n";
        return directory / name;
    }

    // Runs the game in this test's folder with OpenAL reading config and the player's settings from
    // directory/config; script is written to script.txt and passed.
    // limits: shell commands run before the game in its shell ("ulimit -v 4000000; ").
    Run run(const std::string& arguments, const fs::path& config, const std::string& script = shotScript,
            const std::string& executable = testPath("TALDOR_EXECUTABLE"), const std::string& limits = "")
    {
        std::ofstream(directory / "script.txt") << script;
        fs::remove(directory / "timed-out");
        const std::string command =
            "cd '" + directory.string() + "' && " + limits + "env -u ALSOFT_DRIVERS ALSOFT_CONF='" + config.string() +
            "' XDG_CONFIG_HOME='" + (directory / "config").string() + "' timeout -k 5 " +
            std::to_string(runDeadlineSeconds) + " '" + executable +
            "' --fixed_frame_time 16 --input_script script.txt " + arguments +
            " > out.txt 2> err.txt; status=$?; [ $status -ne 124 ] && [ $status -ne 137 ] || touch timed-out; "
            "exit $status";
        const int status = std::system(command.c_str());
        Run result;
        EXPECT_FALSE(fs::exists(directory / "timed-out"))
            << "the game had not ended " << runDeadlineSeconds << " s after its start: " << arguments;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = lines(readText(directory / "out.txt"));
        result.errors = readText(directory / "err.txt");
        return result;
    }

    // The session of the given frames, paced to the mix, mixed into sound.wav. Every paced session ends once
    // the mix has covered the whole game: the file reaches at least the end of its last frame.
    Heard playHeard(int frames, const std::string& arguments = "", const std::string& script = shotScript,
                    const std::string& executable = testPath("TALDOR_EXECUTABLE"), const std::string& limits = "")
    {
        Heard heard;
        heard.run = run("--frames " + std::to_string(frames) + " --pace_to_sound " + arguments,
                        writeConfig("heard.conf", directory / "sound.wav"), script, executable, limits);
        EXPECT_EQ(heard.run.exitStatus, 0);
        EXPECT_EQ(heard.run.errors, "") << "OpenAL and the libraries below it stay off the console";
        const std::regex started(R"(LOG: +Sound: frames paced to the mix, game time 0 at mix time ([0-9.]+) s .*)");
        const std::regex ended(R"(LOG: +Sound: the mix reached the game's end at mix time ([0-9.]+) s; the frames' )"
                               R"(effects started at most (-?[0-9.]+) s behind the game's timeline .*)");
        bool endTold = false;
        for (const std::string& line : heard.run.console) {
            std::smatch match;
            if (std::regex_match(line, match, started)) {
                heard.paced = true;
                heard.origin = std::stod(match[1]);
            } else if (std::regex_match(line, match, ended)) {
                endTold = true;
                heard.mixedTo = std::stod(match[1]);
                heard.mostBehind = std::stod(match[2]);
            }
        }
        EXPECT_TRUE(heard.paced && endTold) << "the game never told where its frames fell in the mix:\n"
                                            << testing::PrintToString(heard.run.console);
        heard.sound = readSound(directory / "sound.wav");
        EXPECT_EQ(heard.sound.channels.size(), 2u);
        if (heard.sound.channels.size() != 2) heard.sound.channels.assign(2, std::vector<float>{});
        const double gameEnd = heard.mixAt(frames * frameSeconds);
        EXPECT_GE(heard.mixedTo, gameEnd - 2 * printedMixTime)
            << "the last wait ended before the mix reached the game's end";
        EXPECT_GE(heard.sound.secondsAt(heard.sound.frames()), heard.mixedTo - printedMixTime)
            << "the file ends before the mix time the game waited for";
        heard.paced = heard.paced && endTold;
        return heard;
    }

    // A private tree (marker, assets, executable in bin/) whose sounds a test may break; returns its executable.
    fs::path privateTree() { return test_support::copyGameTree(directory / "tree"); }

    static std::vector<std::string> warnings(const Run& result)
    {
        std::vector<std::string> found;
        for (const std::string& line : result.console) {
            if (line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) {
                found.push_back(line.substr(0, line.find(" (in ")));
            }
        }
        return found;
    }

    // The console's lines of the sound, without their source tails.
    static std::vector<std::string> soundLines(const Run& result)
    {
        std::vector<std::string> found;
        for (const std::string& line : result.console) {
            if (line.find("Sound: ") != std::string::npos) found.push_back(line.substr(0, line.find(" (in ")));
        }
        return found;
    }
};

TEST_F(SoundEndToEndTest, TheShotIsHeardWhereItsFrameFallsAfterSilenceAndChangesNothingOfTheGame)
{
    const Heard heard = playHeard(120, "--state_report heard.json");
    ASSERT_TRUE(heard.paced);
    EXPECT_EQ(warnings(heard.run), std::vector<std::string>{});
    // Frame 30 waited for the mix to reach its start, so the shot is heard no earlier; it starts with the next
    // block the mixer makes after the frame's update, no later than the mix had gone when the frame's effects
    // were started (its own place plus the game's largest lag; the first sample of the shot within a few
    // milliseconds of its block's start).
    const Sound& sound = heard.sound;
    const std::size_t onset = firstSound(sound);
    ASSERT_LT(onset, sound.frames()) << "nothing heard";
    EXPECT_GE(sound.secondsAt(onset), heard.mixAt(frameStart(30)) - printedMixTime);
    EXPECT_LE(sound.secondsAt(onset), heard.mixAt(frameStart(30)) + heard.mostBehind + effectStartAllowance);
    // Before it, exact silence; after it, the shot at full strength.
    EXPECT_GT(peak(sound.channels[0], onset, onset + sound.frameAt(0.1)), 0.1f);

    // The same session with no device to be opened: one warning, nothing paced, then the same game to the last
    // bit.
    const Run silent = run("--frames 120 --pace_to_sound --state_report silent.json",
                           writeConfig("nodevice.conf", directory / "missing-folder/sound.wav"));
    EXPECT_EQ(silent.exitStatus, 0);
    EXPECT_EQ(warnings(silent), std::vector<std::string>{noDeviceWarning});
    EXPECT_EQ(soundLines(silent), std::vector<std::string>{});
    EXPECT_EQ(silent.errors, "");
    const std::string report = readText(directory / "heard.json");
    ASSERT_NE(report.find("\"frames\": 120"), std::string::npos) << report;
    EXPECT_EQ(readText(directory / "silent.json"), report);

    // A headless run opens no device at all: no file, no warning, nothing paced, and again the same game.
    const Run headless = run("--run_headless --frames 120 --pace_to_sound --state_report headless.json",
                             writeConfig("headless.conf", directory / "headless.wav"));
    EXPECT_EQ(headless.exitStatus, 0);
    EXPECT_EQ(warnings(headless), std::vector<std::string>{});
    EXPECT_EQ(soundLines(headless), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(directory / "headless.wav"));
    EXPECT_EQ(readText(directory / "headless.json"), report);
}

// A player's run (no --pace_to_sound) tells only that the sound is ready, and never waits for the mix.
TEST_F(SoundEndToEndTest, WithoutPacingThePlayersConsoleTellsOnlyThatTheSoundIsReady)
{
    const Run played = run("--frames 50", writeConfig("played.conf", directory / "played.wav"));
    EXPECT_EQ(played.exitStatus, 0);
    EXPECT_EQ(warnings(played), std::vector<std::string>{});
    EXPECT_EQ(played.errors, "");
    const std::vector<std::string> told = soundLines(played);
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_TRUE(std::regex_match(
        told[0], std::regex("LOG: +Sound: mixer ready and effects loaded in [0-9]+ ms, beside the first frames")))
        << told[0];
}

struct QuietCase {
    const char* name;
    std::string script;
    const char* playerVolume;  // the player's own audio.ini, or none
    bool heard;
};

class SoundQuietTest : public SoundEndToEndTest, public testing::WithParamInterface<QuietCase> {};

TEST_P(SoundQuietTest, MutedOrAtVolumeZeroNothingIsHeard)
{
    const QuietCase& c = GetParam();
    if (c.playerVolume != nullptr) {
        fs::create_directories(directory / "config/taldor");
        std::ofstream(directory / "config/taldor/audio.ini") << "[audio]\nvolume = " << c.playerVolume << "\n";
    }
    // The 50 frames last 0.8 s of game time, and the mix covers them all (playHeard checks it): the shot of
    // frame 30 is in it whenever it is not silenced.
    const Heard heard = playHeard(50, "", c.script);
    ASSERT_TRUE(heard.paced);
    EXPECT_EQ(warnings(heard.run), std::vector<std::string>{});
    const float loudest = std::max(peak(heard.sound.channels[0]), peak(heard.sound.channels[1]));
    if (c.heard) {
        EXPECT_GT(loudest, 0.01f);
    } else {
        EXPECT_EQ(loudest, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SoundQuietTest,
    testing::Values(QuietCase{"muted", std::string("2 key release K\n") + shotScript, nullptr, false},
                    QuietCase{"mutedAndBack", std::string("2 key release K\n10 key release K\n") + shotScript, nullptr,
                              true},
                    QuietCase{"playerVolumeZero", shotScript, "0", false},
                    QuietCase{"playerVolumeLow", shotScript, "0.1", true}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// The player turns left and fires a little upwards, then looks ahead again: the bullet's strikes on the floor out
// there are heard on the left.
TEST_F(SoundEndToEndTest, StrikesOnThePlayersLeftAreLouderInTheLeftChannel)
{
    const Heard heard = playHeard(160, "",
                                  "1 button press right\n2 cursor -360 -20\n3 button release right\n"
                                  "10 button press left\n11 button release left\n"
                                  "12 button press right\n13 cursor 0 0\n14 button release right\n");
    ASSERT_TRUE(heard.paced);
    EXPECT_EQ(warnings(heard.run), std::vector<std::string>{});
    const Sound& sound = heard.sound;
    const std::size_t shot = firstSound(sound);
    ASSERT_LT(shot, sound.frames()) << "nothing heard";
    // The shot dies away within 0.4 s of the mix; the strikes come in the game's time after it, each heard
    // no earlier than its frame's place in the mix, and the mix covers the whole game.
    const std::size_t strikes = shot + sound.frameAt(0.45);
    ASSERT_LT(sound.secondsAt(strikes), heard.mixAt(160 * frameSeconds)) << "the run ends before the shot dies away";
    const double left = energy(sound.channels[0], strikes);
    const double right = energy(sound.channels[1], strikes);
    ASSERT_GT(left, 0.01) << "no strike heard";
    EXPECT_GT(left, 2.0 * right);
}

// The player turns to the targets coming from the far corner, walks towards them and holds the trigger: the
// first target is struck in frame 143.
constexpr const char* hitScript = "1 button press right\n2 cursor -190 40\n3 button release right\n5 key press W\n"
                                  "5 button press left\n120 key release W\n";
constexpr int hitFrame = 143;

// The least-squares factor of effect's samples in one channel of the mix, from frame offset on; the mix from frame
// until on counts as silence.
double fitAt(const std::vector<float>& channel, const std::vector<float>& effect, std::size_t offset,
             std::size_t until = SIZE_MAX)
{
    const std::size_t end = std::min(until, channel.size());
    double product = 0.0;
    double effectEnergy = 0.0;
    for (std::size_t i = 0; i < effect.size(); ++i) {
        effectEnergy += double{effect[i]} * effect[i];
        if (offset + i < end) product += double{channel[offset + i]} * effect[i];
    }
    return product / effectEnergy;
}

// The best fit of effect at any offset in [begin, end) (frames), in both channels at once: where, and each
// channel's factor there. The mix from frame until on counts as silence.
struct Fit {
    std::size_t offset = 0;
    double left = 0.0;
    double right = 0.0;
};
Fit bestFit(const Sound& sound, const std::vector<float>& effect, std::size_t begin, std::size_t end,
            std::size_t until = SIZE_MAX)
{
    Fit best{begin, 0.0, 0.0};
    for (std::size_t offset = begin; offset < std::min(end, sound.frames()); ++offset) {
        const Fit here{offset, fitAt(sound.channels[0], effect, offset, until),
                       fitAt(sound.channels[1], effect, offset, until)};
        if (here.left + here.right > best.left + best.right) best = here;
    }
    return best;
}

// A struck target is confirmed at the listener from its frame's place in the mix on, the same in both ears; in the
// second of the mix before that place, with shots, strikes and steps, nothing matches the confirmation.
//
// What the mix guarantees: the mixer's clock moves a whole block at a time (1024 samples, 23 ms, as the
// configuration sets it), and an effect started while it reads t is mixed from t on, in the next block (OpenAL
// Soft's output then holds the whole mix back by a fixed millisecond). The frame waited until the clock had
// reached its place, so the confirmation starts at the first block boundary at or after that place, or a block
// or more later where the frame's work did not beat the mixer to its next block: never before the frame's place,
// and no later than the mix had gone once the frame's effects were started (the game's largest lag). Only the mix
// before the frame's place is sure to hold nothing of it. The confirmation is a tone that matches itself shifted
// by a few milliseconds nearly as well as unshifted (0.6 of it at 8 to 10 ms): a whole-length fit from offsets
// just short of the frame's place reaches into the confirmation's own start, a few milliseconds after that place,
// and finds it there. So the second before is fitted with the mix from the frame's place on left out; a
// confirmation played 5 ms or more early still shows in it (its first 5 ms hold a third of its energy).
TEST_F(SoundEndToEndTest, AStruckTargetIsConfirmedAtTheListenerInTheFrameOfTheHit)
{
    const auto targetsOff = [this](int frames) {
        const Run played = run("--run_headless --frames " + std::to_string(frames) + " --state_report targets.json",
                               writeConfig("headless.conf", directory / "headless.wav"), hitScript);
        EXPECT_EQ(played.exitStatus, 0);
        const std::string report = readText(directory / "targets.json");
        std::size_t count = 0;
        for (std::size_t at = report.find("\"active\": false"); at != std::string::npos;
             at = report.find("\"active\": false", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_EQ(targetsOff(hitFrame - 1), 0u) << "the session's aim no longer strikes a target where it did";
    ASSERT_GE(targetsOff(hitFrame), 1u) << "the session's aim no longer strikes a target where it did";

    const Heard heard = playHeard(hitFrame + 10, "", hitScript);
    ASSERT_TRUE(heard.paced);
    EXPECT_EQ(warnings(heard.run), std::vector<std::string>{});
    const Sound file = readSound(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets/sounds/hit_confirm.wav");
    ASSERT_EQ(file.channels.size(), 1u);
    const std::vector<float>& confirmation = file.channels[0];
    const Sound& sound = heard.sound;
    const double due = heard.mixAt(frameStart(hitFrame));
    const double latest = due + heard.mostBehind + effectStartAllowance;
    // Where the confirmation fits best, from a second before its frame's place to the latest it may start: at
    // its frame's place or after.
    const Fit atTheHit = bestFit(sound, confirmation, sound.frameAt(due - 1.0), sound.frameAt(latest) + 1);
    const Fit before = bestFit(sound, confirmation, sound.frameAt(due - 1.0), sound.frameAt(due - printedMixTime),
                               sound.frameAt(due - printedMixTime));
    std::cout << "the hit confirmation in the mix: " << atTheHit.left << " left, " << atTheHit.right << " right, "
              << 1000.0 * (sound.secondsAt(atTheHit.offset) - due) << " ms after its frame's place (at most "
              << 1000.0 * (latest - due) << "); at most " << std::max(before.left, before.right)
              << " in the second before\n";
    EXPECT_GE(sound.secondsAt(atTheHit.offset), due - printedMixTime) << "confirmed before the frame of the hit";
    EXPECT_LE(sound.secondsAt(atTheHit.offset), latest);
    // At the game's volume of 0.8, in the middle of the listener's head.
    EXPECT_GT(atTheHit.left, 0.3);
    EXPECT_NEAR(atTheHit.right, atTheHit.left, 0.1 * atTheHit.left);
    EXPECT_LT(std::max(before.left, before.right), 0.3 * atTheHit.left);
}

TEST_F(SoundEndToEndTest, AMissingOrCorruptSoundFileIsNamedInOneWarningAndTheRestPlays)
{
    const fs::path executable = privateTree();
    const fs::path tree = executable.parent_path().parent_path();
    fs::remove(tree / "assets/sounds/landing.wav");
    std::ofstream(tree / "assets/sounds/target_struck.wav") << "RIFF....WAVEfmt nothing more\n";

    const Heard heard = playHeard(45, "", shotScript, executable.string());
    const std::vector<std::string> found = warnings(heard.run);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find("target_struck.wav cannot be read as a sound"), std::string::npos) << found[0];
    EXPECT_EQ(found[1], "WARNING: Sound file assets/sounds/landing.wav is missing: its effect stays silent");
    EXPECT_GT(peak(heard.sound.channels[0]), 0.1f) << "the shot still plays";
}

// Sound files that are no sound to read: each is named in one WARNING line, its effect alone stays silent and the
// run ends as usual, its files written; a sound found at two places is fatal before any frame, as for any asset.
struct BrokenSoundCase {
    const char* name;
    void (*breakIt)(const fs::path& tree);     // breaks it in the private tree
    const char* limits;                        // shell limits for the run
    std::vector<std::string> linesEndingWith;  // the console's WARNING and ERROR lines, each by its end
    int exitStatus;
};

class BrokenSoundTest : public SoundEndToEndTest, public testing::WithParamInterface<BrokenSoundCase> {};

TEST_P(BrokenSoundTest, IsToldOnceAndTheRunEndsAsUsual)
{
    const BrokenSoundCase& c = GetParam();
    const fs::path executable = privateTree();
    const fs::path tree = executable.parent_path().parent_path();
    c.breakIt(tree);
    Run result;
    if (c.exitStatus == 0) {
        // The shot still plays, and the run writes its report.
        const Heard heard = playHeard(45, "--state_report state.json", shotScript, executable.string(), c.limits);
        EXPECT_GT(peak(heard.sound.channels[0]), 0.1f) << "the shot still plays";
        EXPECT_NE(readText(directory / "state.json").find("\"frames\": 45"), std::string::npos)
            << "the run's report is written";
        result = heard.run;
    } else {
        result = run("--frames 45 --state_report state.json", writeConfig("broken.conf", directory / "sound.wav"),
                     shotScript, executable.string(), c.limits);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_FALSE(fs::exists(directory / "state.json")) << "the game ends before its first frame";
    }
    const std::vector<std::string> found = warnings(result);
    ASSERT_EQ(found.size(), c.linesEndingWith.size()) << testing::PrintToString(result.console);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string& end = c.linesEndingWith[i];
        EXPECT_TRUE(found[i].size() >= end.size() &&
                    found[i].compare(found[i].size() - end.size(), end.size(), end) == 0)
            << found[i] << "\ndoes not end with\n"
            << end;
    }
    // A whole run prints some 230 lines; a fault in the window system's use would print one every few
    // microseconds.
    EXPECT_LT(result.console.size(), 1000u)
        << "a flood of console lines, the last: " << (result.console.empty() ? "" : result.console.back());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSoundTest,
    testing::Values(
        BrokenSoundCase{"fifo",
                        [](const fs::path& tree) {
                            const fs::path sound = tree / "assets/sounds/landing.wav";
                            fs::remove(sound);
                            ASSERT_EQ(::mkfifo(sound.c_str(), 0644), 0);
                        },
                        "",
                        {"/assets/sounds/landing.wav is not a regular file: its effect stays silent"},
                        0},
        // The asset lookup takes a folder for no file at all.
        BrokenSoundCase{"folder",
                        [](const fs::path& tree) {
                            const fs::path sound = tree / "assets/sounds/strike_wall.wav";
                            fs::remove(sound);
                            fs::create_directories(sound / "inside");
                        },
                        "",
                        {"WARNING: Sound file assets/sounds/strike_wall.wav is missing: its effect stays silent"},
                        0},
        // A gigabyte, with less memory than that to spare: never read.
        BrokenSoundCase{
            "overSizeLimit",
            [](const fs::path& tree) { fs::resize_file(tree / "assets/sounds/target_struck.wav", 1LL << 30); },
            "ulimit -v 4000000; ",
            {"/assets/sounds/target_struck.wav is larger than the 16 MB a sound of the game may take: its effect "
             "stays silent"},
            0},
        BrokenSoundCase{"foundTwice",
                        [](const fs::path& tree) {
                            fs::create_directories(tree / "bin/assets/sounds");
                            fs::copy_file(tree / "assets/sounds/shot.wav", tree / "bin/assets/sounds/shot.wav");
                        },
                        "",
                        {"WARNING: Ambiguous asset file path: 'assets/sounds/shot.wav'",
                         "WARNING: Found this path at multiple locations. Don't know which one shall be used. "
                         "Candidates are:",
                         "ERROR:   Remove all duplicates to fix this!"},
                        1}),
    [](const testing::TestParamInfo<BrokenSoundCase>& info) { return std::string(info.param.name); });

}  // namespace
