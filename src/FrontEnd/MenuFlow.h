// The front end's screens and how a player moves through them: the ready screen before a round, the round played,
// the pause menu, the options, the keys and the best times. Pure logic, driven by the front end with the keys,
// the pad and the mouse already turned into moves (FrontEnd.h): what shows, what is chosen, what changes.
#pragma once

#include "BestTimes.h"
#include "KeyBindings.h"
#include "MenuView.h"
#include "PlayerOptions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class FrontScreen { ready, playing, menu, options, keys, bestTimes };

// A move through a menu: the arrow keys or the pad's d-pad and stick, Enter or the pad's south button, Backspace
// or the pad's east button.
enum class MenuMove { up, down, left, right, accept, back, clear };

// What a move asks of the game beyond the menu itself.
enum class MenuRequest { none, newRound, quit, optionsChanged, bindingsChanged };

// How the round shown stands, for the key line and the ready screen.
struct RoundView {
    std::string roundState = "playing";  // as the overlay names it
    std::size_t targetCount = 0;
    std::optional<int64_t> bestTenths;  // of the difficulty played
    bool soundDevice = true;            // false: the sound key changes nothing heard, and is not offered
};

class MenuFlow {
public:
    explicit MenuFlow(PlayerOptions options = {}) : options_(options) {}

    FrontScreen screen() const { return screen_; }
    // The world stands still on every screen but the round played.
    bool holdsWorld() const { return screen_ != FrontScreen::playing; }
    // Whether the menu takes the keys and buttons (every screen but the ready screen and the round played).
    bool takesInput() const { return screen_ != FrontScreen::ready && screen_ != FrontScreen::playing; }
    const PlayerOptions& options() const { return options_; }
    // The action waiting for its new key or button, while one is.
    std::optional<InputAction> rebinding() const { return rebinding_; }

    // A new round waits on the ready screen.
    void newRound() { screen_ = FrontScreen::ready; }
    // The player moved, fired or pressed a key on the ready screen: the round begins.
    void playerActed()
    {
        if (screen_ == FrontScreen::ready) screen_ = FrontScreen::playing;
    }
    // P or the pad's start button: the round played pauses into the menu, the menu (any of its screens) resumes.
    void togglePause();
    // The window lost the focus: a round being played pauses into the menu.
    void focusLost()
    {
        if (screen_ == FrontScreen::playing) openMenu();
    }

    MenuRequest move(MenuMove move);
    // The mouse: a row clicked is chosen and accepted; a slider dragged takes its place.
    MenuRequest click(std::size_t row);
    MenuRequest drag(std::size_t row, float fraction);
    // The key or button pressed while an action waits for one; Backspace or the pad's east button gives up.
    MenuRequest bind(InputDevice device, int code);

    // The screen as the overlay draws it (nothing for the round played).
    std::optional<MenuView> view(const RoundView& round, const BestTimesTable& bestTimes) const;
    // What the key line offers on the screen shown: only what works there.
    std::vector<std::string> keyLines(const RoundView& round) const;

    std::size_t selected() const { return selected_; }

private:
    void openMenu();
    void show(FrontScreen screen);
    std::size_t rowCount() const;
    MenuRequest accept();
    // wrap: past the last choice back to the first (Enter on a choice), else it stops there.
    MenuRequest change(bool up, bool wrap = false);

    FrontScreen screen_ = FrontScreen::ready;
    std::size_t selected_ = 0;
    PlayerOptions options_;
    std::optional<InputAction> rebinding_;
};

// The pause menu's rows, the options' rows, in order.
enum class MenuRow : std::size_t { resume, newRound, options, bestTimes, quit, count };
enum class OptionRow : std::size_t {
    lookSensitivity,
    invertLook,
    volume,
    fullscreen,
    hudTextScale,
    hudShown,
    difficulty,
    keys,
    back,
    count
};
