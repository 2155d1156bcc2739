// The real executable with the player's round controls: a new round after a lost one plays like a fresh start,
// paused frames change nothing, and the overlay draws only where its parts are.
#include "PpmImage.h"
#include "ReferenceFrame.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

class RoundEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    // Runs the game in this test's directory with the script's text; returns its console after checking that it
    // ended with status 0, with nothing on standard error and nothing from the validation layer.
    std::string run(const std::string& arguments, const std::string& script)
    {
        std::ofstream(directory / "script.txt") << "# round controls\n" << script;
        const std::string command = "cd '" + directory.string() + "' && '" + testPath("TALDOR_EXECUTABLE") + "' " +
                                    arguments + " --input_script script.txt > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        const std::string console = readText(directory / "out.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console;
        EXPECT_EQ(readText(directory / "err.txt"), "");
        for (const std::string& line : lines(console)) {
            EXPECT_EQ(line.find("messageIdNumber["), std::string::npos) << line;
            EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
        }
        return console;
    }

    // The state report of a run of frames at a fixed frame time, without its frame count.
    std::string playedState(int frames, int frameMs, const std::string& script)
    {
        fs::remove(directory / "state.json");
        run("--frames " + std::to_string(frames) + " --fixed_frame_time " + std::to_string(frameMs) +
                " --state_report state.json",
            script);
        const std::string report = readText(directory / "state.json");
        EXPECT_NE(report.find("\"frames\": " + std::to_string(frames) + ","), std::string::npos) << report;
        return std::regex_replace(report, std::regex("\"frames\": [0-9]+,"), "\"frames\": -,");
    }

    PpmImage headlessFrame(const std::string& name, const std::string& arguments, const std::string& script)
    {
        run("--run_headless --filename " + name + " " + arguments, script);
        return readPpm(directory / (name + ".ppm"));
    }
};

// Standing still, the player is reached by a target within 300 frames of 150 ms. R then starts a new round: the
// 30 frames after it reach the state that a fresh start reaches in 30 frames.
TEST_F(RoundEndToEndTest, ANewRoundAfterALostOneIsAFreshStart)
{
    constexpr int lostBy = 300;
    constexpr int frameMs = 150;
    constexpr int played = 30;
    const std::string lost = playedState(lostBy, frameMs, "");
    ASSERT_NE(lost.find("\"gameState\": \"lost\""), std::string::npos) << lost;

    const std::string restarted = playedState(
        lostBy + played, frameMs,
        std::to_string(lostBy + 1) + " key press R\n" + std::to_string(lostBy + 1) + " key release R\n" +
            std::to_string(lostBy + 5) + " key press W\n" + std::to_string(lostBy + 20) + " key release W\n");
    const std::string fresh = playedState(played, frameMs, "5 key press W\n20 key release W\n");
    EXPECT_NE(fresh.find("\"gameState\": \"playing\""), std::string::npos) << fresh;
    EXPECT_EQ(restarted, fresh);
}

// Twenty frames paused in the middle of a walk, with every other key, button and the wheel tried meanwhile, leave
// the game where the same walk without the pause takes it.
TEST_F(RoundEndToEndTest, PausedFramesLeaveTheStateWhereItWas)
{
    constexpr int frameMs = 33;
    const std::string paused = playedState(60, frameMs,
                                           "2 key press W\n"
                                           "20 key release P\n"
                                           "21 key release F1\n"
                                           "22 key release F3\n"
                                           "23 button press left\n"
                                           "24 button release left\n"
                                           "25 key release W\n"
                                           "26 scroll 3\n"
                                           "27 key press SPACE\n"
                                           "28 key release SPACE\n"
                                           "29 key release R\n"
                                           "30 key release N\n"
                                           "31 key press W\n"
                                           "40 key release P\n"
                                           "45 key release W\n"
                                           "50 key release F3\n");
    const std::string walked = playedState(40, frameMs,
                                           "2 key press W\n"
                                           "25 key release W\n"
                                           "30 key release F3\n");
    EXPECT_EQ(paused, walked);
    EXPECT_NE(walked.find("\"cameraMode\": 1"), std::string::npos) << walked;
}

// The look settings apply to every turn of the view: at twice the sensitivity and inverted, half the cursor's way
// with its vertical part reversed turns the follow camera exactly as far, so the walk and the shot along it end
// where they end with the installed settings. Without the turn they end elsewhere.
TEST_F(RoundEndToEndTest, LookSensitivityAndInvertedLookScaleAndReverseTheTurn)
{
    constexpr int frameMs = 33;
    const auto turnWalkAndFire = [](const char* cursor) {
        return std::string("1 button press right\n2 cursor ") + cursor +
               "\n3 button release right\n4 key press W\n30 key release W\n31 button press left\n"
               "32 button release left\n";
    };
    const std::string installed = playedState(40, frameMs, turnWalkAndFire("-360 -100"));
    std::ofstream(directory / "look.ini") << "[camera]\nlook_sensitivity = 2\ninvert_look = true\n";
    fs::remove(directory / "state.json");
    run("--frames 40 --fixed_frame_time 33 --state_report state.json --init_camera look.ini",
        turnWalkAndFire("-180 50"));
    const std::string scaled =
        std::regex_replace(readText(directory / "state.json"), std::regex("\"frames\": [0-9]+,"), "\"frames\": -,");
    EXPECT_EQ(scaled, installed);
    EXPECT_NE(playedState(40, frameMs, turnWalkAndFire("0 0")), installed);
}

// The overlay, shown by its option or by its key, changes the frame only where its parts are: the round at the top
// left, the markers of the targets out of view at the edges (in the first frame, those to the left), the keys along
// the bottom, and the developer's panel at the top right only when asked for. Shown and hidden again, nothing of it
// is drawn, and the frame without it is still the reference frame.
TEST_F(RoundEndToEndTest, TheOverlayDrawsOnlyWhereItsPartsAre)
{
    // The first frame lasts no time in each run: on a busy machine the clock's first millisecond could move
    // the targets in one run and not in the other.
    const PpmImage plain = headlessFrame("plain", "--fixed_frame_time 0", "");
    ASSERT_FALSE(plain.empty());
    expectMatchesReferenceFrame(plain, testPath("TALDOR_SOURCE_DIR"));
    const std::string still = "--fixed_frame_time 0 ";
    const PpmImage byOption = headlessFrame("option", still + "--overlay", "");
    const PpmImage byKey = headlessFrame("key", still, "1 key release O\n");
    const PpmImage panelByOption = headlessFrame("panel", still + "--developer_panel", "");
    const PpmImage panelByKey = headlessFrame("panelkey", still, "1 key release F10\n");
    const PpmImage hiddenAgain =
        headlessFrame("hidden", "--frames 2 --fixed_frame_time 16", "1 key release O\n2 key release O\n");
    const PpmImage panelHiddenAgain =
        headlessFrame("panelhidden", "--frames 2 --fixed_frame_time 16", "1 key release F10\n2 key release O\n");
    const PpmImage twoPlain = headlessFrame("two", "--frames 2 --fixed_frame_time 16", "");

    constexpr int tolerance = 3;
    const int w = plain.width;
    const int h = plain.height;
    struct Shown {
        const PpmImage* image;
        bool developerPanel;
    };
    for (const Shown& shown :
         {Shown{&byOption, false}, Shown{&byKey, false}, Shown{&panelByOption, true}, Shown{&panelByKey, true}}) {
        const PpmImage& image = *shown.image;
        SCOPED_TRACE(testing::Message() << "developer's panel " << shown.developerPanel);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        // Between the parts the scene is untouched.
        EXPECT_EQ(
            compareRegions(image, plain, tolerance, w / 10, h * 3 / 10, w * 9 / 10, h * 7 / 8).pixelsOverTolerance, 0u);
        // Each part is there: the round, the markers to the left, the keys.
        EXPECT_GT(compareRegions(image, plain, tolerance, 0, 0, w / 4, h / 10).pixelsOverTolerance, 500u);
        EXPECT_GT(compareRegions(image, plain, tolerance, 0, h * 3 / 10, w / 10, h * 7 / 8).pixelsOverTolerance, 50u);
        EXPECT_GT(compareRegions(image, plain, tolerance, 0, h * 9 / 10, w, h).pixelsOverTolerance, 500u);
        // The developer's panel only when asked for.
        const std::size_t topRight =
            compareRegions(image, plain, tolerance, w * 3 / 4, 0, w, h / 4).pixelsOverTolerance;
        if (shown.developerPanel) {
            EXPECT_GT(topRight, 500u);
        } else {
            EXPECT_EQ(topRight, 0u);
        }
    }
    EXPECT_EQ(compareImages(hiddenAgain, twoPlain, 0).pixelsOverTolerance, 0u);
    EXPECT_EQ(compareImages(panelHiddenAgain, twoPlain, 0).pixelsOverTolerance, 0u);
}

}  // namespace
