// What happened in one frame of the game, as a list of events with their world positions. The scene fills it
// after each update (SceneEventDetection.h); sound and the overlay read it, and nothing in the simulation ever
// reads it back. Types only: a reader links nothing of the game world.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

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
static_assert(static_cast<std::size_t>(SceneEventKind::roundLost) + 1 == sceneEventKindCount,
              "a new kind of event is counted (and the sound player gives it a file)");

struct SceneEvent {
    SceneEventKind kind = SceneEventKind::shot;
    glm::vec3 position{0.0f};
    // How hard: 1 for every event but a bullet strike, whose strength grows with the speed it hit at (0 to 1].
    float strength = 1.0f;
};
