// Third-person camera that trails a target point from behind, never dips below a minimum height, stays inside the
// room's walls and keeps the shot's landing point in sight past the avatar.
#pragma once

#include "PhysicsWorld.h"

#include <glm/glm.hpp>

// The room the camera stays in: the static bodies of world, which it stays in front of on its way out from a point
// inside (the player's centre) to the target and on to its place. shownProjection: the projection the view is
// drawn with (fitted to the window); the pyramid from the eye to its near plane keeps clear of those bodies.
struct CameraRoom {
    const PhysicsWorld* world = nullptr;
    glm::vec3 inside{0.0f};
    glm::mat4 shownProjection{1.0f};
};

// How close the camera's near pyramid comes to a wall, floor or ceiling at most, in world units.
inline constexpr float cameraRoomMargin = 0.02f;

class FollowCamera {
public:
    // minDistance: closest distance to the target; sensitivities in degrees per cursor pixel; speed is kept
    // but unused; minHeight: the camera is pulled towards the target to stay at or above this y.
    FollowCamera(const glm::mat4& projection, float minDistance, float yawSensitivity, float pitchSensitivity,
                 float speed, float minHeight);

    // Cursor in pixels; look: the turning button is held; desiredDistance: the zoom, raised to minDistance. With a
    // room, the camera comes in front of whatever of it the way from the room's inside point to the target and on
    // to the camera's place would pass through.
    void update(double cursorX, double cursorY, bool look, float desiredDistance, glm::vec3 target,
                const CameraRoom* room = nullptr);
    // Moves the camera as little as it can so that its line of sight to point (where the shot lands) passes
    // outside the sphere (centre, radius), the avatar: it swings about point, away from the sphere, keeping its
    // distance to point and its orientation. With a room it stops in front of what the swing would pass through,
    // and where that leaves the sphere in the way, it swings round the other ways in turn. Nothing when the line
    // already clears the sphere or point lies within it.
    void keepInSight(glm::vec3 point, glm::vec3 centre, float radius, const CameraRoom* room = nullptr);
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
    // Degrees per cursor pixel from the next update on (a negative pitch turns the look over).
    void setLookSensitivity(float yawDegrees, float pitchDegrees)
    {
        yawSensitivity = yawDegrees;
        pitchSensitivity = pitchDegrees;
    }
    // Ry(yaw) * Rx(pitch): the camera's rotation, which the handgun aims along.
    glm::mat4 getOrientation() const;
    glm::vec3 getForward() const;

private:
    // The farthest the camera gets from `from` towards `to` in the room (its near pyramid as it is turned now).
    glm::vec3 sweptInRoom(glm::vec3 from, glm::vec3 to, const CameraRoom& room) const;
    void placeAt(glm::vec3 eye);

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
