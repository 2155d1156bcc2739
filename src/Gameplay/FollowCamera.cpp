// Follow camera: mouse look, distance behind the target, the pull-in above the floor, the room's walls and the
// line of sight past the avatar.
#include "FollowCamera.h"

#include "CameraControls.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr double pullInStep = 0.01;

// The eye and the near plane's four corners in the camera's own space: the projection's depth 0 (the zero-to-one
// depth of a Vulkan projection puts the near plane there) at the edges of the view.
std::array<glm::vec3, 5> nearPyramid(const glm::mat4& projection)
{
    const glm::mat4 unproject = glm::inverse(projection);
    std::array<glm::vec3, 5> points{};
    int i = 1;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            const glm::vec4 p = unproject * glm::vec4(x, y, 0.0f, 1.0f);
            points[static_cast<std::size_t>(i++)] = glm::vec3(p) / p.w;
        }
    }
    return points;
}

// The nearest the segment from eye to point comes to centre.
float sightClearance(const glm::vec3& eye, const glm::vec3& point, const glm::vec3& centre)
{
    const glm::vec3 line = point - eye;
    const float t = std::clamp(glm::dot(centre - eye, line) / glm::dot(line, line), 0.0f, 1.0f);
    return glm::distance(eye + t * line, centre);
}
}  // namespace

FollowCamera::FollowCamera(const glm::mat4& projection, float minDistance, float yawSensitivity, float pitchSensitivity,
                           float speed, float minHeight)
    : projectionMatrix(projection), minHeight(minHeight), minDistance(minDistance),
      distance(std::max(minDistance, 5.0f)), yawSensitivity(yawSensitivity), pitchSensitivity(pitchSensitivity),
      speed(speed)
{}

void FollowCamera::update(double cursorX, double cursorY, bool look, float desiredDistance, glm::vec3 target,
                          const CameraRoom* room)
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

    // Out from inside the room to the target, then on to the place: in front of any wall, floor or ceiling.
    if (room != nullptr && room->world != nullptr) {
        const glm::vec3 atTarget = sweptInRoom(room->inside, target, *room);
        // Unhindered, the place is the very one it would be without the room, to the last bit.
        const glm::vec3 wanted = atTarget == target ? position : atTarget + (position - target);
        position = sweptInRoom(atTarget, wanted, *room);
    }

    placeAt(position);
    lastCursorX = cursorX;
    lastCursorY = cursorY;
}

void FollowCamera::keepInSight(glm::vec3 point, glm::vec3 centre, float radius, const CameraRoom* room)
{
    const float centreDistance = glm::distance(centre, point);
    const float eyeDistance = glm::distance(position, point);
    if (eyeDistance == 0.0f || centreDistance <= radius || sightClearance(position, point, centre) >= radius) return;
    const glm::vec3 sight = (position - point) / eyeDistance;
    const glm::vec3 axis = (centre - point) / centreDistance;
    // The sight's way off the centre's line, in their common plane; straight through the centre, the view's up.
    glm::vec3 off = sight - glm::dot(sight, axis) * axis;
    if (glm::length(off) < 1e-6f) {
        const glm::vec3 up = glm::vec3(getOrientation()[1]);
        off = up - glm::dot(up, axis) * axis;
    }
    off = glm::normalize(off);
    // The places from which the line of sight just grazes the sphere lie on a circle about the centre's line: the
    // nearest first, then round the circle both ways, as far as the room lets the camera reach them.
    const float clearAngle = std::asin(std::min(1.0f, radius * 1.001f / centreDistance));
    const glm::vec3 side = glm::cross(axis, off);
    glm::vec3 best = position;
    float bestClearance = sightClearance(position, point, centre);
    for (int turn = 0; turn <= 24; ++turn) {
        // 0, then 15 degrees one way and the other, then 30 ...: whole steps, one for each pair of turns.
        const int steps = (turn + 1) / 2;
        const float around = glm::radians(15.0f) * static_cast<float>(steps) * (turn % 2 == 0 ? 1.0f : -1.0f);
        const glm::vec3 way = std::cos(around) * off + std::sin(around) * side;
        const glm::vec3 wanted = point + eyeDistance * (std::cos(clearAngle) * axis + std::sin(clearAngle) * way);
        const glm::vec3 reached =
            room != nullptr && room->world != nullptr ? sweptInRoom(position, wanted, *room) : wanted;
        const float clearance = sightClearance(reached, point, centre);
        if (clearance >= radius) {
            best = reached;
            break;
        }
        if (clearance > bestClearance) {
            best = reached;
            bestClearance = clearance;
        }
    }
    placeAt(best);
}

glm::vec3 FollowCamera::sweptInRoom(glm::vec3 from, glm::vec3 to, const CameraRoom& room) const
{
    const std::array<glm::vec3, 5> pyramid = nearPyramid(room.shownProjection);
    const float reach =
        staticSweepFraction(*room.world, pyramid, glm::mat3(getOrientation()), from, to, cameraRoomMargin);
    return reach >= 1.0f ? to : from + reach * (to - from);
}

void FollowCamera::placeAt(glm::vec3 eye)
{
    position = eye;
    viewMatrix = glm::inverse(glm::translate(glm::mat4(1.0f), position) * getOrientation());
}

glm::mat4 FollowCamera::getOrientation() const
{
    return camera_controls::orientation(yaw, pitch);
}

glm::vec3 FollowCamera::getForward() const
{
    return camera_controls::forward(yaw, pitch);
}
