// The handgun: hangs beside the player, points where the follow camera looks, throws the one bullet body.
#pragma once

#include "RigidBody.h"
#include "Transform.h"

#include <glm/glm.hpp>

#include <cstdint>

class Weapon {
public:
    // fireInterval: seconds between shots. bullet: the projectile, not owned. restPosition: where the bullet
    // waits before the first shot, kept for reference. bulletSpeed: launch speed for a mass-1 bullet.
    // parent: the player's body, not owned, must outlive the weapon. offsetX: the handgun's distance to the
    // right of the parent's centre.
    Weapon(float fireInterval, RigidBody* bullet, glm::vec3 restPosition, float bulletSpeed, Transform* parent,
           float offsetX);

    // fireHeld: the trigger button is held now. aim: the camera orientation (a pure rotation) the handgun
    // takes in the world. Fires when the cooldown has run out, at most once per fireInterval.
    void update(bool fireHeld, const glm::mat4& aim, float frameTimeMs);
    // Puts the bullet at spawnPosition with its old motion discarded and throws it along direction (unit).
    void fire(const glm::vec3& spawnPosition, const glm::vec3& direction, float speed);

    Transform& getTransform() { return transform; }
    const Transform& getTransform() const { return transform; }
    glm::vec3 getRestPosition() const { return restPosition; }
    float getCooldown() const { return cooldown; }        // seconds; a shot is allowed at or below 0
    int64_t getShotsFired() const { return shotsFired; }  // shots that update fired since the weapon was made

private:
    RigidBody* bullet;
    float fireInterval;
    float cooldown = 0.0f;
    int64_t shotsFired = 0;
    Transform transform;
    float bulletSpeed;
    glm::vec3 restPosition;
};
