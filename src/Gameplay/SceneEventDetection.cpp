// The frame's events, told from the world before and after an update.
#include "SceneEventDetection.h"

#include "Enemy.h"
#include "RigidBody.h"
#include "Weapon.h"

#include <algorithm>
#include <cmath>

namespace {

// The strike speed at which a bounce sounds at full strength.
constexpr float fullStrikeSpeed = 25.0f;

bool turnedRound(float before, float after)
{
    return std::abs(before) >= bulletStrikeSpeed && std::abs(after) >= 0.5f * bulletStrikeSpeed &&
           (before > 0.0f) != (after > 0.0f);
}

// The strongest turned-round axis decides which surface was struck: y upwards is the floor, y downwards the
// ceiling, x or z a wall.
void appendBulletStrike(const SceneSnapshot& before, const SceneSnapshot& after, std::vector<SceneEvent>& events)
{
    // Stays -1 when no axis qualifies, and then no event is added.
    int struckAxis = -1;
    float speed = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float into = std::abs(before.bulletVelocity[axis]);
        // The strict comparison lets the earlier axis win a tie: before (6, -6, 0) and after (-4,
        // 4, 0) reports a wall, not the floor.
        if (turnedRound(before.bulletVelocity[axis], after.bulletVelocity[axis]) && into > speed) {
            struckAxis = axis;
            speed = into;
        }
    }
    if (struckAxis < 0) return;
    SceneEventKind kind = SceneEventKind::bulletStruckWall;
    if (struckAxis == 1) {
        // The velocity before the bounce decides: a bullet that was moving down met the floor.
        kind = before.bulletVelocity.y < 0.0f ? SceneEventKind::bulletStruckFloor : SceneEventKind::bulletStruckCeiling;
    }
    // A speed of 10 gives strength 0.4, and 25 or more gives 1. As turnedRound requires at least
    // 2, the strength never falls below 0.08.
    events.push_back({kind, after.bulletPosition, std::min(speed / fullStrikeSpeed, 1.0f)});
}

}  // namespace

// Must be run once before the update and once after it, into two snapshots, for appendSceneEvents
// to have something to compare.
void captureSceneSnapshot(SceneSnapshot& snapshot, const PlayerMotion& player, const Weapon& weapon,
                          const RigidBody& bullet, const std::deque<Enemy>& targets, bool playerHit,
                          bool allTargetsInactive)
{
    snapshot.weaponCooldown = weapon.getCooldown();
    snapshot.weaponPosition = weapon.getTransform().getWorldPosition();
    snapshot.bulletPosition = bullet.getWorldPosition();
    snapshot.bulletVelocity = bullet.getLinearVelocity();
    snapshot.playerJumping = player.jumping;
    snapshot.playerPosition = player.position;
    // Without the clearing, the loop would append to the previous capture's entries. Both lists
    // are filled together, so one index means the same target in each.
    snapshot.targetsActive.clear();
    snapshot.targetPositions.clear();
    for (const Enemy& target : targets) {
        snapshot.targetsActive.push_back(target.isActive() ? 1 : 0);
        snapshot.targetPositions.push_back(target.getTransform().getWorldPosition());
    }
    snapshot.playerHit = playerHit;
    snapshot.allTargetsInactive = allTargetsInactive;
}

// Only appends, so events already in the list stay. Each flag is compared across the two
// snapshots, so a state that lasts for many frames is reported once, in the frame it begins.
void appendSceneEvents(const SceneSnapshot& before, const SceneSnapshot& after, std::vector<SceneEvent>& events)
{
    // The cooldown only ever grows when a shot restarts it.
    const bool shot = after.weaponCooldown > before.weaponCooldown;
    if (shot) events.push_back({SceneEventKind::shot, after.weaponPosition});
    if (!shot) appendBulletStrike(before, after, events);
    // Targets are matched by index, so their order must not change between the captures. The
    // smaller size keeps the index inside both lists if targets were added or removed.
    const std::size_t targets = std::min(before.targetsActive.size(), after.targetsActive.size());
    for (std::size_t i = 0; i < targets; ++i) {
        if (before.targetsActive[i] != 0 && after.targetsActive[i] == 0) {
            // Takes the position from before the update, where the target still was in play.
            events.push_back({SceneEventKind::targetStruck, before.targetPositions[i]});
        }
    }
    if (!before.playerJumping && after.playerJumping) events.push_back({SceneEventKind::jump, after.playerPosition});
    if (before.playerJumping && !after.playerJumping) events.push_back({SceneEventKind::landing, after.playerPosition});
    // Can follow a targetStruck event in the same frame, when the last active target is hit.
    if (!before.allTargetsInactive && after.allTargetsInactive) {
        events.push_back({SceneEventKind::roundCleared, after.playerPosition});
    }
    if (!before.playerHit && after.playerHit) events.push_back({SceneEventKind::roundLost, after.playerPosition});
}
