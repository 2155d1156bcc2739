// The flash at the crosshair that tells the player a shot struck a target: lit in the very frame of the hit,
// fading over a fraction of a second of game time.
#pragma once

#include "SceneEvents.h"

#include <span>

// How long the cue lasts, in milliseconds of game time.
inline constexpr float hitCueMs = 250.0f;

// Owned by the frame loop for the whole run. Game time only: a paused game holds the cue where it is, and a
// replay shows it in the same frames.
class HitCue {
public:
    // After a running frame's update, with that frame's time and events: a struck target lights the cue at full
    // strength; otherwise it fades by the frame's time.
    void advance(float frameMs, std::span<const SceneEvent> events);
    // A new round: no cue left over.
    void clear() { remainingMs_ = 0.0f; }
    // 1 in the frame of the hit, falling in step with game time to 0 once hitCueMs have passed since.
    float strength() const { return remainingMs_ / hitCueMs; }

private:
    float remainingMs_ = 0.0f;
};
