// Player: body set-up, state switching and the movement shared by the walk and jump states.
#include "Player.h"

#include "PlayerState/PlayerState.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <utility>

// Drives a physics body through interchangeable movement states. Each update runs the current
// state, which calls back into the player to turn, push or launch the body and may swap itself out
// through changeState. Both states share applyMovement, which reads the facing back from the body
// it has just turned.
Player::Player(float moveSpeed, float jumpImpulse, glm::vec3 startPosition, PlayerState* walkState,
               PlayerState* jumpState, RigidBody body)
    : currentState(walkState), walkState(walkState), jumpState(jumpState), moveSpeed(moveSpeed),
      jumpImpulse(jumpImpulse), body(std::move(body))
{
    // The parameter body was moved from above, so this-> is needed to reach the member.
    this->body.setPosition(startPosition);
    this->body.setRotationEuler(glm::vec3(0.0f));
    this->body.getBody()->setAngularFactor(btVector3(0.0f, 0.0f, 0.0f));
}

void Player::update(float yaw, const MovementKeys& keys, float frameTimeMs)
{
    // Bullet skips sleeping bodies when it integrates motion, so a resting player would ignore the
    // state's forces.
    body.activate(true);
    currentState->update(*this, yaw, keys, frameTimeMs);
}

void Player::changeState(PlayerState* state)
{
    currentState = state;
    state->enter(*this);
}

void Player::setYaw(float yaw)
{
    this->yaw = yaw;
    body.setRotationEuler(glm::vec3(0.0f, yaw, 0.0f));
}

void Player::jump(float impulse)
{
    body.applyCentralImpulse(glm::vec3(0.0f, impulse, 0.0f));
}

void Player::setHorizontalForce(float x, float z)
{
    const glm::vec3 f = body.getTotalForce();
    body.setForce(glm::vec3(x, f.y, z));
}

void Player::stopHorizontalMotion()
{
    const glm::vec3 v = body.getLinearVelocity();
    body.setLinearVelocity(glm::vec3(0.0f, v.y, 0.0f));
    setHorizontalForce(0.0f, 0.0f);
}

bool noMovementKeyHeld(const MovementKeys& keys)
{
    // Space or left control alone also counts as held, so the states then skip their horizontal
    // stop.
    return keys.w == 0 && keys.s == 0 && keys.d == 0 && keys.a == 0 && keys.space == 0 && keys.leftControl == 0;
}

void applyMovement(Player& player, float yaw, const MovementKeys& keys)
{
    const float f = (keys.w ? 1.0f : 0.0f) - (keys.s ? 1.0f : 0.0f);
    const float r = (keys.d ? 1.0f : 0.0f) - (keys.a ? 1.0f : 0.0f);
    const float speed = player.getMoveSpeed();

    // Must precede getForward and getRight, or the push would follow the previous yaw.
    player.setYaw(yaw);
    const glm::vec3 forward = player.getForward();
    const glm::vec3 right = player.getRight();
    const float dx = f * forward.x + r * right.x;
    const float dz = f * forward.z + r * right.z;
    // Opposite keys cancel to a zero length, which the division below cannot take.
    if (dx == 0.0f && dz == 0.0f) return;

    const float length = std::sqrt(dx * dx + dz * dz);
    player.setHorizontalForce(dx / length * speed * 10.0f, dz / length * speed * 10.0f);

    const glm::vec3 v = player.getLinearVelocity();
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    if (horizontal > speed) {
        // Scales x and z alike, keeping the direction: at speed 5, (6, 8) becomes (3, 4).
        player.setLinearVelocity(glm::vec3(v.x / horizontal * speed, v.y, v.z / horizontal * speed));
    }
}
