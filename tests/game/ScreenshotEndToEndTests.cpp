// The real executable's screenshot key: F12 writes the frame as a PNG file into the player's pictures folder (as
// the desktop's own program names it), or the data folder without one, under a new name, and tells where.
#include "GameSession.h"
#include "PpmImage.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <stb_image.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ScreenshotEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();
    const fs::path home = temporary_.makeDirectory("home");
    const fs::path config = temporary_.makeDirectory("config");
    const fs::path data = directory / "data";

    // Runs a headless scripted run of the game with a home, config and data folder of this test's own; returns
    // its console after checking that it ended with status 0, with nothing on standard error and no error line.
    std::string run(const std::string& arguments, const std::string& script)
    {
        std::ofstream(directory / "script.txt") << script;
        const std::string command = "cd '" + directory.string() + "' && HOME='" + home.string() +
                                    "' XDG_CONFIG_HOME='" + config.string() + "' XDG_DATA_HOME='" + data.string() +
                                    "' '" + testPath("TALDOR_EXECUTABLE") + "' --run_headless " + arguments +
                                    " --input_script script.txt > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        const std::string console = readText(directory / "out.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console;
        EXPECT_EQ(readText(directory / "err.txt"), "");
        for (const std::string& line : lines(console)) {
            EXPECT_EQ(line.find("messageIdNumber["), std::string::npos) << line;
            EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
            EXPECT_NE(line.rfind("WARNING:", 0), 0u) << line;
        }
        return console;
    }

    // The paths of the console's "Screenshot saved: <path>" lines, in order.
    static std::vector<fs::path> savedPaths(const std::string& console)
    {
        std::vector<fs::path> paths;
        for (const std::string& line : lines(console)) {
            if (line.rfind("Screenshot saved: ", 0) == 0) paths.emplace_back(line.substr(18));
        }
        return paths;
    }

    // The PNG file's pixels as R, G, B rows, like a PPM frame; empty when it does not decode.
    static PpmImage readPng(const fs::path& path)
    {
        PpmImage image;
        int channels = 0;
        const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
            stbi_load(path.c_str(), &image.width, &image.height, &channels, 3), stbi_image_free);
        if (pixels == nullptr) return {};
        image.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(image.width) * image.height * 3);
        return image;
    }
};

// The desktop names a pictures folder (xdg-user-dir reads it from the player's user-dirs.dirs): F12 on the last
// frame writes there a PNG of the frame that the headless screenshot holds too, pixel for pixel, under a name of
// the date and time, and one console line says where.
TEST_F(ScreenshotEndToEndTest, F12WritesTheFrameAsAPngInTheDesktopsPicturesFolder)
{
    const fs::path shots = temporary_.makeDirectory("home/Shots");
    temporary_.makeDirectory("home/Pictures");
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
    const std::string console = run("--frames 3 --fixed_frame_time 16 --filename frame", "3 key release F12\n");
    const std::vector<fs::path> saved = savedPaths(console);
    ASSERT_EQ(saved.size(), 1u) << console;
    EXPECT_EQ(saved[0].parent_path(), shots);
    EXPECT_TRUE(
        std::regex_match(saved[0].filename().string(), std::regex(R"(taldor-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.png)")))
        << saved[0];
    EXPECT_TRUE(fs::is_empty(home / "Pictures"));

    const PpmImage png = readPng(saved[0]);
    const PpmImage frame = readPpm(directory / "frame.ppm");
    ASSERT_FALSE(frame.empty());
    ASSERT_FALSE(png.empty()) << saved[0] << " is no PNG";
    EXPECT_EQ(png.width, frame.width);
    EXPECT_EQ(png.height, frame.height);
    EXPECT_EQ(compareImages(png, frame, 0).pixelsOverTolerance, 0u);
    EXPECT_FALSE(fs::exists(data)) << "nothing else is kept";
}

// Without a pictures folder (xdg-user-dir then names the home folder) and without ~/Pictures, the screenshots go
// into the data folder, which is made for them; two in a row are two files. The notice a quarter down the window
// says where, although the overlay is hidden, and changes nothing else of the frame.
TEST_F(ScreenshotEndToEndTest, WithoutAPicturesFolderTheDataFolderTakesThemAndTheNoticeShows)
{
    const std::string console =
        run("--frames 3 --fixed_frame_time 16 --filename told", "1 key release F12\n2 key release F12\n");
    const std::vector<fs::path> saved = savedPaths(console);
    ASSERT_EQ(saved.size(), 2u) << console;
    EXPECT_NE(saved[0], saved[1]);
    for (const fs::path& path : saved) {
        EXPECT_EQ(path.parent_path(), data / "taldor");
        EXPECT_FALSE(readPng(path).empty()) << path;
    }
    const PpmImage told = readPpm(directory / "told.ppm");
    run("--frames 3 --fixed_frame_time 16 --filename plain", "");
    const PpmImage plain = readPpm(directory / "plain.ppm");
    ASSERT_FALSE(told.empty());
    ASSERT_EQ(told.width, plain.width);
    const int w = plain.width;
    const int h = plain.height;
    EXPECT_GT(compareRegions(told, plain, 3, w / 4, h / 4, w * 3 / 4, h / 4 + h / 20).pixelsOverTolerance, 500u);
    EXPECT_EQ(compareRegions(told, plain, 3, 0, 0, w, h / 5).pixelsOverTolerance, 0u);
    EXPECT_EQ(compareRegions(told, plain, 3, 0, h * 2 / 5, w, h).pixelsOverTolerance, 0u);
}

// F12 whose copy of the frame finds no memory on the device (the tests' fault layer fails the copy's allocation):
// one warning and the notice say the screenshot was not saved, and the run plays to its end with its own files.
// A listing run without F12 tells which allocation is the F12 copy's: the one after every allocation of start-up,
// where that run's headless screenshot made its own.
TEST_F(ScreenshotEndToEndTest, F12WithoutMemoryForItsCopyIsOneWarningAndTheRunPlaysOn)
{
    const auto playWithLayer = [this](const std::string& script, const std::string& rule) {
        std::ofstream(directory / "script.txt") << script;
        const std::string command =
            "cd '" + directory.string() + "' && HOME='" + home.string() + "' XDG_CONFIG_HOME='" + config.string() +
            "' XDG_DATA_HOME='" + data.string() + "' NODEVICE_SELECT=1 VK_ADD_LAYER_PATH='" +
            testPath("TALDOR_FAULT_LAYER_DIR") +
            "' VK_INSTANCE_LAYERS=\"VK_LAYER_TALDOR_faults${VK_INSTANCE_LAYERS:+:" +
            "$VK_INSTANCE_LAYERS}\" TALDOR_FAULT_LIST=calls.txt TALDOR_FAULT='" + rule + "' '" +
            testPath("TALDOR_EXECUTABLE") +
            "' --run_headless --frames 4 --fixed_frame_time 16 --filename frame --state_report state.json "
            "--input_script script.txt > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(directory / "out.txt");
        return readText(directory / "out.txt");
    };
    playWithLayer("", "");
    int allocations = 0;
    for (const std::string& line : lines(readText(directory / "calls.txt"))) {
        if (line.rfind("vkAllocateMemory ", 0) == 0) allocations = std::stoi(line.substr(17));
    }
    ASSERT_GE(allocations, 1) << readText(directory / "calls.txt");
    fs::remove_all(data);
    fs::remove(directory / "state.json");
    fs::remove(directory / "frame.ppm");

    const std::string console = playWithLayer("2 key release F12\n", "vkAllocateMemory:" + std::to_string(allocations) +
                                                                         ":VK_ERROR_OUT_OF_DEVICE_MEMORY");
    std::vector<std::string> warnings;
    for (const std::string& line : lines(console)) {
        if (line.rfind("WARNING:", 0) == 0) warnings.push_back(line);
        EXPECT_NE(line.rfind("ERROR:", 0), 0u) << line;
    }
    ASSERT_EQ(warnings.size(), 1u) << console;
    EXPECT_EQ(warnings[0].rfind("WARNING: The screenshot could not be saved: vkAllocateMemory (the screenshot's copy) "
                                "failed with VK_ERROR_OUT_OF_DEVICE_MEMORY (in ",
                                0),
              0u)
        << warnings[0];
    EXPECT_TRUE(savedPaths(console).empty());
    EXPECT_FALSE(readPpm(directory / "frame.ppm").empty());
    EXPECT_NE(readText(directory / "state.json").find("\"frames\": 4"), std::string::npos)
        << readText(directory / "state.json");
}

// A player's own run (no script: the frames do not wait for the file), F12 typed through the X server: the
// picture of the window's size is written beside the frames, and told on the console.
TEST_F(ScreenshotEndToEndTest, RealKeysF12InAPlayersRunWritesThePicture)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    temporary_.makeDirectory("home/Pictures");
    const std::string console = test_support::runSessionScript(
        directory, "export HOME='" + home.string() + "' XDG_CONFIG_HOME='" + config.string() + "' XDG_DATA_HOME='" +
                       data.string() + "'\n" +
                       test_support::startGame(testPath("TALDOR_EXECUTABLE"), "--record_input session.txt") +
                       "xdotool windowfocus --sync \"$window\"\n"
                       "xdotool key F12\n"
                       "wait_recorded session.txt ' key release F12'\n"
                       "wait_for 'the screenshot line' grep -q '^Screenshot saved: ' game.txt\n"
                       "xdotool key Escape\n"
                       "wait_game\n");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::vector<fs::path> saved = savedPaths(readText(directory / "game.txt"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].parent_path(), home / "Pictures");
    const PpmImage png = readPng(saved[0]);
    EXPECT_EQ(png.width, 800);
    EXPECT_EQ(png.height, 800);
}

}  // namespace
