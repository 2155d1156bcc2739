// Telling a frame's events from the world before and after its update.
#pragma once

#include "SceneEvents.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <deque>
#include <vector>

class Enemy;
class RigidBody;
class Weapon;

struct SceneSnapshot {
    float weaponCooldown = 0.0f;
    glm::vec3 weaponPosition{0.0f};
    glm::vec3 bulletPosition{0.0f};
    glm::vec3 bulletVelocity{0.0f};
    bool playerJumping = false;
    glm::vec3 playerPosition{0.0f};
    std::vector<uint8_t> targetsActive;  // parallel to the scene's targets
    std::vector<glm::vec3> targetPositions;
    bool playerHit = false;
    bool allTargetsInactive = false;
};

// What the events need of the player, as its owner tells it.
struct PlayerMotion {
    bool jumping = false;
    glm::vec3 position{0.0f};
};

// Fills snapshot from the world, reusing its storage.
void captureSceneSnapshot(SceneSnapshot& snapshot, const PlayerMotion& player, const Weapon& weapon,
                          const RigidBody& bullet, const std::deque<Enemy>& targets, bool playerHit,
                          bool allTargetsInactive);

// The bullet's speed into a surface (units per second) below which a contact is no strike: a rolling or resting
// bullet makes no sound, nor does a bullet turned round by gravity at the top of its flight.
inline constexpr float bulletStrikeSpeed = 2.0f;

// Appends the events that lead from before to after, in the order of the enum. A bullet strike is an axis of
// the bullet's velocity turned round at speed (at least bulletStrikeSpeed before, half that after); it is not
// looked for in a frame with a shot, which throws the bullet anew.
void appendSceneEvents(const SceneSnapshot& before, const SceneSnapshot& after, std::vector<SceneEvent>& events);
