// Jump state of the player: the take-off impulse, air steering and the landing test.
#include "PlayerStateJump.h"

#include "Log.h"
#include "Player.h"

namespace {
// The player sphere (radius 0.5) resting on the floor's top at y = 0 keeps its centre below this.
constexpr double landedHeight = 0.6;
}  // namespace

// No ray cast: the height recorded by the previous update stands in for ground contact on the flat arena floor.

void PlayerStateJump::enter(Player& player)
{
    logInfo("Player: enter Jump");
    owner = &player;
    lastHeight = player.getPosition().y;
    remaining = duration;
    player.jump(player.getJumpImpulse());
}

void PlayerStateJump::update(Player& player, float yaw, const MovementKeys& keys, float frameTimeMs)
{
    owner = &player;
    if (remaining <= 0.0f && static_cast<double>(lastHeight) <= landedHeight) {
        player.changeState(player.getWalkState());
        return;
    }
    remaining -= frameTimeMs / 1000.0f;
    if (noMovementKeyHeld(keys)) {
        const glm::vec3 v = player.getLinearVelocity();
        player.setLinearVelocity(glm::vec3(0.0f, v.y, 0.0f));
    }
    applyMovement(player, yaw, keys);
    lastHeight = player.getPosition().y;
}
