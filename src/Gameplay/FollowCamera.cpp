// Follow camera: mouse look, distance behind the target and the pull-in above the floor.
#include "FollowCamera.h"

#include "CameraControls.h"

#include <algorithm>

namespace {
constexpr double pullInStep = 0.01;
}  // namespace

FollowCamera::FollowCamera(const glm::mat4& projection, float minDistance, float yawSensitivity, float pitchSensitivity,
                           float speed, float minHeight)
    : projectionMatrix(projection), minHeight(minHeight), minDistance(minDistance),
      distance(std::max(minDistance, 5.0f)), yawSensitivity(yawSensitivity), pitchSensitivity(pitchSensitivity),
      speed(speed)
{}

void FollowCamera::update(double cursorX, double cursorY, bool look, float desiredDistance, glm::vec3 target)
{
    if (look) {
        camera_controls::look(yaw, pitch, lastCursorX, lastCursorY, cursorX, cursorY, yawSensitivity, pitchSensitivity);
    }
    camera_controls::clampPitch(pitch);

    distance = std::max(desiredDistance, minDistance);
    const glm::vec3 forward = camera_controls::forward(yaw, pitch);
    position = target - distance * forward;

    // Looking up from a target above the floor would put the camera under it: shorten the arm, but only
    // for this frame, so the camera swings back out as soon as the view allows.
    if (minHeight > position.y && target.y > minHeight) {
        double w = distance;
        while (w > minDistance) {
            w -= pullInStep;
            position = target - static_cast<float>(w) * forward;
            if (position.y >= minHeight) break;
        }
    }

    viewMatrix = glm::inverse(glm::translate(glm::mat4(1.0f), position) * getOrientation());
    lastCursorX = cursorX;
    lastCursorY = cursorY;
}

glm::mat4 FollowCamera::getOrientation() const
{
    return camera_controls::orientation(yaw, pitch);
}

glm::vec3 FollowCamera::getForward() const
{
    return camera_controls::forward(yaw, pitch);
}
