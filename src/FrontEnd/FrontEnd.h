// The front end of a player's run: the ready screen before each round, the pause menu, the options and key
// rebinding, the best times; it decides whether the keys, buttons and pad go to the menu or to the game. Made
// before the frame loop and called at a few fixed points of the frame. A harness's run (headless, scripted,
// replayed, benchmark, fixed frame time) makes it inactive: then it takes nothing, holds nothing, draws nothing and
// leaves the table of inputs on its defaults, so that those runs stay as they are. A benchmark that asks to
// measure it (--front_end) has it active on one screen, with nothing read, written or taken.
#pragma once

#include "BestTimesFile.h"
#include "Gamepad.h"
#include "MenuFlow.h"
#include "MenuView.h"
#include "OverlayText.h"
#include "PlayerOptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;
class Overlay;
class RoundControl;

// The installed settings files the options write into the player's copies of, as the game reads them.
struct PlayerSettingsNames {
    std::string camera;  // [camera] look_sensitivity, invert_look
    std::string audio;   // [audio] volume
    std::string window;  // [window] fullscreen
};
// The front end's own file in the player's settings folder: the HUD, the difficulty and the keys.
inline constexpr const char* frontEndSettingsName = "player.ini";

struct FrontEndSetup {
    bool active = false;  // a player's run
    GLFWwindow* window = nullptr;
    Overlay* overlay = nullptr;
    RoundControl* round = nullptr;
    std::filesystem::path settingsFolder;  // the player's settings folder (XDG config)
    std::filesystem::path dataFolder;      // the player's data folder (the best times)
    PlayerSettingsNames names;
    PlayerOptions options;  // the look, volume and fullscreen as start-up read them; the rest from player.ini
    bool hudAsked = false;  // the command line or the window settings show the overlay from the start
    // A measurement of the front end: active with this screen held from the first frame to the last, with a new
    // player's options; it reads and writes no file, takes no event and keeps no best times.
    std::optional<FrontScreen> measuredScreen;
};

// What the frame loop carries out for the front end after a frame.
struct FrontEndRequests {
    bool toggleFullscreen = false;
    std::optional<float> volume;
    // The look sensitivity and inverted look the options now have, for the cameras from the next frame on.
    struct Look {
        float sensitivity = 1.0f;
        bool invert = false;
    };
    std::optional<Look> look;
};

// An input as a replay of the session must see it to play the session again: a replay has no front end and plays
// with the table's defaults, so a key the player rebound stands as its action's default key, an event the menu took
// stands as nothing, and the front end's holds of the world stand as the round's own pause key (P), released.
struct ReplayInput {
    enum class Kind { key, mouseButton } kind = Kind::key;
    int code = 0;
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE, GLFW_REPEAT
    int mods = 0;
};
// Where they go: replacing the event being handled (a key or button callback under way), or added to the frame's.
using ReplaySink = std::function<void(bool replacesEvent, const std::vector<ReplayInput>& inputs)>;

// The options read from the text of player.ini, over the given ones (absent keys keep them), and the keys bound.
PlayerOptions readFrontEndSettings(const std::filesystem::path& file, PlayerOptions options);

class FrontEnd {
public:
    explicit FrontEnd(const FrontEndSetup& setup);
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    bool active() const { return setup_.active; }
    bool measured() const { return setup_.measuredScreen.has_value(); }
    const MenuFlow& flow() const { return flow_; }

    // The window's events, before the game sees them: true when the front end took the event (the game then does
    // nothing with it). Escape always reaches the game and quits, as ever.
    bool handleKey(int key, int action, int mods);
    bool handleMouseButton(int button, int action);
    bool handleScroll();
    void focusChanged(bool focused);

    // After the frame's events and the pad's poll, before the world's update: the pad's part (its start button
    // pauses, its d-pad and face buttons steer the menu), and whether the world runs this frame.
    bool beforeUpdate(const GamepadState& previous, const GamepadState& pad, std::size_t targetCount,
                      const char* roundState);
    bool holdsWorld() const { return setup_.active && flow_.holdsWorld(); }
    // Fills what the overlay shows of the front end's part: the key line of the screen shown, the best time, the
    // words of a lost round. Nothing in a harness's run.
    void describe(OverlayModel& model) const;
    // The screen the overlay draws over the frame, or null.
    const MenuView* menuView() const { return menu_ ? &*menu_ : nullptr; }
    // After the frame is drawn: what the mouse did to the menu, and what the loop should carry out.
    FrontEndRequests afterFrame();

    // Whether the sound has a device, once its set-up is done: without one the HUD says so instead of offering K.
    void noteSoundDevice(bool present) { soundDevice_ = present; }

    // A new round has begun (its objects made anew): the difficulty chosen applies from it. What the targets'
    // speeds are multiplied by in it.
    void roundStarted();
    float targetSpeedFactor() const { return ::targetSpeedFactor(playedDifficulty_); }
    // A session being recorded: from now on every event the front end sees, and every hold of the world, is
    // handed to the sink as a replay must see it (what came before, the ready screen's first hold, at once). Set
    // before the first frame.
    void setReplaySink(ReplaySink sink);

    // A cleared round, entered in the table of the difficulty it was played at (a harness's run keeps none).
    std::optional<ClearedRound> addClearedRound(int64_t roundMs, const std::string& date);

private:
    bool takeKey(int key, int action, int mods);
    bool takeMouseButton(int button, int action);
    // The replay's inputs for what happened since heldBefore: the event itself (when not taken) between the pause
    // key for leaving a hold (before it) and for entering one (after it), then handed to the sink.
    void tellReplay(bool heldBefore, bool replacesEvent, std::vector<ReplayInput> event);
    void apply(MenuRequest request);
    void applyOptions(const PlayerOptions& before);
    void writeBindings();
    void writeFile(const std::string& installedName, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& values);
    void rebuildView();
    RoundView roundView() const;
    void openBestTimes();

    FrontEndSetup setup_;
    MenuFlow flow_;
    Difficulty playedDifficulty_ = Difficulty::standard;
    std::optional<BestTimesKeeper> bestTimes_;
    std::optional<MenuView> menu_;
    std::size_t targetCount_ = 0;
    std::string roundState_ = "playing";
    bool soundDevice_ = true;
    bool mouseDown_ = false;
    bool mousePressed_ = false;  // since the last frame
    FrontEndRequests requests_;
    ReplaySink replay_;
    std::vector<ReplayInput> replayQueued_;    // before the sink was set
    bool framesBegun_ = false;                 // the first frame began: nothing is queued any more
    std::vector<ReplayInput> replayRequests_;  // what the menu's requests of this event or frame stand for
};
