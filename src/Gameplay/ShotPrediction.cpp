// The next shot's flight followed substep by substep, with the world's own contact test at every substep's start.
#include "ShotPrediction.h"

#include "RigidBody.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <LinearMath/btTransformUtil.h>
#include <btBulletDynamicsCommon.h>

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

// A contact of the bullet that the world's solver pushes back from in the substep ahead.
struct Strike {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float impulse = 0.0f;  // the push the solver gives, as it begins to solve this contact alone
};

// Every contact the world's narrow phase finds for the bullet's shape at a substep's start, judged as the world's
// solver judges it: kept in the manifold while within the pair's breaking threshold, pushed back from when the
// approach, the restitution and the overlap call for a positive impulse. The strongest push is the strike.
class StrikeJudge : public btCollisionWorld::ContactResultCallback {
public:
    StrikeJudge(const btCollisionObject& probe, const btRigidBody& bullet, const btVector3& velocity,
                const btContactSolverInfo& solver, float dt)
        : probe(probe), bullet(bullet), velocity(velocity), solver(solver), dt(dt)
    {}

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int, int) override
    {
        const bool probeFirst = wrap0->getCollisionObject() == &probe;
        const btCollisionObject& other = *(probeFirst ? wrap1 : wrap0)->getCollisionObject();
        const btScalar threshold =
            btMin(probe.getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                  other.getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold));
        const btScalar distance = cp.getDistance();
        if (distance > threshold) return 0.0f;
        // The normal from the other object towards the bullet, and the point on the other object.
        const btVector3 normal = probeFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        const btVector3 point = probeFirst ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        const btRigidBody* otherBody = btRigidBody::upcast(&other);
        const btVector3 otherVelocity = otherBody != nullptr ? otherBody->getLinearVelocity() : btVector3(0, 0, 0);
        const btScalar relative = normal.dot(velocity - otherVelocity);
        // The solver's right-hand side for a new contact: the restitution's target speed, the gap it may close
        // within the substep, and the overlap it corrects in the velocity unless it splits it off.
        const btScalar restitution = bullet.getRestitution() * other.getRestitution();
        btScalar error = std::fabs(relative) < solver.m_restitutionVelocityThreshold
                             ? btScalar(0)
                             : btMax(btScalar(0), -restitution * relative);
        error -= relative;
        if (distance > 0.0f) {
            error -= distance / dt;
        } else if (!solver.m_splitImpulse || distance > solver.m_splitImpulsePenetrationThreshold) {
            error += -distance * solver.m_erp / dt;
        }
        if (error <= 0.0f) return 0.0f;
        const btScalar inverseMasses = bullet.getInvMass() + (otherBody != nullptr ? otherBody->getInvMass() : 0.0f);
        const float impulse = error / inverseMasses;
        if (!strike || impulse > strike->impulse) strike = Strike{toGlm(point), toGlm(normal), impulse};
        return 0.0f;
    }

    std::optional<Strike> strike;

private:
    const btCollisionObject& probe;
    const btRigidBody& bullet;
    btVector3 velocity;
    const btContactSolverInfo& solver;
    float dt;
};

// The objects whose bounds, as the world's broadphase keeps them, meet the given box: the world's candidates for a
// contact of the bullet, the bullet itself left out.
class NearObjects : public btBroadphaseAabbCallback {
public:
    explicit NearObjects(const btCollisionObject& bullet) : bullet(bullet) {}

    bool process(const btBroadphaseProxy* proxy) override
    {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (object != &bullet) found.push_back(object);
        return true;
    }

    std::vector<btCollisionObject*> found;

private:
    const btCollisionObject& bullet;
};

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
    btDiscreteDynamicsWorld& dynamics = *world.dynamicsWorld;
    const btRigidBody& body = *bullet.getBody();
    const float dt = physicsSubStepSeconds;
    const btScalar linearDamping = btPow(btScalar(1) - body.getLinearDamping(), dt);
    const btScalar angularDamping = btPow(btScalar(1) - body.getAngularDamping(), dt);
    const btVector3 gravityStep = body.getGravity() * dt;
    const auto substeps = static_cast<int>(shotPredictionSeconds / dt);

    // A stand-in with the bullet's own shape, moved along the flight; it never joins the world.
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(body.getCollisionShape()));
    btTransform pose(body.getWorldTransform().getBasis(), toBullet(start.position));
    btVector3 velocity = toBullet(start.velocity);
    btVector3 spin = body.getAngularVelocity();
    // The game tests the bullet against the targets where it stands after each substep; where the handgun puts it
    // counts too, since a frame may end before the next substep.
    if (withinTarget(start.position, targets)) prediction.onTarget = true;
    for (int step = 1; step <= substeps; ++step) {
        // The world's own order within a substep: damping, gravity, the contacts where the bullet stands, the move.
        velocity = velocity * linearDamping + gravityStep;
        spin *= angularDamping;
        probe.setWorldTransform(pose);
        StrikeJudge judge(probe, body, velocity, dynamics.getSolverInfo(), dt);
        // The world widens every body's bounds by the breaking threshold, and pairs the older body first: the
        // narrow phase then sees exactly the pair the world's own step would.
        btVector3 low;
        btVector3 high;
        probe.getCollisionShape()->getAabb(pose, low, high);
        const btVector3 widen(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        NearObjects near(body);
        dynamics.getBroadphase()->aabbTest(low - widen, high + widen, near);
        for (btCollisionObject* object : near.found) {
            if (object->getBroadphaseHandle()->getUid() < body.getBroadphaseHandle()->getUid()) {
                dynamics.contactPairTest(object, &probe, judge);
            } else {
                dynamics.contactPairTest(&probe, object, judge);
            }
        }
        if (judge.strike) {
            prediction.strikes = true;
            prediction.point = judge.strike->point;
            prediction.normal = judge.strike->normal;
            prediction.seconds = static_cast<float>(step - 1) * dt;
            return prediction;
        }
        btTransform next;
        btTransformUtil::integrateTransform(pose, velocity, spin, dt, next);
        pose = next;
        if (withinTarget(toGlm(pose.getOrigin()), targets)) prediction.onTarget = true;
    }
    return prediction;
}
