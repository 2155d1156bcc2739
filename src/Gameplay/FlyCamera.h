// Free camera flown with the movement keys and turned with the mouse while looking.
#pragma once

#include "MovementKeys.h"

#include <glm/glm.hpp>

class FlyCamera {
public:
    // Sensitivities in degrees per cursor pixel; speed in units per update (not scaled by frame time).
    FlyCamera(const glm::mat4& projection, float yawSensitivity, float pitchSensitivity, float speed);

    // Cursor in pixels; look: the button that turns the camera is held. W/S forward, D/A right,
    // Space/Left Control up along the camera's own axes.
    void update(double cursorX, double cursorY, bool look, const MovementKeys& keys);
    // The cursor moved while the camera was held (a paused game): taken as where it now is, without turning.
    void holdCursor(double cursorX, double cursorY)
    {
        lastCursorX = cursorX;
        lastCursorY = cursorY;
    }

    glm::vec3 getPosition() const { return position; }
    glm::mat4 getViewProjectionMatrix() const { return projectionMatrix * viewMatrix; }
    glm::mat4 getProjectionMatrix() const { return projectionMatrix; }
    glm::mat4 getViewMatrix() const { return viewMatrix; }
    float getYaw() const { return yaw; }      // degrees about +Y
    float getPitch() const { return pitch; }  // degrees about +X, within [-89, 89] after an update
    void setYaw(float degrees) { yaw = degrees; }
    void setPitch(float degrees) { pitch = degrees; }
    // Degrees per cursor pixel from the next update on (a negative pitch turns the look over).
    void setLookSensitivity(float yawDegrees, float pitchDegrees)
    {
        yawSensitivity = yawDegrees;
        pitchSensitivity = pitchDegrees;
    }

private:
    glm::mat4 viewMatrix{1.0f};
    glm::mat4 projectionMatrix;
    double lastCursorX = 0.0;
    double lastCursorY = 0.0;
    float yaw = 0.0f;
    float pitch = 0.0f;
    glm::vec3 position{0.0f, 0.0f, 6.0f};
    float yawSensitivity;
    float pitchSensitivity;
    float speed;
};
