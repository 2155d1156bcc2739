// Where the next shot lands: the bullet's flight followed through the physics world as the world itself would
// move it and meet it, up to the first thing it strikes, and whether a target's hit sphere lies on the way.
#pragma once

#include "PhysicsWorld.h"
#include "Weapon.h"

#include <glm/glm.hpp>

#include <span>

class RigidBody;

// A target as the bullet meets it: the bullet switches it off at a frame's end within radius of centre.
struct TargetSphere {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

struct ShotPrediction {
    bool strikes = false;    // the bullet meets something within shotPredictionSeconds
    glm::vec3 point{0.0f};   // the contact's point on the struck surface, world units
    glm::vec3 normal{0.0f};  // that surface's normal there, towards the bullet
    float seconds = 0.0f;    // the flight's time up to the position where the world finds that contact
    bool onTarget = false;   // the handgun's position or a substep's up to the strike lies within a target's sphere
};

// How long a flight is followed at most, in seconds of game time. A bullet in the closed arena falls to the
// floor well within it.
inline constexpr float shotPredictionSeconds = 8.0f;

// Follows a bullet leaving from start as the world would: in substeps of physicsSubStepSeconds, its velocity
// damped by the bullet body's damping and pulled by its gravity, its pose moved as the world integrates it. At
// every substep's start the world's own narrow phase meets the bullet's shape, where it stands, with every body
// but the bullet whose bounds the broadphase finds there, pair by pair in the world's order; a contact counts
// as the world's solver counts it, within the pair's breaking threshold and only where the approach, the
// restitution and the overlap call for a push back (a surface the bullet merely slides along or leaves is no
// strike). Of several in one substep, the strongest push is the strike. Only reads the world: its pairs and
// manifolds stay as they were. targets: the hit spheres as they stand now (taken to stand still in the flight).
ShotPrediction predictShot(const PhysicsWorld& world, const RigidBody& bullet, const ShotStart& start,
                           std::span<const TargetSphere> targets);
