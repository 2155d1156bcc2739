// The real executable in scripted runs: bad options, repeatable runs, gameplay through input scripts checked on
// the state report, the benchmark summary, and real key presses through the X server.
#include "ChildProcess.h"
#include "GameSession.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The few fields of the state report the tests look at, read with patterns matching its fixed layout.
struct GameState {
    long frames = -1;
    int cameraMode = -1;
    std::string gameState;
    double position[3] = {0, 0, 0};
    double velocity[3] = {0, 0, 0};
    std::string playerState;
    double bullet[3] = {0, 0, 0};
    bool playerHit = false;
    long liveParticles = -1;
    long shotsFired = -1;
    double cameraPosition[3] = {0, 0, 0};
    double cameraYaw = 1e9;  // degrees
    double cameraPitch = 1e9;
};

GameState readState(const fs::path& path)
{
    const std::string json = readText(path);
    GameState state;
    std::smatch match;
    if (std::regex_search(json, match, std::regex(R"("frames": (\d+))"))) state.frames = std::stol(match[1]);
    if (std::regex_search(json, match, std::regex(R"("cameraMode": (\d+))"))) state.cameraMode = std::stoi(match[1]);
    const std::string number = R"((-?[0-9.e+-]+))";
    if (std::regex_search(json, match,
                          std::regex(R"("player": \{\s*"position": \[)" + number + ", " + number + ", " + number))) {
        for (int i = 0; i < 3; ++i) state.position[i] = std::stod(match[i + 1]);
    }
    if (std::regex_search(json, match, std::regex(R"("velocity": \[)" + number + ", " + number + ", " + number))) {
        for (int i = 0; i < 3; ++i) state.velocity[i] = std::stod(match[i + 1]);
    }
    if (std::regex_search(json, match,
                          std::regex(R"("bullet": \{"position": \[)" + number + ", " + number + ", " + number))) {
        for (int i = 0; i < 3; ++i) state.bullet[i] = std::stod(match[i + 1]);
    }
    if (std::regex_search(json, match, std::regex(R"re("gameState": "(\w+)")re"))) state.gameState = match[1];
    if (std::regex_search(json, match, std::regex(R"re("state": "(\w+)")re"))) state.playerState = match[1];
    state.playerHit = json.find("\"playerHit\": true") != std::string::npos;
    if (std::regex_search(json, match, std::regex(R"("liveParticles": (\d+))")))
        state.liveParticles = std::stol(match[1]);
    if (std::regex_search(json, match, std::regex(R"("shotsFired": (\d+))"))) state.shotsFired = std::stol(match[1]);
    if (std::regex_search(json, match,
                          std::regex(R"("camera": \{"position": \[)" + number + ", " + number + ", " + number +
                                     R"(\], "yaw": )" + number + R"(, "pitch": )" + number))) {
        for (int i = 0; i < 3; ++i) state.cameraPosition[i] = std::stod(match[i + 1]);
        state.cameraYaw = std::stod(match[4]);
        state.cameraPitch = std::stod(match[5]);
    }
    return state;
}

class ScriptedRunTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    struct Run {
        int exitStatus = -1;
        std::string console;
    };

    // Runs the game in this test's directory; returns its exit status and standard output.
    Run run(const std::string& arguments, const std::string& program = testPath("TALDOR_EXECUTABLE"))
    {
        const std::string command =
            "cd '" + directory.string() + "' && '" + program + "' " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Run result;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = readText(directory / "out.txt");
        EXPECT_EQ(readText(directory / "err.txt"), "") << "nothing goes to standard error";
        return result;
    }

    fs::path writeScript(const std::string& name, const std::string& text)
    {
        std::ofstream(directory / name) << text;
        return directory / name;
    }

    // A scripted run of the given frames at a fixed frame time; returns the state at its end.
    GameState play(const std::string& script, int frames, int frameTimeMs, Run* runOut = nullptr)
    {
        writeScript("script.txt", script);
        const Run result = run("--frames " + std::to_string(frames) + " --fixed_frame_time " +
                               std::to_string(frameTimeMs) + " --input_script script.txt --state_report state.json");
        EXPECT_EQ(result.exitStatus, 0) << result.console;
        if (runOut != nullptr) *runOut = result;
        return readState(directory / "state.json");
    }
};

TEST_F(ScriptedRunTest, BadValuesAndMalformedScriptsStopWithOneErrorBeforeAnyWindow)
{
    writeScript("bad.txt", "# aim\n1 cursor 10 20\n2 key press Q1\n");
    writeScript("order.txt", "5 key press W\n3 key release W\n");
    writeScript("walk.txt", "1 key press W\n");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--frames 0", "--frames '0' is not a whole number from 1 to 100000000"},
        {"--run_headless --frames ten", "--frames 'ten' is not a whole number from 1 to 100000000"},
        {"--frames --run_headless", "--frames '--run_headless' is not a whole number from 1 to 100000000"},
        {"--fixed_frame_time 16.7", "--fixed_frame_time '16.7' is not a whole number of milliseconds from 0 to 1000"},
        {"--input_script absent.txt", "--input_script 'absent.txt' cannot be read"},
        {"--input_script bad.txt", "--input_script 'bad.txt' line 3: unknown key name 'Q1'"},
        {"--input_script order.txt", "--input_script 'order.txt' line 2: frame 3 comes after frame 5"},
        {"--state_report no/such/dir/s.json",
         "--state_report 'no/such/dir/s.json': the directory 'no/such/dir' does not exist"},
        {"--benchmark --benchmark_csv ''", "--benchmark_csv needs a file name"},
        {"--input_script walk.txt --record_input session.txt",
         "--record_input 'session.txt' cannot be combined with --input_script"},
    };
    for (const Case& c : cases) {
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.arguments;
        const std::vector<std::string> console = lines(result.console);
        ASSERT_EQ(console.size(), 2u) << result.console;
        EXPECT_EQ(console[0].rfind("LOG:     :::::: WELCOME TO TALDOR 2023 ::::::", 0), 0u);
        EXPECT_EQ(console[1], "ERROR:   " + c.message + " (in Main/main.cpp at line #" +
                                  console[1].substr(console[1].rfind('#') + 1))
            << c.arguments;
    }
}

TEST_F(ScriptedRunTest, SameFixedFrameTimeAndScriptGiveByteIdenticalFramesAndReports)
{
    writeScript("script.txt", "1 button press right\n2 cursor -80 24\n3 button release right\n3 key press W\n"
                              "5 key press SPACE\n6 key release SPACE\n7 button press left\n8 button release left\n");
    const std::string arguments =
        "--run_headless --frames 9 --fixed_frame_time 40 --input_script script.txt --state_report state.json";
    std::string frames[2];
    std::string reports[2];
    for (int i = 0; i < 2; ++i) {
        const Run result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.console;
        frames[i] = readText(directory / "screenshot.ppm");
        reports[i] = readText(directory / "state.json");
    }
    ASSERT_GT(frames[0].size(), 15u);
    EXPECT_TRUE(frames[0] == frames[1]) << "the screenshots differ";
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(readState(directory / "state.json").frames, 9);
}

// A frame_time line gives its frame that duration, over --fixed_frame_time and the clock: a script that times
// every frame replays like a fixed frame time run, whatever else the command line says.
TEST_F(ScriptedRunTest, FrameTimeLinesTimeTheirFramesLikeAFixedFrameTime)
{
    const std::string events = "1 button press right\n2 cursor -80 24\n3 button release right\n3 key press W\n"
                               "5 key press SPACE\n6 key release SPACE\n7 button press left\n8 button release left\n";
    std::string timed = events;
    for (int frame = 1; frame <= 12; ++frame) timed += std::to_string(frame) + " frame_time 40\n";
    std::vector<std::string> byFrame = lines(timed);
    std::stable_sort(byFrame.begin(), byFrame.end(),
                     [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    timed.clear();
    for (const std::string& line : byFrame) timed += line + "\n";
    writeScript("fixed.txt", events);
    writeScript("timed.txt", timed);
    struct Case {
        const char* arguments;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"--fixed_frame_time 40 --input_script fixed.txt", "fixed"},
        {"--input_script timed.txt", "clock"},
        {"--fixed_frame_time 3 --input_script timed.txt", "overridden"},
    };
    std::vector<std::string> frames;
    std::vector<std::string> reports;
    for (const Case& c : cases) {
        const Run result = run("--run_headless --frames 12 " + std::string(c.arguments) + " --filename " + c.name +
                               " --state_report " + c.name + ".json");
        ASSERT_EQ(result.exitStatus, 0) << result.console;
        frames.push_back(readText(directory / (std::string(c.name) + ".ppm")));
        reports.push_back(readText(directory / (std::string(c.name) + ".json")));
    }
    ASSERT_GT(frames[0].size(), 15u);
    for (std::size_t i = 1; i < cases.size(); ++i) {
        EXPECT_TRUE(frames[i] == frames[0]) << cases[i].name << ": the frames differ";
        EXPECT_EQ(reports[i], reports[0]) << cases[i].name;
    }
    EXPECT_LT(readState(directory / "fixed.json").position[2], 5.0 - 1.0) << "the script walked";
}

// A scripted gamepad walks, looks, fires, jumps and switches the camera through the same path as a real pad; each
// control does what its keyboard or mouse counterpart does, so the two runs end in the same state and frame.
TEST_F(ScriptedRunTest, AGamepadPlaysLikeKeyboardAndMouse)
{
    // At 25 ms a frame the right stick fully over turns 3 degrees a frame: 12 cursor pixels.
    const std::string pad = "1 gamepad connect\n"
                            "2 gamepad axis left_y -1\n"
                            "3 gamepad axis right_x 1\n"
                            "6 gamepad axis right_x 0.1\n"  // within the dead zone
                            "7 gamepad axis right_trigger 1\n"
                            "8 gamepad axis right_trigger -1\n"
                            "9 gamepad button press a\n"
                            "10 gamepad button release a\n"
                            "14 gamepad axis left_y 0\n"
                            "16 gamepad button press y\n"
                            "17 gamepad button release y\n"
                            "18 gamepad axis left_y -1\n"  // flies
                            "24 gamepad disconnect\n";
    const std::string keys = "2 key press W\n"
                             "3 button press right\n3 cursor 12 0\n4 cursor 24 0\n5 cursor 36 0\n"
                             "6 button release right\n"
                             "7 button press left\n"
                             "8 button release left\n"
                             "9 key press SPACE\n"
                             "10 key release SPACE\n"
                             "14 key release W\n"
                             "17 key release F3\n"
                             "18 key press W\n"
                             "24 key release W\n";
    std::string frames[2];
    std::string reports[2];
    const std::string scripts[2] = {pad, keys};
    for (int i = 0; i < 2; ++i) {
        writeScript("script.txt", scripts[i]);
        const Run result = run("--run_headless --frames 30 --fixed_frame_time 25 --input_script script.txt "
                               "--state_report state.json");
        ASSERT_EQ(result.exitStatus, 0) << result.console;
        frames[i] = readText(directory / "screenshot.ppm");
        reports[i] = readText(directory / "state.json");
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_TRUE(frames[0] == frames[1]) << "the frames differ";
    const GameState state = readState(directory / "state.json");
    EXPECT_EQ(state.cameraMode, 1) << "the north button switched to the fly camera";
    EXPECT_LT(state.position[2], 5.0 - 1.0) << "the left stick walked";
    EXPECT_GT(state.bullet[1], -40.0) << "the trigger fired";
}

TEST_F(ScriptedRunTest, WalkingWithWMovesThePlayerAlongTheCameraForward)
{
    // The camera turns 90 degrees to the left (a quarter degree per pixel), so forward is -x instead of -z.
    const GameState turned = play("1 button press right\n2 cursor -360 0\n3 button release right\n"
                                  "3 key press W\n",
                                  16, 50);
    EXPECT_LT(turned.position[0], 5.0 - 2.0);
    EXPECT_NEAR(turned.position[2], 5.0, 0.3);
    EXPECT_EQ(turned.playerState, "walk");
    EXPECT_FALSE(turned.playerHit);
}

TEST_F(ScriptedRunTest, SpaceJumpsAndTheJumpLandsBackInWalk)
{
    // Landed after about half a second; the jump's impulse carries the sphere up for about a second.
    Run midAir;
    const GameState jumping = play("8 key press SPACE\n9 key release SPACE\n", 14, 100, &midAir);
    EXPECT_EQ(jumping.playerState, "jump");
    EXPECT_GT(jumping.position[1], 1.5);
    EXPECT_NE(midAir.console.find("LOG:     Player: enter Jump"), std::string::npos) << midAir.console;

    Run landed;
    const GameState back = play("8 key press SPACE\n9 key release SPACE\n", 40, 100, &landed);
    EXPECT_EQ(back.playerState, "walk");
    EXPECT_LT(back.position[1], 0.6);
    const size_t jump = landed.console.find("LOG:     Player: enter Jump");
    ASSERT_NE(jump, std::string::npos);
    EXPECT_NE(landed.console.find("LOG:     Player: enter Walk", jump), std::string::npos) << landed.console;
}

TEST_F(ScriptedRunTest, F3CyclesTheCameraModeOnRelease)
{
    const GameState state = play("1 key press F3\n1 key release F3\n2 key press F3\n2 key release F3\n"
                                 "3 key press F3\n3 key release F3\n4 key press F3\n4 key repeat F3\n",
                                 4, 16);
    EXPECT_EQ(state.cameraMode, 0) << "three releases come back to the player view; a held key does nothing yet";
    const GameState once = play("1 key press F3\n2 key release F3\n", 2, 16);
    EXPECT_EQ(once.cameraMode, 1);
}

TEST_F(ScriptedRunTest, FreeCamerasHoldThePlayerWhereItWasAndThePlayerViewWalksAgain)
{
    // W held from the start; F3 at frame 25 leaves the player view at full walking speed; F3 twice at frames 65
    // and 66 comes back through the orbit camera to the player view, W still held.
    const std::string script = "1 key press W\n25 key press F3\n25 key release F3\n"
                               "65 key press F3\n65 key release F3\n66 key press F3\n66 key release F3\n";
    constexpr int frameMs = 20;
    const GameState walking = play(script, 24, frameMs);
    const GameState switched = play(script, 25, frameMs);
    const GameState later = play(script, 64, frameMs);
    const GameState back = play(script, 86, frameMs);

    EXPECT_EQ(walking.cameraMode, 0);
    EXPECT_GT(std::hypot(walking.velocity[0], walking.velocity[2]), 9.0) << "walking at about the speed cap";
    EXPECT_EQ(switched.cameraMode, 1);
    for (const GameState* held : {&switched, &later}) {
        EXPECT_EQ(held->velocity[0], 0.0);
        EXPECT_EQ(held->velocity[2], 0.0);
    }
    // Forty frames in the fly camera: gravity and the floor act, the player does not slide on.
    EXPECT_NEAR(later.position[0], switched.position[0], 0.01);
    EXPECT_NEAR(later.position[2], switched.position[2], 0.01);
    EXPECT_LT(later.position[1], 0.6) << "resting on the floor";

    EXPECT_EQ(back.cameraMode, 0);
    EXPECT_LT(back.position[2], later.position[2] - 2.0) << "back in the player view, W walks again";
    for (const GameState* state : {&walking, &switched, &later, &back}) {
        EXPECT_FALSE(state->playerHit);
        EXPECT_EQ(state->gameState, "playing");
    }
}

TEST_F(ScriptedRunTest, AShotStraightUpStaysBelowTheDrawnCeiling)
{
    // Cursor up 400 pixels while looking: pitch clamps at 89 degrees. The shot at frame 30 leaves at 50 units
    // per second; through a ceiling it would pass y = 10 within about 0.3 s and rise to about 15.
    const std::string script = "1 button press right\n2 cursor 0 -400\n3 button release right\n"
                               "30 button press left\n31 button release left\n";
    constexpr int frameMs = 20;
    const GameState beforeShot = play(script, 29, frameMs);
    EXPECT_LT(beforeShot.bullet[1], -40.0) << "the bullet waits below the arena";
    for (int frames : {45, 55, 70}) {
        const GameState state = play(script, frames, frameMs);
        EXPECT_GT(state.bullet[1], 0.0) << frames << " frames: the bullet was fired into the room";
        EXPECT_LT(state.bullet[1], 10.0) << frames << " frames";
        EXPECT_LT(std::abs(state.bullet[0]), 25.0);
        EXPECT_LT(std::abs(state.bullet[2]), 25.0);
    }
}

// A button or key pressed and released between two frames acts once, in the frame after it: a click fires one
// shot (the handgun's cooldown of a second still holds), Space tapped jumps. Each press counts once however many
// come between two frames.
TEST_F(ScriptedRunTest, APressAndReleaseBetweenTwoFramesActsExactlyOnce)
{
    struct Case {
        const char* name;
        std::string script;
        long shots;
    };
    // 20 ms frames: 50 frames are the cooldown's second.
    const std::vector<Case> cases = {
        {"no click", "", 0},
        {"a click within one frame", "5 button press left\n5 button release left\n", 1},
        {"two clicks within one frame",
         "5 button press left\n5 button release left\n5 button press left\n5 button release left\n", 1},
        {"held for four frames", "5 button press left\n9 button release left\n", 1},
        {"two clicks within the cooldown",
         "5 button press left\n5 button release left\n"
         "30 button press left\n30 button release left\n",
         1},
        {"two clicks past the cooldown",
         "5 button press left\n5 button release left\n"
         "70 button press left\n70 button release left\n",
         2},
        {"three clicks past the cooldown",
         "5 button press left\n5 button release left\n"
         "70 button press left\n70 button release left\n"
         "130 button press left\n130 button release left\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameState state = play(c.script, 140, 20);
        EXPECT_EQ(state.shotsFired, c.shots);
        if (c.shots > 0) {
            EXPECT_GT(state.bullet[1], -40.0) << "the bullet was fired into the room";
        } else {
            EXPECT_LT(state.bullet[1], -40.0) << "the bullet waits below the arena";
        }
    }
    const GameState tapped = play("8 key press SPACE\n8 key release SPACE\n", 14, 100);
    EXPECT_EQ(tapped.playerState, "jump") << "Space tapped within one frame jumps";
    EXPECT_GT(tapped.position[1], 1.5);
    // Each walking key tapped within one frame walks a step its own way: W ahead (-z), S back, A left (-x), D right.
    const GameState untouched = play("", 14, 100);
    const std::vector<std::tuple<const char*, int, double>> steps = {
        {"W", 2, -1.0}, {"S", 2, 1.0}, {"A", 0, -1.0}, {"D", 0, 1.0}};
    for (const auto& [key, axis, sign] : steps) {
        SCOPED_TRACE(key);
        const std::string script = std::string("8 key press ") + key + "\n8 key release " + key + "\n";
        const GameState stepped = play(script, 14, 100);
        EXPECT_GT(sign * (stepped.position[axis] - untouched.position[axis]), 0.01)
            << key << " tapped within one frame walks a step";
    }
}

// The look button turns the view along the cursor's way while it is down, and only then: motion before its press
// (in the same frame or earlier) turns nothing, nor does motion after its release; a drag within one frame turns
// once. A quarter of a degree per pixel: 112 pixels to the right are 28 degrees to the right.
TEST_F(ScriptedRunTest, TheLookTurnsOnlyAlongTheCursorsWayWhileItsButtonIsDown)
{
    struct Case {
        const char* name;
        std::string script;
        double yaw;
    };
    const std::vector<Case> cases = {
        {"moved before the press, in its frame", "5 cursor 112 0\n5 button press right\n6 button release right\n", 0.0},
        {"moved in the frame before the press", "4 cursor 112 0\n5 button press right\n6 button release right\n", 0.0},
        {"moved after the press, in its frame", "5 button press right\n5 cursor 112 0\n6 button release right\n",
         -28.0},
        {"pressed, moved and released in one frame",
         "5 button press right\n5 cursor 112 0\n5 button release right\n7 cursor 0 0\n", -28.0},
        {"moved before the release, in its frame",
         "5 button press right\n6 cursor 112 0\n6 button release right\n6 cursor 500 0\n8 cursor 0 0\n", -28.0},
        {"moved between a press and a release in the frames between",
         "5 button press right\n6 cursor 56 0\n7 cursor 112 0\n8 button release right\n", -28.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameState state = play(c.script, 10, 20);
        EXPECT_NEAR(state.cameraYaw, c.yaw, 1e-4);
        EXPECT_NEAR(state.cameraPitch, 0.0, 1e-4);
    }
}

// The targets' own rule of motion, replayed here so a script can aim at one and wait for another: each target
// starts at the box's lower corner and bounces between the faces of its box at a constant speed.
struct TargetTrack {
    double position[3] = {-23.0, 0.5, -23.0};
    double direction[3] = {0, 0, 0};
    double speed = 0;
};

constexpr double boxMin[3] = {-23.0, 0.5, -23.0};
constexpr double boxMax[3] = {23.0, 3.0, 23.0};
constexpr double targetSpeeds[10] = {3, 3, 4, 4, 5, 5, 6, 6, 7, 7};

void moveTarget(TargetTrack& target, double frameMs)
{
    for (int a = 0; a < 3; ++a) target.position[a] += target.direction[a] * target.speed * frameMs / 1000.0;
    for (int a = 0; a < 3; ++a) {
        const bool pastMax = target.position[a] >= boxMax[a] && target.direction[a] > 0;
        const bool pastMin = target.position[a] <= boxMin[a] && target.direction[a] < 0;
        if (pastMax || pastMin) target.direction[a] = -target.direction[a];
    }
}

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Positions of the ten targets at the end of a two-frame run, in report order.
std::vector<std::array<double, 3>> readTargetPositions(const fs::path& path)
{
    const std::string json = readText(path);
    std::vector<std::array<double, 3>> positions;
    const std::regex target(R"(\{"position": \[(-?[0-9.e+-]+), (-?[0-9.e+-]+), (-?[0-9.e+-]+)\], "active")");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), target); it != std::sregex_iterator(); ++it) {
        positions.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    }
    return positions;
}

bool targetActive(const fs::path& path, std::size_t index)
{
    const std::string json = readText(path);
    const std::regex target(R"("active": (true|false))");
    std::size_t i = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), target); it != std::sregex_iterator(); ++it, ++i) {
        if (i == index) return (*it)[1] == "true";
    }
    ADD_FAILURE() << "no target " << index;
    return true;
}

TEST_F(ScriptedRunTest, AimedShotSwitchesATargetOffAndATargetReachingTheStillPlayerEndsTheGame)
{
    constexpr int frameMs = 33;
    // Two frames show each target's start direction: nothing has reached a face yet.
    ASSERT_EQ(run("--frames 2 --fixed_frame_time 50 --state_report probe.json").exitStatus, 0);
    const auto probe = readTargetPositions(directory / "probe.json");
    ASSERT_EQ(probe.size(), 10u);
    std::vector<TargetTrack> targets(10);
    for (std::size_t i = 0; i < 10; ++i) {
        targets[i].speed = targetSpeeds[i];
        for (int a = 0; a < 3; ++a) {
            targets[i].direction[a] = (probe[i][a] - boxMin[a]) / (targets[i].speed * 0.1);
        }
    }

    // Where the sphere comes to rest, and the first frame at which a target is within reach of it.
    const double player[3] = {5.0, 0.574, 5.0};
    constexpr double playerHitRadius = 2.0;
    std::vector<std::vector<TargetTrack>> history = {targets};  // history[k]: as checked in frame k + 1
    int hitFrame = 0;
    std::size_t hitter = 0;
    for (int frame = 1; frame <= 1500 && hitFrame == 0; ++frame) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (distance(targets[i].position, player) <= playerHitRadius) {
                hitFrame = frame;
                hitter = i;
                break;
            }
            moveTarget(targets[i], frameMs);
        }
        history.push_back(targets);
    }
    ASSERT_GT(hitFrame, 60) << "no target reaches the player within 50 seconds";

    // The shot: the other target that comes closest while the game goes on, aimed at where it will be.
    int fireFrame = 0;
    std::size_t shotTarget = 0;
    double closest = 1e9;
    for (int frame = 40; frame < hitFrame - 20; ++frame) {
        for (std::size_t i = 0; i < 10; ++i) {
            const double d = distance(history[frame - 1][i].position, player);
            if (i != hitter && d < closest) {
                closest = d;
                fireFrame = frame;
                shotTarget = i;
            }
        }
    }
    ASSERT_LT(closest, 10.0);
    // The bullet leaves the handgun at 50 units per second and loses 90 % of its speed per second.
    double yaw = 0.0;
    double aim[3] = {0, 0, 0};
    int flightFrames = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double spawn[3] = {player[0] + 0.7 * std::cos(yaw), player[1], player[2] - 0.7 * std::sin(yaw)};
        for (flightFrames = 1; flightFrames < 60; ++flightFrames) {
            const double t = flightFrames * frameMs / 1000.0;
            const TargetTrack& target = history[fireFrame + flightFrames - 1][shotTarget];
            const double point[3] = {target.position[0], target.position[1] + 0.5, target.position[2]};
            if (50.0 * (1.0 - std::pow(0.1, t)) / std::log(10.0) >= distance(point, spawn)) {
                for (int a = 0; a < 3; ++a) aim[a] = point[a] - spawn[a];
                aim[1] += 0.5 * 9.8 * t * t;
                break;
            }
        }
        yaw = std::atan2(-aim[0], -aim[2]);
    }
    const double pitch = std::atan2(aim[1], std::hypot(aim[0], aim[2]));
    constexpr double degrees = 180.0 / 3.14159265358979;
    // A quarter degree per cursor pixel: left turns the camera left, up raises it.
    std::ostringstream script;
    script << fireFrame - 3 << " button press right\n"
           << fireFrame - 2 << " cursor " << -yaw * degrees * 4.0 << " " << -pitch * degrees * 4.0 << "\n"
           << fireFrame - 1 << " button release right\n"
           << fireFrame << " button press left\n"
           << fireFrame + 1 << " button release left\n"
           << hitFrame + 2 << " key press W\n";
    const GameState state = play(script.str(), hitFrame + 6, frameMs);
    EXPECT_FALSE(targetActive(directory / "state.json", shotTarget))
        << "target " << shotTarget << " shot at frame " << fireFrame << "\n"
        << script.str();
    EXPECT_TRUE(targetActive(directory / "state.json", hitter));
    ASSERT_TRUE(state.playerHit) << "expected target " << hitter << " at frame " << hitFrame;
    EXPECT_EQ(state.gameState, "lost");
    // Frozen: W held after the hit moves nothing; bursts mark the lost game.
    EXPECT_NEAR(state.position[0], player[0], 0.05);
    EXPECT_NEAR(state.position[2], player[2], 0.05);
    EXPECT_GT(state.liveParticles, 0);
}

// Backing into the corner behind it, the player ends against both walls; the camera that trails it at the zoom's
// five units would stand out in the walls, and stands in front of them instead: its eye in the room on every side
// (the state report's camera position), nearer the player than the zoom. Looking up it sinks towards the floor,
// looking down it rises, and it stays in the room all the same.
TEST_F(ScriptedRunTest, BackingIntoACornerKeepsTheCameraInTheRoom)
{
    for (const int pitch : {25, 0, -35}) {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch);
        // Facing yaw 45 the player looks towards the corner at -x, -z; S walks it back to the one at +x, +z.
        std::ofstream(directory / "corner.ini") << "[camera]\nyaw = 45\npitch = " << pitch << "\n";
        writeScript("script.txt", "1 key press S\n");
        const Run result = run("--frames 250 --fixed_frame_time 16 --init_camera corner.ini --input_script script.txt "
                               "--state_report state.json");
        ASSERT_EQ(result.exitStatus, 0) << result.console;
        const GameState state = readState(directory / "state.json");
        EXPECT_GT(state.position[0], 23.5) << "the player is in the corner";
        EXPECT_GT(state.position[2], 23.5);
        EXPECT_NEAR(state.cameraYaw, 45.0, 1e-4);
        EXPECT_NEAR(state.cameraPitch, pitch, 1e-4);
        const double* eye = state.cameraPosition;
        for (int axis : {0, 2}) {
            EXPECT_LT(eye[axis], 25.0 - 0.05)
                << "axis " << axis << ": (" << eye[0] << ", " << eye[1] << ", " << eye[2] << ")";
            EXPECT_GT(eye[axis], -25.0 + 0.05);
        }
        EXPECT_GT(eye[1], 0.05);
        EXPECT_LT(eye[1], 10.0 - 0.05);
        // The trailed point: 1 above the player's centre and 0.3 to its right, the body turned to the yaw.
        const double right[3] = {std::cos(45.0 * 3.14159265358979 / 180.0), 0.0,
                                 -std::sin(45.0 * 3.14159265358979 / 180.0)};
        const double target[3] = {state.position[0] + 0.3 * right[0], state.position[1] + 1.0,
                                  state.position[2] + 0.3 * right[2]};
        EXPECT_LT(distance(eye, target), 5.0 - 0.5) << "the walls brought the camera in";
    }
}

TEST_F(ScriptedRunTest, HelpPrintsTheUsageAndEndsBeforeAnyWindow)
{
    const std::string readme = readText(fs::path(testPath("TALDOR_SOURCE_DIR")) / "README.md");
    // Without a display a window could not even open: only the usage can end these runs with status 0.
    for (const std::string arguments : {"--help", "--run_headless --frames 0 --help", "--filename --help"}) {
        const Run result =
            run("-u DISPLAY -u WAYLAND_DISPLAY '" + testPath("TALDOR_EXECUTABLE") + "' " + arguments, "/usr/bin/env");
        EXPECT_EQ(result.exitStatus, 0) << arguments << "\n" << result.console;
        const std::vector<std::string> console = lines(result.console);
        ASSERT_GE(console.size(), 12u) << result.console;
        EXPECT_EQ(console[0].rfind("LOG:     :::::: WELCOME TO TALDOR 2023 ::::::", 0), 0u);
        EXPECT_EQ(console[1], "Usage: taldor [options]");
        std::vector<std::string> options;
        for (std::size_t i = 2; i < console.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(console[i], match, std::regex(R"(  (--[a-z_]+)( <[a-z]+>)? +\S.*)")))
                << console[i];
            options.push_back(match[1]);
            // Every option of the usage is in the README's synopsis, which lists eighteen as well.
            EXPECT_NE(readme.find("[" + std::string(match[1]) + (match[2].matched ? std::string(match[2]) : "") + "]"),
                      std::string::npos)
                << console[i];
        }
        EXPECT_EQ(options.size(), 18u);
        EXPECT_EQ(options.front(), "--help");
        EXPECT_EQ(result.console.find("Subtask"), std::string::npos) << "nothing started up";
        EXPECT_FALSE(fs::exists(directory / "screenshot.ppm"));
    }
}

TEST_F(ScriptedRunTest, VersionPrintsTheProjectVersionAndEndsBeforeAnyWindow)
{
    for (const std::string arguments : {"--version", "--frames 0 --version", "--input_script --version"}) {
        const Run result =
            run("-u DISPLAY -u WAYLAND_DISPLAY '" + testPath("TALDOR_EXECUTABLE") + "' " + arguments, "/usr/bin/env");
        EXPECT_EQ(result.exitStatus, 0) << arguments << "\n" << result.console;
        const std::vector<std::string> console = lines(result.console);
        ASSERT_EQ(console.size(), 2u) << result.console;
        EXPECT_EQ(console[0].rfind("LOG:     :::::: WELCOME TO TALDOR 2023 ::::::", 0), 0u);
        EXPECT_EQ(console[1], "taldor " TALDOR_VERSION);
    }
}

// Runs the game headless with its standard output on a pipe that nobody reads: either closed before the game
// starts, or closed by "head -1" after the first line. Returns the exit status; the game's signals are reset.
int runWithClosedOutput(const fs::path& directory, bool closedBeforeStart, std::string* firstLine)
{
    test_support::ChildLaunch launch;
    launch.folder = directory;
    launch.err = test_support::StandardStream::file(directory / "stderr.txt");
    if (!closedBeforeStart) {
        launch.arguments = {"/bin/bash", "-c",
                            "'" + testPath("TALDOR_EXECUTABLE") +
                                "' --run_headless | head -1 > first.txt; echo ${PIPESTATUS[0]} > status.txt"};
        const test_support::ChildEnd end = test_support::runChild(launch, std::chrono::minutes(2));
        EXPECT_FALSE(end.hung);
        *firstLine = readText(directory / "first.txt");
        const std::string text = readText(directory / "status.txt");
        return text.empty() ? -1 : std::stoi(text);
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    close(pipeEnds[0]);  // no reader from the very first write on
    launch.arguments = {testPath("TALDOR_EXECUTABLE"), "--run_headless"};
    launch.out = test_support::StandardStream::descriptor(pipeEnds[1]);
    const test_support::ChildEnd end = test_support::runChild(launch, std::chrono::minutes(2));
    close(pipeEnds[1]);
    EXPECT_FALSE(end.hung);
    if (!end.exited) return 128 + end.signal;
    return end.status;
}

TEST_F(ScriptedRunTest, AClosedOutputPipeIsIgnoredAndTheRunEndsAsUsual)
{
    for (const bool closedBeforeStart : {true, false}) {
        SCOPED_TRACE(closedBeforeStart ? "closed before the start" : "head -1");
        fs::remove(directory / "screenshot.ppm");
        std::string firstLine;
        EXPECT_EQ(runWithClosedOutput(directory, closedBeforeStart, &firstLine), 0) << "141 is death by SIGPIPE";
        if (!closedBeforeStart) {
            EXPECT_EQ(firstLine.rfind("LOG:     :::::: WELCOME TO TALDOR 2023 ::::::", 0), 0u);
        }
        const std::string frame = readText(directory / "screenshot.ppm");
        EXPECT_EQ(frame.substr(0, 15), "P6\n800\n800\n255\n");
        EXPECT_EQ(frame.size(), 15u + 800u * 800u * 3u);
    }
}

TEST_F(ScriptedRunTest, BenchmarkPrintsItsSummaryAndOneCsvLinePerFrame)
{
    const Run result = run("--benchmark --frames 8 --fixed_frame_time 16 --benchmark_csv frames.csv");
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    const std::string n = R"(\d+\.\d+)";
    const std::vector<std::regex> summary = {
        std::regex(R"(benchmark frames 6 warmup 2)"),
        std::regex("benchmark frame_ms min " + n + " median " + n + " p95 " + n + " p99 " + n + " max " + n + " mean " +
                   n),
        std::regex("benchmark fps " + n),
        std::regex("benchmark cpu_ms_median update " + n + " upload " + n + " record " + n + " sound " + n + " total " +
                   n),
        std::regex("benchmark cpu_ms_mean sound " + n + " total " + n),
        std::regex("benchmark startup_ms window_and_device " + n + " pipelines " + n + " textures_and_noise " + n +
                   " lightmap_bake " + n + " scene_objects " + n + " sound " + n + " total " + n),
    };
    std::vector<std::string> printed;
    for (const std::string& line : lines(result.console)) {
        if (line.rfind("benchmark ", 0) == 0) printed.push_back(line);
    }
    ASSERT_EQ(printed.size(), summary.size()) << result.console;
    for (std::size_t i = 0; i < summary.size(); ++i)
        EXPECT_TRUE(std::regex_match(printed[i], summary[i])) << printed[i];

    const std::vector<std::string> csv = lines(readText(directory / "frames.csv"));
    ASSERT_EQ(csv.size(), 9u);
    EXPECT_EQ(csv[0], "frame,warmup,frame_ms,update_ms,upload_ms,record_ms");
    EXPECT_EQ(csv[1].rfind("1,1,", 0), 0u);
    EXPECT_EQ(csv[8].rfind("8,0,", 0), 0u);
}

// A live session through the X server on the real clock, recorded, then replayed from the recording: the same
// state report and the same last frame, byte for byte. Each input is sent once the one before it is in the
// recording, and Escape ends the session after the last.
TEST_F(ScriptedRunTest, RealKeysRecordedSessionReplaysToTheSameStateAndFrame)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const std::string session = "--run_headless " + test_support::untilEnded + " --state_report ";
    const std::string console = test_support::runSessionScript(
        directory, test_support::startGame(testPath("TALDOR_EXECUTABLE"),
                                           session + "live.json --filename live --record_input session.txt") +
                       "xdotool windowfocus --sync \"$window\"\n"
                       "xdotool mousemove --window \"$window\" 400 400\n"
                       "wait_recorded session.txt ' cursor 400 400'\n"
                       // The overlay shown and hidden again, a pause of a frame at least and a new round.
                       "xdotool key o\n"
                       "wait_recorded session.txt ' key release O'\n"
                       "xdotool key p\n"
                       "wait_ran_after session.txt ' key release P'\n"
                       "xdotool key p\n"
                       "wait_recorded session.txt ' key release P' 2\n"
                       "xdotool key r\n"
                       "wait_recorded session.txt ' key release R'\n"
                       "xdotool key o\n"
                       "wait_recorded session.txt ' key release O' 2\n"
                       // W held for a second of the game's clock before the mouse looks around.
                       "xdotool keydown w\n"
                       "wait_ran_after session.txt ' key press W' 1000\n"
                       "xdotool mousedown 3\n"
                       "wait_recorded session.txt ' button press right'\n"
                       "cursors=$(count_lines session.txt ' cursor ')\n"
                       // Held, the look button captures the pointer: the window takes the mouse's motion.
                       "xdotool mousemove_relative -- -60 -20\n"
                       "wait_recorded session.txt ' cursor ' $((cursors + 1))\n"
                       "xdotool mousemove_relative -- -40 10\n"
                       "wait_recorded session.txt ' cursor ' $((cursors + 2))\n"
                       "xdotool mouseup 3\n"
                       "wait_recorded session.txt ' button release right'\n"
                       "xdotool click 1\n"
                       "wait_recorded session.txt ' button release left'\n"
                       "xdotool click 4\n"
                       "wait_recorded session.txt ' scroll 1'\n"
                       "xdotool keyup w\n"
                       "wait_recorded session.txt ' key release W'\n"
                       "xdotool key space\n"
                       "wait_recorded session.txt ' key release SPACE'\n"
                       "xdotool key F3\n"
                       "wait_recorded session.txt ' key release F3'\n"
                       "echo played\n"
                       "xdotool key Escape\n"
                       "wait_game\n");
    ASSERT_NE(console.find("played\ngame-exit-0"), std::string::npos) << console << readText(directory / "game.txt");

    const std::string recording = readText(directory / "session.txt");
    // Every input played above is in the recording, and the real clock's frame times with it.
    test_support::expectRecorded(
        recording, {" cursor 400 400\n", " key release O\n", " key release P\n", " key release R\n", " key press W\n",
                    " button press right\n", " button release right\n", " button press left\n",
                    " button release left\n", " scroll 1\n", " key release W\n", " key release SPACE\n",
                    " key release F3\n", " key press ESCAPE\n", " key release ESCAPE\n"});
    std::vector<std::string> frameTimes;
    for (const std::string& line : lines(recording)) {
        if (line.find(" frame_time ") != std::string::npos) frameTimes.push_back(line.substr(line.rfind(' ') + 1));
    }
    const GameState liveState = readState(directory / "live.json");
    ASSERT_EQ(static_cast<long>(frameTimes.size()), liveState.frames);
    ASSERT_GT(frameTimes.size(), 2u);
    EXPECT_NE(std::count(frameTimes.begin(), frameTimes.end(), frameTimes[1]),
              static_cast<std::ptrdiff_t>(frameTimes.size()) - 1)
        << "the clock's times vary";
    EXPECT_LT(liveState.position[2], 5.0 - 0.5) << "W walked";
    EXPECT_EQ(liveState.cameraMode, 1) << "F3 was pressed once";

    // The replay ends where the session did, at the Escape release.
    const Run replay = run(session + "replay.json --filename replay --input_script session.txt");
    ASSERT_EQ(replay.exitStatus, 0) << replay.console;
    EXPECT_EQ(readText(directory / "replay.json"), readText(directory / "live.json"));
    const std::string liveFrame = readText(directory / "live.ppm");
    ASSERT_GT(liveFrame.size(), 15u);
    EXPECT_TRUE(readText(directory / "replay.ppm") == liveFrame) << "the last frames differ";
}

// A session through the X server: the look button held captures the pointer (the window hides it and takes the
// mouse's motion without an edge) and puts it back where it was when let go, the view having turned by the motion
// meanwhile; each of four clicks of the left button, a second and more of the game's clock apart (the cooldown),
// fires once, pressed and released between two frames as a click comes. The replay of the recording reaches the
// same state report: the same camera and the same shots.
TEST_F(ScriptedRunTest, RealKeysLookCapturesThePointerAndEveryClickFiresOnce)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const std::string session = "--run_headless " + test_support::untilEnded + " --state_report ";
    const std::string console = test_support::runSessionScript(
        directory, test_support::startGame(testPath("TALDOR_EXECUTABLE"),
                                           session + "live.json --filename live --record_input session.txt") +
                       "pointer() { xdotool getmouselocation | cut -d' ' -f1,2; }\n"
                       "xdotool windowfocus --sync \"$window\"\n"
                       "xdotool mousemove --window \"$window\" 300 300\n"
                       "wait_recorded session.txt ' cursor 300 300'\n"
                       "echo \"pointer-before $(pointer)\"\n"
                       "xdotool mousedown 3\n"
                       "wait_recorded session.txt ' button press right'\n"
                       "echo \"pointer-held $(pointer)\"\n"
                       "cursors=$(count_lines session.txt ' cursor ')\n"
                       "xdotool mousemove_relative -- 40 0\n"
                       "wait_recorded session.txt ' cursor ' $((cursors + 1))\n"
                       "xdotool mousemove_relative -- 40 0\n"
                       "wait_recorded session.txt ' cursor ' $((cursors + 2))\n"
                       "xdotool mouseup 3\n"
                       "wait_recorded session.txt ' button release right'\n"
                       "wait_ran_after session.txt ' button release right'\n"
                       "echo \"pointer-after $(pointer)\"\n"
                       "for click in 1 2 3 4; do\n"
                       "  xdotool click 1\n"
                       "  wait_recorded session.txt ' button release left' \"$click\"\n"
                       "  wait_ran_after session.txt ' button release left' 1200\n"
                       "done\n"
                       "echo played\n"
                       "xdotool key Escape\n"
                       "wait_game\n");
    ASSERT_NE(console.find("played\ngame-exit-0"), std::string::npos) << console << readText(directory / "game.txt");
    std::smatch before;
    std::smatch held;
    std::smatch after;
    ASSERT_TRUE(std::regex_search(console, before, std::regex("pointer-before (.*)"))) << console;
    ASSERT_TRUE(std::regex_search(console, held, std::regex("pointer-held (.*)"))) << console;
    ASSERT_TRUE(std::regex_search(console, after, std::regex("pointer-after (.*)"))) << console;
    EXPECT_NE(held[1], before[1]) << "held, the window holds the pointer (at its centre)";
    EXPECT_EQ(after[1], before[1]) << "let go, the pointer is back where it was";

    const GameState live = readState(directory / "live.json");
    EXPECT_NEAR(live.cameraYaw, -20.0, 1e-3) << "80 pixels to the right turn the view 20 degrees to the right";
    EXPECT_EQ(live.shotsFired, 4) << "each click fired once";
    const Run replay = run(session + "replay.json --filename replay --input_script session.txt");
    ASSERT_EQ(replay.exitStatus, 0) << replay.console;
    EXPECT_EQ(readText(directory / "replay.json"), readText(directory / "live.json"));
}

// Real key presses through the X server: a held W walks, F5 reloads the shaders, Escape released quits. Each key
// goes once the recording shows the one before it took effect.
TEST_F(ScriptedRunTest, RealKeysThroughTheXServerWalkReloadAndQuit)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const std::string console = test_support::runSessionScript(
        directory,
        test_support::startGame(testPath("TALDOR_EXECUTABLE"), "--state_report state.json --record_input session.txt") +
            "xdotool windowfocus --sync \"$window\"\n"
            "xdotool keydown w\n"
            // Two seconds of the game's clock walking.
            "wait_ran_after session.txt ' key press W' 2000\n"
            "xdotool keyup w\n"
            "wait_recorded session.txt ' key release W'\n"
            "xdotool key F5\n"
            // The reload runs as the release is taken; a frame after it draws with what it built.
            "wait_ran_after session.txt ' key release F5'\n"
            "xdotool key Escape\n"
            "wait_game\n");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console;
    const std::string game = readText(directory / "game.txt");
    EXPECT_NE(game.find("LOG:     About to hot-reload "), std::string::npos) << game;
    EXPECT_NE(game.find("LOG:     Destroy descriptor set layout particle (in Main/Scene/Scene.cpp"), std::string::npos)
        << "the shutdown completes";
    test_support::expectRecorded(readText(directory / "session.txt"),
                                 {" key press W\n", " key release W\n", " key press F5\n", " key release F5\n",
                                  " key press ESCAPE\n", " key release ESCAPE\n"});
    const GameState state = readState(directory / "state.json");
    EXPECT_GT(state.frames, 0);
    EXPECT_LT(state.position[2], 5.0 - 1.0) << "W walks along the camera's forward, -z";
    // Two seconds of walking may reach the far wall, whose contact pushes the sphere a little sideways.
    EXPECT_LT(std::abs(state.position[0] - 5.0), std::abs(state.position[2] - 5.0) / 4.0);
}

}  // namespace
