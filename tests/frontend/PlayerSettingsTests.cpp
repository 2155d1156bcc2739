// The options written back into the player's settings files and read again as a hand-written file is; the front
// end's owner driven by keys as a player would, and the promise that a harness's run sees none of it.
#include "FrontEnd.h"
#include "KeyBindings.h"
#include "SettingsFile.h"
#include "SettingsWriteBack.h"
#include "TemporaryDirectory.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode leaves line endings untranslated, so comparisons see the bytes as written. A file
// that cannot be opened gives an empty string, which makes a missing file show up as a failed
// comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SettingsWriteBack, KeysAreSetInPlaceAddedToTheirSectionOrInANewOne)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<SettingValue> values;
        std::string expected;
    };
    // Loosely written: a capitalised section, an indented key in capitals, a colon for the equals
    // sign and a trailing comment. The line still has to be found as look_sensitivity; replacing
    // it rewrites the whole line as "key = value", so its indent and comment go.
    const std::string handWritten =
        "; my own settings\n[Camera]\nfov=75\n  LOOK_SENSITIVITY : 3 ; fast\n\n[other]\nx = 1\n";
    // The expected texts fix the blank lines too. An added key goes before the blank line that
    // ends its section; a new section gets one blank line ahead of it, after a missing final
    // newline is supplied, but none in an empty file. Of a repeated key only the last line
    // changes.
    const std::vector<Case> cases{
        {"replaced in its line, the others as written",
         handWritten,
         {{"look_sensitivity", "0.5"}},
         "; my own settings\n[Camera]\nfov=75\nlook_sensitivity = 0.5\n\n[other]\nx = 1\n"},
        {"added at the end of its section, before the next",
         handWritten,
         {{"invert_look", "true"}},
         "; my own settings\n[Camera]\nfov=75\n  LOOK_SENSITIVITY : 3 ; fast\ninvert_look = true\n\n[other]\nx = 1\n"},
        {"a section of its own at the end",
         "[other]\nx = 1",
         {{"volume", "0.3"}},
         "[other]\nx = 1\n\n[audio]\nvolume = 0.3\n"},
        {"an empty file", "", {{"volume", "0.3"}, {"mode", "a"}}, "[audio]\nvolume = 0.3\nmode = a\n"},
        {"the last of a key given twice",
         "[audio]\nvolume = 1\nvolume = 2\n",
         {{"volume", "0.3"}},
         "[audio]\nvolume = 1\nvolume = 0.3\n"},
    };
    for (const Case& c : cases) {
        // The section follows from the first key, so each case needs at least one value; the empty
        // file's two values both go to audio because volume comes first. Asking for "camera" also
        // has to find "[Camera]".
        const std::string section = c.values.front().first == "volume" ? "audio" : "camera";
        EXPECT_EQ(withSettingValues(c.text, section, c.values), c.expected) << c.name;
    }
}

TEST(SettingsWriteBack, ThePlayersCopyIsMadeFromTheInstalledFileAndReadsBack)
{
    test_support::TemporaryDirectory folder;
    const fs::path settings = folder.path() / "config" / "taldor";
    const fs::path installed = folder.path() / "installed.ini";
    std::ofstream(installed) << "; installed\n[audio]\nvolume = 0.8\n";
    // The returned string is empty on success and not empty on failure. Neither level of the
    // settings folder is made by the test, so the write has to create them.
    ASSERT_EQ(writePlayerSettings(settings, installed.string(), "audio", {{"volume", "0.35"}}), "");
    EXPECT_EQ(readFile(settings / "installed.ini"), "; installed\n[audio]\nvolume = 0.35\n");
    ASSERT_EQ(writePlayerSettings(settings, installed.string(), "audio", {{"volume", "0.5"}}), "");
    EXPECT_FLOAT_EQ(SettingsFile::atPath((settings / "installed.ini").string()).getFloat("audio", "volume", 1), 0.5f)
        << "the second write starts from the player's copy";
    std::ofstream(folder.path() / "blocker") << "a file where the folder should be";
    EXPECT_NE(writePlayerSettings(folder.path() / "blocker" / "taldor", "x.ini", "audio", {{"volume", "1"}}), "");
}

class FrontEndOwner : public testing::Test {
protected:
    void SetUp() override { clearPlayerBindings(); }
    void TearDown() override { clearPlayerBindings(); }

    FrontEndSetup setup(bool active) const
    {
        FrontEndSetup s;
        s.active = active;
        s.settingsFolder = folder.path() / "config";
        s.dataFolder = folder.path() / "data";
        s.names = {"camera.ini", "audio.ini", "window.ini"};
        return s;
    }

    // Both halves are needed: the menu acts on presses, but pause, for one, acts on its release.
    static void tap(FrontEnd& frontEnd, int key)
    {
        frontEnd.handleKey(key, GLFW_PRESS, 0);
        frontEnd.handleKey(key, GLFW_RELEASE, 0);
    }

    test_support::TemporaryDirectory folder;
};

TEST_F(FrontEndOwner, AHarnesssRunSeesNoneOfIt)
{
    // The file is put where this run's settings folder points; without a binding there to ignore,
    // the check on W would prove nothing.
    std::ofstream(folder.path() / "player.ini") << "[keys]\nwalk_forward = Up\n";
    FrontEndSetup s = setup(false);
    s.settingsFolder = folder.path();
    FrontEnd frontEnd(s);
    EXPECT_EQ(keyAction(GLFW_KEY_W, 0), InputAction::walkForward) << "the table stays on its defaults";
    for (int key : {GLFW_KEY_P, GLFW_KEY_W, GLFW_KEY_DOWN, GLFW_KEY_ENTER, GLFW_KEY_ESCAPE}) {
        // True from handleKey means that the front end took the key; false passes it on to the
        // game.
        EXPECT_FALSE(frontEnd.handleKey(key, GLFW_PRESS, 0));
        EXPECT_FALSE(frontEnd.handleKey(key, GLFW_RELEASE, 0));
    }
    EXPECT_FALSE(frontEnd.handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS));
    EXPECT_FALSE(frontEnd.handleScroll());
    frontEnd.focusChanged(false);
    EXPECT_TRUE(frontEnd.beforeUpdate({}, {}, 10, "playing"));
    EXPECT_FALSE(frontEnd.holdsWorld());
    EXPECT_EQ(frontEnd.menuView(), nullptr);
    OverlayModel model;
    const OverlayModel before = model;
    frontEnd.describe(model);
    EXPECT_EQ(model.keyLines, before.keyLines);
    EXPECT_FALSE(model.bestMs);
    EXPECT_TRUE(model.lostLine.empty());
    EXPECT_EQ(frontEnd.targetSpeedFactor(), 1.0f);
    EXPECT_FALSE(frontEnd.addClearedRound(20000, "2026-12-18"));
    EXPECT_FALSE(fs::exists(folder.path() / "data")) << "no best times read or written";
}

TEST_F(FrontEndOwner, KeysDriveTheMenuAndTheOptionsReachThePlayersFiles)
{
    FrontEnd frontEnd(setup(true));
    EXPECT_FALSE(frontEnd.beforeUpdate({}, {}, 10, "playing")) << "the ready screen holds the world";
    ASSERT_NE(frontEnd.menuView(), nullptr);
    // The press does two things: it moves the flow to playing, and by returning false it still
    // reaches the game, so the first key is not lost.
    EXPECT_FALSE(frontEnd.handleKey(GLFW_KEY_W, GLFW_PRESS, 0)) << "the key that starts the round moves too";
    EXPECT_TRUE(frontEnd.beforeUpdate({}, {}, 10, "playing"));
    EXPECT_EQ(frontEnd.menuView(), nullptr);
    frontEnd.focusChanged(false);
    EXPECT_TRUE(frontEnd.holdsWorld()) << "focus loss pauses";
    // W went down while the game was running. Were its release swallowed by the menu, the game
    // would go on taking the key as held.
    EXPECT_FALSE(frontEnd.handleKey(GLFW_KEY_W, GLFW_RELEASE, 0)) << "a held key is let go in the menu";
    EXPECT_TRUE(frontEnd.handleKey(GLFW_KEY_K, GLFW_PRESS, 0) == false) << "the sound key acts in the menu";
    EXPECT_FALSE(frontEnd.handleKey(GLFW_KEY_ESCAPE, GLFW_RELEASE, 0)) << "Escape still quits";
    // Options, then the look one step up, the volume one step down.
    tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_ENTER);
    tap(frontEnd, GLFW_KEY_RIGHT);
    // Counted from 0, look is row 0 of the options, volume 2, difficulty 6 and keys 7. The counts
    // of taps here and below depend on that order, and a row put between them would shift the keys
    // onto the wrong option.
    tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_LEFT);
    EXPECT_EQ(frontEnd.afterFrame().volume, 0.95f) << "the loop sets the sound's volume at once";
    const SettingsFile camera = SettingsFile::atPath((folder.path() / "config" / "camera.ini").string());
    EXPECT_FLOAT_EQ(camera.getFloat("camera", "look_sensitivity", 0), 1.1f);
    // The fallback is true, so this passes only if false stands in the file: an option left
    // unchanged is written along with the one that changed.
    EXPECT_FALSE(camera.getBoolean("camera", "invert_look", true));
    EXPECT_FLOAT_EQ(
        SettingsFile::atPath((folder.path() / "config" / "audio.ini").string()).getFloat("audio", "volume", 0), 0.95f);
    // Difficulty one step up, then the keys: walk forward on Up.
    for (int i = 0; i < 4; ++i) tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_RIGHT);
    tap(frontEnd, GLFW_KEY_DOWN);
    tap(frontEnd, GLFW_KEY_ENTER);
    tap(frontEnd, GLFW_KEY_ENTER);
    tap(frontEnd, GLFW_KEY_UP);
    EXPECT_EQ(keyAction(GLFW_KEY_UP, 0), InputAction::walkForward);
    EXPECT_EQ(frontEnd.targetSpeedFactor(), 1.0f) << "the difficulty waits for the next round";
    // The round keeps the difficulty it began with; roundStarted is the point where the chosen one
    // takes over.
    frontEnd.roundStarted();
    EXPECT_EQ(frontEnd.targetSpeedFactor(), targetSpeedFactor(Difficulty::harder));
    const std::string player = readFile(folder.path() / "config" / "player.ini");
    EXPECT_NE(player.find("difficulty = harder"), std::string::npos) << player;
    EXPECT_NE(player.find("walk_forward = Up"), std::string::npos) << player;
    EXPECT_NE(player.find("fire = default"), std::string::npos) << player;

    // The next start reads them.
    clearPlayerBindings();
    // The table was cleared just before, so Up can only have come from player.ini. A fresh front
    // end also uses the saved difficulty at once, without a call of roundStarted.
    FrontEnd next(setup(true));
    EXPECT_EQ(next.flow().options().difficulty, Difficulty::harder);
    EXPECT_EQ(next.targetSpeedFactor(), targetSpeedFactor(Difficulty::harder));
    EXPECT_EQ(keyAction(GLFW_KEY_UP, 0), InputAction::walkForward);
    EXPECT_EQ(keyAction(GLFW_KEY_W, 0), std::nullopt);
}

TEST_F(FrontEndOwner, AHandWrittenPlayerFileWorksAndABadValueKeepsItsDefault)
{
    fs::create_directories(folder.path() / "config");
    // The last line names a key for an action that takes a mouse button. That action alone falls
    // back to its default, while the other lines still apply.
    std::ofstream(folder.path() / "config" / "player.ini")
        << "; mine\n[HUD]\ntext_scale=1.5\nshown = no\n[round]\ndifficulty = gentler\n[keys]\njump = left shift\n"
           "fire = Mouse 3\nlook = Q\n";
    FrontEnd frontEnd(setup(true));
    const PlayerOptions& options = frontEnd.flow().options();
    EXPECT_FLOAT_EQ(options.hudTextScale, 1.5f);
    EXPECT_FALSE(options.hudShown);
    EXPECT_EQ(options.difficulty, Difficulty::gentler);
    EXPECT_EQ(frontEnd.targetSpeedFactor(), targetSpeedFactor(Difficulty::gentler));
    EXPECT_EQ(keyAction(GLFW_KEY_LEFT_SHIFT, 0), InputAction::up);
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_MIDDLE), InputAction::fire);
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_RIGHT), InputAction::look) << "a key is no button: the default";
    const std::optional<ClearedRound> cleared = frontEnd.addClearedRound(31'200, "2026-12-18");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->place, 0u);
    EXPECT_TRUE(fs::exists(folder.path() / "data" / "best-times-gentler.txt")) << "kept per difficulty";
    EXPECT_FALSE(fs::exists(folder.path() / "data" / "best-times.txt"));
    OverlayModel model;
    frontEnd.describe(model);
    EXPECT_EQ(model.bestMs, 31'200);
    EXPECT_EQ(model.lostLine, "Round lost: a target reached you. R starts a new round");
    model.muted = true;
    EXPECT_EQ(roundLines(model).back(), "Best: 0:31.2");
    EXPECT_EQ(roundLines(model)[roundLines(model).size() - 2], mutedLine);
    // The model is still muted, yet the no-sound line takes the place of the muted one. describe
    // has to run again, since it is what carries the device's state into the model.
    frontEnd.noteSoundDevice(false);
    frontEnd.describe(model);
    EXPECT_EQ(roundLines(model)[roundLines(model).size() - 2], noSoundLine) << "K would do nothing: not offered";
}

// The pad as a player holds it: a stick pushed starts the round, the start button pauses, the d-pad and the south
// button choose in the menu, the east button goes back.
TEST_F(FrontEndOwner, ThePadStartsPausesAndSteersTheMenu)
{
    FrontEnd frontEnd(setup(true));
    GamepadState rest;
    rest.connected = true;
    EXPECT_FALSE(frontEnd.beforeUpdate(rest, rest, 10, "playing")) << "a pad at rest starts nothing";
    GamepadState walking = rest;
    walking.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -0.8f;
    EXPECT_TRUE(frontEnd.beforeUpdate(rest, walking, 10, "playing")) << "the stick starts the round";
    // beforeUpdate gets the pad's previous state and its present one, so a press takes two calls:
    // rest to down, then down to rest. The second lets the button go before the next press.
    auto press = [&](int button) {
        GamepadState down = rest;
        down.buttons[static_cast<std::size_t>(button)] = true;
        frontEnd.beforeUpdate(rest, down, 10, "playing");
        frontEnd.beforeUpdate(down, rest, 10, "playing");
    };
    press(GLFW_GAMEPAD_BUTTON_START);
    ASSERT_EQ(frontEnd.flow().screen(), FrontScreen::menu);
    press(GLFW_GAMEPAD_BUTTON_DPAD_DOWN);
    press(GLFW_GAMEPAD_BUTTON_DPAD_DOWN);
    press(GLFW_GAMEPAD_BUTTON_A);
    EXPECT_EQ(frontEnd.flow().screen(), FrontScreen::options);
    // B goes back one level, whereas start leaves the menu for the game outright; pressed while
    // playing, start opened it.
    press(GLFW_GAMEPAD_BUTTON_B);
    EXPECT_EQ(frontEnd.flow().screen(), FrontScreen::menu);
    press(GLFW_GAMEPAD_BUTTON_START);
    EXPECT_EQ(frontEnd.flow().screen(), FrontScreen::playing);
    EXPECT_TRUE(frontEnd.beforeUpdate(rest, rest, 10, "playing"));
}

// What a replay of the session must see: the ready screen's hold and every later hold and release as the round's
// pause key, nothing of what the menu took, a rebound key as its action's default.
TEST_F(FrontEndOwner, TheReplayIsToldTheHoldsAndTheDefaultKeys)
{
    std::ofstream(folder.path() / "player.ini") << "[keys]\nwalk_forward = Up\n";
    FrontEndSetup s = setup(true);
    s.settingsFolder = folder.path();
    FrontEnd frontEnd(s);
    std::string told;
    // The sink gets the inputs a replay should see: replaces is true when they stand in for the
    // key just handled, and false when they come in addition. An empty list with true hides the
    // key. Setting the sink already calls it once.
    frontEnd.setReplaySink([&](bool replaces, const std::vector<ReplayInput>& inputs) {
        told += replaces ? "instead:" : "added:";
        for (const ReplayInput& input : inputs) {
            told += " " + std::to_string(input.code) + (input.action == GLFW_RELEASE ? "r" : "p");
        }
        told += "\n";
    });
    EXPECT_EQ(told, "added: 80r\n") << "the ready screen holds the world from the first frame";
    told.clear();
    frontEnd.beforeUpdate({}, {}, 10, "playing");
    // Up is this player's walk forward, but the sink is told W, the action's default, so the
    // replay does not depend on player.ini. In the log 80, 87 and 82 are GLFW's codes for P, W and
    // R.
    frontEnd.handleKey(GLFW_KEY_UP, GLFW_PRESS, 0);
    frontEnd.handleKey(GLFW_KEY_UP, GLFW_RELEASE, 0);
    frontEnd.handleKey(GLFW_KEY_P, GLFW_PRESS, 0);
    frontEnd.handleKey(GLFW_KEY_P, GLFW_RELEASE, 0);
    frontEnd.handleKey(GLFW_KEY_DOWN, GLFW_PRESS, 0);
    // New round is the second row, one Down away. Its three releases trace as: P lets the world
    // go, R restarts, P holds it again for the ready screen.
    frontEnd.handleKey(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(told,
              "instead: 80r 87p\n"  // Up starts the round and walks: the pause let go, then W
              "instead: 87r\n"
              "instead:\n"      // P, taken by the front end...
              "instead: 80r\n"  // ... holds the world on its release
              "instead:\n"
              "instead: 80r 82r 80r\n")  // New round: the restart key between two releases of the pause
        << told;
}

}  // namespace
