// The real executable's files are exactly what its run did: outputs that name one file are refused before any
// window, long names work, a headless run that ends early saves its own frame, and a run ended by a signal, by a
// kill or while its window is hidden leaves files that replay to the same state. The tests whose names hold
// "Window" find, hide and type into windows through the X server; they run alone.
#include "GameSession.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The frame count of a state report, or -1.
long reportedFrames(const fs::path& path)
{
    std::smatch match;
    const std::string json = readText(path);
    return std::regex_search(json, match, std::regex(R"("frames": (\d+))")) ? std::stol(match[1]) : -1;
}

long countLinesWith(const std::string& text, const std::string& part)
{
    long count = 0;
    for (const std::string& line : lines(text)) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

class RunFilesTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();

    struct Run {
        int exitStatus = -1;
        std::string console;
    };

    // Runs the game in this test's directory with the given arguments (through env, so that the environment can
    // be changed in front of them); its exit status and standard output.
    Run run(const std::string& arguments, const std::string& environment = "")
    {
        const std::string command = "cd '" + directory.string() + "' && /usr/bin/env " + environment + " '" +
                                    testPath("TALDOR_EXECUTABLE") + "' " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Run result;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.console = readText(directory / "out.txt");
        EXPECT_EQ(readText(directory / "err.txt"), "") << "nothing goes to standard error";
        fs::remove(directory / "out.txt");
        fs::remove(directory / "err.txt");
        return result;
    }

    void write(const std::string& name, const std::string& text) { std::ofstream(directory / name) << text; }

    // The names in this test's directory that look like a temporary output file.
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    // Runs a session script (game-session.sh's helpers) in this test's directory; returns what it printed.
    std::string runScript(const std::string& text) { return test_support::runSessionScript(directory, text); }

    // Shell lines that start the game windowed and wait until its loop polls input ($game, $window).
    static std::string startGame(const std::string& arguments)
    {
        return test_support::startGame(testPath("TALDOR_EXECUTABLE"), arguments);
    }

    // Replays a recording with the given arguments; the replay's state report must equal the live one.
    void expectReplayReaches(const std::string& recording, const std::string& liveReport,
                             const std::string& arguments = "")
    {
        const Run replay = run("--input_script " + recording + " --state_report replay.json " + arguments);
        ASSERT_EQ(replay.exitStatus, 0) << replay.console;
        EXPECT_EQ(readText(directory / "replay.json"), readText(directory / liveReport))
            << readText(directory / recording);
    }
};

// Two options naming one file, or an output naming a file the game reads (its own files, the player's settings),
// would have the run destroy its own input or lose one of its outputs: refused with the option error, before
// any window (these runs have no display), and no file is touched.
TEST_F(RunFilesTest, OutputsNamingOneFileAreRefusedBeforeTheGameStartsAndNothingIsWritten)
{
    write("walk.txt", "1 key press W\n");
    write("cam.ini", "[camera]\nfov = 50\n");
    write("target.json", "an earlier report\n");
    fs::create_symlink("target.json", directory / "link.json");
    fs::create_symlink("later.txt", directory / "dangling.txt");
    fs::create_hard_link(directory / "walk.txt", directory / "hard.txt");
    fs::create_directory(directory / "sub");
    fs::create_directories(directory / "player/taldor");
    write("player/taldor/camera_front.ini", "[camera]\nfov = 50\n");
    const std::string installed = testPath("TALDOR_SOURCE_DIR") + "/assets/settings/audio.ini";
    const std::string installedBefore = readText(installed);
    struct Case {
        std::string arguments;
        std::string message;
        std::string environment = "";
    };
    const std::vector<Case> cases = {
        {"--input_script walk.txt --state_report walk.txt",
         "--state_report 'walk.txt' names the same file as --input_script 'walk.txt'"},
        {"--init_camera cam.ini --state_report cam.ini",
         "--state_report 'cam.ini' names the same file as --init_camera 'cam.ini'"},
        {"--init_renderer cam.ini --benchmark_csv ./cam.ini",
         "--benchmark_csv './cam.ini' names the same file as --init_renderer 'cam.ini'"},
        {"--state_report x --benchmark_csv x", "--benchmark_csv 'x' names the same file as --state_report 'x'"},
        {"--record_input r --state_report sub/../r",
         "--record_input 'r' names the same file as --state_report 'sub/../r'"},
        {"--run_headless --filename shot --state_report shot.ppm",
         "--state_report 'shot.ppm' names the same file as --filename 'shot'"},
        {"--state_report link.json --benchmark_csv target.json",
         "--benchmark_csv 'target.json' names the same file as --state_report 'link.json'"},
        {"--input_script walk.txt --benchmark_csv hard.txt",
         "--benchmark_csv 'hard.txt' names the same file as --input_script 'walk.txt'"},
        // A link to a file not yet there is written through: it is that file.
        {"--record_input dangling.txt --state_report later.txt",
         "--record_input 'dangling.txt' names the same file as --state_report 'later.txt'"},
        {"--state_report player/taldor/camera_front.ini",
         "--state_report 'player/taldor/camera_front.ini' names the same file as the player's settings file '" +
             (directory / "player/taldor/camera_front.ini").string() + "'",
         "XDG_CONFIG_HOME='" + (directory / "player").string() + "'"},
        {"--benchmark_csv " + installed,
         "--benchmark_csv '" + installed + "' names the same file as the game's file '" + installed + "'"},
    };
    const std::vector<std::string> before = {readText(directory / "walk.txt"), readText(directory / "cam.ini"),
                                             readText(directory / "target.json")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Run result = run(c.arguments, "-u DISPLAY -u WAYLAND_DISPLAY " + c.environment);
        EXPECT_EQ(result.exitStatus, 2) << result.console;
        const std::vector<std::string> console = lines(result.console);
        ASSERT_EQ(console.size(), 2u) << result.console;
        EXPECT_EQ(console[1].rfind("ERROR:   " + c.message + " (in ", 0), 0u) << console[1];
        EXPECT_EQ(readText(directory / "walk.txt"), before[0]);
        EXPECT_EQ(readText(directory / "cam.ini"), before[1]);
        EXPECT_EQ(readText(directory / "target.json"), before[2]);
        EXPECT_EQ(readText(directory / "player/taldor/camera_front.ini"), "[camera]\nfov = 50\n");
        EXPECT_EQ(readText(installed), installedBefore);
        for (const char* name : {"x", "r", "shot.ppm", "later.txt"}) EXPECT_FALSE(fs::exists(directory / name)) << name;
        EXPECT_TRUE(fs::is_symlink(directory / "link.json"));
    }
    // A link to a missing file that nothing else names is an output like any other.
    const Run alone = run("--frames 2 --state_report dangling.txt");
    EXPECT_EQ(alone.exitStatus, 0) << alone.console;
    EXPECT_EQ(reportedFrames(directory / "dangling.txt"), 2);
}

// The files the game keeps whatever the options say: the player's best times (there or not yet), the player's
// settings files (the settings folder a link to a tree of thousands of files, never walked) and the game's own
// program. An output naming one is refused with the option errors, before any window, and the file stays as it was.
TEST_F(RunFilesTest, OutputsNamingAFileTheGameKeepsAreRefused)
{
    const fs::path times = directory / "data/taldor/best-times.txt";
    fs::create_directories(times.parent_path());
    fs::create_directories(directory / "config");
    fs::create_directory_symlink("/usr", directory / "config/taldor");
    const fs::path program = directory / "prog/taldor";
    fs::create_directories(program.parent_path());
    fs::copy_file(testPath("TALDOR_EXECUTABLE"), program);
    const std::string table = "taldor best times 1\n0:41.2 2026-12-17\n";
    const std::string environment = "XDG_DATA_HOME='" + (directory / "data").string() + "' XDG_CONFIG_HOME='" +
                                    (directory / "config").string() + "'";
    struct Case {
        const char* name;
        std::string arguments;
        std::string refusal;
        bool tableThere = true;
    };
    const std::vector<Case> cases = {
        {"a state report onto the best times", "--frames 2 --state_report data/taldor/best-times.txt",
         "--state_report 'data/taldor/best-times.txt' names the same file as the player's best times '" +
             times.string() + "'"},
        {"a recording onto the best times", "--record_input data/taldor/best-times.txt",
         "--record_input 'data/taldor/best-times.txt' names the same file as the player's best times '" +
             times.string() + "'"},
        {"the best times not there yet", "--frames 2 --benchmark_csv data/taldor/best-times.txt",
         "--benchmark_csv 'data/taldor/best-times.txt' names the same file as the player's best times '" +
             times.string() + "'",
         false},
        {"a player's settings file in a folder of thousands", "--frames 2 --state_report config/taldor/window.ini",
         "--state_report 'config/taldor/window.ini' names the same file as the player's settings file '" +
             (directory / "config/taldor/window.ini").string() + "'"},
        {"the game's own program", "--frames 2 --state_report prog/taldor",
         "--state_report 'prog/taldor' names the same file as the game's own program '" + program.string() + "'"},
    };
    const std::string programBefore = readText(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(times);
        if (c.tableThere) write("data/taldor/best-times.txt", table);
        const std::string command = "cd '" + directory.string() + "' && /usr/bin/env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    environment + " '" + program.string() + "' " + c.arguments +
                                    " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        const std::string console = readText(directory / "out.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << console;
        EXPECT_NE(console.find("ERROR:   " + c.refusal + " (in "), std::string::npos) << console;
        EXPECT_EQ(readText(directory / "err.txt"), "");
        EXPECT_EQ(fs::exists(times) ? readText(times) : "", c.tableThere ? table : "");
        EXPECT_TRUE(readText(program) == programBefore) << "the program is as it was";
    }
}

// Devices take several outputs: /dev/null named twice is no collision, and the run plays to its end.
TEST_F(RunFilesTest, ADeviceNamedByTwoOutputsIsNoCollision)
{
    const Run result = run("--frames 2 --state_report /dev/null --benchmark_csv /dev/null");
    EXPECT_EQ(result.exitStatus, 0) << result.console;
}

// A name as long as the file system takes (250 bytes here, the limit being 255) is written like any other: the
// temporary file's name never pushes it past the limit. --filename is checked before the window opens.
TEST_F(RunFilesTest, LongOutputNamesAreWrittenAndTheScreenshotNameIsCheckedEarly)
{
    const std::string report(250, 'r');
    const std::string shot(246, 's');  // with ".ppm": 250 bytes
    const Run result = run("--run_headless --fixed_frame_time 16 --filename " + shot + " --state_report " + report);
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_EQ(reportedFrames(directory / report), 1);
    EXPECT_EQ(readText(directory / (shot + ".ppm")).substr(0, 15), "P6\n800\n800\n255\n");
    EXPECT_TRUE(temporaryFiles().empty());

    const Run early = run("--run_headless --filename nodir/shot", "-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(early.exitStatus, 2) << early.console;
    EXPECT_NE(early.console.find("ERROR:   --filename 'nodir/shot': the directory 'nodir' does not exist"),
              std::string::npos)
        << early.console;

    // One byte over the limit with ".ppm", and a state report over it: refused with the options, before any window.
    for (const std::string& arguments :
         {"--run_headless --filename " + std::string(252, 's'), "--frames 2 --state_report " + std::string(256, 'r')}) {
        SCOPED_TRACE(arguments);
        const Run refused = run(arguments, "-u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(refused.exitStatus, 2) << refused.console;
        EXPECT_NE(refused.console.find("' is longer than the 255 bytes a file name may have (in "), std::string::npos)
            << refused.console;
    }
}

// A headless run that leaves the loop before its frame count saves the frame it drew last: the same picture as a
// run that stops at that frame by its count. One that drew no frame says so and ends with status 1; the file of
// an earlier run stays as it was and stands for nothing.
TEST_F(RunFilesTest, AHeadlessRunEndingEarlySavesItsOwnLastFrame)
{
    ASSERT_EQ(run("--run_headless --frames 5 --fixed_frame_time 16 --filename reference").exitStatus, 0);
    const std::string reference = readText(directory / "reference.ppm");
    ASSERT_EQ(reference.size(), 15u + 800u * 800u * 3u);
    for (const char* ending : {"5 key release ESCAPE\n", "5 close\n"}) {
        SCOPED_TRACE(ending);
        write("shot.ppm", "stale");
        write("ending.txt", ending);
        const Run result =
            run("--run_headless --frames 10 --fixed_frame_time 16 --input_script ending.txt --filename shot "
                "--state_report state.json");
        ASSERT_EQ(result.exitStatus, 0) << result.console;
        EXPECT_EQ(reportedFrames(directory / "state.json"), 5);
        EXPECT_TRUE(readText(directory / "shot.ppm") == reference) << "the frame drawn last, not the stale file";
    }

    write("shot.ppm", "stale");
    write("ending.txt", "1 end\n");
    const Run none = run("--run_headless --frames 10 --input_script ending.txt --filename shot");
    EXPECT_EQ(none.exitStatus, 1) << none.console;
    EXPECT_EQ(countLinesWith(none.console, "ERROR:"), 1) << none.console;
    EXPECT_NE(none.console.find("ERROR:   No screenshot written to 'shot.ppm': the run ended before its first frame"),
              std::string::npos)
        << none.console;
    EXPECT_EQ(readText(directory / "shot.ppm"), "stale");
}

// What the recorder writes, the reader reads: a recording of more than 16 MB (a live session's, padded with wheel
// steps of zero in every frame, which change nothing, as hours of play would fill it) replays to the live run's
// state, read as a stream.
TEST_F(RunFilesTest, ARecordingLargerThan16MegabytesReplays)
{
    const Run live = run("--run_headless --frames 40 --record_input session.txt --state_report live.json");
    ASSERT_EQ(live.exitStatus, 0) << live.console;
    std::ofstream padded(directory / "large.txt");
    std::size_t bytes = 0;
    for (const std::string& line : lines(readText(directory / "session.txt"))) {
        if (line.find(" frame_time ") != std::string::npos) {
            const std::string pad = line.substr(0, line.find(' ')) + " scroll 0\n";
            for (int i = 0; i < 45000; ++i) padded << pad;
            bytes += pad.size() * 45000;
        }
        padded << line << "\n";
    }
    padded.close();
    ASSERT_GT(bytes, std::size_t{16} * 1024 * 1024);
    expectReplayReaches("large.txt", "live.json", "--run_headless --frames 40 --filename replay");
    EXPECT_EQ(reportedFrames(directory / "replay.json"), 40);
}

// Odd entries in the player's settings folder: a FIFO (which would hold the start-up forever), a directory and a
// link to nothing. Each gets one warning naming it; the installed files are read and the run plays as usual.
TEST_F(RunFilesTest, OddEntriesInThePlayersSettingsFolderAreNamedAndSkipped)
{
    const fs::path own = directory / "config/taldor";
    fs::create_directories(own / "camera_front.ini");
    ASSERT_EQ(mkfifo((own / "window.ini").c_str(), 0600), 0);
    fs::create_symlink("nowhere.ini", own / "renderer_standard.ini");
    const Run result = run("--frames 2 --state_report state.json",
                           "XDG_CONFIG_HOME='" + (directory / "config").string() + "' timeout 120");
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    for (const char* name : {"window.ini", "camera_front.ini", "renderer_standard.ini"}) {
        EXPECT_EQ(countLinesWith(result.console,
                                 "WARNING: Not using the player's settings file " + (own / name).string() + ": "),
                  1)
            << name << "\n"
            << result.console;
    }
    EXPECT_EQ(countLinesWith(result.console, "ERROR:"), 0) << result.console;
    EXPECT_EQ(reportedFrames(directory / "state.json"), 2);
}

// Each stop signal sent to a windowed run that records and reports, while the window shows and while it is
// hidden: the run ends as for a close request and then dies by the signal itself (as the test, its parent, sees
// it), with one line naming it, the state report and a whole per-frame file written, no temporary file left, and
// the recording replays to the report the run wrote.
TEST_F(RunFilesTest, WindowStopSignalsEndTheRunWithEveryFileWritten)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    struct Signal {
        const char* name;
        int number;
    };
    for (const Signal signal : {Signal{"INT", 2}, Signal{"TERM", 15}, Signal{"HUP", 1}}) {
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(std::string(signal.name) + (hidden ? " hidden" : " showing"));
            for (const char* name : {"session.txt", "state.json", "frames.csv"}) fs::remove(directory / name);
            test_support::ChildLaunch launch;
            launch.folder = directory;
            launch.arguments = {testPath("TALDOR_EXECUTABLE"),
                                "--record_input",
                                "session.txt",
                                "--state_report",
                                "state.json",
                                "--benchmark_csv",
                                "frames.csv"};
            launch.out = test_support::StandardStream::file(directory / "game.txt");
            launch.err = test_support::StandardStream::file(directory / "errors.txt");
            const test_support::ChildSession session = test_support::runSessionWithChildGame(
                directory, launch, "game.txt",
                // Frames have run; hidden, the signal comes once the X server says the window is unmapped.
                "await_game\nwait_recorded session.txt ' frame_time '\n" +
                    std::string(hidden ? "xdotool windowunmap --sync \"$window\"\n" : "") + "kill -" + signal.name +
                    " $game\n");
            const std::string game = readText(directory / "game.txt");
            EXPECT_FALSE(session.game.exited)
                << "the game exited with status " << session.game.status << ", not by the signal\n"
                << session.output << game;
            EXPECT_EQ(session.game.signal, signal.number) << session.output << game;
            EXPECT_EQ(countLinesWith(game, std::string("LOG:     Received SIG") + signal.name +
                                               ": the run ends as for a close request"),
                      1)
                << game;
            EXPECT_EQ(countLinesWith(game, "ERROR:"), 0) << game;
            EXPECT_NE(game.find("Destroy descriptor set layout particle"), std::string::npos) << "the usual shutdown";
            const long frames = reportedFrames(directory / "state.json");
            EXPECT_GT(frames, 0);
            const std::vector<std::string> csv = lines(readText(directory / "frames.csv"));
            ASSERT_FALSE(csv.empty());
            EXPECT_EQ(csv[0], "frame,warmup,frame_ms,update_ms,upload_ms,record_ms");
            EXPECT_EQ(static_cast<long>(csv.size()), frames + 1) << "one line per frame";
            EXPECT_EQ(csv.back().rfind(std::to_string(frames) + ",", 0), 0u) << csv.back();
            EXPECT_TRUE(temporaryFiles().empty());
            expectReplayReaches("session.txt", "state.json");
            EXPECT_EQ(reportedFrames(directory / "replay.json"), frames);
        }
    }
}

// A recording survives a kill: every frame up to the last one or two is in the file, which replays.
TEST_F(RunFilesTest, WindowAKilledRecordingReplaysAsFarAsItGot)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    fs::remove(directory / "session.txt");
    // Killed once the recording holds more than ten frames and the F3 release, and a whole frame after it.
    const std::string console =
        runScript(startGame("--record_input session.txt") + "xdotool windowfocus --sync \"$window\"\n"
                                                            "xdotool keydown w\n"
                                                            "wait_recorded session.txt ' key press W'\n"
                                                            "xdotool key F3\n"
                                                            "wait_recorded session.txt ' frame_time ' 11\n"
                                                            "wait_ran_after session.txt ' key release F3'\n"
                                                            "kill -KILL $game\n"
                                                            "wait_game\n"
                                                            "xdotool keyup w\n");
    EXPECT_NE(console.find("game-exit-137"), std::string::npos) << console;
    const std::string recording = readText(directory / "session.txt");
    const long frames = countLinesWith(recording, " frame_time ");
    EXPECT_GT(frames, 10) << recording;
    test_support::expectRecorded(recording, {" key press W\n", " key press F3\n", " key release F3\n"});
    EXPECT_TRUE(recording.empty() || recording.back() == '\n') << "whole lines only";
    const Run replay = run("--frames " + std::to_string(frames) +
                           " --input_script session.txt --state_report "
                           "replay.json");
    ASSERT_EQ(replay.exitStatus, 0) << replay.console;
    EXPECT_EQ(reportedFrames(directory / "replay.json"), frames);
    EXPECT_NE(readText(directory / "replay.json").find("\"cameraMode\": 1"), std::string::npos);
}

// Input that comes while the window is hidden, recorded through the X server and replayed: a key and then a
// close request, Escape, and (with the window showing) a key and a close request in the same poll. The replay
// reaches the same state report (frame count and camera mode included) as the live run.
TEST_F(RunFilesTest, WindowInputWhileHiddenReplaysExactly)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const std::string close = "'" + testPath("CLOSE_REQUEST_EXECUTABLE") + "' \"$window\"\n";
    struct Case {
        const char* name;
        std::string actions;  // shell lines with the window in $window
        std::vector<std::string> recorded;
    };
    // Hidden once the X server says the window is unmapped: the game sees it at its next frame.
    const std::string hide = "xdotool windowunmap --sync \"$window\"\n";
    // A close request that comes while the window shows nothing ends the loop before another frame: the
    // recording ends with its events and an "end" line.
    const std::vector<Case> cases = {
        {"key and close while hidden",
         hide + "xdotool key --window \"$window\" F3\n" + close,
         {" key press F3\n", " key release F3\n", " end\n"}},
        {"Escape while hidden",
         "xdotool key --window \"$window\" F3\nwait_recorded session.txt ' key release F3'\n" + hide +
             "xdotool key --window \"$window\" Escape\n",
         {" key press F3\n", " key release F3\n", " key press ESCAPE\n", " key release ESCAPE\n", " end\n"}},
        {"key and close in one poll",
         "xdotool key --window \"$window\" F3 && " + close,
         {" key press F3\n", " key release F3\n", " close\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"session.txt", "live.json"}) fs::remove(directory / name);
        const std::string console = runScript(startGame("--record_input session.txt --state_report live.json") +
                                              "wait_recorded session.txt ' frame_time '\n" + c.actions + "wait_game\n");
        EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console << readText(directory / "game.txt");
        EXPECT_NE(readText(directory / "live.json").find("\"cameraMode\": 1"), std::string::npos)
            << readText(directory / "session.txt");
        test_support::expectRecorded(readText(directory / "session.txt"), c.recorded);
        expectReplayReaches("session.txt", "live.json");
    }
}

}  // namespace
