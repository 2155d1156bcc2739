// The run's sound: the player heard in every run that shows its window (a headless run opens no audio device),
// and, for a run that records what it plays, its frames held to the mix.
#pragma once

#include "Benchmark.h"
#include "FrameTimer.h"
#include "GameSettings.h"
#include "MixPacing.h"
#include "RunOptions.h"
#include "SoundPlayer.h"

#include <optional>

class GameSound {
public:
    // Opens the device (its time goes into startup's soundMs).
    GameSound(const RunOptions& run, const GameSettings& settings, StartupPhaseTimes& startup);

    // Before the frame, outside its measured time: the wait is the mix's, not the game's work.
    void beforeFrame();
    // The frame's game time, once ticked.
    void startFrame(float frameTimeMs);
    // After the frame's update: the listener at the shown camera, each of the frame's events at its place, the
    // mute key followed. Its time goes into phases.soundMs.
    void play(FramePhaseTimes& phases);
    // The last frame's effects are in the mix before the files are written and the device closes.
    void finish();
    // The player's volume, from the menu.
    void setVolume(float volume);
    // Whether the sound is known to have no device (its set-up done and none found).
    bool knownSilent();

private:
    std::optional<SoundPlayer> sound_;
    // A run that records what it plays can hold its frames to the mix; a player's run never waits for it.
    std::optional<MixPacing> pacing_;
    double gameSeconds_ = 0.0;        // the game time of the frames run so far
    double frameStartSeconds_ = 0.0;  // the game time at this frame's start
};
