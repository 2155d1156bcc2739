// The game heard end to end: scripted sessions of the real executable mixed into OpenAL Soft's file output (its wave
// driver, chosen through its own configuration file), the mixed signal analysed against the frames' times.
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"
#include "WavReading.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* noDeviceWarning = "WARNING: No audio device could be opened: the game plays on without sound";

// A shot fired at frame 30 and nothing else.
constexpr const char* shotScript = "30 button press left\n31 button release left\n";

class SoundEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    struct Run {
        int exitStatus = -1;
        std::vector<std::string> console;  // standard output, line by line
        std::string errors;                // standard error
    };

    // OpenAL Soft's configuration writing the mix into output, a stereo file of 32-bit floats.
    fs::path writeConfig(const std::string& name, const fs::path& output)
    {
        std::ofstream(directory / name) << "drivers = wave\nchannels = stereo\nsample-type = float32\n"
                                           "frequency = 44100\nhrtf = false\nstereo-mode = speakers\ndither = false\n"
                                           "[wave]\nfile = "
                                        << output.string() << "\n";
        return directory / name;
    }

    // Runs the game in this test's folder with OpenAL reading config and the player's settings from
    // directory/config; script is written to script.txt and passed.
    Run run(const std::string& arguments, const fs::path& config, const std::string& script = shotScript,
            const std::string& executable = testPath("TALDOR_EXECUTABLE"))
    {
        std::ofstream(directory / "script.txt") << script;
        const std::string command = "cd '" + directory.string() + "' && env -u ALSOFT_DRIVERS ALSOFT_CONF='" +
                                    config.string() + "' XDG_CONFIG_HOME='" + (directory / "config").string() + "' '" +
                                    executable + "' --fixed_frame_time 16 --input_script script.txt " + arguments +
                                    " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Run result;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = lines(readText(directory / "out.txt"));
        result.errors = readText(directory / "err.txt");
        return result;
    }

    // The played session mixed into sound.wav.
    Sound playHeard(const std::string& arguments, const std::string& script = shotScript,
                    const std::string& executable = testPath("TALDOR_EXECUTABLE"))
    {
        const Run result = run(arguments, writeConfig("heard.conf", directory / "sound.wav"), script, executable);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(warnings(result), std::vector<std::string>{});
        EXPECT_EQ(result.errors, "") << "OpenAL and the libraries below it stay off the console";
        return readSound(directory / "sound.wav");
    }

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

    // The seconds from the first frame's start to the start of frame (1-based), from the per-frame file.
    double frameStartSeconds(int frame)
    {
        const std::vector<std::string> rows = lines(readText(directory / "frames.csv"));
        double ms = 0.0;
        for (int i = 1; i < frame && i < static_cast<int>(rows.size()); ++i) {
            const std::string& row = rows[static_cast<std::size_t>(i)];
            ms += std::stod(row.substr(row.find(',', row.find(',') + 1) + 1));
        }
        return ms / 1000.0;
    }
};

TEST_F(SoundEndToEndTest, TheShotIsHeardWhereItsFrameFallsAfterSilenceAndChangesNothingOfTheGame)
{
    const Sound heard = playHeard("--frames 120 --state_report heard.json --benchmark_csv frames.csv");
    ASSERT_EQ(heard.channels.size(), 2u);
    // The mix lasts as long as the run did on the clock: past the shot's frame and the tenth of a second after it.
    ASSERT_GT(heard.frames(), heard.frameAt(frameStartSeconds(31) + 0.3));
    // The mix starts as the mixer is set up, beside the first frame (within 0.05 s of its start); the shot
    // starts with the next mix after its frame's update, well within 0.1 s.
    const std::size_t onset = firstSound(heard);
    ASSERT_LT(onset, heard.frames()) << "nothing heard";
    EXPECT_GE(heard.secondsAt(onset), frameStartSeconds(30) - 0.05);
    EXPECT_LE(heard.secondsAt(onset), frameStartSeconds(31) + 0.2);
    // Before it, exact silence; after it, the shot at full strength.
    EXPECT_GT(peak(heard.channels[0], onset, onset + heard.frameAt(0.1)), 0.1f);

    // The same session with no device to be opened: one warning, then the same game to the last bit.
    const Run silent = run("--frames 120 --state_report silent.json",
                           writeConfig("nodevice.conf", directory / "missing-folder/sound.wav"));
    EXPECT_EQ(silent.exitStatus, 0);
    EXPECT_EQ(warnings(silent), std::vector<std::string>{noDeviceWarning});
    EXPECT_EQ(silent.errors, "");
    const std::string report = readText(directory / "heard.json");
    ASSERT_NE(report.find("\"frames\": 120"), std::string::npos) << report;
    EXPECT_EQ(readText(directory / "silent.json"), report);

    // A headless run opens no device at all: no file, no warning, and again the same game.
    const Run headless = run("--run_headless --frames 120 --state_report headless.json",
                             writeConfig("headless.conf", directory / "headless.wav"));
    EXPECT_EQ(headless.exitStatus, 0);
    EXPECT_EQ(warnings(headless), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(directory / "headless.wav"));
    EXPECT_EQ(readText(directory / "headless.json"), report);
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
    const Sound heard = playHeard("--frames 50", c.script);
    ASSERT_EQ(heard.channels.size(), 2u);
    ASSERT_GT(heard.frames(), heard.frameAt(0.5));
    const float loudest = std::max(peak(heard.channels[0]), peak(heard.channels[1]));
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
    const Sound heard = playHeard("--frames 160", "1 button press right\n2 cursor -360 -20\n3 button release right\n"
                                                  "10 button press left\n11 button release left\n"
                                                  "12 button press right\n13 cursor 0 0\n14 button release right\n");
    ASSERT_EQ(heard.channels.size(), 2u);
    const std::size_t shot = firstSound(heard);
    ASSERT_LT(shot, heard.frames());
    // After the shot has died away (0.4 s), the strikes alone.
    const std::size_t strikes = shot + heard.frameAt(0.45);
    const double left = energy(heard.channels[0], strikes);
    const double right = energy(heard.channels[1], strikes);
    ASSERT_GT(left, 0.01) << "no strike heard";
    EXPECT_GT(left, 2.0 * right);
}

TEST_F(SoundEndToEndTest, AMissingOrCorruptSoundFileIsNamedInOneWarningAndTheRestPlays)
{
    // A private tree (marker, assets, executable in bin/) whose sounds this test may break.
    const fs::path tree = directory / "tree";
    fs::create_directories(tree / "bin");
    fs::copy(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets", tree / "assets", fs::copy_options::recursive);
    std::ofstream(tree / "CMakeLists.txt") << "# project marker for the asset lookup\n";
    fs::copy_file(testPath("TALDOR_EXECUTABLE"), tree / "bin/taldor");
    fs::remove(tree / "assets/sounds/landing.wav");
    std::ofstream(tree / "assets/sounds/target_struck.wav") << "RIFF....WAVEfmt nothing more\n";

    const Run result = run("--frames 45", writeConfig("heard.conf", directory / "sound.wav"), shotScript,
                           (tree / "bin/taldor").string());
    EXPECT_EQ(result.exitStatus, 0);
    const std::vector<std::string> found = warnings(result);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find("target_struck.wav cannot be read as a sound"), std::string::npos) << found[0];
    EXPECT_EQ(found[1], "WARNING: Sound file assets/sounds/landing.wav is missing: its effect stays silent");
    EXPECT_EQ(result.errors, "");
    EXPECT_GT(peak(readSound(directory / "sound.wav").channels.at(0)), 0.1f) << "the shot still plays";
}

}  // namespace
