// The front end of a player's run.
#include "FrontEnd.h"

#include "ConsoleText.h"
#include "KeyBindings.h"
#include "Log.h"
#include "Overlay.h"
#include "RoundControl.h"
#include "SettingsFile.h"
#include "SettingsWriteBack.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace {

namespace fs = std::filesystem;

// A key bound to nothing yields an empty optional, which equals no action, so it needs no test of
// its own.
bool isAction(int key, int mods, InputAction action)
{
    return keyAction(key, mods) == action;
}

// The events that act on the window or the run rather than start a round: they never end the ready screen.
bool isWindowCommand(int key, int mods)
{
    const std::optional<InputAction> action = keyAction(key, mods);
    // An unbound key is no window command, so takeKey lets a press of it end the ready screen like
    // any other.
    if (!action) return false;
    switch (*action) {
    case InputAction::quit:
    case InputAction::pause:
    case InputAction::restart:
    case InputAction::overlay:
    case InputAction::developerPanel:
    case InputAction::fullscreen:
    case InputAction::screenshot:
    case InputAction::mute:
    case InputAction::reloadShaders: return true;
    default: return false;
    }
}

// takeKey uses this to let the release of a movement key through to the game while the menu is
// open.
bool isMovement(int key, int mods)
{
    const std::optional<InputAction> action = keyAction(key, mods);
    return action == InputAction::walkForward || action == InputAction::walkLeft || action == InputAction::walkBack ||
           action == InputAction::walkRight || action == InputAction::up || action == InputAction::down;
}

// Works on fixed keys and not on the bindings, so the menu can still be steered after the player
// has rebound the walking keys. takeKey tests the pause key and the window commands first, so a
// key bound to one of those does not arrive here as a menu move.
std::optional<MenuMove> menuMoveOf(int key)
{
    switch (key) {
    case GLFW_KEY_UP: return MenuMove::up;
    case GLFW_KEY_DOWN: return MenuMove::down;
    case GLFW_KEY_LEFT: return MenuMove::left;
    case GLFW_KEY_RIGHT: return MenuMove::right;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
    case GLFW_KEY_SPACE: return MenuMove::accept;
    case GLFW_KEY_BACKSPACE: return MenuMove::back;
    case GLFW_KEY_DELETE: return MenuMove::clear;
    default: return std::nullopt;
    }
}

// True only in the frame where the button goes down; comparing with the previous frame keeps a
// held button from acting again in each frame.
bool pressedNow(const GamepadState& previous, const GamepadState& pad, int button)
{
    return pad.buttons[static_cast<std::size_t>(button)] && !previous.buttons[static_cast<std::size_t>(button)];
}

// The left stick pushed past half its throw along an axis, this frame and not the last: one step of the menu.
int stickStep(const GamepadState& previous, const GamepadState& pad, int axis)
{
    const float now = pad.axes[static_cast<std::size_t>(axis)];
    const float before = previous.axes[static_cast<std::size_t>(axis)];
    // Going from 0.4 to 0.6 gives one step and 0.6 to 0.7 none; the stick must come back to 0.5 or
    // less before it can step this way again.
    if (now > 0.5f && before <= 0.5f) return 1;
    if (now < -0.5f && before >= -0.5f) return -1;
    return 0;
}

// Tells whether a pad is being used at all. The first four axes are the sticks, which count in
// both directions. The last two are the triggers, which rest at -1 in GLFW, so they are compared
// without fabs against a threshold of their own.
bool padActs(const GamepadState& pad)
{
    if (!pad.connected) return false;
    for (bool held : pad.buttons) {
        if (held) return true;
    }
    for (std::size_t axis = 0; axis < 4; ++axis) {
        if (std::fabs(pad.axes[axis]) > gamepadDeadZone) return true;
    }
    return pad.axes[4] > gamepadTriggerThreshold || pad.axes[5] > gamepadTriggerThreshold;
}

const char* onOffWord(bool on)
{
    return on ? "true" : "false";
}

ReplayInput replayKey(int key, int action, int mods = 0)
{
    return ReplayInput{ReplayInput::Kind::key, key, action, mods};
}

// A key event as the table's defaults know it: the default key of the action it is bound to, or nothing for a key
// that is bound to nothing now.
std::vector<ReplayInput> replayOfKey(int key, int action, int mods)
{
    const std::optional<InputAction> bound = keyAction(key, mods);
    if (!bound) return {};
    // A key that still has its default meaning is passed on as it came. For a rebound action the
    // default key stands in: if the player moved an action from F to G, a press of G is told as a
    // press of F.
    if (!isPlayerBound(*bound)) return {replayKey(key, action, mods)};
    const std::optional<InputChord> chord = defaultChord(*bound);
    // An action whose default is a mouse button cannot be told as a key event, so nothing is
    // passed on.
    if (!chord || chord->device != InputDevice::key) return {};
    return {replayKey(chord->code, action, chord->mods)};
}

// Does for mouse buttons what replayOfKey does for keys. A button the player gave to an action
// whose default is a key yields nothing.
std::vector<ReplayInput> replayOfButton(int button, int action)
{
    const std::optional<InputAction> bound = mouseButtonAction(button);
    if (!bound) return {};
    if (!isPlayerBound(*bound)) return {ReplayInput{ReplayInput::Kind::mouseButton, button, action, 0}};
    const std::optional<InputChord> chord = defaultChord(*bound);
    if (!chord || chord->device != InputDevice::mouseButton) return {};
    return {ReplayInput{ReplayInput::Kind::mouseButton, chord->code, action, 0}};
}

// The round's own pause key as a replay knows it, released: it holds or frees the world as the front end did.
ReplayInput replayPause()
{
    // The key is fixed, not looked up in the player's bindings, since a replay knows the defaults.
    // It is a release because the pause key acts when it is let go, as in takeKey.
    return replayKey(GLFW_KEY_P, GLFW_RELEASE);
}

}  // namespace

// Starts from the options passed in and replaces only what the file states validly, so a missing
// file or an odd text scale leaves the given value. Besides returning the options it has a lasting
// effect: the key settings are installed through setPlayerBinding.
PlayerOptions readFrontEndSettings(const fs::path& file, PlayerOptions options)
{
    std::error_code error;
    // The overload with an error code reports a path that cannot be examined as no regular file
    // instead of throwing.
    if (!fs::is_regular_file(file, error)) return options;
    const SettingsFile settings = SettingsFile::atPath(file.string());
    const float scale = settings.getFloat("hud", "text_scale", options.hudTextScale);
    // Both limits are allowed. A NaN fails both comparisons and so ends in the warning as well.
    if (scale >= minimumHudTextScale && scale <= maximumHudTextScale) {
        options.hudTextScale = scale;
    } else {
        logWarning("HUD setting 'text_scale' = " + printableText(settings.getString("hud", "text_scale", "")) +
                   " is not between " + formattedNumber(minimumHudTextScale) + " and " +
                   formattedNumber(maximumHudTextScale) + "; using " + formattedNumber(options.hudTextScale));
    }
    options.hudShown = settings.getBoolean("hud", "shown", options.hudShown);
    const std::string difficulty = settings.getString("round", "difficulty", "");
    if (const std::optional<Difficulty> named = difficultyNamed(difficulty)) {
        options.difficulty = *named;
    } else if (!difficulty.empty()) {
        logWarning("Round setting 'difficulty' = " + printableText(difficulty) +
                   " is not gentler, standard or harder; using standard");
    }
    for (InputAction action : rebindableActions()) {
        const std::string name = settings.getString("keys", std::string(actionSettingName(action)), "default");
        // "default" is what writeBindings stores for an action the player has not rebound; it
        // leaves the game's own binding in force without a warning.
        if (name == "default" || name.empty()) continue;
        const std::optional<InputChord> chord = chordNamed(name, action);
        if (!chord || !setPlayerBinding(action, chord->device, chord->code)) {
            logWarning("Key setting '" + std::string(actionSettingName(action)) + "' = " + printableText(name) +
                       " names no key or button for it; keeping its default");
        }
    }
    return options;
}

FrontEnd::FrontEnd(const FrontEndSetup& setup) : setup_(setup)
{
    if (!setup_.active) return;
    // A measured run takes built-in options and does not read the player's file, so that file
    // cannot change what is measured.
    const PlayerOptions options =
        measured() ? PlayerOptions{}
                   : readFrontEndSettings(setup_.settingsFolder / frontEndSettingsName, setup_.options);
    flow_ = MenuFlow(options);
    playedDifficulty_ = options.difficulty;
    if (measured()) {
        // The flow starts on the ready screen, so that screen needs no step. Playing needs
        // playerActed, and any other measured screen needs the pause after it too, in this order.
        if (*setup_.measuredScreen != FrontScreen::ready) flow_.playerActed();
        if (*setup_.measuredScreen != FrontScreen::playing && *setup_.measuredScreen != FrontScreen::ready) {
            flow_.togglePause();
        }
    } else {
        // Each difficulty has its own file of best times. A measured run leaves bestTimes_ empty,
        // and the methods below take that to mean that there is no table.
        bestTimes_.emplace(setup_.dataFolder / bestTimesFileNameFor(playedDifficulty_));
        // The ready screen holds the world from the first frame.
        replayQueued_.push_back(replayPause());
    }
    if (setup_.overlay != nullptr) {
        // hudAsked shows the HUD even when the saved option hides it.
        setup_.overlay->setShown(options.hudShown || setup_.hudAsked);
        setup_.overlay->setTextScale(options.hudTextScale);
    }
    rebuildView();
}

// Returns true when the front end keeps the key from the game. takeKey makes that decision; this
// method notes the state around it and tells the replay. A key that was taken becomes an empty
// event, so the replay does not see a key that the round never got.
bool FrontEnd::handleKey(int key, int action, int mods)
{
    if (!setup_.active || measured()) return false;
    // Must be read before takeKey, which may start, pause or free the round; tellReplay needs both
    // sides of the change.
    const bool heldBefore = flow_.holdsWorld();
    const bool restart = isAction(key, mods, InputAction::restart) && action == GLFW_RELEASE;
    const bool taken = takeKey(key, action, mods);
    std::vector<ReplayInput> event = taken ? std::vector<ReplayInput>{} : replayOfKey(key, action, mods);
    // The restart key of a world held (the ready screen): the replay's paused round would not take it.
    if (restart && !taken && heldBefore && flow_.holdsWorld()) {
        // The replay gets pause, restart, pause: the first frees its round, the last holds it
        // again. As the world is held both before and after, tellReplay adds no pause of its own
        // here.
        event.insert(event.begin(), replayPause());
        event.push_back(replayPause());
    }
    tellReplay(heldBefore, true, std::move(event));
    return taken;
}

// Translates what just happened into inputs a replay can follow. The order is the point: a pause
// that frees the world comes before the event and one that holds it comes last, so the event falls
// into a running round. A walk key that ends the ready screen becomes the pause release and then
// the key press.
void FrontEnd::tellReplay(bool heldBefore, bool replacesEvent, std::vector<ReplayInput> event)
{
    const bool heldAfter = flow_.holdsWorld();
    std::vector<ReplayInput> inputs;
    if (heldBefore && !heldAfter) inputs.push_back(replayPause());
    inputs.insert(inputs.end(), event.begin(), event.end());
    inputs.insert(inputs.end(), replayRequests_.begin(), replayRequests_.end());
    // Cleared even when no sink is set, so that old requests do not surface with a later event.
    replayRequests_.clear();
    if (!heldBefore && heldAfter) inputs.push_back(replayPause());
    if (replay_) {
        // An empty list still goes out when it replaces an event, because that is how the sink
        // learns that the event is dropped. With nothing to replace and nothing to add, the call
        // is skipped.
        if (replacesEvent || !inputs.empty()) replay_(replacesEvent, inputs);
    } else if (!framesBegun_) {
        // Until the first frame the inputs wait here for a sink; after that, without a sink, they
        // are dropped.
        replayQueued_.insert(replayQueued_.end(), inputs.begin(), inputs.end());
    }
}

// Has to be called before the first beforeUpdate, which empties the queue. The queue already holds
// the constructor's pause; a sink that missed it would have a running world where the front end
// shows the ready screen.
void FrontEnd::setReplaySink(ReplaySink sink)
{
    if (!setup_.active || measured()) return;
    replay_ = std::move(sink);
    if (!replayQueued_.empty()) replay_(false, replayQueued_);
    replayQueued_.clear();
}

// Tries the states in order of priority: waiting for a new binding, an open menu, the pause key,
// then play. True means that the game must not see the key. In play the key goes through even when
// it also changes the flow.
bool FrontEnd::takeKey(int key, int action, int mods)
{
    const bool quit = isAction(key, mods, InputAction::quit);
    // While a binding is awaited, each key except quit is swallowed, and only a press binds.
    // Swallowing the release as well keeps the newly bound key from acting in the menu when it is
    // let go.
    if (flow_.rebinding() && !quit) {
        if (action == GLFW_PRESS) apply(flow_.bind(InputDevice::key, key));
        rebuildView();
        return true;
    }
    // The pause key toggles on release, while its press and repeats are taken without effect, so
    // one stroke gives one toggle.
    const bool pauseKey = isAction(key, mods, InputAction::pause);
    if (flow_.takesInput()) {
        // Quitting, the screenshot, fullscreen, the HUD and the sound act in the menu as anywhere.
        if (quit || (isWindowCommand(key, mods) && !pauseKey && !isAction(key, mods, InputAction::restart))) {
            return false;
        }
        // Held keys keep following the keyboard, so that none is left held when it is let go in the menu.
        if (action == GLFW_RELEASE && isMovement(key, mods)) return false;
        if (pauseKey && action == GLFW_RELEASE) flow_.togglePause();
        // Repeats count as well as presses, so holding an arrow key keeps moving through the menu.
        if (action != GLFW_RELEASE && !pauseKey) {
            if (const std::optional<MenuMove> move = menuMoveOf(key)) apply(flow_.move(*move));
        }
        rebuildView();
        return true;
    }
    if (pauseKey) {
        if (action == GLFW_RELEASE) flow_.togglePause();
        rebuildView();
        return true;
    }
    // The key is not taken, so the game receives the same release and starts the round while the
    // flow returns to its new-round state.
    if (isAction(key, mods, InputAction::restart) && action == GLFW_RELEASE) {
        // The game starts the new round at its point of the frame; it waits on the ready screen.
        flow_.newRound();
    } else if (action == GLFW_PRESS && !isWindowCommand(key, mods)) {
        // Only presses count, so letting go of a key that was already down does not end the ready
        // screen.
        flow_.playerActed();
    }
    rebuildView();
    return false;
}

// The mouse counterpart of handleKey: same order, same meaning of the result.
bool FrontEnd::handleMouseButton(int button, int action)
{
    if (!setup_.active || measured()) return false;
    const bool heldBefore = flow_.holdsWorld();
    const bool taken = takeMouseButton(button, action);
    tellReplay(heldBefore, true, taken ? std::vector<ReplayInput>{} : replayOfButton(button, action));
    return taken;
}

bool FrontEnd::takeMouseButton(int button, int action)
{
    // The press that binds returns before mouseDown_ and mousePressed_ are set, so it does not
    // also click the menu entry under the cursor.
    if (flow_.rebinding() && action == GLFW_PRESS) {
        apply(flow_.bind(InputDevice::mouseButton, button));
        rebuildView();
        return true;
    }
    if (flow_.takesInput()) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) {
            mouseDown_ = action == GLFW_PRESS;
            // A click between two frames is still seen down for one frame, then up: the menu takes it.
            if (action == GLFW_PRESS) mousePressed_ = true;
        }
        // A release still reaches the game, so that no button stays held once the menu is left.
        return action != GLFW_RELEASE;
    }
    // The press that ends the ready screen still goes on to the game, since false is returned.
    if (action == GLFW_PRESS) {
        flow_.playerActed();
        rebuildView();
    }
    return false;
}

// The menu swallows scrolling without using it. The replay is told of an event replaced by
// nothing; passing true for heldBefore means that a world held now adds no pause input.
bool FrontEnd::handleScroll()
{
    if (!setup_.active || measured() || !flow_.takesInput()) return false;
    tellReplay(true, true, {});
    return true;
}

// Only losing the focus has an effect; getting it back does not resume the round. The message is
// logged only if the screen really changed, so losing focus while already paused stays silent.
void FrontEnd::focusChanged(bool focused)
{
    if (!setup_.active || measured() || focused) return;
    const FrontScreen before = flow_.screen();
    const bool heldBefore = flow_.holdsWorld();
    flow_.focusLost();
    if (flow_.screen() != before) logInfo("Paused: the window lost the focus");
    // No input event lies behind a focus change, so there is none to replace; a pause is added
    // only if the world went from free to held.
    tellReplay(heldBefore, false, {});
    rebuildView();
}

// Runs once per frame before the world moves on. It takes in the round's state, lets the pad act
// on the flow, tells the replay and rebuilds the view. The result says whether the world may
// advance, which is always so when the front end is inactive.
bool FrontEnd::beforeUpdate(const GamepadState& previous, const GamepadState& pad, std::size_t targetCount,
                            const char* roundState)
{
    if (!setup_.active) return true;
    // Stored before the view is rebuilt below, because roundView reads them from the members.
    targetCount_ = targetCount;
    roundState_ = roundState;
    // A sink set from now on would come too late: what came before is not kept for it.
    framesBegun_ = true;
    replayQueued_.clear();
    const bool heldBefore = flow_.holdsWorld();
    if (pad.connected && !measured()) {
        // Start is tested ahead of the menu, so a frame that opens or closes the pause does not
        // also move the selection.
        if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_START)) {
            flow_.togglePause();
        } else if (flow_.takesInput()) {
            const int vertical = stickStep(previous, pad, GLFW_GAMEPAD_AXIS_LEFT_Y);
            const int horizontal = stickStep(previous, pad, GLFW_GAMEPAD_AXIS_LEFT_X);
            // GLFW reports a stick pushed up as negative. Joining the pad's cross and the stick
            // with "or" makes one step even if both act in the same frame.
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_DPAD_UP) || vertical < 0) apply(flow_.move(MenuMove::up));
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_DPAD_DOWN) || vertical > 0) {
                apply(flow_.move(MenuMove::down));
            }
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_DPAD_LEFT) || horizontal < 0) {
                apply(flow_.move(MenuMove::left));
            }
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT) || horizontal > 0) {
                apply(flow_.move(MenuMove::right));
            }
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_A)) apply(flow_.move(MenuMove::accept));
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_B)) apply(flow_.move(MenuMove::back));
            if (pressedNow(previous, pad, GLFW_GAMEPAD_BUTTON_X)) apply(flow_.move(MenuMove::clear));
        } else if (flow_.screen() == FrontScreen::ready && padActs(pad) && !(previous == pad && padActs(previous))) {
            // A pad state that was already active and has not changed since the last frame does
            // not count, so a button still held from the previous round does not skip the ready
            // screen.
            flow_.playerActed();
        }
    }
    tellReplay(heldBefore, false, {});
    rebuildView();
    // This must follow rebuildView, which replaces menu_ as a whole and would discard the cursor
    // and button written here.
    if (menu_ && flow_.takesInput() && setup_.window != nullptr && !measured()) {
        double x = 0.0;
        double y = 0.0;
        glfwGetCursorPos(setup_.window, &x, &y);
        menu_->cursorX = static_cast<float>(x);
        menu_->cursorY = static_cast<float>(y);
        // For a press and release between two frames mouseDown_ is already false, but
        // mousePressed_ still reports the button down once. Clearing it below makes the next frame
        // see the button up.
        menu_->mouseDown = mouseDown_ || mousePressed_;
        mousePressed_ = false;
    }
    return !flow_.holdsWorld();
}

void FrontEnd::describe(OverlayModel& model) const
{
    if (!setup_.active) return;
    model.keyLines = flow_.keyLines(roundView());
    if (bestTimes_) {
        // Best times are kept in tenths of a second and the overlay wants milliseconds: 1234
        // tenths become 123400 ms. Without a table or a time, bestMs keeps the value it came with.
        if (const std::optional<BestTime> best = bestTimes_->table().best()) model.bestMs = best->tenths * 100;
    }
    model.noSoundDevice = !soundDevice_;
    model.stackedMarkers = true;
    model.lostLine =
        "Round lost: a target reached you. " + currentInputNames(InputAction::restart) + " starts a new round";
}

// Collects what the overlay reports about the mouse in the menu, applies it and hands the game the
// requests gathered since the last call.
FrontEndRequests FrontEnd::afterFrame()
{
    if (!setup_.active) return {};
    const bool heldBefore = flow_.holdsWorld();
    if (setup_.overlay != nullptr && menu_ && !measured()) {
        const MenuAnswer answer = setup_.overlay->takeMenuAnswer();
        if (answer.dragged) apply(flow_.drag(*answer.dragged, answer.fraction));
        // A drag wins over a click reported with it, so moving a slider does not also activate an
        // entry.
        if (answer.clicked && !answer.dragged) apply(flow_.click(*answer.clicked));
        if (answer.dragged || answer.clicked) rebuildView();
    }
    // Comes after the answers are applied, because apply queues the replay inputs that are sent
    // here.
    tellReplay(heldBefore, false, {});
    FrontEndRequests requests = requests_;
    // Resetting the collection hands each request out once; otherwise a fullscreen toggle would be
    // repeated every frame.
    requests_ = FrontEndRequests{};
    return requests;
}

// Tells the flow that a new round has begun, so that the replay and the best times can follow.
void FrontEnd::roundStarted()
{
    if (!setup_.active || measured()) return;
    const bool heldBefore = flow_.holdsWorld();
    flow_.newRound();
    tellReplay(heldBefore, false, {});
    // A difficulty chosen during a round changes the table only here, so a round cleared before
    // then is still entered under the difficulty it was played at.
    if (flow_.options().difficulty != playedDifficulty_) {
        playedDifficulty_ = flow_.options().difficulty;
        bestTimes_.emplace(setup_.dataFolder / bestTimesFileNameFor(playedDifficulty_));
    }
    rebuildView();
}

// Returns std::nullopt when there is no table, as in an inactive front end or a measured run;
// nothing is recorded then.
std::optional<ClearedRound> FrontEnd::addClearedRound(int64_t roundMs, const std::string& date)
{
    if (!bestTimes_) return std::nullopt;
    return bestTimes_->addClearedRound(roundMs, date);
}

// Carries out what a menu step asked for and queues the matching replay inputs. They are not sent
// from here: the caller has to go on to tellReplay, which puts them in order with the pauses.
void FrontEnd::apply(MenuRequest request)
{
    switch (request) {
    case MenuRequest::none: break;
    case MenuRequest::newRound:
        if (setup_.round != nullptr) setup_.round->requestRestart();
        // A replay's round, paused, takes the restart key between two releases of the pause key.
        replayRequests_.insert(replayRequests_.end(),
                               {replayPause(), replayKey(GLFW_KEY_R, GLFW_RELEASE), replayPause()});
        break;
    case MenuRequest::quit:
        if (setup_.window != nullptr) glfwSetWindowShouldClose(setup_.window, GLFW_TRUE);
        // The replay is told to quit by the fixed Escape key, whatever input led to the request.
        replayRequests_.push_back(replayKey(GLFW_KEY_ESCAPE, GLFW_RELEASE));
        break;
    case MenuRequest::optionsChanged: applyOptions(setup_.options); break;
    case MenuRequest::bindingsChanged: writeBindings(); break;
    }
}

// Compares the menu's options with the previous ones group by group and writes only the groups
// that changed. Look, volume and fullscreen are also put into requests_, which the game receives
// from afterFrame; the overlay is updated directly.
void FrontEnd::applyOptions(const PlayerOptions& before)
{
    const PlayerOptions& now = flow_.options();
    if (now.lookSensitivity != before.lookSensitivity || now.invertLook != before.invertLook) {
        writeFile(
            setup_.names.camera, "camera",
            {{"look_sensitivity", formattedNumber(now.lookSensitivity)}, {"invert_look", onOffWord(now.invertLook)}});
        requests_.look = FrontEndRequests::Look{now.lookSensitivity, now.invertLook};
    }
    if (now.volume != before.volume) {
        writeFile(setup_.names.audio, "audio", {{"volume", formattedNumber(now.volume)}});
        requests_.volume = now.volume;
    }
    if (now.fullscreen != before.fullscreen) {
        writeFile(setup_.names.window, "window", {{"fullscreen", onOffWord(now.fullscreen)}});
        // Flipped and not set, so two changes before the next afterFrame cancel out and the window
        // stays as it is.
        requests_.toggleFullscreen = !requests_.toggleFullscreen;
        replayRequests_.push_back(replayKey(GLFW_KEY_F11, GLFW_RELEASE));
    }
    // The HUD and round sections are written together when any of these three options changes,
    // both to the front end's own settings file.
    if (now.hudTextScale != before.hudTextScale || now.hudShown != before.hudShown ||
        now.difficulty != before.difficulty) {
        writeFile(frontEndSettingsName, "hud",
                  {{"text_scale", formattedNumber(now.hudTextScale)}, {"shown", onOffWord(now.hudShown)}});
        writeFile(frontEndSettingsName, "round", {{"difficulty", std::string(difficultyName(now.difficulty))}});
    }
    if (setup_.overlay != nullptr) {
        // When this change is to the shown option itself, its new value alone decides. For a
        // change to something else, hudAsked still keeps the HUD visible.
        setup_.overlay->setShown(now.hudShown || (setup_.hudAsked && before.hudShown == now.hudShown));
        setup_.overlay->setTextScale(now.hudTextScale);
    }
    // This must stay the last step: apply passes setup_.options itself as before, so an earlier
    // assignment would make every comparison above find no change.
    setup_.options = now;
}

void FrontEnd::writeBindings()
{
    // The player's own bindings by name; the others as "default", so that they follow the game's.
    std::vector<std::pair<std::string, std::string>> values;
    // All rebindable actions are written each time, so a binding the player has cleared is
    // replaced by "default" in the file. The names stored for the others are what
    // readFrontEndSettings hands to chordNamed at the next start.
    for (InputAction action : rebindableActions()) {
        values.emplace_back(std::string(actionSettingName(action)),
                            isPlayerBound(action) ? currentInputNames(action) : std::string("default"));
    }
    writeFile(frontEndSettingsName, "keys", values);
}

// A measured run writes nothing, which leaves the player's files untouched. A failed write is only
// logged; the changed option stays in force for this run.
void FrontEnd::writeFile(const std::string& installedName, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values)
{
    if (measured()) return;
    const std::string failure = writePlayerSettings(setup_.settingsFolder, installedName, section, values);
    // An empty string means success; any other text is the reason for the failure.
    if (!failure.empty()) {
        logWarning("The options could not be written to " +
                   printableText((setup_.settingsFolder / fs::path(installedName).filename()).string()) + ": " +
                   printableText(failure));
    }
}

// Gathers the stored round state for the flow, so that describe and rebuildView work from the same
// values. bestTenths keeps its default when there is no table or no time in it.
RoundView FrontEnd::roundView() const
{
    RoundView view;
    view.roundState = roundState_;
    view.targetCount = targetCount_;
    view.soundDevice = soundDevice_;
    if (bestTimes_) {
        if (const std::optional<BestTime> best = bestTimes_->table().best()) view.bestTenths = best->tenths;
    }
    return view;
}

// The view is a snapshot, not a live picture of the flow, so it has to be rebuilt after each
// change that should be seen.
void FrontEnd::rebuildView()
{
    if (!setup_.active) return;
    // Stands in for the best times when bestTimes_ is empty, as in a measured run, so that the
    // flow still gets a table.
    const BestTimesTable empty;
    menu_ = flow_.view(roundView(), bestTimes_ ? bestTimes_->table() : empty);
}
