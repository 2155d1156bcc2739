// Walk state of the player: ground movement and the jump trigger.
#include "PlayerStateWalk.h"

#include "Log.h"
#include "Player.h"

#include <glm/glm.hpp>

// Walking keeps no data of its own; input goes straight to the movement shared with the jump state.
// Releasing every key stops the player horizontally at once, so it never slides on the frictionless
// sphere; holding W and S together leaves the speed as it was.

// The player starts out walking without entering this state, so the line below marks only the returns from a jump.
void PlayerStateWalk::enter(Player& player)
{
    owner = &player;
    logInfo("Player: enter Walk");
}

void PlayerStateWalk::update(Player& player, float yaw, const MovementKeys& keys, float)
{
    owner = &player;
    if (noMovementKeyHeld(keys)) {
        const glm::vec3 v = player.getLinearVelocity();
        player.setLinearVelocity(glm::vec3(0.0f, v.y, 0.0f));
    }
    applyMovement(player, yaw, keys);
    if (keys.space) player.changeState(player.getJumpState());
}
