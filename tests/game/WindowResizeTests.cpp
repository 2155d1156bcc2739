// The real executable under a window system that changes the window: fullscreen on a screen of another size,
// a resize in the middle of a run, and a window hidden and shown again. Validation must stay silent throughout.
#include "GameSession.h"
#include "GameTree.h"
#include "PpmImage.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WindowChangeTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    // A private project tree with the given window settings and the test's own title; returns its executable.
    fs::path gameTreeWithWindow(const std::string& windowSettings)
    {
        const fs::path tree = directory / "tree";
        const fs::path executable = test_support::copyGameTree(tree);
        std::ofstream(tree / "assets/settings/window.ini") << "[window]\n"
                                                           << windowSettings << "title = " << title() << "\n";
        return executable;
    }

    std::string title() const
    {
        return "window test " + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Runs a session script (game-session.sh's helpers) in this test's directory; returns what it printed.
    std::string runScript(const std::string& text) { return test_support::runSessionScript(directory, text); }

    // The screen the game's window lives on, as the X server reports it.
    std::pair<int, int> screenSize()
    {
        const std::string text = runScript("xdotool getdisplaygeometry\n");
        int width = 0;
        int height = 0;
        std::istringstream(text) >> width >> height;
        return {width, height};
    }

    static void expectValidationSilent(const std::string& console)
    {
        for (const std::string& line : lines(console)) {
            EXPECT_EQ(line.find("messageIdNumber["), std::string::npos) << line;
            EXPECT_NE(line.rfind("ERROR:   ", 0), 0u) << line;
        }
    }

    // A scripted run of nine frames: the given keys, then the last frame saved under the case's name.
    struct KeyCase {
        const char* name;
        const char* script;
        int width;  // of the last frame
        int height;
    };
    void expectScriptedFrameSize(const fs::path& executable, const KeyCase& c)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(directory / "keys.txt") << c.script;
        const std::string command = "cd '" + directory.string() + "' && '" + executable.string() +
                                    "' --run_headless --frames 9 --fixed_frame_time 16 --input_script keys.txt "
                                    "--filename " +
                                    c.name + " > game.txt 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        const std::string console = readText(directory / "game.txt");
        EXPECT_EQ(WEXITSTATUS(status), 0) << console;
        expectValidationSilent(console);
        expectFrameSize(directory / (std::string(c.name) + ".ppm"), c.width, c.height);
    }

    static void expectFrameSize(const fs::path& path, int width, int height)
    {
        const std::string file = readText(path);
        const std::string header = "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n";
        EXPECT_EQ(file.substr(0, header.size()), header) << path;
        EXPECT_EQ(file.size(), header.size() + static_cast<size_t>(width) * height * 3) << path;
    }
};

// The surface of a fullscreen window has the screen's size, whatever the settings ask: the swapchain, the depth
// image and the screenshot take the screen's size, and nothing is invalid on the way.
TEST_F(WindowChangeTest, FullscreenOnAScreenOfAnotherSizeRendersAtTheScreensSize)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const auto [screenWidth, screenHeight] = screenSize();
    ASSERT_GT(screenWidth, 0);
    const int settingsWidth = screenWidth == 640 ? 800 : 640;
    const fs::path executable =
        gameTreeWithWindow("width = " + std::to_string(settingsWidth) + "\nheight = 480\nfullscreen = true\n");
    const std::string command =
        "cd '" + directory.string() + "' && '" + executable.string() + "' --run_headless > game.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string console = readText(directory / "game.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << console;
    EXPECT_NE(console.find("Screenshot saved to disk"), std::string::npos) << console;
    expectValidationSilent(console);
    expectFrameSize(directory / "screenshot.ppm", screenWidth, screenHeight);
    // The scene fills the whole frame: the room's grey, not the clear colour, reaches both far corners.
    const PpmImage frame = readPpm(directory / "screenshot.ppm");
    ASSERT_FALSE(frame.empty());
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{screenWidth - 3, screenHeight - 3}}) {
        const uint8_t* pixel = frame.at(x, y);
        EXPECT_LT(std::abs(int(pixel[0]) - int(pixel[2])), 16) << "grey at " << x << ", " << y;
    }
}

// F11 (or Alt+Enter) switches the settings' window to fullscreen at the screen's size and a second switch back:
// the swapchain follows each time, and the last frame has the size of the mode the window is in.
TEST_F(WindowChangeTest, FullscreenKeysSwitchToTheScreensSizeAndBack)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const auto [screenWidth, screenHeight] = screenSize();
    ASSERT_GT(screenWidth, 0);
    const fs::path executable = gameTreeWithWindow("width = 400\nheight = 300\nfullscreen = false\n");
    const std::vector<KeyCase> cases = {
        {"f11", "2 key release F11\n", screenWidth, screenHeight},
        {"alt_enter", "2 key press ENTER alt\n2 key release ENTER alt\n", screenWidth, screenHeight},
        {"back", "2 key release F11\n5 key release F11\n", 400, 300},
        {"pressed_only", "2 key press F11\n3 key repeat F11\n4 key release ENTER\n", 400, 300},
        // The overlay follows the switch and a shader reload.
        {"overlay", "1 key release O\n2 key release F11\n4 key release F5\n", screenWidth, screenHeight},
    };
    for (const KeyCase& c : cases) expectScriptedFrameSize(executable, c);
}

// The frame of a fullscreen switch is still drawn at the window's old size, while the window already has the
// screen's: the overlay lays out over the image being drawn, so its panel at the top right and the keys along the
// bottom are inside that frame, where the frame without the overlay shows the scene.
TEST_F(WindowChangeTest, TheOverlayInTheFrameOfAFullscreenSwitchFitsTheImageDrawn)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path executable = gameTreeWithWindow("width = 400\nheight = 300\nfullscreen = false\n");
    const auto switchFrame = [&](const char* name, const char* script) {
        std::ofstream(directory / "keys.txt") << script;
        const std::string command = "cd '" + directory.string() + "' && '" + executable.string() +
                                    "' --run_headless --frames 2 --fixed_frame_time 16 --input_script keys.txt "
                                    "--filename " +
                                    name + " > game.txt 2>&1";
        const int status = std::system(command.c_str());
        const std::string console = readText(directory / "game.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console;
        expectValidationSilent(console);
        expectFrameSize(directory / (std::string(name) + ".ppm"), 400, 300);
        return readPpm(directory / (std::string(name) + ".ppm"));
    };
    const PpmImage plain = switchFrame("plain", "2 key release F11\n");
    const PpmImage overlay = switchFrame("overlay", "1 key release O\n2 key release F11\n");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(overlay.empty());
    constexpr int tolerance = 3;
    const int w = plain.width;
    const int h = plain.height;
    EXPECT_GT(compareRegions(overlay, plain, tolerance, 0, 0, w / 4, h / 10).pixelsOverTolerance, 500u) << "round";
    EXPECT_GT(compareRegions(overlay, plain, tolerance, w * 3 / 4, 0, w, h / 4).pixelsOverTolerance, 500u)
        << "the frame panel at the top right";
    EXPECT_GT(compareRegions(overlay, plain, tolerance, 0, h * 9 / 10, w, h).pixelsOverTolerance, 500u)
        << "the keys along the bottom";
}

// A game that starts fullscreen (the settings ask for it) goes to a window of the settings' size on F11, and back.
TEST_F(WindowChangeTest, StartedFullscreenF11GivesTheSettingsWindowAndBack)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const auto [screenWidth, screenHeight] = screenSize();
    ASSERT_GT(screenWidth, 0);
    const fs::path executable = gameTreeWithWindow("width = 400\nheight = 300\nfullscreen = true\n");
    const std::vector<KeyCase> cases = {
        {"windowed", "2 key release F11\n", 400, 300},
        {"fullscreen_again", "2 key release F11\n5 key release F11\n", screenWidth, screenHeight},
    };
    for (const KeyCase& c : cases) expectScriptedFrameSize(executable, c);
}

// A headless run whose window the window system resizes while it runs rebuilds its swapchain and saves its last
// frame at the new size, with the overlay drawn over it.
TEST_F(WindowChangeTest, ResizedMidRunSavesTheLastFrameAtTheNewSize)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path executable = gameTreeWithWindow("width = 400\nheight = 300\nfullscreen = false\n");
    // Escape comes once the X server has resized the window: the frame that takes it starts at the new size, and
    // is the last.
    const std::string console =
        runScript(test_support::startGame(executable.string(), "--run_headless " + test_support::untilEnded +
                                                                   " --overlay --record_input session.txt") +
                  "xdotool windowsize --sync \"$window\" 520 360 && echo resized\n"
                  "xdotool windowfocus --sync \"$window\"\n"
                  "xdotool key Escape\n"
                  "wait_game\n");
    const std::string game = readText(directory / "game.txt");
    EXPECT_NE(console.find("resized"), std::string::npos) << console;
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console << game;
    EXPECT_NE(game.find("Screenshot saved to disk"), std::string::npos) << game;
    expectValidationSilent(game);
    expectFrameSize(directory / "screenshot.ppm", 520, 360);
    test_support::expectRecorded(readText(directory / "session.txt"), {" key press ESCAPE\n", " key release ESCAPE\n"});
}

// Hiding the window (what minimising does to it) stops the frames until it shows again; then the game goes on and
// Escape ends it normally. The hidden time belongs to no frame: no line of the per-frame file and no statistic of
// the summary spans the three hidden seconds, and frames were still recorded after them.
TEST_F(WindowChangeTest, HiddenAndShownAgainTheGameGoesOnAndEscapeEndsIt)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path executable = gameTreeWithWindow("width = 400\nheight = 300\nfullscreen = false\n");
    const std::string console = runScript(
        test_support::startGame(executable.string(), "--benchmark --benchmark_csv frames.csv --state_report state.json "
                                                     "--record_input session.txt") +
        // Past the warm-up (30 frames), so that the summary's statistics would feel a frame spanning the hidden time.
        "wait_recorded session.txt ' frame_time ' 40\n"
        "xdotool windowunmap --sync \"$window\"\n"
        // The hidden time itself, which the frames must leave out.
        "sleep 3\n"
        "kill -0 $game && echo alive-while-hidden\n"
        "xdotool windowmap --sync \"$window\"\n"
        "shown=$(count_lines session.txt ' frame_time ')\n"
        "echo shown-after-frame-$shown\n"
        "wait_recorded session.txt ' frame_time ' $((shown + 10))\n"
        "xdotool windowfocus --sync \"$window\"\n"
        "xdotool key Escape\n"
        "wait_game\n");
    const std::string game = readText(directory / "game.txt");
    EXPECT_NE(console.find("alive-while-hidden"), std::string::npos) << console;
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console << game;
    EXPECT_NE(game.find("Subtask 1.9 done."), std::string::npos) << game;
    expectValidationSilent(game);

    // frame,warmup,frame_ms,...: every frame is far shorter than the hidden time, before and after it.
    constexpr double hiddenMs = 3000.0;
    std::vector<double> frameMs;
    for (const std::string& row : lines(readText(directory / "frames.csv"))) {
        std::istringstream fields(row);
        std::string frame, warmup, milliseconds;
        if (!std::getline(fields, frame, ',') || !std::getline(fields, warmup, ',') ||
            !std::getline(fields, milliseconds, ',')) {
            continue;
        }
        if (frame == "frame") continue;
        frameMs.push_back(std::atof(milliseconds.c_str()));
    }
    // Ten frames at least were drawn after the hidden time, and Escape ended the run.
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(console, shown, std::regex("shown-after-frame-([0-9]+)"))) << console;
    EXPECT_GE(frameMs.size(), std::stoul(shown[1]) + 10) << readText(directory / "frames.csv");
    test_support::expectRecorded(readText(directory / "session.txt"), {" key press ESCAPE\n", " key release ESCAPE\n"});
    for (std::size_t i = 0; i < frameMs.size(); ++i) {
        EXPECT_LT(frameMs[i], hiddenMs / 2) << "frame " << (i + 1) << " of " << frameMs.size();
    }
    // The summary's maximum and mean leave the hidden time out too.
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(game, summary, std::regex(R"(benchmark frame_ms .* max ([0-9.]+) mean ([0-9.]+))")))
        << game;
    EXPECT_LT(std::stod(summary[1]), hiddenMs / 2) << game;
    EXPECT_LT(std::stod(summary[2]), hiddenMs / 20) << game;
}

// The X server goes away under a running game (a player's session ends, a harness stops its virtual server), while
// the game draws and while its window is hidden. The game ends in its own words: one error line on standard output
// naming the display, nothing from the X library on standard error, status 1; the state report and the per-frame
// file, which need no display, are still written.
TEST_F(WindowChangeTest, LostDisplayEndsWithOneErrorLineNamingIt)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path executable = gameTreeWithWindow("width = 320\nheight = 240\nfullscreen = false\n");
    struct Case {
        const char* name;
        const char* beforeTheServerStops;  // shell lines run with the game's window in $window
    };
    for (const Case& lost : {Case{"drawing", ""}, Case{"hidden", "xdotool windowunmap --sync \"$window\"\n"}}) {
        SCOPED_TRACE(lost.name);
        fs::remove(directory / "state.json");
        fs::remove(directory / "frames.csv");
        // A private server, so that stopping it touches nothing else. It picks a free display number itself
        // and writes it with a newline once it takes connections.
        const std::string console = runScript(
            // Emptied first: the background job opens the file itself, after the wait below may have read it.
            ": > xvfb-display.txt\n"
            "Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3> xvfb-display.txt > xvfb.txt 2>&1 &\n"
            "server=$!\n"
            "trap 'kill $server 2>/dev/null' EXIT\n"
            "display_taken() { [ \"$(wc -l < xvfb-display.txt)\" -ge 1 ]; }\n"
            "wait_for 'the X server to take a display number' display_taken\n"
            "display=$(cat xvfb-display.txt)\n"
            "export DISPLAY=:$display\n"
            "echo display-$display\n"
            "game_error_log=game-errors.txt\n" +
            test_support::startGame(executable.string(),
                                    "--state_report state.json --benchmark_csv frames.csv --record_input session.txt") +
            "wait_recorded session.txt ' frame_time '\n"
            // The sound's set-up has been taken in (its line printed): nothing of the start-up is left to print.
            "wait_for 'the sound set-up line' grep -q -e 'Sound: mixer ready' -e 'without sound' game.txt\n" +
            lost.beforeTheServerStops +
            "kill $server\n"
            "wait $server\n"
            "wait_game\n");
        const std::string game = readText(directory / "game.txt");
        std::smatch display;
        ASSERT_TRUE(std::regex_search(console, display, std::regex("display-([0-9]+)"))) << console;
        EXPECT_NE(console.find("game-exit-1"), std::string::npos) << console << game;
        EXPECT_EQ(readText(directory / "game-errors.txt"), "");
        const std::vector<std::string> output = lines(game);
        ASSERT_FALSE(output.empty());
        EXPECT_TRUE(std::regex_match(output.back(),
                                     std::regex("ERROR:   Lost the connection to the display ':" + display[1].str() +
                                                R"(' \(in Main/Startup/DisplayLoss\.cpp at line #[0-9]+\))")))
            << game;
        int errorLines = 0;
        for (const std::string& line : output) errorLines += line.rfind("ERROR:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(errorLines, 1) << game;
        EXPECT_NE(readText(directory / "state.json").find("\"frames\": "), std::string::npos);
        EXPECT_EQ(readText(directory / "frames.csv").rfind("frame,warmup,frame_ms", 0), 0u);
    }
}

// The window carries the game's icon, read back from the X server as a task bar reads it: the installed picture at
// its full size, pixel for pixel, and smaller copies of it down to 16 pixels.
TEST_F(WindowChangeTest, TheWindowCarriesTheGamesIcon)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path executable = gameTreeWithWindow("width = 320\nheight = 240\nfullscreen = false\n");
    // The game is left running while the icon is read, and stopped after.
    const std::string console =
        runScript(test_support::startGame(executable.string(), "") + "echo window-$window game-$game\n");
    std::smatch match;
    const bool found = std::regex_search(console, match, std::regex("window-([0-9]+) game-([0-9]+)"));
    std::vector<unsigned long> icon;
    if (found) {
        const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
        ASSERT_NE(display, nullptr);
        const Atom property = XInternAtom(display.get(), "_NET_WM_ICON", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display.get(), std::stoul(match[1]), property, 0, 1L << 24, False,
                                              XA_CARDINAL, &type, &format, &count, &after, &data);
        if (status == Success && data != nullptr && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            icon.assign(values, values + count);
        }
        if (data != nullptr) XFree(data);
    }
    if (found) kill(static_cast<pid_t>(std::stol(match[2])), SIGTERM);
    ASSERT_TRUE(found) << console;
    ASSERT_GE(icon.size(), 2u) << "no icon on the window";

    int width = 0;
    int height = 0;
    int channels = 0;
    const std::string png = (fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets/icons/taldor.png").string();
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load(png.c_str(), &width, &height, &channels, 4), stbi_image_free);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(icon[0], static_cast<unsigned long>(width));
    ASSERT_EQ(icon[1], static_cast<unsigned long>(height));
    ASSERT_GE(icon.size(), 2u + static_cast<std::size_t>(width) * height);
    std::size_t mismatches = 0;
    for (int i = 0; i < width * height; ++i) {
        const stbi_uc* p = pixels.get() + static_cast<std::size_t>(i) * 4;
        const unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                                   (static_cast<unsigned long>(p[1]) << 8) | p[2];
        mismatches += (icon[2 + i] & 0xFFFFFFFFul) == argb ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);
    std::vector<unsigned long> sizes;
    for (std::size_t at = 0; at + 1 < icon.size(); at += 2 + icon[at] * icon[at + 1]) sizes.push_back(icon[at]);
    EXPECT_EQ(sizes, (std::vector<unsigned long>{256, 128, 64, 32, 16}));
}

}  // namespace
