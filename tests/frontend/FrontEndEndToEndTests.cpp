// The front end of a player's run, driven through the X server as a player would: the round waits on its ready
// screen, focus loss pauses it, and the options and key bindings chosen in the menu reach the player's settings
// files and come back at the next start. Each session is a player's run (a recording and a state report are
// asked for, nothing else), with a settings and a data folder of its own.
#include "GameSession.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The state report's value of a key, as written ("false", "[1.5, 0, 2]").
std::string reportValue(const std::string& report, const std::string& key)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("\"" + key + "\": ([^\\n]*?),?\\n"))) return {};
    return match[1];
}

// The camera's position in a state report.
std::vector<double> cameraPosition(const std::string& report)
{
    std::smatch match;
    const std::regex position(R"re("camera": \{"position": \[([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\])re");
    if (!std::regex_search(report, match, position)) return {};
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3])};
}

// The camera's yaw and pitch in a state report, in degrees.
std::vector<double> cameraAngles(const std::string& report)
{
    std::smatch match;
    const std::regex angles(R"re("camera": \{"position": \[[^\]]*\], "yaw": ([-0-9.e]+), "pitch": ([-0-9.e]+))re");
    if (!std::regex_search(report, match, angles)) return {};
    return {std::stod(match[1]), std::stod(match[2])};
}

class FrontEndEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    }

    // The session's shell lines: the player's own folders, then the game started as a player starts it.
    std::string start(const std::string& console, const std::string& arguments) const
    {
        return "export XDG_CONFIG_HOME='" + (directory / "config").string() + "' XDG_DATA_HOME='" +
               (directory / "data").string() + "'\n" + "start_game " + console + " '" + testPath("TALDOR_EXECUTABLE") +
               "' " + arguments + "\n" + "xdotool windowfocus --sync \"$window\"\n";
    }

    // A recording of a session replayed, with its state report.
    std::string replay(const std::string& recording, const std::string& report) const
    {
        return "start_game replay.txt '" + testPath("TALDOR_EXECUTABLE") + "' --input_script " + recording +
               " --state_report " + report + "\nwait_game\n";
    }

    void expectCleanConsole(const std::string& name) const
    {
        const std::string console = readText(directory / name);
        EXPECT_EQ(console.find("WARNING:"), std::string::npos) << console;
        EXPECT_EQ(console.find("ERROR:"), std::string::npos) << console;
        EXPECT_EQ(console.find("messageIdNumber["), std::string::npos) << console;
    }

    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();
    const fs::path settings = directory / "config" / "taldor";
};

// Without the ready screen a player who touches nothing loses at 13.9 s, every time: here 20 s of the game's own
// clock pass on the ready screen, and nothing has moved.
TEST_F(FrontEndEndToEndTest, AnIdlePlayerHasNotLostAfterTwentySeconds)
{
    const std::string console = test_support::runSessionScript(
        directory, start("game.txt", "--record_input session.txt --state_report state.json") +
                       "wait_ran_after session.txt 'input recorded' 20000\n"
                       "xdotool key Escape\n"
                       "wait_game\n");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::string report = readText(directory / "state.json");
    EXPECT_EQ(reportValue(report, "playerHit"), "false") << report;
    EXPECT_EQ(reportValue(report, "gameState"), "\"playing\"") << report;
    EXPECT_EQ(reportValue(report, "shotsFired"), "0") << report;
    expectCleanConsole("game.txt");

    // The ready screen shows the player view where a first frame places it (a harness's first frame: the same
    // start, one step of the world later), not the camera as it was made.
    test_support::runSessionScript(directory, "start_game first.txt '" + testPath("TALDOR_EXECUTABLE") +
                                                  "' --run_headless --state_report first.json\nwait_game\n");
    const std::vector<double> held = cameraPosition(report);
    const std::vector<double> first = cameraPosition(readText(directory / "first.json"));
    ASSERT_EQ(held.size(), 3u) << report;
    ASSERT_EQ(first.size(), 3u);
    for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(held[axis], first[axis], 0.05) << "axis " << axis;
}

// A click starts the round (and fires); the window then loses the focus to another: the round pauses, and 16 s of
// the game's clock later, longer than an idle player lasts in a round that runs, it is still being played.
TEST_F(FrontEndEndToEndTest, LosingTheFocusPausesTheRound)
{
    const std::string console = test_support::runSessionScript(
        directory,
        start("game.txt", "--record_input session.txt --state_report state.json") +
            "xdotool mousemove --window \"$window\" 400 300 click 1\n"
            "wait_recorded session.txt ' button release left'\n"
            "wait_ran_after session.txt ' button release left'\n"
            "xmessage -name elsewhere -geometry 200x60+900+900 elsewhere 2>/dev/null &\n"
            "other=$!\n"
            "find_other() { other_window=\"$(xdotool search --classname elsewhere 2>/dev/null | head -n 1)\"; "
            "[ -n \"$other_window\" ]; }\n"
            "wait_for 'the other window' find_other\n"
            "xdotool windowfocus --sync \"$other_window\"\n"
            "wait_for 'the pause line' grep -q 'Paused: the window lost the focus' game.txt\n"
            "wait_ran_after session.txt ' button release left' 16000\n"
            "kill $other\n"
            "xdotool windowfocus --sync \"$window\"\n"
            "xdotool key Escape\n"
            "wait_game\n");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::string report = readText(directory / "state.json");
    EXPECT_EQ(reportValue(report, "shotsFired"), "1") << "the click fired: the round ran\n" << report;
    EXPECT_EQ(reportValue(report, "playerHit"), "false") << report;
    expectCleanConsole("game.txt");
}

// The menu changes the look, the volume and a key; the files the player wrote by hand keep their own lines, and
// the next start reads all of it: no warning, and the new key walks.
TEST_F(FrontEndEndToEndTest, TheMenusOptionsAndKeysReachTheNextStart)
{
    fs::create_directories(settings);
    std::ofstream(settings / "camera_front.ini") << "; my camera\n[camera]\nfov = 70\nLook_Sensitivity=2\n";
    // P: the menu; Options; the look one step up; the volume one step down; the keys: walk forward on Up.
    const std::string console = test_support::runSessionScript(
        directory, start("first.txt", "--record_input first.txt.rec --state_report first.json") +
                       "xdotool key p Down Down Return Right Down Down Left Down Down Down Down Down Return Return Up\n"
                       "wait_for 'the new key in player.ini' grep -q 'walk_forward = Up' config/taldor/player.ini\n"
                       "xdotool key Escape\n"
                       "wait_game\n" +
                       start("second.txt", "--record_input second.txt.rec --state_report second.json") +
                       "xdotool keydown Up\n"
                       "wait_ran_after second.txt.rec ' key press W' 1500\n"
                       "xdotool keyup Up\n"
                       "xdotool key Escape\n"
                       "wait_game\n" +
                       replay("first.txt.rec", "first-replay.json") + replay("second.txt.rec", "second-replay.json"));
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::string camera = readText(settings / "camera_front.ini");
    EXPECT_EQ(camera, "; my camera\n[camera]\nfov = 70\nlook_sensitivity = 2.2\ninvert_look = false\n");
    EXPECT_NE(readText(settings / "audio.ini").find("\nvolume = 0.75\n"), std::string::npos)
        << readText(settings / "audio.ini");
    const std::string second = readText(directory / "second.txt");
    for (const char* file : {"camera_front.ini", "audio.ini"}) {
        EXPECT_NE(second.find("Using the player's settings file " + (settings / file).string()), std::string::npos)
            << second;
    }
    expectCleanConsole("first.txt");
    expectCleanConsole("second.txt");
    // The first session never left the menu: the player stands where a round starts. In the second, Up walked.
    const std::string standing = reportValue(readText(directory / "first.json"), "position");
    const std::string walked = reportValue(readText(directory / "second.json"), "position");
    ASSERT_FALSE(standing.empty());
    EXPECT_NE(walked, standing) << "Up walks forward at the next start";
    // A replay has no front end and plays with the table's defaults: the recordings stand the menu's holds as the
    // round's pause key, leave out what the menu took and name the rebound key by its default, so that both
    // sessions replay to the state they reached.
    const std::string recording = readText(directory / "second.txt.rec");
    EXPECT_EQ(recording.find(" key press UP"), std::string::npos) << recording;
    EXPECT_EQ(readText(directory / "first.txt.rec").find(" key press DOWN"), std::string::npos);
    EXPECT_EQ(readText(directory / "first-replay.json"), readText(directory / "first.json"));
    EXPECT_EQ(readText(directory / "second-replay.json"), readText(directory / "second.json")) << recording;
}

// A dock links a window to its menu entry by the window's class: the entry's name, org.taldor.taldor.
TEST_F(FrontEndEndToEndTest, TheWindowsClassNamesItsMenuEntry)
{
    const std::string console =
        test_support::runSessionScript(directory, start("game.txt", "") + "xprop -id \"$window\" WM_CLASS\n"
                                                                          "xdotool key Escape\n"
                                                                          "wait_game\n");
    EXPECT_NE(console.find("WM_CLASS(STRING) = \"taldor\", \"org.taldor.taldor\""), std::string::npos) << console;
    EXPECT_NE(readText(fs::path(testPath("TALDOR_SOURCE_DIR")) / "packaging/org.taldor.taldor.desktop")
                  .find("\nStartupWMClass=org.taldor.taldor\n"),
              std::string::npos);
}

// The look chosen in the options turns the camera at once: the same drag of the mouse after the menu raised the
// look sensitivity eight steps (about twice the game's own) and inverted the look turns the camera further sideways and the
// other way up than in a session that only paused and resumed.
TEST_F(FrontEndEndToEndTest, TheLookChosenInTheOptionsTurnsTheCameraAtOnce)
{
    // The drag, the same in both sessions: the look button held, the pointer moved right and up, let go.
    const std::string drag = "xdotool mousedown 3\n"
                             "wait_recorded $rec ' button press right'\n"
                             "cursors=$(count_lines $rec ' cursor ')\n"
                             "xdotool mousemove_relative -- 40 -30\n"
                             "wait_recorded $rec ' cursor ' $((cursors + 1))\n"
                             "xdotool mouseup 3\n"
                             "wait_recorded $rec ' button release right'\n"
                             "wait_ran_after $rec ' button release right'\n"
                             "xdotool key Escape\n"
                             "wait_game\n";
    // P pauses into the menu and P resumes; in the options, Right raises the look and Enter on the next row inverts it.
    const std::string console = test_support::runSessionScript(
        directory, "rec=plain.rec\n" + start("plain.txt", "--record_input plain.rec --state_report plain.json") +
                       "xdotool key p\nwait_recorded plain.rec ' key release P'\nxdotool key p\n"
                       "wait_recorded plain.rec ' key release P' 2\n" +
                       drag + "rec=changed.rec\n" +
                       start("changed.txt", "--record_input changed.rec --state_report changed.json") +
                       "xdotool key p Down Down Return Right Right Right Right Right Right Right Right Down Return\n"
                       "wait_for 'the inverted look in its file' grep -q 'invert_look = true' "
                       "config/taldor/camera_front.ini\n"
                       "xdotool key p\n"
                       "wait_ran_after changed.rec ' key release P'\n" +
                       drag + "start_game first.txt '" + testPath("TALDOR_EXECUTABLE") +
                       "' --run_headless --state_report first.json\nwait_game\n");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::vector<double> first = cameraAngles(readText(directory / "first.json"));
    const std::vector<double> plain = cameraAngles(readText(directory / "plain.json"));
    const std::vector<double> changed = cameraAngles(readText(directory / "changed.json"));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(plain.size(), 2u) << readText(directory / "plain.json");
    ASSERT_EQ(changed.size(), 2u) << readText(directory / "changed.json");
    const double plainYaw = plain[0] - first[0];
    const double plainPitch = plain[1] - first[1];
    const double changedYaw = changed[0] - first[0];
    const double changedPitch = changed[1] - first[1];
    ASSERT_GT(std::abs(plainYaw), 1.0) << "the drag turned the camera";
    ASSERT_GT(std::abs(plainPitch), 1.0) << "the drag tilted the camera";
    // The turn grows with the sensitivity the options wrote (the game's own turn in the plain session is 1).
    const std::string camera = readText(settings / "camera_front.ini");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(camera, match, std::regex(R"(look_sensitivity = ([0-9.]+))"))) << camera;
    const double sensitivity = std::stod(match[1]);
    EXPECT_GT(sensitivity, 1.8) << camera;
    EXPECT_NEAR(changedYaw / plainYaw, sensitivity, 0.05 * sensitivity) << plainYaw << " " << changedYaw;
    EXPECT_LT(changedPitch * plainPitch, 0.0) << "inverted: " << plainPitch << " " << changedPitch;
    expectCleanConsole("plain.txt");
    expectCleanConsole("changed.txt");
}

}  // namespace
