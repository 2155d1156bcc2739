// The one Bullet dynamics world of the game: creation, stepping at a fixed substep, and teardown.
#pragma once

#include <glm/glm.hpp>

#include <span>

class btBroadphaseInterface;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btRigidBody;

// Owns its five Bullet objects between createPhysicsWorld and destroyPhysicsWorld; null outside that span. A world
// still built when it goes (a fatal error between start-up and shutdown, say) is destroyed with it.
struct PhysicsWorld {
    PhysicsWorld() = default;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    btBroadphaseInterface* broadphase = nullptr;
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
};

// Surface response of a body.
struct PhysicsMaterial {
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float friction = 0.0f;
};

// The world advances in substeps of this many seconds (stepPhysicsWorld).
inline constexpr float physicsSubStepSeconds = 1.0f / 60.0f;

// Builds the world with gravity (0, gravityY, 0) in units per second squared.
void createPhysicsWorld(PhysicsWorld& world, float gravityY);

// Adds a body (RigidBody::getBody) with the default group and mask. The world does not own the body: a body
// still in the world when its last RigidBody copy goes takes itself out first.
void addRigidBody(PhysicsWorld& world, btRigidBody* body);

// Advances by frameTimeMs milliseconds in fixed 1/60 s substeps, at most 10 of them; longer frames lose time.
void stepPhysicsWorld(PhysicsWorld& world, float frameTimeMs);

// How far along the way from `from` to `to` a convex shape can move, without turning, before it comes within
// margin of one of the world's static bodies (the arena's boxes): a fraction in [0, 1], 1 when nothing stands in
// the way. The shape is the hull of points, given relative to the moving point and turned by rotation. Bodies
// that move (the player, the bullet) are passed through. Only reads the world.
float staticSweepFraction(const PhysicsWorld& world, std::span<const glm::vec3> points, const glm::mat3& rotation,
                          glm::vec3 from, glm::vec3 to, float margin);

// Takes every body out of the world (they stay alive with their RigidBody copies), then deletes the world's
// objects and nulls the pointers. Safe before or after the bodies go, and on a world never created.
void destroyPhysicsWorld(PhysicsWorld& world);
