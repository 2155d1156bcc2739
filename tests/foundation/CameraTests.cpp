// Orbit camera placement, rotation limits and panning, and the Vulkan-style projection.
#include "Camera.h"
#include "PerspectiveMatrix.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

// An absolute bound that suits values around 1. Rounding in a float grows with the value, so
// checks on positions far from the target use a bound multiplied by the radius.
constexpr float tolerance = 1e-5f;

// Checks each component by itself, so a failure shows which axis is off. It is reported at a line
// in this helper; the loops below add a trace to tell their poses apart.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float epsilon = tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, epsilon);
    EXPECT_NEAR(actual.y, expected.y, epsilon);
    EXPECT_NEAR(actual.z, expected.z, epsilon);
}

// The camera's world-space viewing direction: -Z of its world matrix.
glm::vec3 viewDirection(const Camera& camera)
{
    // The inverse of the view matrix places the camera in the world, and its column 2 is the
    // camera's +Z axis, which points backwards.
    return -glm::vec3(glm::inverse(camera.getViewMatrix())[2]);
}

// update() takes the cursor's x and y, the radius, whether to rotate and whether to pan, in that
// order. Until its first call the view matrix is the identity, whatever the radius will be.
TEST(OrbitCamera, StartsAtRadiusInFrontOfTheTargetLookingDownMinusZ)
{
    Camera camera(glm::mat4(1.0f));
    EXPECT_EQ(camera.getViewMatrix(), glm::mat4(1.0f));
    camera.update(0.0, 0.0, 5.0f, false, false);

    expectNear(camera.getPosition(), glm::vec3(0.0f, 0.0f, 5.0f));
    expectNear(viewDirection(camera), glm::vec3(0.0f, 0.0f, -1.0f));
    expectNear(glm::vec3(camera.getViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)), glm::vec3(0.0f, 0.0f, -5.0f));
}

// Carries no unit: the next test fills yaw and pitch with radians for setYaw and setPitch, the one
// after it with degrees for setViewAngles.
struct OrbitPose {
    float yaw;
    float pitch;
    float radius;
};

TEST(OrbitCamera, EyeSitsOnTheSphereAndLooksAtTheTargetWithoutRoll)
{
    // The last pitch is the limit, pi/2 - 0.01. Straight above the target the viewing direction
    // would be parallel to the up axis, leaving no horizontal right axis to find.
    const OrbitPose poses[] = {{0.7f, 0.0f, 5.0f}, {-2.0f, 0.4f, 2.0f}, {3.0f, -1.2f, 30.0f}, {1.0f, 1.5607964f, 8.0f}};
    for (const OrbitPose& pose : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << pose.yaw << " pitch " << pose.pitch);
        Camera camera(glm::mat4(1.0f));
        camera.setYaw(pose.yaw);
        camera.setPitch(pose.pitch);
        // Rotation is on, but the cursor is still at its starting point (0, 0), so the angles set
        // above stay as they are.
        camera.update(0.0, 0.0, pose.radius, true, false);

        const glm::vec3 eye = camera.getPosition();
        EXPECT_NEAR(glm::length(eye), pose.radius, 1e-4f * pose.radius);
        // A positive pitch lifts the eye above the target: at 0.4 and radius 2 it is 0.78 up, at
        // -1.2 and radius 30 it is 27.96 below.
        EXPECT_NEAR(eye.y, std::sin(pose.pitch) * pose.radius, 1e-4f * pose.radius);
        expectNear(viewDirection(camera), glm::normalize(-eye), 1e-4f);
        // No roll: the camera's right axis stays horizontal.
        EXPECT_NEAR(glm::inverse(camera.getViewMatrix())[0].y, 0.0f, tolerance);
    }
}

// The settings' and the state report's angles: degrees, as the fly and follow cameras take them, so that the same
// numbers look the same way in every camera (yaw turning left from -z, pitch looking up).
TEST(OrbitCamera, ViewAnglesAreDegreesLookingAsTheOtherCamerasLook)
{
    const OrbitPose poses[] = {{0.0f, 0.0f, 5.0f}, {30.0f, 0.0f, 5.0f}, {-90.0f, 10.0f, 2.0f}, {135.0f, -40.0f, 8.0f}};
    for (const OrbitPose& pose : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << pose.yaw << " pitch " << pose.pitch);
        Camera camera(glm::mat4(1.0f));
        camera.setViewAngles(pose.yaw, pose.pitch);
        camera.update(0.0, 0.0, pose.radius, false, false);
        EXPECT_NEAR(camera.viewYawDegrees(), pose.yaw, 1e-4f);
        EXPECT_NEAR(camera.viewPitchDegrees(), pose.pitch, 1e-4f);
        // The follow camera's forward for these degrees: Ry(yaw) * Rx(pitch) applied to -z.
        const float yaw = glm::radians(pose.yaw);
        const float pitch = glm::radians(pose.pitch);
        // For yaw -90 and pitch 10 this gives about (0.985, 0.174, 0): to the right and slightly
        // up.
        const glm::vec3 forward(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
        expectNear(viewDirection(camera), forward, 1e-5f);
        // The eye lies behind the target along the viewing direction, so looking up puts it below
        // the target. These angles therefore have the opposite sign to those of setPitch and
        // setYaw.
        expectNear(camera.getPosition(), -pose.radius * forward, 1e-4f * pose.radius);
    }
    Camera radians(glm::mat4(1.0f));
    radians.setViewAngles(90.0f, 0.0f);
    EXPECT_NEAR(radians.getYaw(), -1.5707964f, 1e-6f) << "internally radians, turning the other way";
}

TEST(OrbitCamera, RotationFollowsCursorMotionAndClampsPitch)
{
    Camera camera(glm::mat4(1.0f));
    // A turn is 0.005 radians for each unit of cursor motion: 100 * 0.005 = 0.5.
    camera.update(100.0, 0.0, 5.0f, true, false);
    EXPECT_NEAR(camera.getYaw(), 0.5f, tolerance);
    EXPECT_FLOAT_EQ(camera.getPitch(), 0.0f);

    // 1000 * 0.005 would be 5 radians, far past the pole, so the pitch stops at the limit. The eye
    // is then 5 * sin(1.5607964), or 4.9998, above the target.
    camera.update(100.0, 1000.0, 5.0f, true, false);
    EXPECT_FLOAT_EQ(camera.getPitch(), 1.5607964f);
    EXPECT_GT(camera.getPosition().y, 4.99f);

    // Motion is measured from the last cursor position: 2000 units back, or -10 radians, which
    // stops at the lower limit.
    camera.update(100.0, -1000.0, 5.0f, true, false);
    EXPECT_FLOAT_EQ(camera.getPitch(), -1.5607964f);
}

TEST(OrbitCamera, CursorMotionWithoutRotateIsRememberedButNotApplied)
{
    Camera camera(glm::mat4(1.0f));
    camera.update(300.0, 200.0, 5.0f, false, false);
    EXPECT_FLOAT_EQ(camera.getYaw(), 0.0f);
    EXPECT_FLOAT_EQ(camera.getPitch(), 0.0f);

    // Only the 10 units since the last update count, giving 0.05. Had the earlier motion been
    // forgotten, the yaw would jump by 310 * 0.005 = 1.55.
    camera.update(310.0, 190.0, 5.0f, true, false);
    EXPECT_NEAR(camera.getYaw(), 0.05f, tolerance);
    EXPECT_NEAR(camera.getPitch(), -0.05f, tolerance);
}

TEST(OrbitCamera, LookSensitivityScalesAndInvertsTheTurnButNotThePan)
{
    Camera camera(glm::mat4(1.0f));
    camera.setLookSensitivity(2.0, true);
    // 10 * 0.005 * 2 = 0.1 for the yaw; inverting changes the sign of the pitch only.
    camera.update(10.0, 10.0, 5.0f, true, false);
    EXPECT_NEAR(camera.getYaw(), 0.1f, tolerance);
    EXPECT_NEAR(camera.getPitch(), -0.1f, tolerance);

    Camera panned(glm::mat4(1.0f));
    Camera pannedScaled(glm::mat4(1.0f));
    pannedScaled.setLookSensitivity(3.0, true);
    panned.update(40.0, 30.0, 5.0f, false, true);
    pannedScaled.update(40.0, 30.0, 5.0f, false, true);
    EXPECT_EQ(panned.getTarget(), pannedScaled.getTarget());

    // A held camera takes the cursor where it now is: the next turn starts from there.
    camera.holdCursor(500.0, 500.0);
    // Without holdCursor the 490 units since the last update would add 490 * 0.005 * 2 = 4.9 to
    // the yaw.
    camera.update(500.0, 500.0, 5.0f, true, false);
    EXPECT_NEAR(camera.getYaw(), 0.1f, tolerance);
}

TEST(OrbitCamera, PanMovesTargetAndEyeInTheViewPlane)
{
    Camera camera(glm::mat4(1.0f));
    // The target moves against the cursor's x, so the scene seems to be dragged along with it. The
    // eye shifts by the same amount and keeps its distance of 5.
    camera.update(100.0, 0.0, 5.0f, false, true);
    expectNear(camera.getTarget(), glm::vec3(-0.5f, 0.0f, 0.0f));
    expectNear(camera.getPosition(), glm::vec3(-0.5f, 0.0f, 5.0f));

    camera.update(100.0, 100.0, 5.0f, false, true);
    expectNear(camera.getTarget(), glm::vec3(-0.5f, 0.5f, 0.0f));

    // A zero radius has no view plane; the target must stay finite rather than turn into NaN.
    camera.update(200.0, 200.0, 0.0f, false, true);
    expectNear(camera.getTarget(), glm::vec3(-0.5f, 0.5f, 0.0f));
}

TEST(OrbitCamera, ViewProjectionIsProjectionTimesView)
{
    const glm::mat4 projection = createPerspectiveMatrix(glm::radians(60.0f), 1.5f, 0.1f, 100.0f);
    Camera camera(projection);
    camera.update(40.0, 25.0, 7.0f, true, false);
    EXPECT_EQ(camera.getProjectionMatrix(), projection);
    // Compared exactly, as the same product of the same matrices is expected. The order matters:
    // the view is applied to a point first, then the projection.
    EXPECT_EQ(camera.getViewProjectionMatrix(), projection * camera.getViewMatrix());
}

TEST(PerspectiveMatrix, HasTheVulkanRightHandedLayout)
{
    const glm::mat4 m = createPerspectiveMatrix(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    glm::mat4 expected(0.0f);
    // The scale is 1 / tan(30°) for a 60 degree field of view, and y is negated for Vulkan's
    // downward y. The depth terms are far / (near - far) = 100 / -99.9 and near * far / (near -
    // far) = 10 / -99.9. Indices are column first, so [2][3] = -1 puts -z into w.
    expected[0][0] = 1.7320508f;
    expected[1][1] = -1.7320508f;
    expected[2][2] = -1.001001f;
    expected[2][3] = -1.0f;
    expected[3][2] = -0.1001001f;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(m[column][row], expected[column][row], 1e-6f) << "[" << column << "][" << row << "]";
        }
    }

    const glm::mat4 wide = createPerspectiveMatrix(glm::radians(60.0f), 2.0f, 0.1f, 100.0f);
    // The aspect ratio divides the x scale alone; the field of view is the vertical one.
    EXPECT_NEAR(wide[0][0], 1.7320508f / 2.0f, 1e-6f);
}

TEST(PerspectiveMatrix, MapsNearToZeroFarToOneAndUpToNegativeY)
{
    const float near = 0.5f;
    const float far = 40.0f;
    const glm::mat4 m = createPerspectiveMatrix(glm::radians(75.0f), 1.25f, near, far);
    // Carries out the division by w that the GPU does after the vertex stage, so the results are
    // in normalized device coordinates.
    auto project = [&m](const glm::vec3& point) {
        const glm::vec4 clip = m * glm::vec4(point, 1.0f);
        return glm::vec3(clip) / clip.w;
    };

    // The camera looks down -Z, so the planes lie at negative z. At -40 both clip z and w come to
    // 40, which gives depth 1.
    EXPECT_NEAR(project({0.0f, 0.0f, -near}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(project({0.0f, 0.0f, -far}).z, 1.0f, 1e-5f);
    EXPECT_LT(project({0.0f, 1.0f, -5.0f}).y, 0.0f);
    EXPECT_GT(project({1.0f, 0.0f, -5.0f}).x, 0.0f);
    // Behind the camera the clip w turns negative, so such points are clipped.
    EXPECT_LT((m * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)).w, 0.0f);
}

}  // namespace
