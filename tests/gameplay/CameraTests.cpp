// Fly and follow cameras: key movement, mouse look, pitch clamp, distance and the pull-in above the floor.
#include "FlyCamera.h"
#include "FollowCamera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives both cameras through update calls with chosen cursor positions, keys and targets, then
// compares position, angles and matrices with values worked out by hand. Cursor arguments are
// absolute positions, so the turn depends on where the previous update left the cursor. Mouse look
// turns 0.25 degrees per pixel, and update also applies the pitch clamp and, for the follow
// camera, the limits on the arm.
const glm::mat4 projection = glm::perspective(1.0f, 1.5f, 0.1f, 100.0f);

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// The pointer to member lets a table row name the one key held down; the others keep their
// default-constructed value, which has to mean released.
MovementKeys only(uint8_t MovementKeys::*key)
{
    MovementKeys k;
    k.*key = 1;
    return k;
}

TEST(FlyCameraTest, EachKeyMovesOneStepAlongTheCameraAxes)
{
    struct Case {
        uint8_t MovementKeys::*key;
        glm::vec3 expected;
    };
    const Case cases[] = {{&MovementKeys::w, {0, 0, 5.9f}},     {&MovementKeys::s, {0, 0, 6.1f}},
                          {&MovementKeys::d, {0.1f, 0, 6}},     {&MovementKeys::a, {-0.1f, 0, 6}},
                          {&MovementKeys::space, {0, 0.1f, 6}}, {&MovementKeys::leftControl, {0, -0.1f, 6}}};
    for (const Case& c : cases) {
        // A new camera for each row starts at (0, 0, 6) looking down -z, so steps don't add up: W
        // gives 6 - 0.1 = 5.9.
        FlyCamera camera(projection, 0.25f, 0.25f, 0.1f);
        camera.update(0, 0, false, only(c.key));
        expectNear(camera.getPosition(), c.expected);
        // The view matrix must carry the eye to the origin; one left from before the move would be
        // off by 0.1.
        const glm::vec4 eyeInView = camera.getViewMatrix() * glm::vec4(c.expected, 1.0f);
        expectNear(glm::vec3(eyeInView), glm::vec3(0.0f));
        EXPECT_EQ(camera.getViewProjectionMatrix(), projection * camera.getViewMatrix());
    }
}

TEST(FlyCameraTest, MovesAlongItsHeading)
{
    FlyCamera camera(projection, 0.25f, 0.25f, 0.1f);
    // A quarter turn swings forward from -z to -x, so the step shows on x alone.
    camera.setYaw(90);
    camera.update(0, 0, false, only(&MovementKeys::w));
    expectNear(camera.getPosition(), {-0.1f, 0, 6});
}

TEST(FlyCameraTest, LookTurnsAndClampsPitch)
{
    FlyCamera camera(projection, 0.25f, 0.25f, 0.1f);
    camera.update(40, 0, false, {});  // not looking: only the cursor is remembered
    EXPECT_EQ(camera.getYaw(), 0.0f);
    camera.update(0, -400, true, {});  // 40 px left, 400 px up
    // The cursor went from 40 to 0, and moving left raises yaw: 40 * 0.25 = 10. Upwards, 400 *
    // 0.25 = 100 is cut to 89.
    EXPECT_FLOAT_EQ(camera.getYaw(), 10.0f);
    EXPECT_FLOAT_EQ(camera.getPitch(), 89.0f);
    // From -400 to 800 is 1200 px down, or 300 degrees: 89 - 300 = -211, cut to -89.
    camera.update(0, 800, true, {});
    EXPECT_FLOAT_EQ(camera.getPitch(), -89.0f);

    camera.setPitch(120);  // a clamp applies even without looking
    camera.update(0, 800, false, {});
    EXPECT_FLOAT_EQ(camera.getPitch(), 89.0f);
}

// GoogleTest builds the fixture anew for each test, so angles and cursor never carry over.
class FollowCameraTest : public ::testing::Test {
protected:
    FollowCamera camera{projection, 2.0f, 0.25f, 0.25f, 0.1f, 0.1f};
};

TEST_F(FollowCameraTest, TrailsTheTargetAtTheZoomDistance)
{
    camera.update(0, 0, false, 5.0f, {1, 2, 3});
    expectNear(camera.getPosition(), {1, 2, 8});
    EXPECT_EQ(camera.getDistance(), 5.0f);
    expectNear(camera.getForward(), {0, 0, -1});
    const glm::vec4 eyeInView = camera.getViewMatrix() * glm::vec4(camera.getPosition(), 1.0f);
    expectNear(glm::vec3(eyeInView), glm::vec3(0.0f));
}

TEST_F(FollowCameraTest, DistanceNeverBelowMinimum)
{
    camera.update(0, 0, false, 1.0f, {0, 5, 0});
    EXPECT_EQ(camera.getDistance(), 2.0f);
    expectNear(camera.getPosition(), {0, 5, 2});
}

TEST_F(FollowCameraTest, PulledInAboveTheFloorWhenLookingUp)
{
    // The full arm would put the eye at 1 - 5 * sin 15° = -0.29. Height 0.1 allows an arm of 0.9 /
    // sin 15° = 3.477, so 3.47 ends just above it.
    camera.setPitch(15);
    camera.update(0, 0, false, 5.0f, {0, 1, 0});
    const float w = glm::length(camera.getPosition() - glm::vec3(0, 1, 0));
    EXPECT_NEAR(w, 3.47f, 0.006f);
    EXPECT_GE(camera.getPosition().y, 0.1f);
    EXPECT_NEAR(camera.getPosition().y, 0.102f, 0.002f);
    EXPECT_EQ(camera.getDistance(), 5.0f);  // the shortened arm is not kept
}

TEST_F(FollowCameraTest, PullInStopsAtMinimumDistance)
{
    // Height 0.1 would need an arm of 0.9 / sin 30° = 1.8, under the minimum of 2. The minimum
    // wins and the eye ends near height 0.
    camera.setPitch(30);
    camera.update(0, 0, false, 5.0f, {0, 1, 0});
    const float w = glm::length(camera.getPosition() - glm::vec3(0, 1, 0));
    EXPECT_NEAR(w, 2.0f, 0.011f);
    EXPECT_LT(camera.getPosition().y, 0.1f);
}

TEST_F(FollowCameraTest, TargetBelowMinHeightIsNeverPulledIn)
{
    // Looking up puts the eye below the target, which is itself under 0.1, so no shorter arm could
    // help and the full one stays.
    camera.setPitch(15);
    camera.update(0, 0, false, 5.0f, {0, 0.05f, 0});
    EXPECT_NEAR(glm::length(camera.getPosition() - glm::vec3(0, 0.05f, 0)), 5.0f, 1e-5f);
}

TEST_F(FollowCameraTest, OrientationIsYawThenPitch)
{
    camera.update(100, 0, true, 5.0f, {0, 1, 0});  // 100 px to the right: yaw -25
    camera.setPitch(-20);
    // Pitch turns about the axis yaw has already turned; the other order would tilt the horizon.
    const glm::mat4 expected = glm::rotate(glm::rotate(glm::mat4(1.0f), glm::radians(-25.0f), glm::vec3(0, 1, 0)),
                                           glm::radians(-20.0f), glm::vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(camera.getYaw(), -25.0f);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(camera.getOrientation()[c][r], expected[c][r], 1e-6f);
    }
    expectNear(camera.getForward(), -glm::vec3(expected[2]));
}

}  // namespace
