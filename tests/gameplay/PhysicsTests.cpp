// Rigid bodies and the physics world on the real Bullet library: falling, resting, stepping, sharing, teardown.
#include "PhysicsFixture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float eps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

TEST_F(PhysicsWorldTest, DynamicSphereFallsAndRestsOnTheFloor)
{
    RigidBody ball = makePlayerBody({0, 3, 0});
    addRigidBody(world, ball.getBody());
    step(10);
    EXPECT_LT(ball.getPosition().y, 3.0f);
    EXPECT_LT(ball.getLinearVelocity().y, 0.0f);

    step(300);
    // Resting centre: the radius plus the collision margins of both shapes, with a small contact jitter.
    EXPECT_GT(ball.getPosition().y, 0.5f);
    EXPECT_LT(ball.getPosition().y, 0.6f);
    EXPECT_LT(glm::length(ball.getLinearVelocity()), 0.1f);
    expectNear(glm::vec3(ball.getWorldModelMatrix()[3]), ball.getPosition(), 1e-6f);
}

TEST_F(PhysicsWorldTest, MassZeroIsStaticAndStaysPut)
{
    RigidBody block("block", 0.0f, true, 1, createBoxGeometry(1, 1, 1), {3, 5, 3}, glm::vec3(0.0f), arenaMaterial);
    addRigidBody(world, block.getBody());
    step(60);
    EXPECT_TRUE(block.getBody()->isStaticObject());
    EXPECT_EQ(block.getBody()->getInvMass(), 0.0f);
    const btVector3 inertia = block.getBody()->getLocalInertia();
    EXPECT_EQ(inertia, btVector3(0, 0, 0));
    EXPECT_EQ(block.getPosition(), glm::vec3(3, 5, 3));
}

TEST_F(PhysicsWorldTest, LongFrameAdvancesAtMostTenSubsteps)
{
    RigidBody ball = makePlayerBody({0, 20, 0});
    addRigidBody(world, ball.getBody());
    stepPhysicsWorld(world, 250.0f);
    // Free fall from rest over 10 substeps of 1/60 s, not the 0.25 s of the frame.
    EXPECT_NEAR(ball.getLinearVelocity().y, -9.8f * 10.0f / 60.0f, 1e-4f);

    // The time beyond the ten substeps is dropped, not carried into the next frame.
    stepPhysicsWorld(world, 0.0f);
    EXPECT_NEAR(ball.getLinearVelocity().y, -9.8f * 10.0f / 60.0f, 1e-4f);
}

TEST_F(PhysicsWorldTest, CopiesShareOneBody)
{
    RigidBody original = makePlayerBody({0, 3, 0});
    RigidBody copy = original;
    addRigidBody(world, original.getBody());
    ASSERT_EQ(copy.getBody(), original.getBody());
    EXPECT_NE(&copy.getGeometry(), &original.getGeometry());

    step(20);
    EXPECT_NE(copy.getPosition(), glm::vec3(0, 3, 0));
    EXPECT_EQ(copy.getPosition(), original.getPosition());
    EXPECT_EQ(copy.getRotationMatrix(), original.getRotationMatrix());

    copy.setPosition({1, 2, 3});
    copy.setRotationEuler({0, 30, 0});
    EXPECT_EQ(original.getPosition(), glm::vec3(1, 2, 3));
    expectNear(original.getRotationEuler(), {0, 30, 0}, 1e-3f);
}

TEST_F(PhysicsWorldTest, PoseWritesKeepTheOtherHalfAndNeverWake)
{
    RigidBody ball = makePlayerBody({0, 3, 0});
    ball.setLinearVelocity({1, 2, 3});
    ball.setRotationEuler({0, 45, 0});
    ball.setPosition({4, 5, 6});
    expectNear(ball.getRotationEuler(), {0, 45, 0}, 1e-3f);
    expectNear(ball.getForward(), {-0.70710678f, 0, -0.70710678f}, 1e-5f);
    ball.translate({1, 0, 0});
    expectNear(ball.getPosition(), {5, 5, 6}, 1e-6f);
    expectNear(ball.getLinearVelocity(), {1, 2, 3}, 1e-6f);

    ball.getBody()->setActivationState(ISLAND_SLEEPING);
    ball.setPosition({0, 1, 0});
    EXPECT_FALSE(ball.getBody()->isActive());
    ball.activate(true);
    EXPECT_TRUE(ball.getBody()->isActive());
}

// Every rotation setter, with three distinct angles, gives the body the rotation Z * Y * X (X applied first):
// a swapped or dropped axis anywhere between the game's maths and the physics library's shows.
TEST_F(PhysicsWorldTest, RotationSettersTurnAboutAllThreeAxes)
{
    const glm::vec3 angleSets[] = {{10, 20, 30}, {-35, 50, 70}, {80, -25, -40}};
    for (const glm::vec3& degrees : angleSets) {
        const glm::vec3 radians = glm::radians(degrees);
        const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), radians.z, glm::vec3(0, 0, 1)) *
                                   glm::rotate(glm::mat4(1.0f), radians.y, glm::vec3(0, 1, 0)) *
                                   glm::rotate(glm::mat4(1.0f), radians.x, glm::vec3(1, 0, 0));
        const std::string name =
            "x " + std::to_string(degrees.x) + ", y " + std::to_string(degrees.y) + ", z " + std::to_string(degrees.z);
        RigidBody ball = makePlayerBody({0, 3, 0});
        struct Setter {
            const char* name;
            void (*set)(RigidBody&, const glm::vec3&, const glm::mat4&);
        };
        const Setter setters[] = {
            {"euler", [](RigidBody& b, const glm::vec3& d, const glm::mat4&) { b.setRotationEuler(d); }},
            {"quaternion",
             [](RigidBody& b, const glm::vec3&, const glm::mat4& m) { b.setRotation(glm::quat_cast(m)); }},
            {"matrix", [](RigidBody& b, const glm::vec3&, const glm::mat4& m) { b.setRotationFromMatrix(m); }},
        };
        for (const Setter& setter : setters) {
            SCOPED_TRACE(name + ", " + setter.name);
            ball.setRotationEuler({0, 0, 0});
            setter.set(ball, degrees, expected);
            expectNear(ball.getRotationEuler(), degrees, 1e-3f);
            const glm::mat4 actual = ball.getRotationMatrix();
            for (int column = 0; column < 3; ++column) {
                expectNear(glm::vec3(actual[column]), glm::vec3(expected[column]), 1e-5f);
            }
            expectNear(ball.getForward(), -glm::vec3(expected[2]), 1e-5f);
            expectNear(ball.getPosition(), {0, 3, 0}, 1e-6f);
        }
    }
}

TEST_F(PhysicsWorldTest, ForceAndImpulseReachTheBody)
{
    RigidBody ball = makePlayerBody({0, 3, 0});
    ball.setForce({1, 2, 3});
    ball.setForce({4, 0, 5});
    expectNear(ball.getTotalForce(), {4, 0, 5}, 1e-6f);
    ball.applyCentralImpulse({0, 10, 0});
    expectNear(ball.getLinearVelocity(), {0, 10, 0}, 1e-6f);
}

TEST(PhysicsTriangleMeshTest, StaticTriangleMeshFloorStopsABall)
{
    PhysicsWorld world;
    createPhysicsWorld(world, -9.8f);
    RigidBody meshFloor("floor", 0.0f, false, 1, createBoxGeometry(50, 1, 50), {0, -0.5f, 0}, glm::vec3(0.0f),
                        arenaMaterial);
    RigidBody ball = makePlayerBody({0, 2, 0});
    addRigidBody(world, meshFloor.getBody());
    addRigidBody(world, ball.getBody());
    for (int i = 0; i < 200; ++i) stepPhysicsWorld(world, 16.0f);
    EXPECT_GT(ball.getPosition().y, 0.3f);
    EXPECT_LT(ball.getPosition().y, 0.7f);
    destroyPhysicsWorld(world);
}

// Either order of teardown is safe: bodies may go before the world or after it.
TEST(PhysicsTeardownTest, BodiesAndWorldGoInEitherOrder)
{
    PhysicsWorld world;
    createPhysicsWorld(world, -9.8f);
    auto floor = std::make_unique<RigidBody>(makeFloorBody());
    auto ball = std::make_unique<RigidBody>(makePlayerBody({0, 2, 0}));
    RigidBody ballCopy = *ball;
    addRigidBody(world, floor->getBody());
    addRigidBody(world, ball->getBody());
    for (int i = 0; i < 30; ++i) stepPhysicsWorld(world, 16.0f);
    ASSERT_EQ(world.dynamicsWorld->getNumCollisionObjects(), 2);

    // The original goes; the copy keeps the body alive and in the world.
    ball.reset();
    EXPECT_EQ(world.dynamicsWorld->getNumCollisionObjects(), 2);
    stepPhysicsWorld(world, 16.0f);

    // The last owner of the floor goes while the world still steps: the floor leaves the world first.
    floor.reset();
    EXPECT_EQ(world.dynamicsWorld->getNumCollisionObjects(), 1);
    for (int i = 0; i < 10; ++i) stepPhysicsWorld(world, 16.0f);

    destroyPhysicsWorld(world);
    EXPECT_EQ(world.dynamicsWorld, nullptr);
    EXPECT_EQ(ballCopy.getBody()->getBroadphaseHandle(), nullptr);
    destroyPhysicsWorld(world);  // a second call finds nothing to free

    // The body outlives the world and can join a new one.
    createPhysicsWorld(world, -9.8f);
    addRigidBody(world, ballCopy.getBody());
    stepPhysicsWorld(world, 16.0f);
    destroyPhysicsWorld(world);
}

}  // namespace
