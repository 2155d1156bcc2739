// Jumping: an upward impulse on entry, steering in the air, back to walking once low after a minimum time.
#pragma once

#include "PlayerState.h"

class PlayerStateJump : public PlayerState {
public:
    // durationSeconds: the least time a jump lasts before a landing is looked for.
    explicit PlayerStateJump(float durationSeconds = 0.5f) : duration(durationSeconds) {}

    void enter(Player& player) override;
    void update(Player& player, float yaw, const MovementKeys& keys, float frameTimeMs) override;

private:
    float lastHeight = 0.0f;  // body y at the last enter or update
    float duration;
    float remaining = 0.0f;  // seconds left of the minimum jump time
};
