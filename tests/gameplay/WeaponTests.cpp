// Weapon: the fire cadence of a held trigger, aiming along the camera under a turned body, and the shot itself.
#include "FollowCamera.h"
#include "PhysicsFixture.h"
#include "Weapon.h"

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

glm::mat4 cameraAim(float yaw, float pitch)
{
    FollowCamera camera(glm::mat4(1.0f), 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
    camera.setYaw(yaw);
    camera.setPitch(pitch);
    return camera.getOrientation();
}

class WeaponTest : public ::testing::Test {
protected:
    RigidBody bullet = makeBulletBody();
    RigidBody playerBody = makePlayerBody({5, 0.5f, 5});
    Weapon weapon{1.0f, &bullet, {50, -50, 50}, 50.0f, &playerBody, 0.7f};

    // Runs updates with the trigger held and returns the indices of the updates that fired.
    std::vector<int> shotsWhileHeld(const std::vector<float>& frameTimesMs, int updates)
    {
        std::vector<int> shots;
        for (int i = 0; i < updates; ++i) {
            bullet.setLinearVelocity(glm::vec3(0.0f));
            weapon.update(true, glm::mat4(1.0f), frameTimesMs[i % frameTimesMs.size()]);
            if (glm::length(bullet.getLinearVelocity()) > 0.0f) shots.push_back(i);
        }
        return shots;
    }
};

// Whole-millisecond frame times near 60 per second; a shot comes at the first update whose summed frame
// times since the last shot reach one second.
TEST_F(WeaponTest, HeldTriggerFiresAtOnceThenOncePerSecond)
{
    struct Case {
        std::vector<float> frameTimesMs;
        int interval;  // updates between shots: the first n whose times sum to >= 1000 ms
    };
    const Case cases[] = {{{16}, 63}, {{17}, 59}, {{17, 16}, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        weapon = Weapon{1.0f, &bullet, {50, -50, 50}, 50.0f, &playerBody, 0.7f};
        EXPECT_EQ(shotsWhileHeld(c.frameTimesMs, 3 * c.interval + 1),
                  (std::vector<int>{0, c.interval, 2 * c.interval, 3 * c.interval}));
    }
}

TEST_F(WeaponTest, ReleasedTriggerFiresNothingAndCooldownStillRuns)
{
    weapon.update(false, glm::mat4(1.0f), 16);
    EXPECT_EQ(bullet.getLinearVelocity(), glm::vec3(0.0f));
    weapon.update(true, glm::mat4(1.0f), 16);
    ASSERT_GT(glm::length(bullet.getLinearVelocity()), 0.0f);
    for (int i = 0; i < 70; ++i) weapon.update(false, glm::mat4(1.0f), 16);
    EXPECT_LE(weapon.getCooldown(), 0.0f);
    bullet.setLinearVelocity(glm::vec3(0.0f));
    weapon.update(true, glm::mat4(1.0f), 16);
    EXPECT_GT(glm::length(bullet.getLinearVelocity()), 0.0f);
}

TEST_F(WeaponTest, HandgunPointsAlongTheCameraWhileTheBodyYaws)
{
    weapon.getTransform().setScale({0.2f, 0.2f, 0.2f});
    for (float bodyYaw : {0.0f, 37.0f, -70.0f, 85.0f}) {
        SCOPED_TRACE(bodyYaw);
        playerBody.setRotationEuler({0, bodyYaw, 0});
        const glm::mat4 aim = cameraAim(120.0f, -20.0f);
        weapon.update(false, aim, 16);
        const glm::mat4 world = weapon.getTransform().getWorldRotationMatrix();
        for (int c = 0; c < 3; ++c) expectNear(glm::vec3(world[c]), glm::vec3(aim[c]));
    }
}

TEST_F(WeaponTest, ShotLeavesFromTheHandgunAlongTheAim)
{
    playerBody.setRotationEuler({0, 90, 0});
    const glm::mat4 aim = cameraAim(90.0f, 10.0f);
    bullet.setLinearVelocity({3, 3, 3});
    weapon.update(true, aim, 16);

    // 0.7 to the right of a body facing -x is 0.7 along -z.
    expectNear(bullet.getPosition(), {5, 0.5f, 4.3f}, 1e-3f);
    expectNear(bullet.getLinearVelocity(), -glm::vec3(aim[2]) * 50.0f, 1e-3f);
    EXPECT_NEAR(glm::length(bullet.getLinearVelocity()), 50.0f, 1e-3f);
}

TEST_F(PhysicsWorldTest, NewShotRestartsTheBulletInFlight)
{
    RigidBody bullet = makeBulletBody();
    RigidBody playerBody = makePlayerBody({0, 0.5f, 0});
    addRigidBody(world, bullet.getBody());
    Weapon weapon{1.0f, &bullet, {50, -50, 50}, 50.0f, &playerBody, 0.7f};

    weapon.update(true, glm::mat4(1.0f), 16);
    for (int i = 0; i < 30; ++i) {
        stepPhysicsWorld(world, 16);
        weapon.update(false, glm::mat4(1.0f), 16);
    }
    ASSERT_LT(bullet.getPosition().z, -5.0f);

    for (int i = 0; i < 40; ++i) weapon.update(false, glm::mat4(1.0f), 16);
    weapon.update(true, glm::mat4(1.0f), 16);
    expectNear(bullet.getPosition(), {0.7f, 0.5f, 0});
    expectNear(bullet.getLinearVelocity(), {0, 0, -50});
}

}  // namespace
