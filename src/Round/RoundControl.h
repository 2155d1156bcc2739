// The round as the player steers it: pause and resume, a new round on request, and the round's own clock.
#pragma once

#include <cstdint>

// How the round stands: played, won (every target switched off) or lost (a target reached the player).
enum class RoundState { playing, cleared, lost };

// The word the overlay shows for a state: "playing", "cleared" or "lost".
const char* roundStateName(RoundState state);

// A lost round stays lost even when its last target went off in the same frame: the game stops there.
RoundState roundStateOf(bool playerHit, bool allTargetsInactive);

// Owned by the entry point for the whole run and reached from the window's callbacks; a new round keeps it.
class RoundControl {
public:
    bool paused() const { return paused_; }
    void togglePause() { paused_ = !paused_; }

    // The restart key: the loop starts the new round at one fixed point of the frame, so that a replayed session
    // restarts in the same frame as the session it recorded.
    void requestRestart() { restartRequested_ = true; }
    // Whether a new round was asked for since the last call; clears the request.
    bool takeRestartRequest();
    // The new round has begun: its clock starts again from zero.
    void startRound()
    {
        roundMs_ = 0;
        clearTaken_ = false;
    }

    // Counts the frame's milliseconds while the round is played: not while paused, and no longer once it is won
    // or lost, so that the clock then shows how long the round took.
    void advanceClock(float frameMs, RoundState state);
    // The round's time in whole milliseconds of game time (the frame timer's, so a replay shows the same).
    int64_t roundMs() const { return roundMs_; }

    // True once per round: for the first frame that sees it cleared (its clock then holds the round's time).
    bool takeClear(RoundState state);

private:
    bool paused_ = false;
    bool restartRequested_ = false;
    int64_t roundMs_ = 0;
    bool clearTaken_ = false;
};
