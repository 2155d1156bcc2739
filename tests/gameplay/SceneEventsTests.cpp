// The frame's events: each told from its change in the world, and a bullet that bounces and rolls on the real floor.
#include "PhysicsFixture.h"
#include "SceneEventDetection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The order and any repeats are kept, so comparing with an expected list also checks the sequence
// and the number of events.
std::vector<SceneEventKind> kindsOf(const std::vector<SceneEvent>& events)
{
    std::vector<SceneEventKind> kinds;
    for (const SceneEvent& event : events) kinds.push_back(event.kind);
    return kinds;
}

// Both snapshots of a case start from this world, so a case writes only what differs and
// everything else counts as unchanged. The targets' flags and positions are matched by index.
// Fields not set here, such as the bullet's velocity and the jumping flag, keep the snapshot's
// defaults.
SceneSnapshot restingWorld()
{
    SceneSnapshot world;
    world.weaponCooldown = 0.2f;
    world.weaponPosition = {1, 1, 1};
    world.bulletPosition = {3, 0.1f, 4};
    world.playerPosition = {5, 0.5f, 5};
    world.targetsActive = {1, 1};
    world.targetPositions = {{-10, 2, 0}, {10, 2, 0}};
    return world;
}

struct EventCase {
    // It becomes part of the test's name in GoogleTest, so it must be unique and made of letters,
    // digits or underscores only.
    std::string name;
    std::function<void(SceneSnapshot& before, SceneSnapshot& after)> change;
    std::vector<SceneEventKind> expected;
    // It is compared only when some event was told; the quiet cases leave it empty.
    glm::vec3 position;  // of the first event
};

class SceneEventCaseTest : public testing::TestWithParam<EventCase> {};

// The comparison of kinds comes first and does not stop the test, so the first event is read only
// if there is one. A strength must lie above 0 and at most at 1, whatever the kind.
TEST_P(SceneEventCaseTest, TellsTheChangeAsItsEventAtItsPlace)
{
    const EventCase& c = GetParam();
    SceneSnapshot before = restingWorld();
    SceneSnapshot after = restingWorld();
    c.change(before, after);
    std::vector<SceneEvent> events;
    appendSceneEvents(before, after, events);
    EXPECT_EQ(kindsOf(events), c.expected);
    if (!events.empty()) {
        EXPECT_EQ(events.front().position, c.position);
        EXPECT_GT(events.front().strength, 0.0f);
        EXPECT_LE(events.front().strength, 1.0f);
    }
}

using K = SceneEventKind;
INSTANTIATE_TEST_SUITE_P(
    Changes, SceneEventCaseTest,
    testing::Values(
        EventCase{"nothing", [](SceneSnapshot&, SceneSnapshot&) {}, {}, {}},
        EventCase{"cooldownRunningDown", [](SceneSnapshot&, SceneSnapshot& a) { a.weaponCooldown = 0.1f; }, {}, {}},
        EventCase{"shot",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // A shot is told by the cooldown jumping up, here from just below zero to 1.
                      // The bullet's z speed also turns round in the same frame, from 30 to -50,
                      // but that is the weapon firing it again and must not count as a wall strike
                      // as well.
                      b.weaponCooldown = -0.01f;
                      a.weaponCooldown = 1.0f;
                      a.bulletVelocity = {0, 0, -50};
                      b.bulletVelocity = {0, 0, 30};
                  },
                  {K::shot},
                  {1, 1, 1}},
        EventCase{"wallOnX",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // A strike shows as a speed that changes sign along one axis: x or z means a
                      // wall, whichever way the bullet was going.
                      b.bulletVelocity = {20, 1, 0};
                      a.bulletVelocity = {-18, 1, 0};
                  },
                  {K::bulletStruckWall},
                  {3, 0.1f, 4}},
        EventCase{"wallOnZ",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      b.bulletVelocity = {0, 0, -5};
                      a.bulletVelocity = {0, 0, 4};
                  },
                  {K::bulletStruckWall},
                  {3, 0.1f, 4}},
        EventCase{"floor",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // On the vertical axis the direction before the turn decides: falling means
                      // the floor, rising means the ceiling, as in the next case.
                      b.bulletVelocity = {1, -8, 1};
                      a.bulletVelocity = {1, 7, 1};
                  },
                  {K::bulletStruckFloor},
                  {3, 0.1f, 4}},
        EventCase{"ceiling",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      b.bulletVelocity = {1, 8, 1};
                      a.bulletVelocity = {1, -7, 1};
                  },
                  {K::bulletStruckCeiling},
                  {3, 0.1f, 4}},
        EventCase{"cornerTakesTheFasterAxis",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // Both x and y turn round in this frame, but only one event is told. The
                      // bullet came in at 9 along y against 3 along x, so the floor wins over the
                      // wall.
                      b.bulletVelocity = {3, -9, 0};
                      a.bulletVelocity = {-3, 8, 0};
                  },
                  {K::bulletStruckFloor},
                  {3, 0.1f, 4}},
        EventCase{"rollingWobble",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // The vertical speed changes sign here too, but at 0.3 it is the small
                      // bobbing of a rolling bullet, which would otherwise sound frame after
                      // frame.
                      b.bulletVelocity = {4, -0.3f, 0};
                      a.bulletVelocity = {4, 0.3f, 0};
                  },
                  {},
                  {}},
        EventCase{"topOfTheFlight",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // Gravity alone turns the vertical speed round at the top of an arc. A
                      // change of sign is therefore not enough for a strike; the speed before it,
                      // 0.5 here, is too low.
                      b.bulletVelocity = {0, 0.5f, 9};
                      a.bulletVelocity = {0, -1.1f, 9};
                  },
                  {},
                  {}},
        EventCase{"slowingWithoutTurning",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      b.bulletVelocity = {30, 0, 0};
                      a.bulletVelocity = {28, 0, 0};
                  },
                  {},
                  {}},
        EventCase{"targetStruck",
                  [](SceneSnapshot&, SceneSnapshot& a) {
                      // The position in the later snapshot is wiped along with the flag, so the
                      // event has to take its place from the earlier one, (10, 2, 0).
                      a.targetsActive[1] = 0;
                      a.targetPositions[1] = {0, 0, 0};
                  },
                  {K::targetStruck},
                  {10, 2, 0}},
        EventCase{"jump", [](SceneSnapshot&, SceneSnapshot& a) { a.playerJumping = true; }, {K::jump}, {5, 0.5f, 5}},
        EventCase{
            "landing", [](SceneSnapshot& b, SceneSnapshot&) { b.playerJumping = true; }, {K::landing}, {5, 0.5f, 5}},
        EventCase{"stillJumping",
                  [](SceneSnapshot& b, SceneSnapshot& a) { b.playerJumping = a.playerJumping = true; },
                  {},
                  {}},
        EventCase{"lastTargetClearsTheRound",
                  [](SceneSnapshot& b, SceneSnapshot& a) {
                      // Target 0 was already down, so only target 1 counts as struck in this
                      // frame. Its event comes before the cleared round, and the position checked
                      // is therefore the target's.
                      b.targetsActive[0] = 0;
                      a.targetsActive = {0, 0};
                      a.allTargetsInactive = true;
                  },
                  {K::targetStruck, K::roundCleared},
                  {10, 2, 0}},
        EventCase{
            "roundLost", [](SceneSnapshot&, SceneSnapshot& a) { a.playerHit = true; }, {K::roundLost}, {5, 0.5f, 5}},
        EventCase{
            "lostStaysQuiet", [](SceneSnapshot& b, SceneSnapshot& a) { b.playerHit = a.playerHit = true; }, {}, {}}),
    [](const testing::TestParamInfo<EventCase>& info) { return info.param.name; });

// The events of all three calls gather in one list, because each call appends and clears nothing.
// Strength reaches its limit of 1 by speed 40, while 12 must still lie below it.
TEST(SceneEvents, AStrikeIsStrongerTheFasterTheBulletHit)
{
    SceneSnapshot before = restingWorld();
    SceneSnapshot after = restingWorld();
    std::vector<SceneEvent> events;
    for (const float speed : {3.0f, 12.0f, 40.0f}) {
        before.bulletVelocity = {speed, 0, 0};
        after.bulletVelocity = {-speed, 0, 0};
        appendSceneEvents(before, after, events);
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_LT(events[0].strength, events[1].strength);
    EXPECT_LT(events[1].strength, events[2].strength);
    EXPECT_EQ(events[2].strength, 1.0f);
}

// A bullet dropped from 3 units on the arena's floor, with the game's materials: it strikes the floor a few
// times, ever weaker, and then lies still or rolls without another sound.
TEST_F(PhysicsWorldTest, ADroppedBulletStrikesTheFloorAFewTimesThenFallsQuiet)
{
    // The bullet is declared inside the test, so it goes before the fixture destroys the world.
    RigidBody bullet = makeBulletBody({0, 3, 0});
    addRigidBody(world, bullet.getBody());
    bullet.setLinearVelocity({1, 0, 0});
    std::vector<SceneEvent> events;
    SceneSnapshot before;
    for (int frame = 0; frame < 600; ++frame) {
        // The speed has to be read before the step, since the body holds only its current one and
        // a bounce shows only in the difference.
        before.bulletVelocity = bullet.getLinearVelocity();
        step(1);
        // Starting from a copy keeps cooldown, targets and player equal on both sides, so only the
        // bullet can cause events.
        SceneSnapshot after = before;
        after.bulletVelocity = bullet.getLinearVelocity();
        after.bulletPosition = bullet.getWorldPosition();
        appendSceneEvents(before, after, events);
    }
    ASSERT_GE(events.size(), 1u);
    EXPECT_LE(events.size(), 6u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The steady roll along x must never be taken for a wall strike.
        EXPECT_EQ(events[i].kind, SceneEventKind::bulletStruckFloor);
        EXPECT_LT(events[i].position.y, 0.5f);
        if (i > 0) {
            // Strictly weaker also means that at most the first strike may reach the limit of 1.
            EXPECT_LT(events[i].strength, events[i - 1].strength);
        }
    }
}

}  // namespace
