// Walking: steer on the ground, stop at once when no key is held, start a jump on Space.
#pragma once

#include "PlayerState.h"

class PlayerStateWalk : public PlayerState {
public:
    void enter(Player& player) override;
    void update(Player& player, float yaw, const MovementKeys& keys, float frameTimeMs) override;
};
