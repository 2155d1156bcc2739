// Internal to gameplay: the orientation, mouse look and pitch clamp shared by the fly and follow cameras.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace camera_controls {

inline constexpr float pitchLimit = 89.0f;  // degrees; keeps the view off the poles

// Ry(yaw) * Rx(pitch), angles in degrees.
inline glm::mat4 orientation(float yaw, float pitch)
{
    const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::rotate(ry, glm::radians(pitch), glm::vec3(1.0f, 0.0f, 0.0f));
}

// The looking direction: the negated third column of the orientation.
inline glm::vec3 forward(float yaw, float pitch)
{
    return glm::normalize(-glm::vec3(orientation(yaw, pitch)[2]));
}

// Mouse look in double, stored back as float: moving right turns right, moving down looks down.
inline void look(float& yaw, float& pitch, double lastX, double lastY, double x, double y, float yawSensitivity,
                 float pitchSensitivity)
{
    yaw = static_cast<float>(yaw + (lastX - x) * yawSensitivity);
    pitch = static_cast<float>(pitch + (lastY - y) * pitchSensitivity);
}

inline void clampPitch(float& pitch)
{
    pitch = std::clamp(pitch, -pitchLimit, pitchLimit);
}

}  // namespace camera_controls
