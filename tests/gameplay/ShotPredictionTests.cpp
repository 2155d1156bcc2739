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
#include <sstream>
#include <vector>

namespace {

glm::mat4 cameraAim(float yaw, float pitch)
{
    FollowCamera camera(glm::mat4(1.0f), 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
    camera.setYaw(yaw);
    camera.setPitch(pitch);
    return camera.getOrientation();
}

// The contact through which the world first pushed the bullet back: in the first substep that pushes it back at
// all, the contact that took the strongest push (a bullet that meets the floor and a wall in one substep is sent
// back by the one it flies into hardest). The point is on the other body.
struct Strike {
    glm::vec3 point{0.0f};
    const btCollisionObject* struck = nullptr;
    float impulse = 0.0f;
};

struct StrikeWatch {
    const btCollisionObject* bullet = nullptr;
    std::optional<Strike> first;
};

// After every substep: of the bullet's manifolds, the contacts that took an impulse.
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
            if (watch.first && watch.first->impulse >= point.getAppliedImpulse()) continue;
            const btVector3 onOther = bulletFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
            watch.first = Strike{{onOther.x(), onOther.y(), onOther.z()},
                                 bulletFirst ? manifold->getBody1() : manifold->getBody0(),
                                 point.getAppliedImpulse()};
        }
    }
}

// The game's arena with the player and the bullet in a world, and still targets: a shot predicted, then fired. The
// bodies are built once and may take several aims, each in a world of its own.
class ArenaShot {
public:
    ArenaShot(glm::vec3 player, const std::vector<glm::vec3>& targetPositions) : playerStart(player)
    {
        resetEnemies();
        for (const glm::vec3& at : targetPositions) targets.emplace_back(makeBounds(at, at), 0.0f, 2.0f, 2.0f);
    }
    ~ArenaShot()
    {
        destroyPhysicsWorld(world);
        targets.clear();
        resetEnemies();
    }
    ArenaShot(const ArenaShot&) = delete;
    ArenaShot& operator=(const ArenaShot&) = delete;

    // A new world with the player at its start and the bullet below the arena; the player comes to rest on the floor
    // in settling frames of 16 ms, as in a game. turned: the player's body then faces the camera's yaw, as the player
    // turns it in the game; otherwise it keeps its start rotation, with the handgun on its +x side.
    void aimAt(float yaw, float pitch, bool turned, int settling = 120)
    {
        destroyPhysicsWorld(world);
        for (RigidBody* body : {&playerBody, &bullet}) {
            body->setRotationEuler(glm::vec3(0.0f));
            body->setLinearVelocity(glm::vec3(0.0f));
            body->getBody()->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
            body->getBody()->clearForces();
        }
        playerBody.setPosition(playerStart);
        bullet.setPosition(bulletRest);
        createPhysicsWorld(world, -9.8f);
        addRigidBody(world, playerBody.getBody());
        for (const RigidBody& body : arena) addRigidBody(world, body.getBody());
        addRigidBody(world, bullet.getBody());
        for (int i = 0; i < settling; ++i) stepPhysicsWorld(world, 16.0f);
        if (turned) playerBody.setRotationEuler({0.0f, yaw, 0.0f});
        aim = cameraAim(yaw, pitch);
        weapon.emplace(1.0f, &bullet, bulletRest, 50.0f, &playerBody, 0.7f);
        weapon->update(false, aim, 16.0f);
    }

    ShotPrediction predict() const
    {
        std::vector<TargetSphere> spheres;
        for (const Enemy& target : targets) spheres.push_back({target.bulletTestCentre(), target.getBulletHitRadius()});
        return predictShot(world, bullet, weapon->shotAlong(aim), spheres);
    }

    // The real shot, frame by frame as the game runs it: physics, the targets' test, then the handgun. The
    // targets see the bullet wherever it stands after a frame, up to the frame of the strike: after it, the
    // bullet is on its way back, no longer on the way to the point.
    std::optional<Strike> fire()
    {
        StrikeWatch watch{bullet.getBody(), std::nullopt};
        world.dynamicsWorld->setInternalTickCallback(watchForStrike, &watch);
        weapon->update(true, aim, 16.0f);
        for (int frame = 0; frame < 600; ++frame) {
            stepPhysicsWorld(world, 16.0f);
            if (watch.first) break;
            updateEnemies(playerBody.getWorldPosition(), bullet.getWorldPosition(), 16.0f);
            weapon->update(false, aim, 16.0f);
        }
        world.dynamicsWorld->setInternalTickCallback(nullptr);
        return watch.first;
    }

    bool targetSwitchedOff() const
    {
        return std::any_of(targets.begin(), targets.end(), [](const Enemy& t) { return !t.isActive(); });
    }
    const char* nameOf(const Strike& strike) const
    {
        return static_cast<const RigidBody*>(strike.struck->getUserPointer())->getName();
    }

private:
    static constexpr glm::vec3 bulletRest{50, -50, 50};
    glm::vec3 playerStart;
    std::vector<RigidBody> arena = createArenaBodies();
    RigidBody playerBody = makePlayerBody();
    RigidBody bullet = makeBulletBody(bulletRest);
    std::optional<Weapon> weapon;
    glm::mat4 aim{1.0f};
    std::deque<Enemy> targets;
    PhysicsWorld world;
};

struct AimCase {
    const char* name;
    glm::vec3 player;  // where the player's body starts (it settles on the floor first)
    float yaw;         // the camera's, degrees
    float pitch;
    std::vector<glm::vec3> targets;  // still targets' positions (their hit sphere is 0.5 above)
    const char* struck;              // the name of the body the bullet first strikes
    bool onTarget;
};

class ShotPredictionTest : public testing::TestWithParam<AimCase> {};

TEST_P(ShotPredictionTest, PredictsWhereTheFiredBulletFirstStrikesAndWhetherItHitsATarget)
{
    const AimCase& c = GetParam();
    ArenaShot shot(c.player, c.targets);
    shot.aimAt(c.yaw, c.pitch, false);
    const ShotPrediction predicted = shot.predict();
    const std::optional<Strike> real = shot.fire();
    ASSERT_TRUE(real) << "the real bullet struck nothing";
    ASSERT_FALSE(playerHit());

    ASSERT_TRUE(predicted.strikes);
    const float error = glm::distance(predicted.point, real->point);
    std::cout << c.name << ": struck the " << shot.nameOf(*real) << " at (" << real->point.x << ", " << real->point.y
              << ", " << real->point.z << "); predicted after " << predicted.seconds << " s, off by " << error << "\n";
    EXPECT_STREQ(shot.nameOf(*real), c.struck);
    EXPECT_LT(error, 0.05f);
    EXPECT_EQ(shot.targetSwitchedOff(), c.onTarget) << "the case's aim does not do what it says";
    EXPECT_EQ(predicted.onTarget, shot.targetSwitchedOff());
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
        // Towards the corner and a little down, the bullet comes within the floor's reach a substep before it would
        // overlap the wall: the world sends it back from the floor.
        AimCase{"downIntoACorner", {-21, 0.6f, -21}, 45.0f, -3.7f, {}, "floor", false},
        AimCase{"turnedIntoACorner", {-20, 0.6f, 20}, 135.0f, 20.0f, {}, "wall", false},
        AimCase{"atATarget", {0, 0.6f, 0}, 0.0f, 5.0f, {{0.7f, 0.5f, -8.0f}}, "floor", true},
        AimCase{"besideATarget", {0, 0.6f, 0}, 0.0f, 5.0f, {{4.5f, 0.5f, -8.0f}}, "floor", false},
        AimCase{"grazingAWall", {23, 0.6f, 5}, -5.0f, 10.0f, {}, "wall", false},
        AimCase{"grazingATargetsEdge", {0, 0.6f, 0}, 0.0f, 5.0f, {{2.6f, 0.2f, -8.0f}}, "floor", true},
        AimCase{"justPastATargetsEdge", {0, 0.6f, 0}, 0.0f, 5.0f, {{2.8f, 0.2f, -8.0f}}, "floor", false},
        // The handgun stands within the sphere of a target beside the player; the flight leaves it at once.
        AimCase{"firedFromInsideATargetsSphere", {0, 0.6f, 0}, 0.0f, 5.0f, {{2.2f, 0.3f, 0.0f}}, "floor", true},
        // Aimed down, the bullet stands at (0.7, 0.12, -2.28) in the floor's reach after its third substep and
        // bounces: the sphere holds that position, 1.95 from its centre, and none before it (the second is 2.65
        // away).
        AimCase{"intoATargetsSphereOnlyWhereItStrikes",
                {0, 0.6f, 0},
                0.0f,
                -10.0f,
                {{0.7f, 0.012f, -4.192f}},
                "floor",
                true}),
    [](const testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

// Over a grid of aims as the game makes them (the body turned to the camera's yaw) from the middle, beside the
// walls, in the corners and tight against them, all round and from steep down to steep up: the predicted point is
// the world's own, or, where the world lets the bullet out of the arena, neither strikes anything.
TEST(ShotPredictionGridTest, AgreesWithTheWorldIntoCornersAndOnSteepPitches)
{
    const glm::vec3 players[] = {{0, 0.6f, 0},      {-21, 0.6f, -21}, {21, 0.6f, -21},       {21, 0.6f, 21},
                                 {0, 0.6f, -23.5f}, {23.5f, 0.6f, 0}, {-23.5f, 0.6f, -23.5f}};
    const float pitches[] = {-60.0f, -30.0f, -10.0f, -3.7f, 0.0f, 3.0f, 10.0f, 20.0f, 30.0f, 40.0f, 60.0f, 85.0f};
    int aims = 0;
    int struck = 0;
    std::ostringstream differing;
    for (const glm::vec3& player : players) {
        ArenaShot shot(player, {});
        for (float yaw = 0.0f; yaw < 360.0f; yaw += 22.5f) {
            for (const float pitch : pitches) {
                shot.aimAt(yaw, pitch, true, 40);
                const ShotPrediction predicted = shot.predict();
                const std::optional<Strike> real = shot.fire();
                ++aims;
                const auto describe = [&] {
                    differing << "from (" << player.x << ", " << player.z << ") yaw " << yaw << " pitch " << pitch
                              << ": ";
                };
                if (!real || !predicted.strikes) {
                    if (real.has_value() != predicted.strikes) {
                        describe();
                        differing << (real ? "the world strikes, the prediction not\n" : "only the prediction\n");
                    }
                    continue;
                }
                ++struck;
                const float error = glm::distance(predicted.point, real->point);
                if (error >= 0.05f) {
                    describe();
                    differing << "the world strikes the " << shot.nameOf(*real) << " at (" << real->point.x << ", "
                              << real->point.y << ", " << real->point.z << "), the prediction (" << predicted.point.x
                              << ", " << predicted.point.y << ", " << predicted.point.z << "), " << error << " away\n";
                }
            }
        }
    }
    EXPECT_EQ(differing.str(), "") << "of " << aims << " aims";
    // Nearly every aim strikes something in the closed arena: the grid tests points, not only misses.
    EXPECT_GT(struck, aims * 9 / 10);
}

}  // namespace
