// Where the next shot lands: the bullet's flight followed through the physics world as the world itself would
// move it, up to the first thing it strikes, and whether a target's hit sphere lies on the way.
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
    glm::vec3 point{0.0f};   // where it first touches it: a point of the struck surface, world units
    glm::vec3 normal{0.0f};  // that surface's normal there, towards the bullet
    float seconds = 0.0f;    // the flight's time up to the substep that finds the contact
    bool onTarget = false;   // a substep's position before or at the strike lies within a target's sphere
};

// How long a flight is followed at most, in seconds of game time. A bullet in the closed arena falls to the
// floor well within it.
inline constexpr float shotPredictionSeconds = 8.0f;

// Follows a bullet leaving from start as the world would: in substeps of physicsSubStepSeconds, its velocity
// damped by the bullet body's linear damping and pulled by the world's gravity, each substep's segment swept
// with the bullet's collision sphere through everything in the world but the bullet itself (a surface that the
// bullet only touches while moving along it or away from it does not count). The contact is told as the world
// tells it: at the first substep's position that touches or overlaps, laid onto the struck surface. Only reads
// the world. targets: the hit spheres as they stand now (they are taken to stand still during the flight).
ShotPrediction predictShot(const PhysicsWorld& world, const RigidBody& bullet, const ShotStart& start,
                           std::span<const TargetSphere> targets);
