// The real executable with the player's round controls: a new round after a lost one plays like a fresh start,
// paused frames change nothing, and the overlay draws only where its parts and the crosshair are.
#include "PpmImage.h"
#include "ReferenceFrame.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
    std::string playedState(int frames, int frameMs, const std::string& script, const std::string& arguments = "")
    {
        fs::remove(directory / "state.json");
        run("--frames " + std::to_string(frames) + " --fixed_frame_time " + std::to_string(frameMs) +
                " --state_report state.json " + arguments,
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

// The wheel's zoom begins again with a new round, as at a fresh start: zoomed out and restarted, the camera stands
// where it stands restarted without the zoom (and zoomed out without the restart, it stands elsewhere).
TEST_F(RoundEndToEndTest, ANewRoundStartsTheZoomAgain)
{
    constexpr int frameMs = 33;
    const std::string restart = "10 key press R\n10 key release R\n";
    const std::string zoomed = playedState(20, frameMs, "3 scroll -6\n" + restart);
    EXPECT_EQ(zoomed, playedState(20, frameMs, restart));
    EXPECT_NE(playedState(20, frameMs, "3 scroll -6\n"), playedState(20, frameMs, ""));
}

// The settings' yaw and pitch are degrees in every camera, and so are the state report's: each camera starts
// looking the same way, and the orbit camera's eye sits behind its target along that way at the zoom's distance.
TEST_F(RoundEndToEndTest, TheSettingsYawAndPitchAreDegreesInEveryCamera)
{
    std::ofstream(directory / "turned.ini") << "[camera]\nyaw = 30\npitch = -10\n";
    const std::string modes[] = {"", "1 key release F3\n", "1 key release F3\n2 key release F3\n"};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(testing::Message() << "camera mode " << mode);
        fs::remove(directory / "state.json");
        run("--frames 3 --fixed_frame_time 33 --state_report state.json --init_camera turned.ini", modes[mode]);
        const std::string report = readText(directory / "state.json");
        EXPECT_NE(report.find("\"cameraMode\": " + std::to_string(mode)), std::string::npos) << report;
        std::smatch match;
        const std::string number = R"((-?[0-9.e+-]+))";
        ASSERT_TRUE(std::regex_search(report, match,
                                      std::regex(R"("camera": \{"position": \[)" + number + ", " + number + ", " +
                                                 number + R"(\], "yaw": )" + number + R"(, "pitch": )" + number)))
            << report;
        EXPECT_NEAR(std::stod(match[4]), 30.0, 1e-4);
        EXPECT_NEAR(std::stod(match[5]), -10.0, 1e-4);
        if (mode == 2) {
            // Looking along Ry(30) * Rx(-10) applied to -z, at the distance 5 from the room's centre.
            const double yaw = 30.0 * 3.14159265358979 / 180.0;
            const double pitch = -10.0 * 3.14159265358979 / 180.0;
            const double forward[3] = {-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                       -std::cos(yaw) * std::cos(pitch)};
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(match[i + 1]), -5.0 * forward[i], 1e-4) << i;
        }
    }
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

// The crosshair follows every flight through the physics world but never moves anything in it: a session that turns,
// walks, fires and strikes targets with the overlay shown ends in the state it reaches without it.
TEST_F(RoundEndToEndTest, TheCrosshairsPredictionChangesNothingOfTheGame)
{
    const std::string script = "1 button press right\n2 cursor -190 40\n3 button release right\n5 key press W\n"
                               "5 button press left\n120 key release W\n";
    const std::string hidden = playedState(200, 16, script);
    EXPECT_NE(hidden.find("\"active\": false"), std::string::npos) << "the session strikes no target: " << hidden;
    EXPECT_EQ(playedState(200, 16, script, "--overlay"), hidden);
}

// The pixels of [x0, x1) x [y0, y1) where two frames differ beyond tolerance, and the box around them.
struct DifferingPixels {
    std::size_t count = 0;
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive
    int bottom = -1;
};

DifferingPixels differingPixels(const PpmImage& a, const PpmImage& b, int tolerance, int x0, int y0, int x1, int y1)
{
    DifferingPixels found;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (compareRegions(a, b, tolerance, x, y, x + 1, y + 1).pixelsOverTolerance == 0) continue;
            if (found.count++ == 0) {
                found.left = found.right = x;
                found.top = found.bottom = y;
            }
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.top = std::min(found.top, y);
            found.bottom = std::max(found.bottom, y);
        }
    }
    return found;
}

// The overlay, shown by its option or by its key, changes the frame only where its parts are: the round at the top
// left, the markers of the targets out of view at the edges (in the first frame, those to the left), the keys along
// the bottom, the developer's panel at the top right only when asked for, and the crosshair where the next shot
// lands, in a small square of its own. Shown and hidden again, nothing of it is drawn, and the frame without it is
// still the reference frame. In the fly camera there is no crosshair.
TEST_F(RoundEndToEndTest, TheOverlayDrawsOnlyWhereItsPartsAndTheCrosshairAre)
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
    const PpmImage flying = headlessFrame("fly", still, "1 key release F3\n");
    const PpmImage flyingShown = headlessFrame("flyShown", still + "--overlay", "1 key release F3\n");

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
        // Between the parts the scene is untouched but for the crosshair: a mark of a few pixels' arms, in a
        // square of at most 32 pixels (it grows with the text, 16 pixels high in this 800 x 800 frame).
        const DifferingPixels crosshair =
            differingPixels(image, plain, tolerance, w / 10, h * 3 / 10, w * 9 / 10, h * 7 / 8);
        EXPECT_GT(crosshair.count, 40u);
        EXPECT_LE(crosshair.right - crosshair.left, 32);
        EXPECT_LE(crosshair.bottom - crosshair.top, 32);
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
    // The crosshair holds a light and a dark stroke: it reads on any wall.
    const DifferingPixels crosshair =
        differingPixels(byOption, plain, tolerance, w / 10, h * 3 / 10, w * 9 / 10, h * 7 / 8);
    std::size_t lightPixels = 0;
    std::size_t darkPixels = 0;
    for (int y = crosshair.top; y <= crosshair.bottom; ++y) {
        for (int x = crosshair.left; x <= crosshair.right; ++x) {
            const uint8_t* p = byOption.at(x, y);
            if (p[0] > 230 && p[1] > 230 && p[2] > 230) ++lightPixels;
            if (p[0] < 50 && p[1] < 50 && p[2] < 50) ++darkPixels;
        }
    }
    EXPECT_GT(lightPixels, 20u);
    EXPECT_GT(darkPixels, 20u);
    ASSERT_EQ(flyingShown.width, w);
    EXPECT_EQ(
        compareRegions(flyingShown, flying, tolerance, w / 10, h * 3 / 10, w * 9 / 10, h * 7 / 8).pixelsOverTolerance,
        0u);
    EXPECT_EQ(compareImages(hiddenAgain, twoPlain, 0).pixelsOverTolerance, 0u);
    EXPECT_EQ(compareImages(panelHiddenAgain, twoPlain, 0).pixelsOverTolerance, 0u);
}

// The crosshair the game draws turns red where the scene's own prediction says the next shot passes through a
// target. A still player is neared by the targets; eight seconds on, the camera, set to aim from the handgun at the
// nearest target, shows a crosshair holding the on-target colour; aimed 30 degrees beside it, the crosshair holds
// none of it. Only the pixels the overlay changes are looked at, so the scene's own colours play no part.
TEST_F(RoundEndToEndTest, TheCrosshairTurnsRedWhenTheShotWillPassThroughATarget)
{
    const std::string played = "--frames 125 --fixed_frame_time 64 ";
    fs::remove(directory / "probe.json");
    run(played + "--state_report probe.json", "");
    const std::string report = readText(directory / "probe.json");
    ASSERT_NE(report.find("\"gameState\": \"playing\""), std::string::npos) << report;
    const std::string number = R"((-?[0-9.e+-]+))";
    const std::string vector = number + ", " + number + ", " + number;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, std::regex(R"("player": \{\s*"position": \[)" + vector))) << report;
    const double player[3] = {std::stod(match[1]), std::stod(match[2]), std::stod(match[3])};
    // The nearest active target's hit sphere: radius 2 about 0.5 above its position.
    double centre[3] = {0, 0, 0};
    double nearest = 1e9;
    const std::regex target(R"(\{"position": \[)" + vector + R"(\], "active": true)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), target); it != std::sregex_iterator(); ++it) {
        const double at[3] = {std::stod((*it)[1]), std::stod((*it)[2]) + 0.5, std::stod((*it)[3])};
        const double d = std::hypot(at[0] - player[0], at[1] - player[1], at[2] - player[2]);
        if (d < nearest) {
            nearest = d;
            std::copy(at, at + 3, centre);
        }
    }
    ASSERT_LT(nearest, 12.0) << "no target within a shot's easy reach: " << report;
    ASSERT_GT(nearest, 3.0);
    // The handgun is 0.7 to the right of the player's centre, the body turned to the camera's yaw; the bullet
    // leaves at 50 units per second, loses 90 % of its speed each second, and falls.
    double yaw = 0.0;
    double aim[3] = {0, 0, 0};
    for (int pass = 0; pass < 4; ++pass) {
        const double gun[3] = {player[0] + 0.7 * std::cos(yaw), player[1], player[2] - 0.7 * std::sin(yaw)};
        for (int a = 0; a < 3; ++a) aim[a] = centre[a] - gun[a];
        yaw = std::atan2(-aim[0], -aim[2]);
    }
    const double reach = std::hypot(aim[0], aim[1], aim[2]);
    const double flight = -std::log10(1.0 - reach * std::log(10.0) / 50.0);
    const double pitch = std::atan2(aim[1] + 0.5 * 9.8 * flight * flight, std::hypot(aim[0], aim[2]));
    constexpr double degrees = 180.0 / 3.14159265358979;

    for (const double beside : {0.0, 30.0}) {
        SCOPED_TRACE(testing::Message() << beside << " degrees beside the target");
        std::ofstream(directory / "aim.ini")
            << "[camera]\nyaw = " << yaw * degrees + beside << "\npitch = " << pitch * degrees << "\n";
        const std::string aimed = played + "--init_camera aim.ini ";
        const PpmImage plain = headlessFrame("plain", aimed, "");
        const PpmImage shown = headlessFrame("shown", aimed + "--overlay", "");
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(shown.width, plain.width);
        const int w = plain.width;
        const int h = plain.height;
        const DifferingPixels crosshair = differingPixels(shown, plain, 3, w / 10, h * 3 / 10, w * 9 / 10, h * 7 / 8);
        ASSERT_GT(crosshair.count, 40u) << "no crosshair";
        EXPECT_LE(crosshair.right - crosshair.left, 40);
        EXPECT_LE(crosshair.bottom - crosshair.top, 40);
        std::size_t red = 0;
        for (int y = crosshair.top; y <= crosshair.bottom; ++y) {
            for (int x = crosshair.left; x <= crosshair.right; ++x) {
                const uint8_t* p = shown.at(x, y);
                if (compareRegions(shown, plain, 3, x, y, x + 1, y + 1).pixelsOverTolerance == 0) continue;
                // The on-target colour as the frame holds it (255, 160, 133): far more red than green or blue.
                if (p[0] > 200 && p[0] - p[1] > 60 && p[1] >= p[2]) ++red;
            }
        }
        if (beside == 0.0) {
            EXPECT_GT(red, 20u);
        } else {
            EXPECT_EQ(red, 0u);
        }
    }
}

}  // namespace
