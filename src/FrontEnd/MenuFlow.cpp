// The front end's screens and how a player moves through them.
#include "MenuFlow.h"

#include <GLFW/glfw3.h>

namespace {

const char* onOff(bool on)
{
    return on ? "on" : "off";
}

// Stops at the ends: a step past gentler or harder gives back the same value, and change() relies
// on that equality to see that the end was reached. The standard case leaves the switch for the
// last return, since it has a neighbour on both sides.
Difficulty nextDifficulty(Difficulty difficulty, bool up)
{
    switch (difficulty) {
    case Difficulty::gentler: return up ? Difficulty::standard : Difficulty::gentler;
    case Difficulty::harder: return up ? Difficulty::harder : Difficulty::standard;
    case Difficulty::standard: break;
    }
    return up ? Difficulty::harder : Difficulty::gentler;
}

// The count enumerator stands last in each enum, so its value is the number of rows (5 and 9). A
// new row goes before it, and at the same place in view(), because selected_ is cast to the enum
// by position.
constexpr std::size_t menuRows = static_cast<std::size_t>(MenuRow::count);
constexpr std::size_t optionRows = static_cast<std::size_t>(OptionRow::count);

// The keys screen: one row per action a player may rebind, then the defaults and back.
std::size_t keyRows()
{
    return rebindableActions().size() + 2;
}

// Joins the labels of the other actions in conflict, so two of them read "  (also A, B)". With no
// conflict the text is empty, which view() also uses to decide whether the row carries a warning.
std::string conflictText(InputAction action)
{
    std::string text;
    for (InputAction other : bindingConflicts(action)) {
        text += text.empty() ? "  (also " : ", ";
        const std::string_view label = actionLabel(other);
        text += label.empty() ? "a developer's key" : std::string(label);
    }
    return text.empty() ? text : text + ")";
}

}  // namespace

void MenuFlow::openMenu()
{
    show(FrontScreen::menu);
}

// Puts the choice back to row 0 and drops a waiting rebinding, so that neither carries over to a
// screen with other or fewer rows. A caller that wants another row chosen must set selected_ after
// this call.
void MenuFlow::show(FrontScreen screen)
{
    screen_ = screen;
    selected_ = 0;
    rebinding_.reset();
}

// Pausing on the ready screen opens the menu too, and resuming from there goes straight to the
// round, not back to the ready screen.
void MenuFlow::togglePause()
{
    if (screen_ == FrontScreen::playing || screen_ == FrontScreen::ready) {
        openMenu();
    } else {
        show(FrontScreen::playing);
    }
}

// Gives 0 for the two screens without rows. move() divides by this number, so each screen for
// which takesInput() is true needs at least one row.
std::size_t MenuFlow::rowCount() const
{
    switch (screen_) {
    case FrontScreen::menu: return menuRows;
    case FrontScreen::options: return optionRows;
    case FrontScreen::keys: return keyRows();
    case FrontScreen::bestTimes: return 1;
    case FrontScreen::ready:
    case FrontScreen::playing: break;
    }
    return 0;
}

MenuRequest MenuFlow::move(MenuMove move)
{
    // Besides leaving the keys to the game, this keeps the ready screen and the round, which have
    // no rows, away from the modulo by count below.
    if (!takesInput()) return MenuRequest::none;
    // While an action waits for its key, the choice stays on its row: back gives up the wait,
    // other moves do nothing, and neither leaves the screen.
    if (rebinding_) {
        if (move == MenuMove::back) rebinding_.reset();
        return MenuRequest::none;
    }
    const std::size_t count = rowCount();
    switch (move) {
    // The count is added before 1 is taken away because the index is unsigned. With 5 rows, row 0
    // goes to (0 + 5 - 1) % 5 = 4, the last one.
    case MenuMove::up: selected_ = (selected_ + count - 1) % count; return MenuRequest::none;
    case MenuMove::down: selected_ = (selected_ + 1) % count; return MenuRequest::none;
    case MenuMove::left: return change(false);
    case MenuMove::right: return change(true);
    case MenuMove::accept: return accept();
    case MenuMove::clear:
        // The last two rows of the keys screen stand for no action, so the index is checked before
        // it is used in the list.
        if (screen_ == FrontScreen::keys && selected_ < rebindableActions().size()) {
            clearPlayerBinding(rebindableActions()[selected_]);
            return MenuRequest::bindingsChanged;
        }
        return MenuRequest::none;
    case MenuMove::back:
        switch (screen_) {
        case FrontScreen::menu: show(FrontScreen::playing); break;
        case FrontScreen::options:
        case FrontScreen::bestTimes: show(FrontScreen::menu); break;
        case FrontScreen::keys:
            show(FrontScreen::options);
            // Comes after show(), which has just set the choice to 0: the player lands on the row
            // the keys screen was opened from.
            selected_ = static_cast<std::size_t>(OptionRow::keys);
            break;
        case FrontScreen::ready:
        case FrontScreen::playing: break;
        }
        return MenuRequest::none;
    }
    return MenuRequest::none;
}

MenuRequest MenuFlow::accept()
{
    switch (screen_) {
    case FrontScreen::menu:
        switch (static_cast<MenuRow>(selected_)) {
        case MenuRow::resume: show(FrontScreen::playing); return MenuRequest::none;
        // The flow itself moves only to the ready screen; the caller makes the new round when it
        // gets the request.
        case MenuRow::newRound: show(FrontScreen::ready); return MenuRequest::newRound;
        case MenuRow::options: show(FrontScreen::options); return MenuRequest::none;
        case MenuRow::bestTimes: show(FrontScreen::bestTimes); return MenuRequest::none;
        case MenuRow::quit: return MenuRequest::quit;
        case MenuRow::count: break;
        }
        return MenuRequest::none;
    case FrontScreen::options:
        switch (static_cast<OptionRow>(selected_)) {
        case OptionRow::invertLook:
        case OptionRow::fullscreen:
        case OptionRow::hudShown:
        // Enter has no direction, so it counts as up with wrapping. The three on/off options flip
        // whatever the direction; only the difficulty uses it.
        case OptionRow::difficulty: return change(true, true);
        case OptionRow::keys: show(FrontScreen::keys); return MenuRequest::none;
        case OptionRow::back: show(FrontScreen::menu); return MenuRequest::none;
        // The slider rows end here: accepting or clicking one changes no value.
        default: return MenuRequest::none;
        }
    case FrontScreen::keys:
        if (selected_ < rebindableActions().size()) {
            rebinding_ = rebindableActions()[selected_];
            return MenuRequest::none;
        }
        // The row just after the actions restores the defaults, and the one left after it goes
        // back.
        if (selected_ == rebindableActions().size()) {
            clearPlayerBindings();
            return MenuRequest::bindingsChanged;
        }
        // This takes the ordinary way back: move() and click() both return early while an action
        // waits, so no rebinding is pending here.
        return move(MenuMove::back);
    case FrontScreen::bestTimes: return move(MenuMove::back);
    case FrontScreen::ready:
    case FrontScreen::playing: break;
    }
    return MenuRequest::none;
}

MenuRequest MenuFlow::change(bool up, bool wrap)
{
    if (screen_ != FrontScreen::options) return MenuRequest::none;
    // Kept to compare at the end: a step that changes nothing, such as right on the hardest
    // difficulty, returns none and the caller has nothing to apply.
    const PlayerOptions before = options_;
    switch (static_cast<OptionRow>(selected_)) {
    case OptionRow::lookSensitivity:
        options_.lookSensitivity = steppedLookSensitivity(options_.lookSensitivity, up);
        break;
    case OptionRow::invertLook: options_.invertLook = !options_.invertLook; break;
    case OptionRow::volume: options_.volume = steppedVolume(options_.volume, up); break;
    case OptionRow::fullscreen: options_.fullscreen = !options_.fullscreen; break;
    case OptionRow::hudTextScale: options_.hudTextScale = steppedHudTextScale(options_.hudTextScale, up); break;
    case OptionRow::hudShown: options_.hudShown = !options_.hudShown; break;
    case OptionRow::difficulty: {
        // From harder, up gives harder again: with wrap the choice becomes gentler, without it
        // harder stays and no change is reported.
        const Difficulty next = nextDifficulty(options_.difficulty, up);
        // Enter and the pad's south button go round the three; left and right stop at the ends.
        options_.difficulty = next == options_.difficulty && wrap ? Difficulty::gentler : next;
        break;
    }
    default: break;
    }
    return options_ == before ? MenuRequest::none : MenuRequest::optionsChanged;
}

MenuRequest MenuFlow::click(std::size_t row)
{
    // A click while an action waits for its key is ignored here; a mouse button meant as the new
    // binding goes through bind().
    if (!takesInput() || rebinding_ || row >= rowCount()) return MenuRequest::none;
    selected_ = row;
    return accept();
}

// The row must be one of the options' rows. Dragging on a row without a slider only chooses it.
MenuRequest MenuFlow::drag(std::size_t row, float fraction)
{
    if (screen_ != FrontScreen::options || rebinding_) return MenuRequest::none;
    selected_ = row;
    const PlayerOptions before = options_;
    switch (static_cast<OptionRow>(row)) {
    case OptionRow::lookSensitivity: options_.lookSensitivity = lookSensitivityAt(fraction); break;
    // The place is lowered a little and then stepped up, so a drag goes through the same stepping
    // as the arrow keys: at 0.5 the function gets 0.475.
    case OptionRow::volume: options_.volume = steppedVolume(fraction - 0.025f, true); break;
    case OptionRow::hudTextScale:
        // The fraction is first spread over the range from the smallest to the largest scale, the
        // reverse of the fraction view() works out, then lowered and stepped up like the volume.
        options_.hudTextScale = steppedHudTextScale(
            minimumHudTextScale + fraction * (maximumHudTextScale - minimumHudTextScale) - 0.05f, true);
        break;
    default: break;
    }
    return options_ == before ? MenuRequest::none : MenuRequest::optionsChanged;
}

MenuRequest MenuFlow::bind(InputDevice device, int code)
{
    if (!rebinding_) return MenuRequest::none;
    const InputAction action = *rebinding_;
    // Backspace is kept for giving up, so it cannot be bound from this screen. The old binding
    // stays.
    if (device == InputDevice::key && code == GLFW_KEY_BACKSPACE) {
        rebinding_.reset();
        return MenuRequest::none;
    }
    // A key for an action of the mouse, or a button for a key's action, is not taken: the action still waits.
    if (!setPlayerBinding(action, device, code)) return MenuRequest::none;
    rebinding_.reset();
    return MenuRequest::bindingsChanged;
}

std::optional<MenuView> MenuFlow::view(const RoundView& round, const BestTimesTable& bestTimes) const
{
    MenuView view;
    const std::string best =
        round.bestTenths ? "Best time: " + formatTenths(*round.bestTenths) : std::string("No best time yet");
    const std::string difficulty = "Difficulty: " + std::string(difficultyName(options_.difficulty));
    // The pointer returned holds only until the next row is added, since the vector may move its
    // elements. Each slider is therefore filled in before the following call.
    auto row = [&](std::string label, std::string value = {}) {
        MenuRowView shown;
        shown.label = std::move(label);
        shown.value = std::move(value);
        // Read before the push, the size is the index this row will get, so the row at selected_
        // is the one marked.
        shown.selected = view.rows.size() == selected_;
        view.rows.push_back(std::move(shown));
        return &view.rows.back();
    };
    switch (screen_) {
    case FrontScreen::playing: return std::nullopt;
    case FrontScreen::ready:
        view.title = "Ready";
        view.lines = {"Shoot all " + std::to_string(round.targetCount) + " targets before one reaches you.",
                      best + "   " + difficulty, "", "Move, fire or press a key to start."};
        break;
    case FrontScreen::menu:
        view.title = "Paused";
        view.lines = {best + "   " + difficulty};
        // The order of these calls must follow MenuRow, as accept() finds the row by its index
        // alone.
        row("Resume");
        row("New round");
        row("Options");
        row("Best times");
        row("Quit");
        break;
    case FrontScreen::options: {
        view.title = "Options";
        // These rows follow OptionRow in the same way, for accept(), change() and drag().
        MenuRowView* look = row("Look sensitivity", formattedNumber(options_.lookSensitivity));
        look->slider = true;
        look->fraction = lookSensitivityFraction(options_.lookSensitivity);
        row("Invert look", onOff(options_.invertLook));
        MenuRowView* volume = row("Volume", volumeText(options_.volume));
        volume->slider = true;
        volume->fraction = options_.volume;
        row("Full screen", onOff(options_.fullscreen));
        MenuRowView* text = row("HUD text size", formattedNumber(options_.hudTextScale));
        text->slider = true;
        text->fraction = (options_.hudTextScale - minimumHudTextScale) / (maximumHudTextScale - minimumHudTextScale);
        row("HUD shown", onOff(options_.hudShown));
        row("Difficulty", std::string(difficultyName(options_.difficulty)));
        row("Keys...");
        row("Back");
        view.footer = {"The look applies at once, the difficulty from the next round."};
        break;
    }
    case FrontScreen::keys:
        view.title = "Keys";
        for (InputAction action : rebindableActions()) {
            // An empty optional equals no action, so no row shows as waiting unless a rebinding is
            // under way.
            const bool waiting = rebinding_ == action;
            const std::string conflicts = conflictText(action);
            MenuRowView* shown = row(std::string(actionLabel(action)),
                                     waiting ? "press a key..." : currentInputNames(action) + conflicts);
            // The warning stays while the row waits for a key, although the text of the conflicts
            // is then replaced by the prompt.
            shown->warning = !conflicts.empty();
        }
        row("All keys back to their defaults");
        row("Back");
        break;
    case FrontScreen::bestTimes: {
        view.title = "Best times (" + std::string(difficultyName(options_.difficulty)) + ")";
        std::size_t place = 1;
        // Places are numbered from 1 in the order the table gives its entries; nothing is sorted
        // here.
        for (const BestTime& entry : bestTimes.entries()) {
            view.lines.push_back(std::to_string(place++) + ".  " + formatTenths(entry.tenths) + "   " + entry.date);
        }
        if (bestTimes.entries().empty()) view.lines.emplace_back("No round cleared yet.");
        row("Back");
        break;
    }
    }
    const std::vector<std::string> keys = keyLines(round);
    // Appended, not assigned, so that the options screen keeps its own note above the key line.
    view.footer.insert(view.footer.end(), keys.begin(), keys.end());
    return view;
}

std::vector<std::string> MenuFlow::keyLines(const RoundView& round) const
{
    const std::string pauseKey = currentInputNames(InputAction::pause);
    switch (screen_) {
    case FrontScreen::playing:
        // The screen is still the played one after a round has ended, so the state of the round
        // decides: then a new round is offered in place of the playing keys.
        if (round.roundState != "playing") {
            return {currentInputNames(InputAction::restart) + " new round   " + pauseKey + " menu   Esc quit"};
        }
        return playerKeyLines(80, round.soundDevice);
    case FrontScreen::ready: return playerKeyLines(80, round.soundDevice);
    case FrontScreen::keys:
        if (rebinding_) return {"Press the new key or mouse button   Backspace keeps the old one   Esc quits the game"};
        return {"Up/Down choose   Enter rebind   Delete back to default   Backspace back   Esc quit"};
    case FrontScreen::options:
        return {"Up/Down choose   Left/Right change   Enter select   Backspace back   " + pauseKey + " resume"};
    case FrontScreen::menu:
    case FrontScreen::bestTimes: break;
    }
    return {"Up/Down choose   Enter select   Backspace back   " + pauseKey + " resume   Esc quit"};
}
