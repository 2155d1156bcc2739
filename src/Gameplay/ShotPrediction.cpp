// The next shot's flight followed substep by substep, swept through the world's collision objects.
#include "ShotPrediction.h"

#include "RigidBody.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

btVector3 toBullet(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}

glm::vec3 toGlm(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

// Every object a sweep meets that the motion presses into, leaving out the bullet itself. Sliding along a surface,
// or leaving it (the player's body beside the handgun), is no strike.
class ApproachedObjects : public btCollisionWorld::ConvexResultCallback {
public:
    ApproachedObjects(const btVector3& motion, const btCollisionObject* bullet) : bullet(bullet), motion(motion) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (proxy->m_clientObject == bullet) return false;
        return ConvexResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.dot(motion) < 0.0f && std::find(met.begin(), met.end(), result.m_hitCollisionObject) == met.end()) {
            met.push_back(result.m_hitCollisionObject);
        }
        // Every object along the whole segment is wanted, not only the nearest.
        return m_closestHitFraction;
    }

    std::vector<const btCollisionObject*> met;

private:
    const btCollisionObject* bullet;
    btVector3 motion;
};

// The contact of the bullet's sphere at centre with one object, as the world's narrow phase finds it: the point on
// the object and the normal from it towards the bullet. Nothing when they do not overlap.
struct Contact {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float depth = 0.0f;  // how far they overlap
};

std::optional<Contact> contactWith(const btSphereShape& sphere, const glm::vec3& centre,
                                   const btCollisionObject& object)
{
    const auto* shape = dynamic_cast<const btConvexShape*>(object.getCollisionShape());
    if (shape == nullptr) return std::nullopt;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(&sphere, shape, &simplex, &penetration);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = btTransform(btQuaternion::getIdentity(), toBullet(centre));
    input.m_transformB = object.getWorldTransform();
    btPointCollector closest;
    detector.getClosestPoints(input, closest, nullptr);
    if (!closest.m_hasResult || closest.m_distance > 0.0f) return std::nullopt;
    return Contact{toGlm(closest.m_pointInWorld), toGlm(closest.m_normalOnBInWorld), -closest.m_distance};
}

// The bullet's reach from its centre: the collision shape's extent plus its margin, as the contact test sees it.
float collisionRadius(const RigidBody& bullet)
{
    const auto* shape = static_cast<const btConvexShape*>(bullet.getBody()->getCollisionShape());
    return shape->localGetSupportingVertex(btVector3(0.0f, 1.0f, 0.0f)).length();
}

bool withinTarget(const glm::vec3& position, std::span<const TargetSphere> targets)
{
    for (const TargetSphere& target : targets) {
        if (glm::distance(target.centre, position) <= target.radius) return true;
    }
    return false;
}

}  // namespace

ShotPrediction predictShot(const PhysicsWorld& world, const RigidBody& bullet, const ShotStart& start,
                           std::span<const TargetSphere> targets)
{
    ShotPrediction prediction;
    const btDiscreteDynamicsWorld& dynamics = *world.dynamicsWorld;
    const btRigidBody& body = *bullet.getBody();
    // The world's own order within a substep: damping, then gravity, then the move with the new velocity.
    const float dt = physicsSubStepSeconds;
    const float damping = std::pow(1.0f - body.getLinearDamping(), dt);
    const glm::vec3 gravityStep = toGlm(dynamics.getGravity()) * dt;
    const btSphereShape sphere(collisionRadius(bullet));
    const auto substeps = static_cast<int>(shotPredictionSeconds / dt);

    glm::vec3 position = start.position;
    glm::vec3 velocity = start.velocity;
    for (int step = 1; step <= substeps; ++step) {
        velocity = velocity * damping + gravityStep;
        const glm::vec3 next = position + velocity * dt;
        const btVector3 from = toBullet(position);
        const btVector3 to = toBullet(next);
        ApproachedObjects sweep(to - from, &body);
        dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                 btTransform(btQuaternion::getIdentity(), to), sweep);
        if (withinTarget(next, targets)) prediction.onTarget = true;
        // The world looks for contacts only at the substeps' positions, and pushes the bullet back only from a
        // surface that its next move goes into: a segment that merely brushes past an object strikes nothing.
        const glm::vec3 nextVelocity = velocity * damping + gravityStep;
        std::optional<Contact> strike;
        for (const btCollisionObject* object : sweep.met) {
            const std::optional<Contact> contact = contactWith(sphere, next, *object);
            if (!contact || glm::dot(contact->normal, nextVelocity) >= 0.0f) continue;
            if (!strike || contact->depth > strike->depth) strike = contact;
        }
        if (strike) {
            prediction.strikes = true;
            prediction.point = strike->point;
            prediction.normal = strike->normal;
            prediction.seconds = static_cast<float>(step) * dt;
            return prediction;
        }
        position = next;
    }
    return prediction;
}
