// Creation, stepping and teardown of the Bullet dynamics world, and world membership of bodies.
#include "PhysicsWorld.h"

#include "RigidBodyParts.h"

#include <btBulletDynamicsCommon.h>

namespace {

// Builds a Bullet world on the heap, steps it, sweeps a convex hull against its static bodies and
// takes it down again. Creation comes first, because adding, stepping and sweeping use
// dynamicsWorld unchecked. A WorldTrackedBody is told which world it is in when added, and told
// that it has none at teardown.
constexpr int maxSubSteps = 10;
constexpr float fixedSubStep = physicsSubStepSeconds;

}  // namespace

void createPhysicsWorld(PhysicsWorld& world, float gravityY)
{
    // The pointers are overwritten without a delete, so a world already created has to be
    // destroyed first.
    world.broadphase = new btDbvtBroadphase();
    world.collisionConfiguration = new btDefaultCollisionConfiguration();
    world.dispatcher = new btCollisionDispatcher(world.collisionConfiguration);
    world.solver = new btSequentialImpulseConstraintSolver();
    world.dynamicsWorld =
        new btDiscreteDynamicsWorld(world.dispatcher, world.broadphase, world.solver, world.collisionConfiguration);
    world.dynamicsWorld->setGravity(btVector3(0.0f, gravityY, 0.0f));
}

void addRigidBody(PhysicsWorld& world, btRigidBody* body)
{
    world.dynamicsWorld->addRigidBody(body);
    // A body of another type gives null here and joins without a back pointer.
    if (auto* tracked = dynamic_cast<WorldTrackedBody*>(body)) tracked->world = world.dynamicsWorld;
}

void stepPhysicsWorld(PhysicsWorld& world, float frameTimeMs)
{
    // Bullet takes seconds, carries a remainder shorter than a substep to the next call, and drops
    // time beyond maxSubSteps substeps.
    world.dynamicsWorld->stepSimulation(frameTimeMs / 1000.0f, maxSubSteps, fixedSubStep);
}

float staticSweepFraction(const PhysicsWorld& world, std::span<const glm::vec3> points, const glm::mat3& rotation,
                          glm::vec3 from, glm::vec3 to, float margin)
{
    // 1 means the whole way is free.
    if (from == to || points.empty()) return 1.0f;
    btConvexHullShape hull;
    // False puts off the bounds, which are then computed once after the last point.
    for (const glm::vec3& p : points) hull.addPoint(btVector3(p.x, p.y, p.z), false);
    hull.recalcLocalAabb();
    hull.setMargin(margin);
    // Bullet takes rows while glm indexes columns first, so the indices are swapped; unswapped,
    // the hull would turn the opposite way.
    const btMatrix3x3 basis(rotation[0][0], rotation[1][0], rotation[2][0], rotation[0][1], rotation[1][1],
                            rotation[2][1], rotation[0][2], rotation[1][2], rotation[2][2]);
    const btVector3 start(from.x, from.y, from.z);
    const btVector3 end(to.x, to.y, to.z);
    struct StaticOnly : btCollisionWorld::ClosestConvexResultCallback {
        using ClosestConvexResultCallback::ClosestConvexResultCallback;
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // Moving bodies do not block the sweep.
            return object->isStaticObject() && ClosestConvexResultCallback::needsCollision(proxy);
        }
    } sweep(start, end);
    // Both ends share one basis: the hull slides without turning.
    world.dynamicsWorld->convexSweepTest(&hull, btTransform(basis, start), btTransform(basis, end), sweep, 0.0f);
    return sweep.hasHit() ? static_cast<float>(sweep.m_closestHitFraction) : 1.0f;
}

void destroyPhysicsWorld(PhysicsWorld& world)
{
    if (world.dynamicsWorld) {
        // The world's destructor touches the broadphase handles of the bodies still in it, so they leave
        // first; afterwards a body may outlive the world or go before it.
        btCollisionObjectArray& objects = world.dynamicsWorld->getCollisionObjectArray();
        // Backwards, because removal changes the array, and a forward loop could skip bodies.
        for (int i = objects.size() - 1; i >= 0; --i) {
            btCollisionObject* object = objects[i];
            world.dynamicsWorld->removeCollisionObject(object);
            if (auto* tracked = dynamic_cast<WorldTrackedBody*>(object)) tracked->world = nullptr;
        }
    }
    // The world goes first, as its destructor still uses the parts it was built from.
    delete world.dynamicsWorld;
    delete world.solver;
    delete world.collisionConfiguration;
    delete world.dispatcher;
    delete world.broadphase;
    // Nulls make a second call harmless, such as the destructor's after an explicit teardown.
    world.dynamicsWorld = nullptr;
    world.solver = nullptr;
    world.collisionConfiguration = nullptr;
    world.dispatcher = nullptr;
    world.broadphase = nullptr;
}

PhysicsWorld::~PhysicsWorld()
{
    destroyPhysicsWorld(*this);
}
