// Third-person camera that trails a target point from behind and never dips below a minimum height.
#pragma once

#include <glm/glm.hpp>

class FollowCamera {
public:
    // minDistance: closest distance to the target; sensitivities in degrees per cursor pixel; speed is kept
    // but unused; minHeight: the camera is pulled towards the target to stay at or above this y.
    FollowCamera(const glm::mat4& projection, float minDistance, float yawSensitivity, float pitchSensitivity,
                 float speed, float minHeight);

    // Cursor in pixels; look: the turning button is held; desiredDistance: the zoom, raised to minDistance.
    void update(double cursorX, double cursorY, bool look, float desiredDistance, glm::vec3 target);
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
    float getPitch() const { return pitch; }  // degrees about +X
    float getDistance() const { return distance; }
    float getSpeed() const { return speed; }
    void setYaw(float degrees) { yaw = degrees; }
    void setPitch(float degrees) { pitch = degrees; }
    // Ry(yaw) * Rx(pitch): the camera's rotation, which the handgun aims along.
    glm::mat4 getOrientation() const;
    glm::vec3 getForward() const;

private:
    glm::mat4 viewMatrix{1.0f};
    glm::mat4 projectionMatrix;
    double lastCursorX = 0.0;
    double lastCursorY = 0.0;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float minHeight;
    glm::vec3 position{0.0f, 0.0f, 6.0f};
    float minDistance;
    float distance;  // of the last update, before any floor pull-in
    float yawSensitivity;
    float pitchSensitivity;
    float speed;
};
