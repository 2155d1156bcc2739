// Moving targets: each bounces inside its own box, is switched off by the bullet and ends the game at the player.
#pragma once

#include "Transform.h"

#include <glm/glm.hpp>

#include <vector>

// An axis-aligned box given by its upper and lower corners.
struct EnemyBounds {
    glm::vec3 max{1.0f};
    glm::vec3 min{-1.0f};
};

// The box spanned by two opposite corners in any order.
EnemyBounds makeBounds(glm::vec3 a, glm::vec3 b);

// Registers itself in the target list on construction and leaves it on destruction, so it can neither be
// copied nor moved: keep targets in storage that does not relocate them (a deque, a list, unique_ptrs).
class Enemy {
public:
    // Starts at bounds.min heading into the box along a direction drawn from rand(). speed in units per
    // second; the radii are distances at which the player, or the bullet, counts as touching the target.
    Enemy(const EnemyBounds& bounds, float speed, float playerHitRadius, float bulletHitRadius);
    ~Enemy();
    Enemy(const Enemy&) = delete;
    Enemy& operator=(const Enemy&) = delete;

    // Advances by frameTimeMs milliseconds, then reverses each axis that is at or past a face it is heading
    // into. Not clamped: a target overshoots a face by at most one frame's travel.
    void move(float frameTimeMs);

    bool isActive() const { return active; }
    void deactivate() { active = false; }
    Transform& getTransform() { return transform; }
    const Transform& getTransform() const { return transform; }
    glm::vec3 getDirection() const { return direction; }
    // Unit vector expected; lets a caller script a target's path.
    void setDirection(const glm::vec3& unitDirection) { direction = unitDirection; }
    EnemyBounds getBounds() const { return {boundsMax, boundsMin}; }
    float getSpeed() const { return speed; }
    void setSpeed(float unitsPerSecond) { speed = unitsPerSecond; }
    float getPlayerHitRadius() const { return playerHitRadius; }
    float getBulletHitRadius() const { return bulletHitRadius; }
    // The point the bullet is measured from: 0.5 above the target's world position.
    glm::vec3 bulletTestCentre() const;

private:
    Transform transform;
    bool active = true;
    glm::vec3 boundsMax{1.0f};
    glm::vec3 boundsMin{-1.0f};
    float speed;
    glm::vec3 direction{0.0f};
    float playerHitRadius;
    float bulletHitRadius;
};

// One pass over the targets in construction order: a target within its player radius of playerPosition sets
// the game-over flag and ends the pass; one whose point 0.5 above it is within its bullet radius of
// bulletPosition is switched off; every other active target moves by frameTimeMs milliseconds.
void updateEnemies(glm::vec3 playerPosition, glm::vec3 bulletPosition, float frameTimeMs);

// Whether a target has reached the player; once set it stays set (until resetEnemies).
bool playerHit();

// True when no listed target is active, also when there are none.
bool allEnemiesInactive();

// The live targets in construction order (a copy of the list; the targets are not owned).
std::vector<Enemy*> getEnemies();

// Empties the target list and clears playerHit, for a fresh game or a test.
void resetEnemies();
