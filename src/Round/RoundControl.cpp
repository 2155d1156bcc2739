// The round as the player steers it: pause and resume, a new round on request, and the round's own clock.
#include "RoundControl.h"

const char* roundStateName(RoundState state)
{
    switch (state) {
    case RoundState::cleared: return "cleared";
    case RoundState::lost: return "lost";
    case RoundState::playing: break;
    }
    return "playing";
}

RoundState roundStateOf(bool playerHit, bool allTargetsInactive)
{
    if (playerHit) return RoundState::lost;
    return allTargetsInactive ? RoundState::cleared : RoundState::playing;
}

bool RoundControl::takeRestartRequest()
{
    const bool requested = restartRequested_;
    restartRequested_ = false;
    return requested;
}

void RoundControl::advanceClock(float frameMs, RoundState state)
{
    if (paused_ || state != RoundState::playing) return;
    roundMs_ += static_cast<int64_t>(frameMs);
}

bool RoundControl::takeClear(RoundState state)
{
    if (state != RoundState::cleared || clearTaken_) return false;
    clearTaken_ = true;
    return true;
}
