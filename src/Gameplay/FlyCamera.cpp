// Fly camera: mouse look and key movement along the camera's axes.
#include "FlyCamera.h"

#include "CameraControls.h"

// Turns cursor travel and held keys into a camera pose, one update at a time. Each update turns
// first, then limits the pitch, then moves along the new axes, and rebuilds the view matrix last
// from both results.
FlyCamera::FlyCamera(const glm::mat4& projection, float yawSensitivity, float pitchSensitivity, float speed)
    : projectionMatrix(projection), yawSensitivity(yawSensitivity), pitchSensitivity(pitchSensitivity), speed(speed)
{}

void FlyCamera::update(double cursorX, double cursorY, bool look, const MovementKeys& keys)
{
    if (look) {
        camera_controls::look(yaw, pitch, lastCursorX, lastCursorY, cursorX, cursorY, yawSensitivity, pitchSensitivity);
    }
    camera_controls::clampPitch(pitch);

    // Opposite keys held together cancel to 0.
    const float f = (keys.w ? 1.0f : 0.0f) - (keys.s ? 1.0f : 0.0f);
    const float r = (keys.d ? 1.0f : 0.0f) - (keys.a ? 1.0f : 0.0f);
    const float u = (keys.space ? 1.0f : 0.0f) - (keys.leftControl ? 1.0f : 0.0f);
    const glm::mat4 rotation = camera_controls::orientation(yaw, pitch);
    position += camera_controls::forward(yaw, pitch) * f * speed;
    position += glm::normalize(glm::vec3(rotation[0])) * r * speed;
    position += glm::normalize(glm::vec3(rotation[1])) * u * speed;

    viewMatrix = glm::inverse(glm::translate(glm::mat4(1.0f), position) * rotation);
    // Stored even while not looking, so pressing the button later does not make the view jump.
    lastCursorX = cursorX;
    lastCursorY = cursorY;
}
