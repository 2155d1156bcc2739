// The front end's screens and how a player moves through them, the options' ranges and steps, and the player's
// key bindings laid over the table of inputs.
#include "KeyBindings.h"
#include "MenuFlow.h"
#include "PlayerOptions.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test starts and ends on the table's defaults.
class Bindings : public testing::Test {
protected:
    // The bindings are reached through free functions, so they outlive a test. Clearing before and
    // after keeps a binding from leaking either way, and TearDown runs even when an ASSERT leaves
    // the test body early.
    void SetUp() override { clearPlayerBindings(); }
    void TearDown() override { clearPlayerBindings(); }
};

// Each line gets a newline of its own, the last included, so a phrase searched for cannot match
// across two lines and an exact comparison has to end in "\n". No lines give an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The order matters: playerActed takes the flow from ready to playing, and togglePause then opens
// the menu. The first row is selected on return, which the tests that count steps down rely on.
MenuFlow inMenu()
{
    MenuFlow flow;
    flow.playerActed();
    flow.togglePause();
    return flow;
}

// Walks one flow through ready, playing, menu, playing and back to ready, so each check depends on
// the calls before it. Holding the world and taking input are separate answers: ready holds
// without taking, so the key that starts the round also reaches the game, while the menu does
// both.
TEST(MenuFlow, ARoundWaitsUntilThePlayerActsAndPausesOnFocusLossOrPause)
{
    MenuFlow flow;
    EXPECT_EQ(flow.screen(), FrontScreen::ready);
    EXPECT_TRUE(flow.holdsWorld()) << "the world stands still on the ready screen";
    EXPECT_FALSE(flow.takesInput()) << "the keys of the ready screen reach the game";
    flow.focusLost();
    EXPECT_EQ(flow.screen(), FrontScreen::ready) << "nothing to pause before the round runs";
    flow.playerActed();
    EXPECT_EQ(flow.screen(), FrontScreen::playing);
    EXPECT_FALSE(flow.holdsWorld());
    flow.focusLost();
    EXPECT_EQ(flow.screen(), FrontScreen::menu);
    EXPECT_TRUE(flow.holdsWorld());
    EXPECT_TRUE(flow.takesInput());
    flow.playerActed();
    EXPECT_EQ(flow.screen(), FrontScreen::menu) << "a key in the menu does not start the world";
    flow.togglePause();
    EXPECT_EQ(flow.screen(), FrontScreen::playing);
    flow.newRound();
    EXPECT_EQ(flow.screen(), FrontScreen::ready);
}

TEST(MenuFlow, EachRowOfThePauseMenuLeadsWhereItSays)
{
    // The screen is where the flow goes by itself, the request what its caller has to carry out.
    // Quit leaves the menu showing and only asks; newRound does both.
    struct Case {
        MenuRow row;
        FrontScreen screen;
        MenuRequest request;
    };
    const std::vector<Case> cases{
        {MenuRow::resume, FrontScreen::playing, MenuRequest::none},
        {MenuRow::newRound, FrontScreen::ready, MenuRequest::newRound},
        {MenuRow::options, FrontScreen::options, MenuRequest::none},
        {MenuRow::bestTimes, FrontScreen::bestTimes, MenuRequest::none},
        {MenuRow::quit, FrontScreen::menu, MenuRequest::quit},
    };
    for (const Case& c : cases) {
        MenuFlow flow = inMenu();
        // The row's enum value is the number of steps down from the top, so resume takes none and
        // the order of MenuRow has to match the order on screen.
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.row); ++i) flow.move(MenuMove::down);
        EXPECT_EQ(flow.move(MenuMove::accept), c.request) << static_cast<int>(c.row);
        EXPECT_EQ(flow.screen(), c.screen) << static_cast<int>(c.row);
        // The mouse's click on the same row does the same.
        MenuFlow clicked = inMenu();
        EXPECT_EQ(clicked.click(static_cast<std::size_t>(c.row)), c.request);
        EXPECT_EQ(clicked.screen(), c.screen);
    }
    MenuFlow flow = inMenu();
    flow.move(MenuMove::up);
    EXPECT_EQ(flow.selected(), static_cast<std::size_t>(MenuRow::quit)) << "the selection wraps round";
    // Quit is still selected here, so this also shows that back ignores the selection.
    flow.move(MenuMove::back);
    EXPECT_EQ(flow.screen(), FrontScreen::playing) << "back from the pause menu resumes";
}

// The click opens the options without stepping to their row, and the selection there starts at the
// first option, so the value of OptionRow is again the count of steps. The options passed in are
// the starting values; left out, they are the defaults.
MenuFlow inOptionsAt(OptionRow row, PlayerOptions options = {})
{
    MenuFlow flow(options);
    flow.playerActed();
    flow.togglePause();
    flow.click(static_cast<std::size_t>(MenuRow::options));
    for (std::size_t i = 0; i < static_cast<std::size_t>(row); ++i) flow.move(MenuMove::down);
    return flow;
}

TEST(MenuFlow, OptionsChangeWithinTheirRanges)
{
    PlayerOptions lowest;
    lowest.lookSensitivity = minimumLookSensitivity;
    lowest.volume = 0.0f;
    lowest.hudTextScale = minimumHudTextScale;
    PlayerOptions highest;
    highest.lookSensitivity = maximumMenuLookSensitivity;
    highest.volume = 1.0f;
    highest.hudTextScale = maximumHudTextScale;
    // Three starts, two directions and three rows make 18 cases. The lowest and highest starts put
    // these sliders at one end, so half of their steps push against a limit.
    for (const PlayerOptions& start : {PlayerOptions{}, lowest, highest}) {
        for (MenuMove move : {MenuMove::left, MenuMove::right}) {
            for (OptionRow row : {OptionRow::lookSensitivity, OptionRow::volume, OptionRow::hudTextScale}) {
                MenuFlow flow = inOptionsAt(row, start);
                const MenuRequest request = flow.move(move);
                const PlayerOptions& now = flow.options();
                EXPECT_GE(now.lookSensitivity, minimumLookSensitivity);
                EXPECT_LE(now.lookSensitivity, maximumMenuLookSensitivity);
                EXPECT_GE(now.volume, 0.0f);
                EXPECT_LE(now.volume, 1.0f);
                EXPECT_GE(now.hudTextScale, minimumHudTextScale);
                EXPECT_LE(now.hudTextScale, maximumHudTextScale);
                // A step moves the value unless it is at the end it moves towards.
                EXPECT_EQ(request == MenuRequest::optionsChanged, !(now == start));
            }
        }
    }
    MenuFlow flow = inOptionsAt(OptionRow::lookSensitivity);
    flow.move(MenuMove::right);
    EXPECT_FLOAT_EQ(flow.options().lookSensitivity, 1.1f);
    flow = inOptionsAt(OptionRow::volume);
    flow.move(MenuMove::left);
    EXPECT_FLOAT_EQ(flow.options().volume, 0.95f);
    for (OptionRow row : {OptionRow::invertLook, OptionRow::fullscreen, OptionRow::hudShown}) {
        MenuFlow toggled = inOptionsAt(row);
        EXPECT_EQ(toggled.move(MenuMove::accept), MenuRequest::optionsChanged);
        toggled.move(MenuMove::accept);
        EXPECT_EQ(toggled.options(), PlayerOptions{}) << "twice is back as it was";
    }
    // The default is standard. Right moves it to harder and then stays there, while accept wraps
    // from harder to gentler.
    MenuFlow round = inOptionsAt(OptionRow::difficulty);
    round.move(MenuMove::right);
    EXPECT_EQ(round.options().difficulty, Difficulty::harder);
    round.move(MenuMove::right);
    EXPECT_EQ(round.options().difficulty, Difficulty::harder) << "right stops at the end";
    round.move(MenuMove::accept);
    EXPECT_EQ(round.options().difficulty, Difficulty::gentler) << "Enter goes round the three";
}

TEST(PlayerOptions, TheLookSliderSpansAWideRangeAndStepsAlwaysMove)
{
    EXPECT_FLOAT_EQ(lookSensitivityAt(0.0f), minimumLookSensitivity);
    EXPECT_FLOAT_EQ(lookSensitivityAt(1.0f), maximumMenuLookSensitivity);
    EXPECT_LE(minimumLookSensitivity, 0.05f) << "a mouse of many thousand counts per inch wants a low look";
    // The six samples lie inside the range and not on its ends, because a step towards an end
    // already reached would not move and the strict comparisons below would fail.
    for (float value : {0.025f, 0.05f, 0.3f, 1.0f, 2.5f, 9.0f}) {
        // The way to the slider's fraction and back may lose about 5% of the value, so the
        // tolerance scales with it: 0.459 at 9.0 but only about 0.0013 at 0.025. A fixed tolerance
        // fit for the top would accept nearly anything at the bottom.
        EXPECT_NEAR(lookSensitivityAt(lookSensitivityFraction(value)), value, value * 0.051f);
        EXPECT_GT(steppedLookSensitivity(value, true), value);
        EXPECT_LT(steppedLookSensitivity(value, false), value);
    }
    EXPECT_EQ(targetSpeedFactor(Difficulty::standard), 1.0f) << "the standard round is the game's own";
    EXPECT_LT(targetSpeedFactor(Difficulty::gentler), 1.0f);
    EXPECT_GT(targetSpeedFactor(Difficulty::harder), 1.0f);
    EXPECT_EQ(bestTimesFileNameFor(Difficulty::standard), "best-times.txt") << "an old file stays the standard's";
    EXPECT_NE(bestTimesFileNameFor(Difficulty::gentler), bestTimesFileNameFor(Difficulty::harder));
}

TEST_F(Bindings, APlayersBindingTakesThePlaceOfTheDefaultAndTheKeyLineFollows)
{
    const std::string defaults = joined(playerKeyLines());
    ASSERT_TRUE(setPlayerBinding(InputAction::walkForward, InputDevice::key, GLFW_KEY_UP));
    EXPECT_EQ(keyAction(GLFW_KEY_UP, 0), InputAction::walkForward);
    EXPECT_EQ(keyAction(GLFW_KEY_W, 0), std::nullopt) << "the default no longer answers";
    EXPECT_NE(joined(playerKeyLines()).find("Up A S D walk"), std::string::npos) << joined(playerKeyLines());
    ASSERT_TRUE(setPlayerBinding(InputAction::fire, InputDevice::mouseButton, GLFW_MOUSE_BUTTON_MIDDLE));
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_MIDDLE), InputAction::fire);
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_LEFT), std::nullopt);
    EXPECT_FALSE(setPlayerBinding(InputAction::fire, InputDevice::key, GLFW_KEY_F)) << "fire takes a button";
    EXPECT_FALSE(setPlayerBinding(InputAction::quit, InputDevice::key, GLFW_KEY_Q)) << "Escape keeps quitting";
    clearPlayerBinding(InputAction::walkForward);
    EXPECT_EQ(keyAction(GLFW_KEY_W, 0), InputAction::walkForward);
    clearPlayerBindings();
    EXPECT_EQ(joined(playerKeyLines()), defaults);
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_LEFT), InputAction::fire);
    EXPECT_EQ(mouseButtonAction(GLFW_MOUSE_BUTTON_RIGHT), InputAction::look);
}

TEST_F(Bindings, NamesGoBothWaysAndConflictsAreFound)
{
    for (const char* name : {"W", "Space", "F3", "Up", "Left Shift", "Keypad 5", "7"}) {
        const std::optional<InputChord> chord = chordNamed(name, InputAction::walkBack);
        ASSERT_TRUE(chord) << name;
        EXPECT_EQ(inputName(*chord), name);
    }
    EXPECT_EQ(chordNamed("space", InputAction::up)->code, GLFW_KEY_SPACE) << "a hand-written name in lower case";
    // The names count mouse buttons from 1 and GLFW from 0, so "Mouse 3" is the middle button,
    // GLFW's 2. GLFW has eight buttons, which leaves "Mouse 9" one past the last.
    EXPECT_EQ(chordNamed("Mouse 3", InputAction::fire)->code, GLFW_MOUSE_BUTTON_MIDDLE);
    EXPECT_FALSE(chordNamed("Mouse 9", InputAction::fire));
    EXPECT_FALSE(chordNamed("NoSuchKey", InputAction::fire));
    for (InputAction action : rebindableActions()) {
        EXPECT_EQ(actionNamed(actionSettingName(action)), action);
        EXPECT_TRUE(bindingConflicts(action).empty()) << actionSettingName(action) << " conflicts by default";
    }
    // Taking a key that is already in use succeeds; the clash is reported, and for both actions,
    // rather than refused.
    ASSERT_TRUE(setPlayerBinding(InputAction::walkForward, InputDevice::key, GLFW_KEY_S));
    EXPECT_EQ(bindingConflicts(InputAction::walkForward), std::vector<InputAction>{InputAction::walkBack});
    EXPECT_EQ(bindingConflicts(InputAction::walkBack), std::vector<InputAction>{InputAction::walkForward});
    ASSERT_TRUE(setPlayerBinding(InputAction::mute, InputDevice::key, GLFW_KEY_F1));
    EXPECT_EQ(bindingConflicts(InputAction::mute), std::vector<InputAction>{InputAction::wireframe})
        << "a developer's key counts too";
}

TEST_F(Bindings, TheKeysScreenRebindsShowsConflictsAndGoesBackToDefaults)
{
    MenuFlow flow = inOptionsAt(OptionRow::keys);
    flow.move(MenuMove::accept);
    ASSERT_EQ(flow.screen(), FrontScreen::keys);
    flow.move(MenuMove::accept);
    // Accept on the first row starts waiting for walk forward's key. Until bind takes a key or
    // gives up, a move is swallowed, so an arrow cannot shift the selection meanwhile.
    ASSERT_EQ(flow.rebinding(), InputAction::walkForward);
    EXPECT_EQ(flow.move(MenuMove::down), MenuRequest::none);
    EXPECT_EQ(flow.rebinding(), InputAction::walkForward) << "the action waits for its key";
    EXPECT_EQ(flow.bind(InputDevice::mouseButton, GLFW_MOUSE_BUTTON_LEFT), MenuRequest::none);
    EXPECT_EQ(flow.rebinding(), InputAction::walkForward) << "a button is no key for walking";
    // D is walk right's default. The binding is kept anyway and ends the wait, and the clash
    // appears as a warning on both rows, 0 and 3.
    EXPECT_EQ(flow.bind(InputDevice::key, GLFW_KEY_D), MenuRequest::bindingsChanged);
    EXPECT_FALSE(flow.rebinding());
    const std::optional<MenuView> view = flow.view(RoundView{}, BestTimesTable{});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->rows[0].value, "D  (also walk right)");
    EXPECT_TRUE(view->rows[0].warning);
    EXPECT_TRUE(view->rows[3].warning) << "walk right is shown in conflict as well";
    EXPECT_FALSE(view->rows[1].warning);
    flow.move(MenuMove::accept);
    // While an action waits, Backspace cancels instead of being bound, so D stays. The clear move,
    // made once nothing is waiting, is what puts the row's default W back.
    EXPECT_EQ(flow.bind(InputDevice::key, GLFW_KEY_BACKSPACE), MenuRequest::none) << "Backspace gives up";
    EXPECT_EQ(currentInputNames(InputAction::walkForward), "D");
    EXPECT_EQ(flow.move(MenuMove::clear), MenuRequest::bindingsChanged);
    EXPECT_EQ(currentInputNames(InputAction::walkForward), "W");
    setPlayerBinding(InputAction::fire, InputDevice::mouseButton, GLFW_MOUSE_BUTTON_MIDDLE);
    // The row after the last action resets the bindings together; its index is therefore the
    // number of rebindable actions.
    EXPECT_EQ(flow.click(rebindableActions().size()), MenuRequest::bindingsChanged);
    EXPECT_EQ(currentInputNames(InputAction::fire), "Mouse 1") << "all keys back to their defaults";
}

TEST_F(Bindings, TheKeyLineOffersOnlyWhatWorksOnTheScreenShown)
{
    RoundView playing;
    MenuFlow flow;
    const std::string ready = joined(flow.keyLines(playing));
    EXPECT_NE(ready.find("W A S D walk"), std::string::npos) << ready;
    EXPECT_NE(ready.find("P pause"), std::string::npos) << ready;
    flow.playerActed();
    EXPECT_EQ(flow.keyLines(playing), playerKeyLines());
    RoundView lost;
    lost.roundState = "lost";
    EXPECT_EQ(joined(flow.keyLines(lost)), "R new round   P menu   Esc quit\n");
    flow.togglePause();
    const std::string paused = joined(flow.keyLines(playing));
    EXPECT_EQ(paused.find("new round"), std::string::npos) << "R does nothing in the menu: " << paused;
    EXPECT_NE(paused.find("P resume"), std::string::npos) << paused;
    // The same flow is asked again after the rebinding, so the line has to be built from the
    // bindings in force at each call and not from a stored text.
    setPlayerBinding(InputAction::pause, InputDevice::key, GLFW_KEY_TAB);
    EXPECT_NE(joined(flow.keyLines(playing)).find("Tab resume"), std::string::npos) << "the key line follows";
}

// Without a sound device K changes nothing heard: the ready screen and the round played do not offer it, and
// offer everything else they offer with a device.
TEST_F(Bindings, WithoutASoundDeviceTheKeyLineDoesNotOfferTheSoundKey)
{
    RoundView heard;
    RoundView silent;
    silent.soundDevice = false;
    MenuFlow flow;
    // The strings only label failures. The screen itself changes through playerActed at the end of
    // the first pass, which takes the flow from ready to playing.
    for (const char* screen : {"ready", "playing"}) {
        const std::string withDevice = joined(flow.keyLines(heard));
        const std::string without = joined(flow.keyLines(silent));
        EXPECT_NE(withDevice.find("K sound"), std::string::npos) << screen << ": " << withDevice;
        EXPECT_EQ(without.find("sound"), std::string::npos) << screen << ": " << without;
        for (const char* offered : {"W A S D walk", "P pause", "R new round", "Esc quit"}) {
            // Compares presence, not the phrases themselves: a screen may leave a phrase out, but
            // then it has to be out with and without a device.
            EXPECT_EQ(withDevice.find(offered) != std::string::npos, without.find(offered) != std::string::npos)
                << screen << ": " << offered << "\n"
                << withDevice << without;
        }
        flow.playerActed();
    }
    // A rebound sound key is left out all the same.
    setPlayerBinding(InputAction::mute, InputDevice::key, GLFW_KEY_M);
    EXPECT_EQ(joined(flow.keyLines(silent)).find("sound"), std::string::npos) << joined(flow.keyLines(silent));
}

TEST(MenuFlow, TheBestTimesScreenListsTheTableOfTheDifficulty)
{
    MenuFlow flow = inMenu();
    flow.click(static_cast<std::size_t>(MenuRow::bestTimes));
    // Times are tenths of a second: 248 is 24.8 seconds, shown as 0:24.8, and 301 is 0:30.1. The
    // places shown count from 1.
    const BestTimesTable table({{248, "2026-12-17"}, {301, "2026-12-18"}});
    RoundView round;
    round.bestTenths = 248;
    const std::optional<MenuView> view = flow.view(round, table);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title, "Best times (standard)");
    EXPECT_EQ(view->lines, (std::vector<std::string>{"1.  0:24.8   2026-12-17", "2.  0:30.1   2026-12-18"}));
    MenuFlow ready;
    const std::optional<MenuView> readyView = ready.view(round, table);
    ASSERT_TRUE(readyView);
    EXPECT_NE(joined(readyView->lines).find("Best time: 0:24.8"), std::string::npos) << joined(readyView->lines);
    EXPECT_NE(joined(readyView->footer).find("W A S D walk"), std::string::npos) << "the ready screen shows the keys";
}

}  // namespace
