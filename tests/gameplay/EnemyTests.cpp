// Moving targets: bouncing per axis, hit rules and order, the frame-time-zero pass, and the global list.
#include "Enemy.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Checks moving targets at two levels: move on a single target, for motion and bouncing, and
// updateEnemies, which takes the player's position, the bullet's position and the frame time and
// passes over the global list. Targets enter that list when constructed and leave it when
// destroyed, so the list and the hit flag are state shared between tests and are reset around each
// one. Speed is in units per second: 5 over 100 ms moves a target 0.5.
const EnemyBounds arena = makeBounds({23, 3, 23}, {-23, 0.5f, -23});
// Out of reach of every target here, so a test can rule out the player or the bullet and look at
// the other alone.
const glm::vec3 farAway{1000, 1000, 1000};

class EnemyTest : public ::testing::Test {
protected:
    EnemyTest() { resetEnemies(); }
    // The destructor body runs before the members are destroyed, so the reset happens while the
    // targets still exist.
    ~EnemyTest() override { resetEnemies(); }

    // Returns a reference the test keeps while adding more targets. Both radii are 2, the distance
    // the hit tests below are built around.
    Enemy& addEnemy(glm::vec3 position, glm::vec3 direction, float speed = 5.0f)
    {
        Enemy& e = enemies.emplace_back(arena, speed, 2.0f, 2.0f);
        e.getTransform().setPosition(position);
        e.setDirection(direction);
        return e;
    }

    // A deque keeps its elements in place when others are added or removed at the ends. A vector
    // could move them, leaving the global list's pointers and the tests' references dangling.
    std::deque<Enemy> enemies;
};

TEST_F(EnemyTest, MakeBoundsSortsEachAxis)
{
    const EnemyBounds b = makeBounds({-1, 5, 2}, {3, -4, 2});
    EXPECT_EQ(b.max, glm::vec3(3, 5, 2));
    EXPECT_EQ(b.min, glm::vec3(-1, -4, 2));
}

TEST_F(EnemyTest, ConstructionStartsAtLowerCornerHeadingInAndJoinsTheList)
{
    Enemy& first = enemies.emplace_back(arena, 3.0f, 2.0f, 2.0f);
    Enemy& second = enemies.emplace_back(arena, 4.0f, 2.0f, 2.0f);
    EXPECT_EQ(getEnemies(), (std::vector<Enemy*>{&first, &second}));
    EXPECT_EQ(first.getTransform().getPosition(), arena.min);
    EXPECT_TRUE(first.isActive());
    // From the lower corner only non-negative components lead into the arena; the exact direction
    // is left open.
    const glm::vec3 d = first.getDirection();
    EXPECT_NEAR(glm::length(d), 1.0f, 1e-6f);
    EXPECT_GE(d.x, 0.0f);
    EXPECT_GE(d.y, 0.0f);
    EXPECT_GE(d.z, 0.0f);

    enemies.pop_front();
    EXPECT_EQ(getEnemies(), (std::vector<Enemy*>{&second}));
}

TEST_F(EnemyTest, BouncesOffEachFaceOnlyWhenHeadingIntoIt)
{
    struct Case {
        const char* name;
        glm::vec3 position;
        glm::vec3 direction;
        float frameTimeMs;
        glm::vec3 expectedDirection;
        glm::vec3 expectedPosition;
    };
    // A frame time of 0 isolates the bounce from the motion. Being exactly on a face counts, but
    // only a heading out of the arena turns, so a target past the face isn't flipped back on its
    // way in. The overshoot row shows the order: 22.9 + 0.5 = 23.4 comes first, then the turn,
    // with no clamp to 23.
    const Case cases[] = {
        {"x at max heading out turns", {23, 1, 0}, {1, 0, 0}, 0, {-1, 0, 0}, {23, 1, 0}},
        {"x at max heading in is kept", {23, 1, 0}, {-1, 0, 0}, 0, {-1, 0, 0}, {23, 1, 0}},
        {"x at min heading out turns", {-23, 1, 0}, {-1, 0, 0}, 0, {1, 0, 0}, {-23, 1, 0}},
        {"y at max turns, x and z untouched", {0, 3, 0}, {0.6f, 0.8f, 0}, 0, {0.6f, -0.8f, 0}, {0, 3, 0}},
        {"z at min turns", {0, 1, -23}, {0, 0, -1}, 0, {0, 0, 1}, {0, 1, -23}},
        {"inside nothing turns", {0, 1, 0}, {0, 0, 1}, 100, {0, 0, 1}, {0, 1, 0.5f}},
        {"overshoot is kept, then turns", {22.9f, 1, 0}, {1, 0, 0}, 100, {-1, 0, 0}, {23.4f, 1, 0}},
        {"two axes at once", {23, 0.5f, 0}, {0.6f, -0.8f, 0}, 0, {-0.6f, 0.8f, 0}, {23, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enemy& e = addEnemy(c.position, c.direction);
        e.move(c.frameTimeMs);
        EXPECT_EQ(e.getDirection(), c.expectedDirection);
        const glm::vec3 p = e.getTransform().getPosition();
        EXPECT_NEAR(p.x, c.expectedPosition.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expectedPosition.y, 1e-5f);
        EXPECT_NEAR(p.z, c.expectedPosition.z, 1e-5f);
    }
}

TEST_F(EnemyTest, ExactRadiusCountsAsAHit)
{
    Enemy& nearPlayer = addEnemy({0, 1, 0}, {1, 0, 0});
    updateEnemies({2, 1, 0}, farAway, 16);
    EXPECT_TRUE(playerHit());
    EXPECT_TRUE(nearPlayer.isActive());

    // The first target is still active, so it has to go before allEnemiesInactive can speak for
    // the second one alone.
    resetEnemies();
    enemies.clear();
    Enemy& nearBullet = addEnemy({0, 1, 0}, {1, 0, 0});
    updateEnemies(farAway, {0, 3.5f, 0}, 16);  // 2.0 from the test point 0.5 above the target
    EXPECT_FALSE(playerHit());
    EXPECT_FALSE(nearBullet.isActive());
    // A target hit by the bullet doesn't move in that pass, although 16 ms went by.
    EXPECT_EQ(nearBullet.getTransform().getPosition(), glm::vec3(0, 1, 0));
    EXPECT_TRUE(allEnemiesInactive());
}

TEST_F(EnemyTest, JustOutsideTheRadiusMoves)
{
    Enemy& e = addEnemy({0, 1, 0}, {1, 0, 0});
    // Both distances are 2.001: the player's along x, and the bullet's from the test point at
    // height 1.5.
    updateEnemies({2.001f, 1, 0}, {0, 3.501f, 0}, 100);
    EXPECT_FALSE(playerHit());
    EXPECT_TRUE(e.isActive());
    EXPECT_NEAR(e.getTransform().getPosition().x, 0.5f, 1e-6f);
}

TEST_F(EnemyTest, PassStopsAtTheFirstTargetReachingThePlayer)
{
    const glm::vec3 player{10, 1, 10};
    // Targets are handled in the order they were constructed: the first is far from both and moves
    // 0.5, the second is 1 from the player and ends the pass, and the third is never reached.
    Enemy& mover = addEnemy({-10, 1, -10}, {1, 0, 0});
    Enemy& hitter = addEnemy({11, 1, 10}, {1, 0, 0});
    Enemy& later = addEnemy({10, 1, 11}, {1, 0, 0});
    updateEnemies(player, {10, 1, 11.5f}, 100);  // the bullet sits on the last target too
    EXPECT_TRUE(playerHit());
    EXPECT_NEAR(mover.getTransform().getPosition().x, -9.5f, 1e-5f);
    EXPECT_EQ(hitter.getTransform().getPosition(), glm::vec3(11, 1, 10));
    EXPECT_EQ(later.getTransform().getPosition(), glm::vec3(10, 1, 11));
    // The bullet is about 0.7 from this target's test point, so it stays active only because the
    // pass ended before it.
    EXPECT_TRUE(later.isActive());
}

TEST_F(EnemyTest, ZeroFrameTimeMovesNothingButStillTests)
{
    Enemy& a = addEnemy({-5, 1, 0}, {1, 0, 0});
    Enemy& b = addEnemy({5, 1, 0}, {0, 0, 1});
    // The bullet sits exactly on the second target's test point, so the hit needs no motion.
    updateEnemies(farAway, {5, 1.5f, 0}, 0);
    EXPECT_EQ(a.getTransform().getPosition(), glm::vec3(-5, 1, 0));
    EXPECT_TRUE(a.isActive());
    EXPECT_FALSE(b.isActive());
    EXPECT_FALSE(playerHit());
}

TEST_F(EnemyTest, InactiveTargetsAreSkippedForGood)
{
    EXPECT_TRUE(allEnemiesInactive());  // an empty list
    Enemy& e = addEnemy({0, 1, 0}, {1, 0, 0});
    EXPECT_FALSE(allEnemiesInactive());
    updateEnemies(farAway, {0, 1.5f, 0}, 16);
    ASSERT_TRUE(allEnemiesInactive());

    // Once off, a target neither moves nor reaches the player.
    updateEnemies({0, 1, 0}, farAway, 16);
    // The player stands right on the target here, so only its being inactive prevents the hit.
    EXPECT_FALSE(playerHit());
    EXPECT_EQ(e.getTransform().getPosition(), glm::vec3(0, 1, 0));
}

}  // namespace
