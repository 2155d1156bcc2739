// Start-up settings: values from the three files, command-line replacements, defaults and input switches.
#include "GameSettings.h"
#include "Input.h"
#include "PathUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A project tree of its own (marker file plus assets/settings) in which the asset lookup starts.
class GameSettingsTest : public testing::Test {
protected:
    fs::path root = fs::temp_directory_path() /
                    ("game_settings_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));

    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(root / "assets" / "settings");
        std::ofstream(root / "CMakeLists.txt") << "# marker\n";
        setAssetSearchStartDirectory(root);
        previous_ = std::cout.rdbuf(console_.rdbuf());
    }

    void TearDown() override
    {
        std::cout.rdbuf(previous_);
        setAssetSearchStartDirectory({});
        fs::remove_all(root);
    }

    void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::string console() const { return console_.str(); }

private:
    std::ostringstream console_;
    std::streambuf* previous_ = nullptr;
};

TEST_F(GameSettingsTest, ReadsAllThreeFilesAndStartsTheInputSwitches)
{
    writeFile(root / "assets/settings/window.ini",
              "[window]\nwidth = 1024px\nheight = 512\nfullscreen = Yes\ntitle = Arena\n");
    writeFile(root / "assets/settings/camera_front.ini",
              "[camera]\nfov = 75\nnear = 0.5\nfar = 250\nyaw = -90\npitch = 12.5\n");
    writeFile(root / "assets/settings/renderer_standard.ini",
              "[renderer]\nwireframe = true\nbackface_culling = on\nnormals = 1\ntexcoords = no\ndepthtest = false\n");

    const GameSettings settings = readGameSettings(CommandLineOptions{});
    EXPECT_EQ(settings.width, 1024);
    EXPECT_EQ(settings.height, 512);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(settings.title, "Arena");
    EXPECT_FLOAT_EQ(settings.fov, 75.0f);
    EXPECT_FLOAT_EQ(settings.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(settings.farPlane, 250.0f);
    EXPECT_FLOAT_EQ(settings.yaw, -90.0f);
    EXPECT_FLOAT_EQ(settings.pitch, 12.5f);
    EXPECT_FLOAT_EQ(settings.aspect, 2.0f);
    EXPECT_FALSE(settings.depthtest);
    EXPECT_EQ(inputState().polygonModeIndex, 1);
    EXPECT_EQ(inputState().cullModeIndex, 1);
    EXPECT_TRUE(inputState().normals);
    EXPECT_FALSE(inputState().texcoords);
    EXPECT_EQ(console(), "");
}

TEST_F(GameSettingsTest, MissingFilesGiveDefaultsWithOneLinePerFile)
{
    resetInputState(true, true, true, true);
    const GameSettings settings = readGameSettings(CommandLineOptions{});
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 800);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.title, "TALDOR 2023");
    EXPECT_FLOAT_EQ(settings.fov, 60.0f);
    EXPECT_FLOAT_EQ(settings.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(settings.farPlane, 100.0f);
    EXPECT_FLOAT_EQ(settings.aspect, 1.0f);
    EXPECT_TRUE(settings.depthtest);
    EXPECT_EQ(inputState().polygonModeIndex, 0);
    EXPECT_EQ(inputState().cullModeIndex, 0);
    EXPECT_FALSE(inputState().normals);
    EXPECT_FALSE(inputState().texcoords);
    EXPECT_EQ(console(),
              "ERROR: Failed to load 'assets/settings/window.ini'. Using default values instead.\n"
              "ERROR: Failed to load 'assets/settings/camera_front.ini'. Using default values instead.\n"
              "ERROR: Failed to load 'assets/settings/renderer_standard.ini'. Using default values instead.\n");
}

TEST_F(GameSettingsTest, CommandLineFilesReplaceCameraAndRendererFiles)
{
    writeFile(root / "assets/settings/window.ini", "[window]\nwidth = 300\nheight = 200\n");
    writeFile(root / "assets/settings/camera_front.ini", "[camera]\nfov = 10\n");
    writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\nwireframe = true\n");
    writeFile(root / "other_camera.ini", "[Camera]\nFOV = 90\n");

    CommandLineOptions options;
    options.initCamera = true;
    options.initCameraFilepath = (root / "other_camera.ini").string();
    options.initRenderer = true;
    options.initRendererFilepath = (root / "missing_renderer.ini").string();
    const GameSettings settings = readGameSettings(options);
    EXPECT_FLOAT_EQ(settings.fov, 90.0f);
    EXPECT_FLOAT_EQ(settings.aspect, 1.5f);
    // The replacement renderer file is missing: its defaults apply, the standard file is not read.
    EXPECT_EQ(inputState().polygonModeIndex, 0);
    EXPECT_TRUE(settings.depthtest);
    EXPECT_EQ(console(),
              "ERROR: Failed to load '" + options.initRendererFilepath + "'. Using default values instead.\n");
}

// Values that do not fit the setting's type, or are not finite, keep the default like unparsable text.
TEST_F(GameSettingsTest, ValuesBeyondTheirTypeOrNotFiniteKeepTheDefaults)
{
    struct Case {
        const char* label;
        std::string window;
        std::string camera;
        int32_t width;
        int32_t height;
        float fov;
        float nearPlane;
        float farPlane;
        float yaw;
        float pitch;
    };
    const std::vector<Case> cases = {
        {"in range", "width = 640\nheight = 480", "fov = 75\nnear = 0.5\nfar = 300\nyaw = -90\npitch = 10", 640, 480,
         75.0f, 0.5f, 300.0f, -90.0f, 10.0f},
        {"width wrapping to 800 in 32 bits", "width = 4294968096\nheight = 480", "", 800, 480, 60.0f, 0.1f, 100.0f,
         0.0f, 0.0f},
        {"height beyond 64 bits", "width = 640\nheight = 99999999999999999999999", "", 640, 800, 60.0f, 0.1f, 100.0f,
         0.0f, 0.0f},
        {"negative size is kept as written", "width = -5\nheight = -2147483648", "", -5, INT32_MIN, 60.0f, 0.1f, 100.0f,
         0.0f, 0.0f},
        {"not finite", "", "fov = nan\nnear = inf\nfar = -infinity\nyaw = 1e309\npitch = -1e309", 800, 800, 60.0f, 0.1f,
         100.0f, 0.0f, 0.0f},
        {"beyond a float", "", "fov = 1e39\nnear = -1e39\nfar = 1e300\nyaw = 0x1p200\npitch = 3.5e38", 800, 800, 60.0f,
         0.1f, 100.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(root / "assets/settings/window.ini", "[window]\n" + c.window + "\n");
        writeFile(root / "assets/settings/camera_front.ini", "[camera]\n" + c.camera + "\n");
        writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\n");
        const GameSettings settings = readGameSettings(CommandLineOptions{});
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(settings.fov, c.fov);
        EXPECT_EQ(settings.nearPlane, c.nearPlane);
        EXPECT_EQ(settings.farPlane, c.farPlane);
        EXPECT_EQ(settings.yaw, c.yaw);
        EXPECT_EQ(settings.pitch, c.pitch);
    }
    EXPECT_EQ(console(), "");
}

TEST(WindowSizeProblemTest, NegativeSizesAreNamedAsWritten)
{
    const std::vector<std::tuple<int32_t, int32_t, std::string>> cases = {
        {800, 600, ""},
        {0, 300, ""},  // the window system refuses a zero size with its own message
        {-5, 300, "Invalid window size -5x300 in the window settings"},
        {300, -1, "Invalid window size 300x-1 in the window settings"},
        {INT32_MIN, -7, "Invalid window size -2147483648x-7 in the window settings"},
    };
    for (const auto& [width, height, expected] : cases) {
        GameSettings settings;
        settings.width = width;
        settings.height = height;
        EXPECT_EQ(windowSizeProblem(settings), expected) << width << "x" << height;
    }
}

}  // namespace
