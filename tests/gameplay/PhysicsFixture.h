// Shared test fixture: a live Bullet world with the arena floor, and the game's body recipes.
#pragma once

#include "GeometryData.h"
#include "PhysicsWorld.h"
#include "RigidBody.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

inline constexpr PhysicsMaterial playerMaterial{0.1f, 0.0f, 0.0f};
inline constexpr PhysicsMaterial bulletMaterial{0.9f, 0.9f, 0.5f};
inline constexpr PhysicsMaterial arenaMaterial{1.0f, 0.5f, 0.5f};

inline RigidBody makePlayerBody(glm::vec3 position = glm::vec3(0.0f))
{
    return RigidBody("player", 1.0f, true, 1, createSphereGeometry(20, 20, 0.5f), position, glm::vec3(0.0f),
                     playerMaterial);
}

inline RigidBody makeBulletBody(glm::vec3 position = {50, -50, 50})
{
    return RigidBody("bullet", 1.0f, true, 1, createSphereGeometry(20, 20, 0.1f), position, glm::vec3(0.0f),
                     bulletMaterial);
}

inline RigidBody makeFloorBody()
{
    return RigidBody("floor", 0.0f, true, 1, createBoxGeometry(50, 1, 50), {0, -0.5f, 0}, glm::vec3(0.0f),
                     arenaMaterial);
}

// The world is destroyed before the floor goes (members die in reverse order).
class PhysicsWorldTest : public ::testing::Test {
protected:
    PhysicsWorldTest()
    {
        createPhysicsWorld(world, -9.8f);
        addRigidBody(world, floor.getBody());
    }
    ~PhysicsWorldTest() override { destroyPhysicsWorld(world); }

    void step(int frames, float frameTimeMs = 16.0f)
    {
        for (int i = 0; i < frames; ++i) stepPhysicsWorld(world, frameTimeMs);
    }

    RigidBody floor = makeFloorBody();
    PhysicsWorld world;
};
