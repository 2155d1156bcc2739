// What happened in one frame of the game, as a list of events with their world positions. The scene fills it
// after each update; sound and the overlay read it, and nothing in the simulation ever reads it back.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class Enemy;
class Player;
class RigidBody;
class Weapon;

enum class SceneEventKind : uint8_t {
    shot,                 // the handgun fired; at the handgun
    bulletStruckWall,     // the bullet bounced off a wall (or anything else standing); at the bullet
    bulletStruckFloor,    // the bullet bounced off the floor; at the bullet
    bulletStruckCeiling,  // the bullet bounced off the ceiling; at the bullet
    targetStruck,         // a target was hit and left play; where it was
    jump,                 // the player took off; at the player
    landing,              // the player came down again; at the player
    roundCleared,         // the last target left play; at the player
    roundLost,            // a target reached the player; at the player
};
inline constexpr std::size_t sceneEventKindCount = 9;

struct SceneEvent {
    SceneEventKind kind = SceneEventKind::shot;
    glm::vec3 position{0.0f};
    // How hard: 1 for every event but a bullet strike, whose strength grows with the speed it hit at (0 to 1].
    float strength = 1.0f;
};

// The few facts of the world that the events are told from, taken before and after an update.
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

// Fills snapshot from the world, reusing its storage.
void captureSceneSnapshot(SceneSnapshot& snapshot, const Player& player, const Weapon& weapon, const RigidBody& bullet,
                          const std::deque<Enemy>& targets, bool playerHit, bool allTargetsInactive);

// The bullet's speed into a surface (units per second) below which a contact is no strike: a rolling or resting
// bullet makes no sound, nor does a bullet turned round by gravity at the top of its flight.
inline constexpr float bulletStrikeSpeed = 2.0f;

// Appends the events that lead from before to after, in the order of the enum. A bullet strike is an axis of
// the bullet's velocity turned round at speed (at least bulletStrikeSpeed before, half that after); it is not
// looked for in a frame with a shot, which throws the bullet anew.
void appendSceneEvents(const SceneSnapshot& before, const SceneSnapshot& after, std::vector<SceneEvent>& events);
