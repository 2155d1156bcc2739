// The real game executable, run headless in temporary directories: console, exit status and screenshot.
#include "GameSession.h"
#include "GameTree.h"
#include "PpmImage.h"
#include "ReferenceFrame.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitStatus = -1;
    std::string console;  // standard output
};

// The clear colour channel as an sRGB swapchain stores it (8-bit, rounded).
int srgbByte(double linear)
{
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255.0));
}

class GameEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    // Runs the executable with the working directory set to this test's directory.
    RunResult run(const fs::path& executable, const std::string& arguments)
    {
        const std::string command = "cd '" + directory.string() + "' && '" + executable.string() + "' " + arguments +
                                    " > '" + (directory / "stdout.txt").string() + "' 2> '" +
                                    (directory / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = readText(directory / "stdout.txt");
        return result;
    }

    // A private project tree (marker file, assets, executable in bin/) whose assets a test may change.
    fs::path copyGameTree() { return test_support::copyGameTree(directory / "tree"); }

    // The window size the game reads from the project's settings (800 x 800 when the file has none).
    static std::pair<int, int> projectWindowSize()
    {
        std::ifstream file(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets/settings/window.ini");
        int width = 800;
        int height = 800;
        for (std::string line; std::getline(file, line);) {
            line.erase(std::remove_if(line.begin(), line.end(), ::isspace), line.end());
            if (line.rfind("width=", 0) == 0) width = std::atoi(line.c_str() + 6);
            if (line.rfind("height=", 0) == 0) height = std::atoi(line.c_str() + 7);
        }
        return {width, height};
    }

    // Checks header and size, and returns the frame.
    static PpmImage readFrame(const fs::path& path)
    {
        const auto [width, height] = projectWindowSize();
        const std::string file = readText(path);
        const std::string header = "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n";
        EXPECT_EQ(file.size(), header.size() + static_cast<size_t>(width) * height * 3) << path;
        EXPECT_EQ(file.substr(0, header.size()), header) << path;
        return readPpm(path);
    }

    // The first frame of the standard settings: the follow camera 5 units behind and 1 above the player at
    // (5, 2, 5), looking along -z with a 60 degree field of view. The sphere's centre lands near pixel
    // (358, 538) with a radius of about 69 pixels, the handgun 0.7 to its right near (455, 538), the ceiling
    // fills the top and the far wall the middle band. Targets start in the far corner, outside the view.
    static void expectFirstFrameContent(const PpmImage& frame)
    {
        const int clear[3] = {srgbByte(0.8), srgbByte(1.0), srgbByte(1.0)};
        // The room: ceiling, far wall and floor are lit grey, nowhere the clear colour.
        for (const auto& band : {std::array<int, 4>{0, 0, 800, 200}, std::array<int, 4>{0, 260, 800, 400},
                                 std::array<int, 4>{0, 650, 800, 800}}) {
            const MeanColour mean = meanColour(frame, band[0], band[1], band[2], band[3]);
            EXPECT_GT(mean.brightness(), 50.0) << band[1];
            EXPECT_LT(std::abs(mean.r - mean.b), 12.0) << "grey " << band[1];
            EXPECT_EQ(countPixelsNear(frame, band[0], band[1], band[2], band[3], clear[0], clear[1], clear[2], 2), 0u);
        }
        // The player sphere: its tiles are terracotta and cream, far warmer than the grey room around it.
        const MeanColour sphere = meanColour(frame, 318, 498, 398, 578);
        EXPECT_GT(sphere.r - sphere.b, 40.0);
        const MeanColour besideSphere = meanColour(frame, 180, 498, 260, 578);
        EXPECT_LT(std::abs(besideSphere.r - besideSphere.b), 12.0);
        // The handgun: a narrow textured shape to the right of the sphere, seen from behind.
        const MeanColour handgun = meanColour(frame, 447, 520, 461, 570);
        EXPECT_GT(handgun.r - handgun.b, 25.0);
        const MeanColour rightOfHandgun = meanColour(frame, 490, 520, 520, 570);
        EXPECT_LT(std::abs(rightOfHandgun.r - rightOfHandgun.b), 12.0);
    }

    static void expectNoErrorOrWarningLines(const std::string& console)
    {
        for (const std::string& line : lines(console)) {
            EXPECT_NE(line.rfind("ERROR:   ", 0), 0u) << line;
            EXPECT_NE(line.rfind("WARNING: ", 0), 0u) << line;
            EXPECT_EQ(line.find("messageIdNumber["), std::string::npos) << line;
        }
    }
};

TEST_F(GameEndToEndTest, HeadlessRunStartsUpSavesTheFrameAndEndsCleanly)
{
    // The frame lasts no time, as it does on an idle machine: on a busy one the clock's first milliseconds
    // would move the targets away from where the reference frame has them.
    const RunResult result = run(testPath("TALDOR_EXECUTABLE"), "--run_headless --fixed_frame_time 0");
    EXPECT_EQ(result.exitStatus, 0) << result.console;

    // Start-up steps in order, then the confirmation.
    std::vector<std::string> expectedInOrder = {"LOG:     :::::: WELCOME TO TALDOR 2023 :::::: (in "};
    for (int step = 2; step <= 9; ++step) {
        expectedInOrder.push_back("LOG:     Subtask 1." + std::to_string(step) + " done. (in ");
    }
    expectedInOrder.push_back("Screenshot saved to disk");
    size_t next = 0;
    for (const std::string& line : lines(result.console)) {
        if (next < expectedInOrder.size() && line.rfind(expectedInOrder[next], 0) == 0) ++next;
    }
    EXPECT_EQ(next, expectedInOrder.size())
        << "missing or out of order: " << (next < expectedInOrder.size() ? expectedInOrder[next] : "") << "\n"
        << result.console;
    EXPECT_NE(result.console.find("\nScreenshot saved to disk\n"), std::string::npos);
    expectNoErrorOrWarningLines(result.console);
    const PpmImage frame = readFrame(directory / "screenshot.ppm");
    ASSERT_FALSE(frame.empty());
    expectFirstFrameContent(frame);
    expectMatchesReferenceFrame(frame, testPath("TALDOR_SOURCE_DIR"));
}

TEST_F(GameEndToEndTest, FilenameAndMissingRendererFileStillRun)
{
    const fs::path missing = directory / "no_such_renderer.ini";
    const RunResult result =
        run(testPath("TALDOR_EXECUTABLE"), "--run_headless --filename out --init_renderer '" + missing.string() + "'");
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_NE(result.console.find("ERROR: Failed to load '" + missing.string() + "'. Using default values instead.\n"),
              std::string::npos)
        << result.console;
    EXPECT_TRUE(fs::exists(directory / "out.ppm"));
    EXPECT_FALSE(fs::exists(directory / "screenshot.ppm"));
    EXPECT_NE(result.console.find("LOG:     Subtask 1.9 done."), std::string::npos);
}

TEST_F(GameEndToEndTest, WithoutDepthTestTheGameStillRendersTheFrame)
{
    const fs::path renderer = directory / "renderer_no_depth.ini";
    std::ofstream(renderer) << "[renderer]\ndepthtest = false\n";
    const RunResult result =
        run(testPath("TALDOR_EXECUTABLE"), "--run_headless --init_renderer '" + renderer.string() + "'");
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    expectNoErrorOrWarningLines(result.console);
    // Without depth the room, drawn last, covers the objects: the sphere's place shows the grey wall and floor.
    const PpmImage frame = readFrame(directory / "screenshot.ppm");
    ASSERT_FALSE(frame.empty());
    const MeanColour sphere = meanColour(frame, 318, 498, 398, 578);
    EXPECT_LT(std::abs(sphere.r - sphere.b), 12.0);
    EXPECT_GT(sphere.brightness(), 50.0);
}

TEST_F(GameEndToEndTest, WindowNarrowerThan128IsRejectedByTheFramework)
{
    const fs::path executable = copyGameTree();
    std::ofstream(executable.parent_path().parent_path() / "assets/settings/window.ini")
        << "[window]\nwidth = 127\nheight = 300\ntitle = narrow\n";
    const RunResult result = run(executable, "--run_headless");
    EXPECT_EQ(result.exitStatus, 1) << result.console;
    EXPECT_NE(result.console.find("ERROR:   VkExtent2D passed to crvInitFramework through "
                                  "CrvSwapchainConfig::imageExtent are too small (less than 128) (in "),
              std::string::npos)
        << result.console;
    EXPECT_EQ(result.console.find("Subtask 1.9 done."), std::string::npos);
    EXPECT_FALSE(fs::exists(directory / "screenshot.ppm"));
}

TEST_F(GameEndToEndTest, EscapeClosesTheWindowOnReleaseAndShutsDownCleanly)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    // Holds Escape until a whole frame has run after the one that took the press, reports whether the game is
    // still running then, and releases it.
    const std::string console = test_support::runSessionScript(
        directory, test_support::startGame(testPath("TALDOR_EXECUTABLE"), "--record_input session.txt") +
                       "xdotool windowfocus --sync \"$window\"\n"
                       "xdotool keydown Escape\n"
                       "wait_ran_after session.txt ' key press ESCAPE'\n"
                       "kill -0 $game && echo running-after-press\n"
                       "xdotool keyup Escape\n"
                       "wait_game\n");
    EXPECT_NE(console.find("running-after-press"), std::string::npos) << console;
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::string game = readText(directory / "game.txt");
    EXPECT_NE(game.find("Subtask 1.9 done."), std::string::npos) << game;
    EXPECT_EQ(game.find("Screenshot saved to disk"), std::string::npos);
    expectNoErrorOrWarningLines(game);
    test_support::expectRecorded(readText(directory / "session.txt"), {" key press ESCAPE\n", " key release ESCAPE\n"});
}

}  // namespace
