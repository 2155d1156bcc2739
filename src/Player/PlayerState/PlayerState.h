// Base of the player's movement states; the player forwards its per-frame update to the current one.
#pragma once

#include "MovementKeys.h"

class Player;

// The base state ignores everything. States are owned by the scene and shared through pointers; a state
// remembers the player it last served.
class PlayerState {
public:
    virtual ~PlayerState() = default;
    virtual void enter(Player&) {}
    // yaw in degrees, frame time in milliseconds.
    virtual void update(Player&, float /*yaw*/, const MovementKeys&, float /*frameTimeMs*/) {}
    Player* getOwner() const { return owner; }

protected:
    Player* owner = nullptr;
};
