// The player: a physics sphere steered by the movement keys and the camera's yaw through its movement states.
#pragma once

#include "MovementKeys.h"
#include "RigidBody.h"

#include <glm/glm.hpp>

class PlayerState;

// Moves its body only through forces and velocities. The states are owned by the caller and must outlive
// the player; the player holds a copy of the body, sharing the caller's Bullet body.
class Player {
public:
    // moveSpeed: top horizontal speed in units per second, also the scale of the driving force.
    // jumpImpulse: upward impulse of a jump. The body is placed at startPosition, unrotated, and can no
    // longer turn under contact forces. Starts in walkState without entering it.
    Player(float moveSpeed, float jumpImpulse, glm::vec3 startPosition, PlayerState* walkState, PlayerState* jumpState,
           RigidBody body);

    // Wakes the body and runs the current state. yaw in degrees (the follow camera's), frame time in ms.
    void update(float yaw, const MovementKeys& keys, float frameTimeMs);
    // Switches first, then enters the new state.
    void changeState(PlayerState* state);
    // Turns the body about +Y to yaw degrees.
    void setYaw(float yaw);
    void jump(float impulse);
    // Replaces the horizontal force, keeping the vertical one.
    void setHorizontalForce(float x, float z);
    // Drops the horizontal velocity and driving force while nobody steers the player (a free camera is in
    // use); gravity and contacts still act on the body.
    void stopHorizontalMotion();

    glm::vec3 getPosition() const { return body.getPosition(); }
    glm::vec3 getForward() const { return body.getForward(); }
    glm::vec3 getRight() const { return body.getRight(); }
    glm::vec3 getUp() const { return body.getUp(); }
    glm::vec3 getLinearVelocity() const { return body.getLinearVelocity(); }
    void setLinearVelocity(const glm::vec3& v) { body.setLinearVelocity(v); }
    // The body as a transform, for parenting the handgun and reading the world pose.
    RigidBody& getRigidBody() { return body; }
    const RigidBody& getRigidBody() const { return body; }
    float getMoveSpeed() const { return moveSpeed; }
    float getJumpImpulse() const { return jumpImpulse; }
    float getYaw() const { return yaw; }
    PlayerState* getCurrentState() const { return currentState; }
    PlayerState* getWalkState() const { return walkState; }
    PlayerState* getJumpState() const { return jumpState; }

private:
    PlayerState* currentState;
    PlayerState* walkState;
    PlayerState* jumpState;
    float moveSpeed;
    float jumpImpulse;
    float yaw = 0.0f;
    RigidBody body;
};

// True when none of the six movement keys is held.
bool noMovementKeyHeld(const MovementKeys& keys);

// Shared by both states: faces the body to yaw (degrees), pushes it along the held directions with a force of
// moveSpeed * 10 and caps its horizontal speed at moveSpeed. Sets no force when the directions cancel.
void applyMovement(Player& player, float yaw, const MovementKeys& keys);
