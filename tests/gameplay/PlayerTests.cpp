// Player movement on the real Bullet library: key combinations, speed cap, and the walk-jump-walk cycle.
#include "PhysicsFixture.h"
#include "Player.h"
#include "PlayerState/PlayerStateJump.h"
#include "PlayerState/PlayerStateWalk.h"

#include <cmath>
#include <string>

namespace {

// The same frame length drives the physics step and the player's update. It is slightly shorter
// than the physics substep of 1/60 s, so now and then a frame passes in which the world only saves
// up time and no body moves.
constexpr float frameMs = 16.0f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Each character of the string holds down one key, in no particular order: " W" is space and W
// together. Other characters are ignored, and keys not named keep the defaults of MovementKeys,
// which must therefore mean released.
MovementKeys keysFrom(const std::string& held)
{
    MovementKeys k;
    for (char c : held) {
        if (c == 'W') k.w = 1;
        if (c == 'S') k.s = 1;
        if (c == 'D') k.d = 1;
        if (c == 'A') k.a = 1;
        if (c == ' ') k.space = 1;
        if (c == 'C') k.leftControl = 1;
    }
    return k;
}

// The scene's player: speed 10, jump impulse 10, starting at (5, 2, 5) on the arena floor.
class PlayerTest : public PhysicsWorldTest {
protected:
    // The base class has already made the world and its floor by now. On the way out the player
    // and the body go first, and the base destructor then destroys the world.
    PlayerTest() { addRigidBody(world, player.getRigidBody().getBody()); }

    PlayerStateWalk walk;
    PlayerStateJump jump{0.5f};
    // Copies of a RigidBody share one Bullet body, so what a test reads through this member is
    // also what the player moves. Members are built in declaration order: the player must stay
    // last, since it takes both states and the body.
    RigidBody body = makePlayerBody();
    Player player{10.0f, 10.0f, {5, 2, 5}, &walk, &jump, body};
};

// The fresh player takes over the body that the fixture's player already placed at (5, 2, 5), so
// finding it at (1, 2, 3) proves that the constructor moved it. The zero angular factor keeps
// contacts from turning the sphere.
TEST_F(PlayerTest, ConstructionPlacesTheSharedBodyAndStartsWalkingSilently)
{
    testing::internal::CaptureStdout();
    Player fresh{10.0f, 10.0f, {1, 2, 3}, &walk, &jump, body};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(body.getPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(fresh.getCurrentState(), &walk);
    EXPECT_EQ(body.getBody()->getAngularFactor(), btVector3(0, 0, 0));
}

// One update without a physics step. The velocity after it therefore shows only what the player
// itself wrote, because the expected force has had no time to accelerate the body.
struct MovementCase {
    const char* name;
    const char* keys;
    float yaw;
    glm::vec3 velocityBefore;
    glm::vec3 force;
    glm::vec3 velocityAfter;
};

// A diagonal push shares the force of 100 between two axes, about 70.7 on each, so that two keys
// together push no harder than one.
const float halfForce = 100.0f / std::sqrt(2.0f);

// With no key the horizontal speed is dropped, while opposite keys give no force but leave the
// speed alone. Yaw 60 turns the forward push to 100 * (-sin 60, 0, -cos 60). In the capped case
// (8.4, -11.2) has length 14 and is scaled by 10/14 to (6, -8). The vertical speed takes no part
// in the cap.
const MovementCase movementCases[] = {
    {"no key stops horizontally, keeps vertical", "", 0, {3, 2, -4}, {0, 0, 0}, {0, 2, 0}},
    {"W and S cancel and keep the velocity", "WS", 0, {3, 2, -4}, {0, 0, 0}, {3, 2, -4}},
    {"A and D cancel and keep the velocity", "AD", 0, {3, 2, -4}, {0, 0, 0}, {3, 2, -4}},
    {"W pushes forward", "W", 0, {0, 0, 0}, {0, 0, -100}, {0, 0, 0}},
    {"W at yaw 60 pushes along the heading", "W", 60, {0, 0, 0}, {-86.60254f, 0, -50}, {0, 0, 0}},
    {"W and D push diagonally", "WD", 0, {0, 0, 0}, {halfForce, 0, -halfForce}, {0, 0, 0}},
    {"S and A push diagonally back", "SA", 0, {0, 0, 0}, {-halfForce, 0, halfForce}, {0, 0, 0}},
    {"speed 14 is capped to 10 along its direction", "W", 0, {8.4f, 1, -11.2f}, {0, 0, -100}, {6, 1, -8}},
    {"speed below the cap is kept", "D", 0, {3, -1, 4}, {100, 0, 0}, {3, -1, 4}},
};

TEST_F(PlayerTest, KeyCombinationsGiveForceAndVelocity)
{
    for (const MovementCase& c : movementCases) {
        SCOPED_TRACE(c.name);
        // All cases run on one body and no step clears its force in between, so a force left by
        // the previous case must not be mistaken for this one's.
        player.getRigidBody().setForce(glm::vec3(0.0f));
        player.setLinearVelocity(c.velocityBefore);
        player.update(c.yaw, keysFrom(c.keys), frameMs);
        expectNear(player.getRigidBody().getTotalForce(), c.force);
        expectNear(player.getLinearVelocity(), c.velocityAfter);
        EXPECT_EQ(player.getCurrentState(), &walk);
        EXPECT_EQ(player.getYaw(), c.yaw);
    }
}

TEST_F(PlayerTest, HeldKeyAcceleratesToTheCapAndNoMore)
{
    for (int i = 0; i < 120; ++i) {
        stepPhysicsWorld(world, frameMs);
        // The update comes after the step, so whatever speed the step added beyond 10 is already
        // cut back when the loop ends and the speed is read.
        player.update(0, keysFrom("W"), frameMs);
    }
    const glm::vec3 v = player.getLinearVelocity();
    EXPECT_NEAR(std::hypot(v.x, v.z), 10.0f, 1e-3f);
    EXPECT_LT(v.z, 0.0f);
    EXPECT_LT(player.getPosition().z, 5.0f - 10.0f);
}

TEST_F(PlayerTest, StoppingHorizontalMotionHoldsItInPlaceWhileItStillFalls)
{
    // Walking at full speed, then nobody steers: the last driving force and the speed are both dropped.
    for (int i = 0; i < 30; ++i) {
        stepPhysicsWorld(world, frameMs);
        player.update(0, keysFrom("WD"), frameMs);
    }
    ASSERT_GT(std::hypot(player.getLinearVelocity().x, player.getLinearVelocity().z), 9.0f);
    // The upward force of 3 and the falling speed are there to show that the stop clears only x
    // and z and leaves both vertical parts as they were.
    player.getRigidBody().setForce(glm::vec3(0.0f, 3.0f, 0.0f));
    const glm::vec3 v = player.getLinearVelocity();
    player.stopHorizontalMotion();
    expectNear(player.getLinearVelocity(), {0.0f, v.y, 0.0f});
    expectNear(player.getRigidBody().getTotalForce(), {0.0f, 3.0f, 0.0f});

    player.setLinearVelocity({0.0f, 0.0f, 0.0f});
    player.getRigidBody().setPosition({-3.0f, 4.0f, 2.0f});
    // Falling 3.5 units takes about 0.85 s of these 1.92 s, which leaves about a second on the
    // floor in which any sideways drift would show.
    for (int i = 0; i < 120; ++i) {
        stepPhysicsWorld(world, frameMs);
        player.stopHorizontalMotion();
    }
    // At rest on the floor (the hull's collision margin keeps the centre a little above 0.5), not slid away.
    const glm::vec3 p = player.getPosition();
    EXPECT_NEAR(p.x, -3.0f, 1e-3f);
    EXPECT_NEAR(p.z, 2.0f, 1e-3f);
    EXPECT_GT(p.y, 0.5f);
    EXPECT_LT(p.y, 0.6f);
}

TEST_F(PlayerTest, WalkJumpWalkOnTheFloor)
{
    testing::internal::CaptureStdout();
    for (int i = 0; i < 120; ++i) {
        stepPhysicsWorld(world, frameMs);
        player.update(0, keysFrom(""), frameMs);
    }
    ASSERT_LT(player.getPosition().y, 0.6f) << "the player should rest on the floor";
    ASSERT_EQ(testing::internal::GetCapturedStdout(), "");

    const float restingVy = player.getLinearVelocity().y;
    testing::internal::CaptureStdout();
    stepPhysicsWorld(world, frameMs);
    player.update(0, keysFrom(" W"), frameMs);
    // The expected text holds the source path and line number of the log call, so moving that call
    // within the state's source file changes what this test must expect. The same goes for the
    // Walk message below.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LOG:     Player: enter Jump (in Player/PlayerState/PlayerStateJump.cpp at line #16)\n");
    EXPECT_EQ(player.getCurrentState(), &jump);
    // An impulse of 10 on a mass of 1 adds 10 to the vertical speed. The tolerance leaves room for
    // the one step taken since the resting speed was read; gravity adds about 0.16 in a substep.
    EXPECT_NEAR(player.getLinearVelocity().y, restingVy + 10.0f, 0.2f);

    testing::internal::CaptureStdout();
    int frames = 0;
    float highest = 0.0f;
    // The frame limit ends the loop after 9.6 s if the player never returns to Walk; a free flight
    // at this speed lasts about 2 s.
    while (player.getCurrentState() == &jump && frames < 600) {
        stepPhysicsWorld(world, frameMs);
        player.update(0, keysFrom("D"), frameMs);  // steering in the air
        highest = std::max(highest, player.getPosition().y);
        ++frames;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LOG:     Player: enter Walk (in Player/PlayerState/PlayerStateWalk.cpp at line #17)\n");
    EXPECT_EQ(player.getCurrentState(), &walk);
    // Without losses the rise would be 10 * 10 / (2 * 9.8), about 5.1 units above the resting
    // height, so 4 is a loose lower bound.
    EXPECT_GT(highest, 4.0f);
    // The jump must last at least 32 updates, since 31 * 16 is only 496 ms.
    EXPECT_GE(frames * frameMs, 500.0f);
    EXPECT_GT(player.getPosition().x, 5.5f);
}

TEST_F(PlayerTest, HeldSpaceJumpsAgainAfterLanding)
{
    testing::internal::CaptureStdout();
    // 6.4 s leaves time for about three flights of 2 s, and space is never released between them.
    for (int i = 0; i < 400; ++i) {
        stepPhysicsWorld(world, frameMs);
        player.update(0, keysFrom(" "), frameMs);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    size_t jumps = 0;
    // Each search begins one character past the last hit; starting at the hit itself would find it
    // again without end.
    for (size_t at = log.find("enter Jump"); at != std::string::npos; at = log.find("enter Jump", at + 1)) ++jumps;
    EXPECT_GE(jumps, 2u);
}

// The top of the ledge is at y 3, so the player comes to rest on it near 3.5. The 4.8 s are longer
// than a full flight, yet the state is still Jump: resting on something this high does not bring
// Walk back.
TEST_F(PlayerTest, JumpFromAHighPlaceNeverLands)
{
    RigidBody ledge("ledge", 0.0f, true, 1, createBoxGeometry(4, 1, 4), {5, 2.5f, 5}, glm::vec3(0.0f), arenaMaterial);
    addRigidBody(world, ledge.getBody());
    player.getRigidBody().setPosition({5, 4, 5});
    testing::internal::CaptureStdout();
    player.changeState(&jump);
    for (int i = 0; i < 300; ++i) {
        stepPhysicsWorld(world, frameMs);
        player.update(0, keysFrom(""), frameMs);
    }
    // Entering Jump writes a log line. The text is not checked here, but the capture still has to
    // be ended before another can start.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(player.getCurrentState(), &jump);
    EXPECT_GT(player.getPosition().y, 3.0f);
}

}  // namespace
