// Orbit camera: circles a target point at a given radius, steered by cursor motion; angles in radians.
#pragma once

#include <glm/glm.hpp>

class Camera {
public:
    // The projection is kept as given (see createPerspectiveMatrix).
    explicit Camera(const glm::mat4& projectionMatrix);
    virtual ~Camera() = default;

    // Cursor position in pixels; radius is the eye's distance from the target (world units).
    // rotate turns yaw and pitch with the cursor motion; pan moves the target in the view plane.
    void update(double cursorX, double cursorY, float radius, bool rotate, bool pan);
    // The cursor moved while the camera was held (a paused game): taken as where it now is, without turning.
    void holdCursor(double cursorX, double cursorY)
    {
        lastCursorX_ = cursorX;
        lastCursorY_ = cursorY;
    }

    glm::vec3 getPosition() const;              // eye position after the last update
    glm::mat4 getViewProjectionMatrix() const;  // projection * view
    glm::mat4 getViewMatrix() const;
    glm::mat4 getProjectionMatrix() const;
    glm::vec3 getTarget() const;
    float getYaw() const;    // radians
    float getPitch() const;  // radians, within [-1.5607964, 1.5607964] after an update
    void setYaw(float yawRadians);
    void setPitch(float pitchRadians);
    // The orientation as the settings, the state report and the other cameras give it: degrees, the yaw turning
    // left from looking along -z, the pitch looking up. (Internally the yaw turns right and the pitch raises the
    // eye, which looks down.)
    void setViewAngles(float yawDegrees, float pitchDegrees);
    float viewYawDegrees() const;
    float viewPitchDegrees() const;
    // Scales the turning (not the panning) by factor; invertPitch turns the vertical look the other way.
    void setLookSensitivity(double factor, bool invertPitch);

    // Pitch limit: a hair short of straight up or down so the view never flips over the pole.
    static constexpr float maxPitch = 1.5607964f;
    // Radians (rotate) or world units (pan) per pixel of cursor motion.
    static constexpr double cursorSensitivity = 0.005;

private:
    glm::mat4 viewMatrix_{1.0f};
    glm::mat4 projectionMatrix_;
    double lastCursorX_ = 0.0;
    double lastCursorY_ = 0.0;
    double yawSensitivity_ = cursorSensitivity;
    double pitchSensitivity_ = cursorSensitivity;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    glm::vec3 eye_{0.0f};
    glm::vec3 target_{0.0f};
};
