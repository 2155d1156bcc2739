// Start-up settings: values from the three files, command-line replacements, defaults and input switches.
#include "GameSettings.h"
#include "Input.h"
#include "PathUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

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
    EXPECT_EQ(console(), "ERROR: Failed to load '" + options.initRendererFilepath + "'. Using default values instead.\n");
}

} // namespace
