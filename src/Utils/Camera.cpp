// Orbit camera update: cursor motion turns or pans, then the eye is placed on the sphere around the target.
#include "Camera.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

// Turns cursor differences into yaw, pitch and target shifts, then derives the eye and the view
// matrix from them. Only update() does that derivation, so angles given to the setters reach
// getPosition() and the matrices at the next update().
Camera::Camera(const glm::mat4& projectionMatrix) : projectionMatrix_(projectionMatrix) {}

void Camera::update(double cursorX, double cursorY, float radius, bool rotate, bool pan)
{
    const double dx = cursorX - lastCursorX_;
    const double dy = cursorY - lastCursorY_;

    if (rotate) {
        yaw_ = static_cast<float>(yaw_ + dx * yawSensitivity_);
        pitch_ = static_cast<float>(pitch_ + dy * pitchSensitivity_);
        // Keeps cos(pitch_) above zero, so the offset retains a horizontal part to cross with
        // world up when panning.
        pitch_ = std::clamp(pitch_, -maxPitch, maxPitch);
    }

    // With both angles 0 the eye sits at +z; a yaw of pi/2 at radius 2 puts it at x = -2, looking
    // along +x.
    const glm::vec3 offset(-std::sin(yaw_) * std::cos(pitch_) * radius, std::sin(pitch_) * radius,
                           std::cos(yaw_) * std::cos(pitch_) * radius);

    if (pan) {
        const glm::vec3 direction = -offset;
        const glm::vec3 side = glm::cross(direction, glm::vec3(0.0f, 1.0f, 0.0f));
        // A zero radius leaves no view plane to pan in; normalising would poison the target with NaN.
        if (glm::dot(side, side) > 0.0f) {
            const glm::vec3 right = glm::normalize(side);
            const glm::vec3 up = glm::normalize(glm::cross(right, direction));
            // The scene follows the cursor: 10 pixels right move the target 0.05 units left,
            // whatever the radius.
            target_ +=
                (up * static_cast<float>(dy) - right * static_cast<float>(dx)) * static_cast<float>(cursorSensitivity);
        }
    }

    eye_ = offset + target_;

    // The negated angles turn +z onto the offset's direction, so the view's -z axis points at the
    // target.
    const glm::mat4 rotation = glm::yawPitchRoll(-yaw_, -pitch_, 0.0f);
    viewMatrix_ = glm::inverse(glm::translate(glm::mat4(1.0f), eye_) * rotation);

    // Stored even when nothing turned or panned, so the next drag starts without a jump.
    lastCursorX_ = cursorX;
    lastCursorY_ = cursorY;
}

void Camera::setLookSensitivity(double factor, bool invertPitch)
{
    // Scaled from the constant, so repeated calls don't compound.
    yawSensitivity_ = cursorSensitivity * factor;
    pitchSensitivity_ = invertPitch ? -yawSensitivity_ : yawSensitivity_;
}

glm::vec3 Camera::getPosition() const
{
    return eye_;
}

glm::mat4 Camera::getViewProjectionMatrix() const
{
    return projectionMatrix_ * viewMatrix_;
}

glm::mat4 Camera::getViewMatrix() const
{
    return viewMatrix_;
}

glm::mat4 Camera::getProjectionMatrix() const
{
    return projectionMatrix_;
}

glm::vec3 Camera::getTarget() const
{
    return target_;
}

float Camera::getYaw() const
{
    return yaw_;
}

float Camera::getPitch() const
{
    return pitch_;
}

void Camera::setYaw(float yawRadians)
{
    yaw_ = yawRadians;
}

void Camera::setPitch(float pitchRadians)
{
    pitch_ = pitchRadians;
}

void Camera::setViewAngles(float yawDegrees, float pitchDegrees)
{
    // 90 degrees left is stored as -pi/2; viewYawDegrees() flips it back.
    yaw_ = -glm::radians(yawDegrees);
    pitch_ = -glm::radians(pitchDegrees);
}

float Camera::viewYawDegrees() const
{
    return -glm::degrees(yaw_);
}

float Camera::viewPitchDegrees() const
{
    return -glm::degrees(pitch_);
}
