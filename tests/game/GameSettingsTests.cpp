// Start-up settings: values from the four files, command-line replacements, defaults and input switches.
#include "GameSettings.h"
#include "Input.h"
#include "PathUtils.h"
#include "SettingsFile.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A project tree of its own (marker file plus assets/settings) in which the asset lookup starts.
class GameSettingsTest : public testing::Test {
protected:
    // Declared before root because members are initialised in declaration order and root is taken
    // from temporary_.path(). GoogleTest builds a new fixture object for each test, so files
    // written by one test do not show up in the next.
    test_support::TemporaryDirectory temporary_;
    const fs::path root = temporary_.path();

    // Three things outside the fixture change here: the start of the asset lookup, the buffer
    // behind std::cout and XDG_CONFIG_HOME. TearDown puts back each of them; a further
    // process-wide change made here needs its counterpart there.
    void SetUp() override
    {
        fs::create_directories(root / "assets" / "settings");
        std::ofstream(root / "CMakeLists.txt") << "# marker\n";
        // The sound's file as installed; the tests of the other three leave it be.
        std::ofstream(root / "assets/settings/audio.ini") << "[audio]\nvolume = 0.8\n";
        // From here on, relative names such as assets/settings/window.ini resolve inside this
        // test's tree instead of the project's own.
        setAssetSearchStartDirectory(root);
        // rdbuf swaps the buffer and returns the one in use before, which TearDown needs. Tests
        // that capture a single read swap in a local stream on top and then put this one back, so
        // their output does not appear in console().
        previous_ = std::cout.rdbuf(console_.rdbuf());
        // No player's own settings unless a test writes them.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        // An unset variable is kept as nullopt, apart from one set to an empty text, so that
        // TearDown can restore either state exactly. The value is copied into a string because the
        // pointer from getenv may no longer hold after the setenv below.
        savedXdgConfigHome_ = xdg == nullptr ? std::nullopt : std::optional<std::string>(xdg);
        // The fixture does not create this folder, so the lookup of player files finds nothing in
        // it and the installed files are read.
        setenv("XDG_CONFIG_HOME", (root / "no-player-settings").c_str(), 1);
    }

    // GoogleTest runs this even when an ASSERT ended the test early, so the process-wide state is
    // restored after a failure too.
    void TearDown() override
    {
        // Has to happen while console_ still exists: std::cout would otherwise keep pointing at a
        // destroyed buffer, and the next line printed would write through it.
        std::cout.rdbuf(previous_);
        if (savedXdgConfigHome_) {
            setenv("XDG_CONFIG_HOME", savedXdgConfigHome_->c_str(), 1);
        } else {
            // Setting an empty text instead would leave the variable present, which is not the
            // state SetUp found.
            unsetenv("XDG_CONFIG_HOME");
        }
        // Drops this test's tree as the starting point, so that later tests do not look for assets
        // in it.
        setAssetSearchStartDirectory({});
    }

    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the text is on disk before a following readGameSettings opens the file. The parent folder
    // must exist already, since opening a stream creates no directories.
    void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // Returns all text printed since SetUp, except what a test caught in a stream of its own.
    std::string console() const { return console_.str(); }

private:
    std::ostringstream console_;
    std::streambuf* previous_ = nullptr;
    // Holds nullopt when the variable was unset before the test.
    std::optional<std::string> savedXdgConfigHome_;
};

// The values differ from the defaults, so a file or key that was not read shows up as a failed
// comparison. The spellings vary on purpose: Yes, true, on and 1 all switch something on, and
// 1024px gives 1024 because the number at the start of the text counts.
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
    // No file gives the aspect ratio; it follows from the window size: 1024 / 512 = 2.
    EXPECT_FLOAT_EQ(settings.aspect, 2.0f);
    EXPECT_FALSE(settings.depthtest);
    // The wireframe and culling switches are held as indices, where 1 is on and 0 is off.
    EXPECT_EQ(inputState().polygonModeIndex, 1);
    EXPECT_EQ(inputState().cullModeIndex, 1);
    EXPECT_TRUE(inputState().normals);
    EXPECT_FALSE(inputState().texcoords);
    // Empty also because SetUp wrote a valid audio.ini; without that file the read would print an
    // ERROR line for it.
    EXPECT_EQ(console(), "");
}

TEST_F(GameSettingsTest, MissingFilesGiveDefaultsWithOneLinePerFile)
{
    // SetUp installs this one file, so it has to go for all four to be missing.
    fs::remove(root / "assets/settings/audio.ini");
    // Turns the switches on beforehand, so that the zeros and false values expected below can only
    // come from the read and not from a state that was off already.
    resetInputState(true, true, true, true);
    const GameSettings settings = readGameSettings(CommandLineOptions{});
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 800);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.title, "TALDOR 2023");
    EXPECT_FLOAT_EQ(settings.fov, 60.0f);
    EXPECT_FLOAT_EQ(settings.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(settings.farPlane, 100.0f);
    // The default window is square: 800 / 800 = 1.
    EXPECT_FLOAT_EQ(settings.aspect, 1.0f);
    EXPECT_TRUE(settings.depthtest);
    EXPECT_FLOAT_EQ(settings.volume, 1.0f);
    EXPECT_EQ(inputState().polygonModeIndex, 0);
    EXPECT_EQ(inputState().cullModeIndex, 0);
    EXPECT_FALSE(inputState().normals);
    EXPECT_FALSE(inputState().texcoords);
    // The whole output is compared, which also fixes the order of the reads: window, camera,
    // renderer, audio. These ERROR lines carry no source location, unlike the LOG and WARNING
    // lines, and other tests rely on that difference when they cut the location off.
    EXPECT_EQ(console(),
              "ERROR: Failed to load 'assets/settings/window.ini'. Using default values instead.\n"
              "ERROR: Failed to load 'assets/settings/camera_front.ini'. Using default values instead.\n"
              "ERROR: Failed to load 'assets/settings/renderer_standard.ini'. Using default values instead.\n"
              "ERROR: Failed to load 'assets/settings/audio.ini'. Using default values instead.\n");
}

// A volume from 0 to 1 is taken as written; anything else keeps the default of 1, with one warning naming it.
TEST_F(GameSettingsTest, AVolumeOutsideZeroToOneKeepsTheDefault)
{
    // Each entry holds the text in the file, the volume expected and the warning expected without
    // its source location. Both ends of the range are allowed. A number outside it, such as 1.5,
    // is reported, while text that gives no number, such as loud, falls back to 1 silently.
    const std::vector<std::tuple<std::string, float, std::string>> cases = {
        {"0", 0.0f, ""},
        {"0.35", 0.35f, ""},
        {"1", 1.0f, ""},
        {"-0.1", 1.0f, "WARNING: Audio setting 'volume' = -0.1 is not between 0 and 1; using the default 1"},
        {"1.5", 1.0f, "WARNING: Audio setting 'volume' = 1.5 is not between 0 and 1; using the default 1"},
        {"loud", 1.0f, ""},
        // The value's bytes never reach the terminal raw: an escape sequence would clear and recolour it.
        {"2\x1b[2J\x1b[31m", 1.0f,
         "WARNING: Audio setting 'volume' = 2\\x1b[2J\\x1b[31m is not between 0 and 1; using the default 1"},
    };
    for (const auto& [text, volume, warning] : cases) {
        writeFile(root / "assets/settings/audio.ini", "[audio]\nvolume = " + text + "\n");
        std::ostringstream captured;
        // A stream per case keeps a warning of one case from being counted in the next.
        std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
        const GameSettings settings = readGameSettings(CommandLineOptions{});
        // Put back before the checks and before captured goes out of scope at the end of the
        // round, since std::cout must not keep its buffer longer than that.
        std::cout.rdbuf(previous);
        EXPECT_FLOAT_EQ(settings.volume, volume) << text;
        std::string warnings;
        std::istringstream lines(captured.str());
        for (std::string line; std::getline(lines, line);) {
            // The window, camera and renderer files do not exist in this test, so their ERROR
            // lines are skipped here. Warnings are joined without a separator: a second one would
            // make the text differ from the single expected warning and fail the case.
            if (line.rfind("WARNING: ", 0) == 0) warnings += line.substr(0, line.find(" (in "));
        }
        EXPECT_EQ(warnings, warning) << text;
    }
}

TEST_F(GameSettingsTest, CommandLineFilesReplaceCameraAndRendererFiles)
{
    // The three standard files hold values unlike both the defaults and the replacements, so each
    // result tells which file it came from: a fov of 10 would mean the standard camera file, 60
    // the default and 90 the replacement.
    writeFile(root / "assets/settings/window.ini", "[window]\nwidth = 300\nheight = 200\n");
    writeFile(root / "assets/settings/camera_front.ini", "[camera]\nfov = 10\n");
    writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\nwireframe = true\n");
    // Section and key are written in another case than in the standard file; the expected fov of
    // 90 shows that names match whatever their case.
    writeFile(root / "other_camera.ini", "[Camera]\nFOV = 90\n");

    CommandLineOptions options;
    options.initCamera = true;
    options.initCameraFilepath = (root / "other_camera.ini").string();
    options.initRenderer = true;
    options.initRendererFilepath = (root / "missing_renderer.ini").string();
    const GameSettings settings = readGameSettings(options);
    EXPECT_FLOAT_EQ(settings.fov, 90.0f);
    // The window file has no replacement on the command line and still counts: 300 / 200 = 1.5.
    EXPECT_FLOAT_EQ(settings.aspect, 1.5f);
    // The replacement renderer file is missing: its defaults apply, the standard file is not read.
    EXPECT_EQ(inputState().polygonModeIndex, 0);
    EXPECT_TRUE(settings.depthtest);
    // The message gives the path as it was passed on the command line. Nothing is printed about
    // the camera, whose replacement file exists.
    EXPECT_EQ(console(),
              "ERROR: Failed to load '" + options.initRendererFilepath + "'. Using default values instead.\n");
}

// Values that do not fit the setting's type, or are not finite, keep the default like unparsable text.
TEST_F(GameSettingsTest, ValuesBeyondTheirTypeOrNotFiniteKeepTheDefaults)
{
    // The window and camera texts are the lines below the section header in each file; the other
    // fields are the values expected after the read.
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
    // The limits tried are those of the target types. 99999999999999999999999 does not fit in 64
    // bits. 1e309 is beyond even a double, whose largest value is about 1.8e308. 1e39, 1e300,
    // 3.5e38 and 0x1p200 (2 to the power 200) fit a double but exceed the largest float, about
    // 3.4e38, so they have to be caught when the value is narrowed.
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
        // An empty camera text still produces a file with its section header. The file then loads
        // and each key is absent, which gives the defaults without an ERROR line for a missing
        // file.
        writeFile(root / "assets/settings/camera_front.ini", "[camera]\n" + c.camera + "\n");
        writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\n");
        const GameSettings settings = readGameSettings(CommandLineOptions{});
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        // Compared exactly rather than with a tolerance: a kept default must be the very same
        // float, and the values of the in-range case are exact in binary.
        EXPECT_EQ(settings.fov, c.fov);
        EXPECT_EQ(settings.nearPlane, c.nearPlane);
        EXPECT_EQ(settings.farPlane, c.farPlane);
        EXPECT_EQ(settings.yaw, c.yaw);
        EXPECT_EQ(settings.pitch, c.pitch);
    }
    // Checked once after the loop, on the output of all the cases together: falling back for one
    // of these reasons is silent. The negative sizes are silent too, as readGameSettings passes
    // them on and windowSizeProblem is what reports them.
    EXPECT_EQ(console(), "");
}

// Camera values that cannot make a picture keep their default, with one warning naming key, value and default.
TEST_F(GameSettingsTest, CameraValuesOutsideTheirRangeKeepTheirDefaults)
{
    // The three numbers are the values expected after the read, whether they come from the text or
    // from the defaults 60, 0.1 and 100.
    struct Case {
        std::string camera;
        float fov;
        float nearPlane;
        float farPlane;
        std::string warning;  // without the source location; empty for none
    };
    // The far plane is judged against the near plane in use, whether read or default: with near =
    // 50 and far = 20, near stays 50 and far returns to 100, while far = 0.05 alone fails against
    // the default near of 0.1. For near = 200 with no far given, it is near that gives way, since
    // the default far of 100 cannot be raised. Warnings quote the text of the file with control
    // bytes written as \x escapes.
    const std::vector<Case> cases = {
        {"fov = 0.001\nnear = 0.0001\nfar = 0.0002", 0.001f, 0.0001f, 0.0002f, ""},
        {"fov = 179.9", 179.9f, 0.1f, 100.0f, ""},
        {"fov = 0", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'fov' = 0 is not strictly between 0 and 180 degrees; using the default 60"},
        {"fov = 180", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'fov' = 180 is not strictly between 0 and 180 degrees; using the default 60"},
        {"fov = -30", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'fov' = -30 is not strictly between 0 and 180 degrees; using the default 60"},
        {"near = 0", 60.0f, 0.1f, 100.0f, "WARNING: Camera setting 'near' = 0 is not above 0; using the default 0.1"},
        {"near = -1", 60.0f, 0.1f, 100.0f, "WARNING: Camera setting 'near' = -1 is not above 0; using the default 0.1"},
        {"far = 0.05", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'far' = 0.05 is not above near (0.1); using the default 100"},
        {"near = 5\nfar = 5", 60.0f, 5.0f, 100.0f,
         "WARNING: Camera setting 'far' = 5 is not above near (5); using the default 100"},
        {"near = 50\nfar = 20", 60.0f, 50.0f, 100.0f,
         "WARNING: Camera setting 'far' = 20 is not above near (50); using the default 100"},
        // No far of the file's own: the near plane must come back below the default far plane.
        {"near = 200", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'near' = 200 is not below far (100); using the default 0.1"},
        {"fov = 200\x1b]0;title\x07\xc2\x9b", 60.0f, 0.1f, 100.0f,
         "WARNING: Camera setting 'fov' = 200\\x1b]0;title\\x07\\xc2\\x9b is not strictly between 0 and 180 "
         "degrees; using the default 60"},
        // Text that gives no number already means the default, as before: nothing to warn about.
        {"fov = wide\nnear = close\nfar = ", 60.0f, 0.1f, 100.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        std::ostringstream console;
        // Each case gets its own capture, because the comparison below covers the complete output
        // of one read.
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        writeFile(root / "assets/settings/window.ini", "[window]\n");
        writeFile(root / "assets/settings/camera_front.ini", "[camera]\n" + c.camera + "\n");
        writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\n");
        const GameSettings settings = readGameSettings(CommandLineOptions{});
        std::cout.rdbuf(previous);
        EXPECT_FLOAT_EQ(settings.fov, c.fov);
        EXPECT_FLOAT_EQ(settings.nearPlane, c.nearPlane);
        EXPECT_FLOAT_EQ(settings.farPlane, c.farPlane);
        const std::string text = console.str();
        // Cuts off the source location, which starts at the last " (in ". When nothing was
        // printed, rfind returns npos and substr gives the whole empty text, which equals the
        // empty warning of a silent case.
        EXPECT_EQ(text.substr(0, text.rfind(" (in ")), c.warning);
        // The cut above would also hide a line without a location printed after the warning, so
        // the number of lines is limited separately.
        EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1);
    }
}

TEST_F(GameSettingsTest, LookSettingsAndTheOverlaySwitch)
{
    // The overlay can be asked for in the window file or by option, so a case carries both inputs
    // and the one result.
    struct Case {
        std::string window;
        std::string camera;
        bool overlayOption;
        float sensitivity;
        bool inverted;
        bool overlay;
        std::string warning;  // without the source location; empty for none
    };
    // The sensitivity range leaves out 0 and includes 10. The overlay is on when either source
    // asks for it: overlay = false in the file together with the option still gives true. Text
    // that does not convert, such as maybe or fast, means the default without a warning, as with
    // the other settings.
    const std::vector<Case> cases = {
        {"", "", false, 1.0f, false, false, ""},
        {"overlay = true", "look_sensitivity = 2.5\ninvert_look = yes", false, 2.5f, true, true, ""},
        {"overlay = false", "look_sensitivity = 10", true, 10.0f, false, true, ""},
        {"", "look_sensitivity = 0.05\ninvert_look = maybe", false, 0.05f, false, false, ""},
        {"", "look_sensitivity = 0", false, 1.0f, false, false,
         "WARNING: Camera setting 'look_sensitivity' = 0 is not above 0 and at most 10; using the default 1"},
        {"", "look_sensitivity = -2", false, 1.0f, false, false,
         "WARNING: Camera setting 'look_sensitivity' = -2 is not above 0 and at most 10; using the default 1"},
        {"", "look_sensitivity = 11", false, 1.0f, false, false,
         "WARNING: Camera setting 'look_sensitivity' = 11 is not above 0 and at most 10; using the default 1"},
        {"", "look_sensitivity = fast", false, 1.0f, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window + " / " + c.camera);
        std::ostringstream console;
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        writeFile(root / "assets/settings/window.ini", "[window]\n" + c.window + "\n");
        writeFile(root / "assets/settings/camera_front.ini", "[camera]\n" + c.camera + "\n");
        writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\n");
        CommandLineOptions options;
        // Set for each case, false included, so that the case alone decides what the command line
        // asks for.
        options.overlay = c.overlayOption;
        const GameSettings settings = readGameSettings(options);
        std::cout.rdbuf(previous);
        EXPECT_FLOAT_EQ(settings.lookSensitivity, c.sensitivity);
        EXPECT_EQ(settings.invertLook, c.inverted);
        EXPECT_EQ(settings.overlay, c.overlay);
        const std::string text = console.str();
        // Same cut as in the camera range test: the location goes, and empty output stays empty.
        EXPECT_EQ(text.substr(0, text.rfind(" (in ")), c.warning);
        EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1);
    }
}

// The developer's panel comes from its option alone, and brings the overlay with it.
TEST_F(GameSettingsTest, TheDeveloperPanelOptionShowsTheOverlayWithItsPanel)
{
    // The first three fields are the inputs, the last two the expected results.
    struct Case {
        std::string window;
        bool overlayOption;
        bool panelOption;
        bool overlay;
        bool panel;
    };
    // The overlay is shown if the file or either option asks for it, even against overlay = false
    // in the file. The panel depends on its option only, so overlay = true in the file leaves it
    // off.
    const std::vector<Case> cases = {
        {"", false, false, false, false},
        {"", false, true, true, true},
        {"overlay = false", false, true, true, true},
        {"overlay = true", false, false, true, false},
        {"", true, true, true, true},
    };
    // Written once, since only the window file changes between cases. They exist so that the reads
    // find all of their files.
    writeFile(root / "assets/settings/camera_front.ini", "[camera]\n");
    writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window + (c.overlayOption ? " --overlay" : "") + (c.panelOption ? " --developer_panel" : ""));
        writeFile(root / "assets/settings/window.ini", "[window]\n" + c.window + "\n");
        CommandLineOptions options;
        options.overlay = c.overlayOption;
        options.developerPanel = c.panelOption;
        const GameSettings settings = readGameSettings(options);
        EXPECT_EQ(settings.overlay, c.overlay);
        EXPECT_EQ(settings.developerPanel, c.panel);
    }
}

// Needs no fixture: the two variables' values are passed in as arguments, so neither the
// environment nor the disk has to be prepared.
TEST(PlayerSettingsDirectoryTest, FollowsTheXdgRules)
{
    // Each entry is XDG_CONFIG_HOME, HOME and the folder expected. An absolute first value gets
    // /taldor appended, and HOME is then not needed. Otherwise an absolute HOME gets
    // /.config/taldor. If neither is absolute the result is an empty path, meaning there is no
    // player's folder.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/home/ann/.cfg", "/home/ann", "/home/ann/.cfg/taldor"},
        {"", "/home/ann", "/home/ann/.config/taldor"},              // unset or empty
        {"relative/cfg", "/home/ann", "/home/ann/.config/taldor"},  // a relative value is ignored
        {"/etc/xdg-alt", "", "/etc/xdg-alt/taldor"},
        {"", "", ""},
        {"", "relative-home", ""},
    };
    for (const auto& [xdgConfigHome, home, expected] : cases) {
        EXPECT_EQ(playerSettingsDirectory(xdgConfigHome, home).string(), expected) << xdgConfigHome << " " << home;
    }
}

// A player's own copy of a settings file is read in place of the installed one, file by file, and said so; the
// command line's files win over both.
TEST_F(GameSettingsTest, PlayerFilesReplaceTheInstalledOnesFileByFile)
{
    writeFile(root / "assets/settings/window.ini", "[window]\nwidth = 300\nheight = 200\n");
    writeFile(root / "assets/settings/camera_front.ini", "[camera]\nfov = 10\n");
    writeFile(root / "assets/settings/renderer_standard.ini", "[renderer]\nwireframe = true\n");
    writeFile(root / "command_line_camera.ini", "[camera]\nfov = 90\n");
    const fs::path home = root / "home";
    const fs::path xdg = root / "xdg";
    // Both possible player's folders get a camera file, and only the one under xdg also gets a
    // window file. No renderer file is placed in either, which shows that replacement goes file by
    // file.
    for (const fs::path& directory : {home / ".config/taldor", xdg / "taldor"}) {
        fs::create_directories(directory);
        writeFile(directory / "camera_front.ini", "[camera]\nfov = 45\n");
    }
    // The newlines alone reach maxSettingsFileBytes and the text before them takes the size over
    // it, whatever the limit is set to. The content is otherwise valid, so a width of 800 instead
    // of 640 shows that the file was refused for its size.
    writeFile(xdg / "taldor/window.ini", "[window]\nwidth = 640\n" + std::string(maxSettingsFileBytes, '\n'));

    const std::string homeCamera = (home / ".config/taldor/camera_front.ini").string();
    const std::string xdgCamera = (xdg / "taldor/camera_front.ini").string();
    const std::string xdgWindow = (xdg / "taldor/window.ini").string();
    struct Case {
        const char* label;
        std::optional<std::string> xdgConfigHome;  // none: unset
        std::optional<std::string> home;           // none: unset
        bool cameraOnCommandLine;
        float fov;
        int32_t width;
        std::vector<std::string> console;  // without the source location
    };
    // Without a usable XDG_CONFIG_HOME (unset, empty or relative) the home folder's file is taken.
    // With the camera on the command line no LOG line is expected, as the player's camera file is
    // not used at all. In the last case the window file is announced before its read fails, so its
    // LOG line precedes the ERROR line.
    const std::vector<Case> cases = {
        {"no player files", std::nullopt, std::nullopt, false, 10.0f, 300, {}},
        {"camera file in the home folder",
         std::nullopt,
         home.string(),
         false,
         45.0f,
         300,
         {"LOG:     Using the player's settings file " + homeCamera}},
        {"empty XDG_CONFIG_HOME",
         "",
         home.string(),
         false,
         45.0f,
         300,
         {"LOG:     Using the player's settings file " + homeCamera}},
        {"relative XDG_CONFIG_HOME",
         "xdg",
         home.string(),
         false,
         45.0f,
         300,
         {"LOG:     Using the player's settings file " + homeCamera}},
        {"command line wins", std::nullopt, home.string(), true, 90.0f, 300, {}},
        // An oversized player file counts as unreadable like any settings file: defaults, not the installed file.
        {"XDG_CONFIG_HOME with an oversized window file",
         xdg.string(),
         std::nullopt,
         false,
         45.0f,
         800,
         {"LOG:     Using the player's settings file " + xdgWindow,
          "ERROR: Failed to load '" + xdgWindow + "'. Using default values instead.",
          "LOG:     Using the player's settings file " + xdgCamera}},
    };
    // Keeps unset and empty apart, since the cases test both: nullopt removes the variable, while
    // an empty text sets it to nothing.
    const auto setVariable = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    // Returns a copy, because the pointer from getenv may become invalid once the variable is
    // changed in the loop.
    const auto variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    };
    // SetUp and TearDown do not cover HOME, so this test has to save and restore it by itself. The
    // value saved for XDG_CONFIG_HOME is the one SetUp put there; TearDown then restores the one
    // from before the test.
    const std::optional<std::string> savedHome = variable("HOME");
    const std::optional<std::string> savedXdg = variable("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setVariable("XDG_CONFIG_HOME", c.xdgConfigHome);
        setVariable("HOME", c.home);

        std::ostringstream console;
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        CommandLineOptions options;
        options.initCamera = c.cameraOnCommandLine;
        // The path is filled in for every case but counts only when initCamera is set: the first
        // case has the path as well and still expects the installed fov of 10.
        options.initCameraFilepath = (root / "command_line_camera.ini").string();
        const GameSettings settings = readGameSettings(options);
        std::cout.rdbuf(previous);

        EXPECT_FLOAT_EQ(settings.fov, c.fov);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(inputState().polygonModeIndex, 1) << "the installed renderer file is still read";
        std::vector<std::string> lines;
        std::istringstream stream(console.str());
        // Lines are cut one by one. An ERROR line has no location, so rfind returns npos and the
        // line is kept whole.
        for (std::string line; std::getline(stream, line);) lines.push_back(line.substr(0, line.rfind(" (in ")));
        // Comparing the lists checks the number and order of the lines as well as their text.
        EXPECT_EQ(lines, c.console);
    }
    setVariable("HOME", savedHome);
    setVariable("XDG_CONFIG_HOME", savedXdg);
}

// Only a regular file that opens stands in for the installed one. Anything else under a settings file's name in
// the player's folder (a FIFO, which would block the start-up forever; a directory; a link to nothing; a file the
// player may not read) gets one warning naming it, and the installed file is read as if it were not there.
TEST_F(GameSettingsTest, OddEntriesInThePlayersFolderAreNamedAndTheInstalledFileIsRead)
{
    writeFile(root / "assets/settings/window.ini", "[window]\nwidth = 300\nheight = 200\n");
    const fs::path own = root / "xdg/taldor";
    const std::string window = (own / "window.ini").string();
    // make puts the odd entry at the given path; the lambdas capture nothing, so they convert to a
    // plain function pointer. The reason is the part of the warning that differs from case to
    // case.
    struct Case {
        const char* label;
        void (*make)(const fs::path& path);
        const char* reason;
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file", false},
        {"directory", [](const fs::path& path) { fs::create_directory(path); }, "a directory, not a file", false},
        {"dangling link", [](const fs::path& path) { fs::create_symlink("gone.ini", path); },
         "a link to nothing (No such file or directory)", false},
        {"unreadable",
         [](const fs::path& path) {
             std::ofstream(path) << "[window]\nwidth = 640\n";
             fs::permissions(path, fs::perms::none);
         },
         "Permission denied", true},
    };
    // Not undone here, as TearDown restores this variable.
    setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads any file
        // Starts each case from an empty folder. An entry left by the case before would be in the
        // way: creating a FIFO, directory or link fails where the name is taken, and writing
        // through the dangling link would create its target. remove_all deletes a link itself and
        // does not follow it.
        fs::remove_all(own);
        fs::create_directories(own);
        c.make(own / "window.ini");
        std::ostringstream console;
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        const GameSettings settings = readGameSettings(CommandLineOptions{});
        std::cout.rdbuf(previous);
        EXPECT_EQ(settings.width, 300) << "the installed file";
        // No camera or renderer file is installed here, so their ERROR lines follow the warning.
        // Having no location of their own, they fall away with everything after the last " (in ",
        // and the warning remains as the only text compared.
        EXPECT_EQ(console.str().substr(0, console.str().rfind(" (in ")),
                  "WARNING: Not using the player's settings file " + window + ": " + c.reason +
                      "; reading the installed one");
    }
}

// A player's folder that cannot be searched hides whether a file is there: one warning names the file and why,
// and the installed file is read.
TEST_F(GameSettingsTest, AnUnreadablePlayersFolderIsNamedAndTheInstalledFileIsRead)
{
    if (::geteuid() == 0) GTEST_SKIP() << "runs as root, which reads every folder: no permission fault to see";
    writeFile(root / "assets/settings/window.ini", "[window]\nwidth = 300\n");
    const fs::path own = root / "xdg/taldor";
    fs::create_directories(own);
    writeFile(own / "window.ini", "[window]\nwidth = 640\n");
    // Comes after the file is written, since nothing can be created in the folder once its
    // permissions are gone. The file itself stays readable; it is the lookup through the folder
    // that fails.
    fs::permissions(own, fs::perms::none);
    setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    std::ostringstream console;
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    const GameSettings settings = readGameSettings(CommandLineOptions{});
    std::cout.rdbuf(previous);
    // Given back before the first check, because a failing ASSERT would leave the test at once and
    // the folder could then not be entered to clean it up.
    fs::permissions(own, fs::perms::owner_all);
    EXPECT_EQ(settings.width, 300) << "the installed file";
    std::vector<std::string> warnings;
    std::istringstream lines(console.str());
    for (std::string line; std::getline(lines, line);) {
        // Keeps the warnings only: the camera and renderer files are not installed here, and their
        // ERROR lines would upset the count.
        if (line.rfind("WARNING:", 0) == 0) warnings.push_back(line.substr(0, line.rfind(" (in ")));
    }
    // The folder holds just window.ini, yet all four names are reported, because without search
    // permission a missing file cannot be told from an existing one. ASSERT ends the test on a
    // wrong count, so front() below is not called on an empty list.
    ASSERT_EQ(warnings.size(), 4u) << "one for each of the four files:\n" << console.str();
    EXPECT_EQ(warnings.front(), "WARNING: Not using the player's settings file " + (own / "window.ini").string() +
                                    ": it cannot be read (Permission denied); reading the installed one");
}

// A key given twice counts with its last value, whatever its kind (number, switch, text), and one warning per key
// names the file and the key. An indented line is a line of its own, not the continuation of the value above.
TEST_F(GameSettingsTest, AKeyGivenTwiceKeepsItsLastValueWithOneWarning)
{
    const fs::path path = root / "assets/settings/window.ini";
    // width appears three times (300, 640, 500) and must end as 500 with a single warning, so
    // warnings are counted per key and not per repetition. height appears once and gets none.
    writeFile(path, "[window]\nwidth = 300\nfullscreen = true\ntitle = First\nwidth = 640\n"
                    "fullscreen = off\ntitle = Second\nwidth = 500\n  height = 400\n");
    const GameSettings settings = readGameSettings(CommandLineOptions{});
    EXPECT_EQ(settings.width, 500);
    EXPECT_EQ(settings.height, 400) << "the indented line is read as its own key";
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.title, "Second");
    std::vector<std::string> warnings;
    std::istringstream stream(console());
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("WARNING:", 0) == 0) warnings.push_back(line.substr(0, line.rfind(" (in ")));
    }
    // The file is named by its settings name and not by its full path, and the key is given
    // together with its section, as in window.width.
    const std::string named = "WARNING: Settings file '" + std::string(windowSettingsName) + "' gives '";
    EXPECT_EQ(warnings, (std::vector<std::string>{named + "window.width' more than once; the last value counts",
                                                  named + "window.fullscreen' more than once; the last value counts",
                                                  named + "window.title' more than once; the last value counts"}));
}

TEST(WindowSizeProblemTest, NegativeSizesAreNamedAsWritten)
{
    // An empty text means there is no problem to report. One negative side is enough for a
    // message, which then gives both sides as width x height. INT32_MIN has no positive
    // counterpart in 32 bits, so it checks that the number is printed as it is.
    const std::vector<std::tuple<int32_t, int32_t, std::string>> cases = {
        {800, 600, ""},
        {0, 300, ""},  // the window system refuses a zero size with its own message
        {-5, 300, "Invalid window size -5x300 in the window settings"},
        {300, -1, "Invalid window size 300x-1 in the window settings"},
        {INT32_MIN, -7, "Invalid window size -2147483648x-7 in the window settings"},
    };
    for (const auto& [width, height, expected] : cases) {
        // Only the two size fields are set, as the message is made from these and the other fields
        // keep their initial values.
        GameSettings settings;
        settings.width = width;
        settings.height = height;
        EXPECT_EQ(windowSizeProblem(settings), expected) << width << "x" << height;
    }
}

}  // namespace
