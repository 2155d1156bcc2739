// The aim prediction against the real thing: for each aim, the bullet is fired by the handgun in the game's
// arena and stepped by the physics world frame by frame; where the world first makes it bounce, and whether it
// switches a target off on the way, is what the prediction must have said.
#include "Arena.h"
#include "Enemy.h"
#include "FollowCamera.h"
#include "PhysicsFixture.h"
#include "ShotPrediction.h"
#include "Weapon.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <vector>

namespace {

glm::mat4 cameraAim(float yaw, float pitch)
{
    FollowCamera camera(glm::mat4(1.0f), 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
    camera.setYaw(yaw);
    camera.setPitch(pitch);
    return camera.getOrientation();
}

// The first contact through which the world pushed the bullet back: the point on the other body.
struct Strike {
    glm::vec3 point{0.0f};
    const btCollisionObject* struck = nullptr;
};

struct StrikeWatch {
    const btCollisionObject* bullet = nullptr;
    std::optional<Strike> first;
};

// After every substep: a manifold of the bullet's with a contact that took an impulse is its strike.
void watchForStrike(btDynamicsWorld* world, btScalar)
{
    auto& watch = *static_cast<StrikeWatch*>(world->getWorldUserInfo());
    if (watch.first) return;
    btDispatcher* dispatcher = world->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const bool bulletFirst = manifold->getBody0() == watch.bullet;
        if (!bulletFirst && manifold->getBody1() != watch.bullet) continue;
        for (int c = 0; c < manifold->getNumContacts(); ++c) {
            const btManifoldPoint& point = manifold->getContactPoint(c);
            if (point.getAppliedImpulse() <= 0.0f) continue;
            const btVector3 onOther = bulletFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
            watch.first = Strike{{onOther.x(), onOther.y(), onOther.z()},
                                 bulletFirst ? manifold->getBody1() : manifold->getBody0()};
            return;
        }
    }
}

struct AimCase {
    const char* name;
    glm::vec3 player;  // where the player's body starts (it settles on the floor first)
    float yaw;         // the camera's, degrees
    float pitch;
    std::vector<glm::vec3> targets;  // still targets' positions (their hit sphere is 0.5 above)
    const char* struck;              // the name of the body the bullet first strikes
    bool onTarget;
};

class ShotPredictionTest : public testing::TestWithParam<AimCase> {
protected:
    ShotPredictionTest()
    {
        resetEnemies();
        createPhysicsWorld(world, -9.8f);
        addRigidBody(world, playerBody.getBody());
        for (const RigidBody& body : arena) addRigidBody(world, body.getBody());
        addRigidBody(world, bullet.getBody());
    }
    ~ShotPredictionTest() override
    {
        destroyPhysicsWorld(world);
        targets.clear();
        resetEnemies();
    }

    std::vector<RigidBody> arena = createArenaBodies();
    RigidBody playerBody = makePlayerBody(GetParam().player);
    RigidBody bullet = makeBulletBody();
    Weapon weapon{1.0f, &bullet, {50, -50, 50}, 50.0f, &playerBody, 0.7f};
    std::deque<Enemy> targets;
    PhysicsWorld world;
};

TEST_P(ShotPredictionTest, PredictsWhereTheFiredBulletFirstStrikesAndWhetherItHitsATarget)
{
    const AimCase& c = GetParam();
    for (const glm::vec3& at : c.targets) targets.emplace_back(makeBounds(at, at), 0.0f, 2.0f, 2.0f);
    // The player comes to rest on the floor, as in a game.
    for (int i = 0; i < 120; ++i) stepPhysicsWorld(world, 16.0f);
    const glm::mat4 aim = cameraAim(c.yaw, c.pitch);
    weapon.update(false, aim, 16.0f);

    std::vector<TargetSphere> spheres;
    for (const Enemy& target : targets) spheres.push_back({target.bulletTestCentre(), target.getBulletHitRadius()});
    const ShotPrediction predicted = predictShot(world, bullet, weapon.shotAlong(aim), spheres);

    // Now the real shot, frame by frame as the game runs it: physics, the targets' test, then the handgun.
    StrikeWatch watch{bullet.getBody(), std::nullopt};
    world.dynamicsWorld->setInternalTickCallback(watchForStrike, &watch);
    weapon.update(true, aim, 16.0f);
    int frames = 0;
    for (; frames < 600 && !watch.first; ++frames) {
        stepPhysicsWorld(world, 16.0f);
        updateEnemies(playerBody.getWorldPosition(), bullet.getWorldPosition(), 16.0f);
        weapon.update(false, aim, 16.0f);
    }
    ASSERT_TRUE(watch.first) << "the real bullet struck nothing in " << frames << " frames";
    ASSERT_FALSE(playerHit());
    const bool realHit = std::any_of(targets.begin(), targets.end(), [](const Enemy& t) { return !t.isActive(); });
    const auto* struck = static_cast<const RigidBody*>(watch.first->struck->getUserPointer());

    ASSERT_TRUE(predicted.strikes);
    const float error = glm::distance(predicted.point, watch.first->point);
    std::cout << c.name << ": struck the " << struck->getName() << " at (" << watch.first->point.x << ", "
              << watch.first->point.y << ", " << watch.first->point.z << ") in frame " << frames << "; predicted after "
              << predicted.seconds << " s, off by " << error << "\n";
    EXPECT_STREQ(struck->getName(), c.struck);
    EXPECT_LT(error, 0.05f);
    EXPECT_EQ(realHit, c.onTarget) << "the case's aim does not do what it says";
    EXPECT_EQ(predicted.onTarget, realHit);
}

// The targets' hit spheres have a radius of 2; the bullet passes 1.94 from the first grazed one's centre and
// 2.14 from the second's.
INSTANTIATE_TEST_SUITE_P(
    Aims, ShotPredictionTest,
    testing::Values(
        AimCase{"straightAtAWall", {0, 0.6f, -8}, 0.0f, 5.0f, {}, "wall", false},
        AimCase{"atAWallTwentyAhead", {0, 0.6f, -5}, 0.0f, 10.0f, {}, "wall", false},
        AimCase{"up", {0, 0.6f, 0}, 0.0f, 60.0f, {}, "ceiling", false},
        AimCase{"down", {0, 0.6f, 0}, 0.0f, -10.0f, {}, "floor", false},
        AimCase{"farAheadToTheFloor", {0, 0.6f, 10}, 0.0f, 15.0f, {}, "floor", false},
        // Its first substep takes the bullet from the handgun to within the player's body, past its centre: the
        // world lets it out on the other side, and so does the prediction.
        AimCase{"leftThroughThePlayersOwnBody", {0, 0.6f, 0}, 90.0f, 0.0f, {}, "floor", false},
        AimCase{"turnedIntoACorner", {-20, 0.6f, 20}, 135.0f, 20.0f, {}, "wall", false},
        AimCase{"atATarget", {0, 0.6f, 0}, 0.0f, 5.0f, {{0.7f, 0.5f, -8.0f}}, "floor", true},
        AimCase{"besideATarget", {0, 0.6f, 0}, 0.0f, 5.0f, {{4.5f, 0.5f, -8.0f}}, "floor", false},
        AimCase{"grazingAWall", {23, 0.6f, 5}, -5.0f, 10.0f, {}, "wall", false},
        AimCase{"grazingATargetsEdge", {0, 0.6f, 0}, 0.0f, 5.0f, {{2.6f, 0.2f, -8.0f}}, "floor", true},
        AimCase{"justPastATargetsEdge", {0, 0.6f, 0}, 0.0f, 5.0f, {{2.8f, 0.2f, -8.0f}}, "floor", false}),
    [](const testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

}  // namespace
