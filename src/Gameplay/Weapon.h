// The handgun: hangs beside the player, points where the follow camera looks, throws the one bullet body.
#pragma once

#include "RigidBody.h"
#include "Transform.h"

#include <glm/glm.hpp>

#include <cstdint>

// Where a shot starts and how fast it leaves: the handgun's world position and the bullet's velocity (units per
// second) right after the launch impulse.
struct ShotStart {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
};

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
    // The shot that update would fire now along aim (a pure rotation): what the aim prediction follows.
    ShotStart shotAlong(const glm::mat4& aim) const;
    // Puts the bullet at spawnPosition with its old motion discarded and throws it along direction (unit).
    void fire(const glm::vec3& spawnPosition, const glm::vec3& direction, float speed);

    Transform& getTransform() { return transform; }
    const Transform& getTransform() const { return transform; }
    glm::vec3 getRestPosition() const { return restPosition; }
    float getCooldown() const { return cooldown; }          // seconds; a shot is allowed at or below 0
    float getFireInterval() const { return fireInterval; }  // seconds between shots
    int64_t getShotsFired() const { return shotsFired; }    // shots that update fired since the weapon was made

private:
    RigidBody* bullet;
    float fireInterval;
    float cooldown = 0.0f;
    int64_t shotsFired = 0;
    Transform transform;
    float bulletSpeed;
    glm::vec3 restPosition;
};
