// The follow camera in the arena: wherever the player stands and however the camera looks, the view's eye and its
// near plane stay inside the room's walls, floor and ceiling, and the point where the shot lands is never behind
// the avatar.
#include "Arena.h"
#include "FollowCamera.h"
#include "PhysicsFixture.h"
#include "ShotPrediction.h"
#include "Weapon.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

namespace {

// The game's projection: 60 degrees high, depth zero to one from 0.1 to 100, here for a window twice as wide as high.
const glm::mat4 shownProjection = glm::perspectiveRH_ZO(glm::radians(60.0f), 2.0f, 0.1f, 100.0f);
constexpr float playerRadius = 0.5f;

// The eye and the near plane's corners in the world, as the camera's view and the projection place them.
std::array<glm::vec3, 5> nearPyramidInWorld(const FollowCamera& camera)
{
    const glm::mat4 toWorld = glm::inverse(shownProjection * camera.getViewMatrix());
    std::array<glm::vec3, 5> points{camera.getPosition()};
    std::size_t i = 1;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            const glm::vec4 p = toWorld * glm::vec4(x, y, 0.0f, 1.0f);
            points[i++] = glm::vec3(p) / p.w;
        }
    }
    return points;
}

// How far inside the drawn room (x and z within 25 of the middle, y from 0 to 10) the point is: negative outside.
float depthInRoom(const glm::vec3& p)
{
    return std::min({25.0f - std::abs(p.x), 25.0f - std::abs(p.z), p.y, 10.0f - p.y});
}

// The target the scene trails: above the player's centre and to its right, the body turned to the camera's yaw.
glm::vec3 followTarget(const glm::vec3& player, float yaw)
{
    const glm::vec3 right = glm::vec3(glm::rotate(glm::mat4(1.0f), glm::radians(yaw), glm::vec3(0, 1, 0))[0]);
    return player + glm::vec3(0, 1, 0) + 0.3f * right;
}

class FollowCameraRoomTest : public testing::Test {
protected:
    FollowCameraRoomTest()
    {
        createPhysicsWorld(world, -9.8f);
        for (const RigidBody& body : arena) addRigidBody(world, body.getBody());
    }
    ~FollowCameraRoomTest() override { destroyPhysicsWorld(world); }

    std::vector<RigidBody> arena = createArenaBodies();
    PhysicsWorld world;
};

// Players against the walls, in the corners, on the floor and up under the ceiling (as high as the centre of a
// sphere touching it), all round and from looking straight down to straight up, at the nearest, the usual and the
// farthest zoom.
TEST_F(FollowCameraRoomTest, TheEyeAndTheNearPlaneStayInsideTheRoom)
{
    const glm::vec3 players[] = {{0, 0.55f, 0},          {24.4f, 0.55f, 0},      {0, 0.55f, -24.4f},
                                 {-24.4f, 0.55f, 24.4f}, {24.4f, 0.55f, -24.4f}, {0, 9.4f, 0},
                                 {-24.4f, 9.4f, -24.4f}, {24.4f, 5.0f, 24.4f},   {-10.0f, 0.55f, 24.4f}};
    const float zooms[] = {2.0f, 5.0f, 30.0f};
    int views = 0;
    int leavingAlone = 0;
    float shallowest = 1e9f;
    std::ostringstream outside;
    for (const glm::vec3& player : players) {
        for (float yaw = 0.0f; yaw < 360.0f; yaw += 15.0f) {
            for (float pitch = -89.0f; pitch <= 89.0f; pitch += 8.9f) {
                for (const float zoom : zooms) {
                    FollowCamera camera(shownProjection, 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
                    camera.setYaw(yaw);
                    camera.setPitch(pitch);
                    FollowCamera alone = camera;
                    const glm::vec3 target = followTarget(player, yaw);
                    const CameraRoom room{&world, player, shownProjection};
                    camera.update(0, 0, false, zoom, target, &room);
                    alone.update(0, 0, false, zoom, target);
                    ++views;
                    const std::array<glm::vec3, 5> unheld = nearPyramidInWorld(alone);
                    if (std::any_of(unheld.begin(), unheld.end(),
                                    [](const glm::vec3& p) { return depthInRoom(p) < 0; }))
                        ++leavingAlone;
                    for (const glm::vec3& p : nearPyramidInWorld(camera)) {
                        shallowest = std::min(shallowest, depthInRoom(p));
                        if (depthInRoom(p) < cameraRoomMargin / 2) {
                            outside << "player (" << player.x << ", " << player.y << ", " << player.z << ") yaw " << yaw
                                    << " pitch " << pitch << " zoom " << zoom << ": (" << p.x << ", " << p.y << ", "
                                    << p.z << ") " << depthInRoom(p) << " inside\n";
                            break;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(outside.str(), "") << "of " << views << " views";
    std::cout << views << " views, " << leavingAlone << " of them out of the room without it; the nearest point "
              << shallowest << " from a wall\n";
    // The grid meets the walls: without the room a good part of these views would leave it.
    EXPECT_GT(leavingAlone, views / 4);
}

// Away from the walls the room changes nothing: the camera stands exactly where it stands without one, to the last
// bit, as the state report writes it.
TEST_F(FollowCameraRoomTest, AwayFromTheWallsTheRoomChangesNothing)
{
    for (const glm::vec3 player : {glm::vec3(5, 0.55f, 5), glm::vec3(-3.3f, 0.574f, 7.7f), glm::vec3(1.1f, 2.3f, -6)}) {
        for (const float yaw : {0.0f, 30.0f, 77.7f, 200.0f}) {
            for (const float pitch : {-40.0f, -7.3f, 0.0f, 10.0f, 15.0f, 30.0f}) {
                FollowCamera alone(shownProjection, 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
                alone.setYaw(yaw);
                alone.setPitch(pitch);
                FollowCamera inRoom = alone;
                const CameraRoom room{&world, player, shownProjection};
                alone.update(0, 0, false, 5.0f, followTarget(player, yaw));
                inRoom.update(0, 0, false, 5.0f, followTarget(player, yaw), &room);
                EXPECT_EQ(inRoom.getPosition(), alone.getPosition()) << "yaw " << yaw << " pitch " << pitch;
                EXPECT_EQ(inRoom.getViewMatrix(), alone.getViewMatrix());
            }
        }
    }
}

// The line of sight to where the shot lands, as the scene places the camera: the prediction's point through the
// real world, then the camera kept in sight of it. Over the grid of aims, nothing of the line passes through the
// avatar, and the camera is still in the room.
TEST(FollowCameraSightTest, TheAvatarNeverHidesWhereTheShotLands)
{
    const glm::vec3 players[] = {{0, 0.6f, 0}, {-21, 0.6f, -21}, {23.5f, 0.6f, 0}, {-23.5f, 0.6f, 23.5f}};
    int aims = 0;
    int moved = 0;
    std::ostringstream hidden;
    for (const glm::vec3& start : players) {
        std::vector<RigidBody> arena = createArenaBodies();
        RigidBody playerBody = makePlayerBody(start);
        RigidBody bullet = makeBulletBody();
        PhysicsWorld world;
        createPhysicsWorld(world, -9.8f);
        addRigidBody(world, playerBody.getBody());
        for (const RigidBody& body : arena) addRigidBody(world, body.getBody());
        addRigidBody(world, bullet.getBody());
        for (int i = 0; i < 40; ++i) stepPhysicsWorld(world, 16.0f);
        const glm::vec3 player = playerBody.getWorldPosition();
        Weapon weapon(1.0f, &bullet, {50, -50, 50}, 50.0f, &playerBody, 0.7f);
        for (float yaw = 0.0f; yaw < 360.0f; yaw += 30.0f) {
            for (float pitch = -80.0f; pitch <= 89.0f; pitch += 10.0f) {
                for (const float zoom : {2.0f, 5.0f}) {
                    playerBody.setRotationEuler({0.0f, yaw, 0.0f});
                    FollowCamera camera(shownProjection, 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
                    camera.setYaw(yaw);
                    camera.setPitch(pitch);
                    weapon.update(false, camera.getOrientation(), 16.0f);
                    const CameraRoom room{&world, player, shownProjection};
                    camera.update(0, 0, false, zoom, followTarget(player, yaw), &room);
                    const ShotPrediction shot =
                        predictShot(world, bullet, weapon.shotAlong(camera.getOrientation()), {});
                    if (!shot.strikes) continue;
                    ++aims;
                    const glm::vec3 before = camera.getPosition();
                    ASSERT_GT(glm::distance(before, player), playerRadius) << "the camera stands in the avatar";
                    camera.keepInSight(shot.point, player, playerRadius, &room);
                    if (camera.getPosition() != before) ++moved;
                    // The nearest the line from the eye to the point comes to the avatar's centre.
                    const glm::vec3 eye = camera.getPosition();
                    const glm::vec3 line = shot.point - eye;
                    const float t = std::clamp(glm::dot(player - eye, line) / glm::dot(line, line), 0.0f, 1.0f);
                    const float nearest = glm::distance(eye + t * line, player);
                    if (nearest < playerRadius - 1e-4f || depthInRoom(eye) < cameraRoomMargin / 2) {
                        hidden << "player (" << player.x << ", " << player.z << ") yaw " << yaw << " pitch " << pitch
                               << " zoom " << zoom << ": the line passes " << nearest << " from the centre, the eye "
                               << depthInRoom(eye) << " inside the room\n";
                    }
                }
            }
        }
        destroyPhysicsWorld(world);
    }
    EXPECT_EQ(hidden.str(), "") << "of " << aims << " aims";
    std::cout << aims << " aims, " << moved << " moved into sight\n";
    // Looking steeply up, the avatar stands between the camera and the point: the grid has such aims.
    EXPECT_GT(moved, 0);
}

}  // namespace
