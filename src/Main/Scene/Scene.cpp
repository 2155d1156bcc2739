// The scene's lifetime: its assembly and the per-frame phases that the main loop calls at fixed points.
#include "Scene.h"

#include "Corvane.h"
#include "Input.h"
#include "Log.h"
#include "SceneAssembly.h"
#include "SceneObjects.h"
#include "ShotPrediction.h"

#include <glm/gtc/matrix_transform.hpp>

#include <memory>

namespace {

// The one scene of the game, alive from buildScene to destroyScene.
std::unique_ptr<Scene> gScene;

constexpr float gravityY = -9.8f;

// The player's world position, where the game-state particle bursts start.
glm::vec3 playerPosition(const Scene& s)
{
    return s.player->getRigidBody().getWorldPosition();
}

// The projection times view of the camera a mode shows, as everything is drawn with it: the projections were made
// for the settings' aspect, and the correction fits them to the window's.
glm::mat4 viewProjectionOf(const Scene& s, CameraMode mode)
{
    glm::mat4 viewProjection = mode == CameraMode::fly     ? s.flyCamera->getViewProjectionMatrix()
                               : mode == CameraMode::orbit ? s.orbitCamera->getViewProjectionMatrix()
                                                           : s.followCamera->getViewProjectionMatrix();
    if (s.aspectCorrection != glm::mat4(1.0f)) viewProjection = s.aspectCorrection * viewProjection;
    return viewProjection;
}

// The part of every object's block that does not depend on the object: flags, camera and colour.
void fillSharedUniforms(Scene& s)
{
    const InputState& input = inputState();
    ObjectUniforms& block = s.uniforms;
    block = ObjectUniforms{};
    block.normals = input.normals ? 1u : 0u;
    block.texcoords = input.texcoords ? 1u : 0u;
    block.toggleB = input.toggleB ? 1u : 0u;
    block.toggleM = input.toggleM ? 1u : 0u;
    block.viewProjectionMatrix = viewProjectionOf(s, input.cameraMode);
    const glm::vec3 cameraPosition = input.cameraMode == CameraMode::fly     ? s.flyCamera->getPosition()
                                     : input.cameraMode == CameraMode::orbit ? s.orbitCamera->getPosition()
                                                                             : s.followCamera->getPosition();
    block.cameraPosition = glm::vec4(cameraPosition, 1.0f);
    block.color = glm::vec4(1.0f);
}

// The view and projection of the camera the current mode shows: the particles are drawn with them.
struct ViewAndProjection {
    glm::mat4 view;
    glm::mat4 projection;
};

ViewAndProjection activeCamera(const Scene& s, CameraMode cameraMode)
{
    // The projections were made for the settings' aspect; the correction fits them to the window's.
    switch (cameraMode) {
    case CameraMode::fly:
        return {s.flyCamera->getViewMatrix(), s.aspectCorrection * s.flyCamera->getProjectionMatrix()};
    case CameraMode::orbit:
        return {s.orbitCamera->getViewMatrix(), s.aspectCorrection * s.orbitCamera->getProjectionMatrix()};
    case CameraMode::player: break;
    }
    return {s.followCamera->getViewMatrix(), s.aspectCorrection * s.followCamera->getProjectionMatrix()};
}

// A new world with the round's bodies, in the order every round adds them.
void createPhysicsWorld(Scene& s)
{
    createPhysicsWorld(s.physicsWorld, gravityY);
    addRigidBody(s.physicsWorld, s.playerBody->getBody());
    for (const RigidBody& body : s.arenaBodies) addRigidBody(s.physicsWorld, body.getBody());
    addRigidBody(s.physicsWorld, s.bulletBody->getBody());
}

void uploadObject(Scene& s, const SceneMesh& mesh, const glm::mat4& model, const glm::vec4& material)
{
    setObjectTransform(s.uniforms, model, material);
    crvCopyDataIntoHostCoherentBuffer(mesh.uniformBuffer, &s.uniforms, sizeof(ObjectUniforms));
}

void draw(VkPipeline pipeline, const SceneMesh& mesh)
{
    drawGeometry(pipeline, mesh.geometry, mesh.descriptorSet, 1);
}

// The facts of the world that the frame's events are told from.
void captureSnapshot(const Scene& s, SceneSnapshot& snapshot)
{
    const Player& player = *s.player;
    const PlayerMotion motion{player.getCurrentState() == player.getJumpState(),
                              player.getRigidBody().getWorldPosition()};
    captureSceneSnapshot(snapshot, motion, *s.weapon, *s.bulletBody, s.targets, playerHit(), allEnemiesInactive());
}

}  // namespace

void buildScene(const GameContext& context, const GameSettings& settings, StartupPhaseTimes* times)
{
    // A new scene is a new game: no target list or lost state left from an earlier one.
    resetEnemies();
    gScene = std::make_unique<Scene>();
    assembleScene(*gScene, context, settings, times);
    gScene->projectionAspect = settings.aspect;
    setSceneViewportSize(context.swapchainExtent.width, context.swapchainExtent.height);
}

void setSceneViewportSize(uint32_t width, uint32_t height)
{
    Scene& s = builtScene();
    if (width == 0 || height == 0) return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // x scales with 1 / aspect in a perspective projection; at the settings' own aspect this stays the identity.
    s.aspectCorrection = glm::mat4(1.0f);
    if (aspect != s.projectionAspect) s.aspectCorrection[0][0] = s.projectionAspect / aspect;
}

Scene* currentScene()
{
    return gScene.get();
}

Scene& builtScene()
{
    if (!gScene) failWithError("The scene is used before buildScene or after destroyScene.");
    return *gScene;
}

void startScene()
{
    Scene& s = builtScene();
    createPhysicsWorld(s);
    s.particles.emplace(particleCapacity);
    s.particles->createResources(s.device, s.descriptorPool);
}

void restartRound()
{
    Scene& s = builtScene();
    destroyPhysicsWorld(s.physicsWorld);
    renewRoundObjects(s);
    createPhysicsWorld(s);
    if (s.particles) s.particles->clear();
}

void updateScene(float dtMs)
{
    updateScene(dtMs, sceneCursorPosition());
}

CursorPosition sceneCursorPosition()
{
    return readCursorPosition(builtScene().window);
}

namespace {

// The player view's camera behind the player, turned by the cursor's way while look is held: it stays in the
// arena, and the player sees where the next shot lands past the avatar.
void placeFollowCamera(Scene& s, CursorPosition to, bool look, float zoom)
{
    const glm::vec3 target = s.player->getPosition() + s.player->getUp() + 0.3f * s.player->getRight();
    const CameraRoom room{&s.physicsWorld, s.player->getPosition(),
                          s.aspectCorrection * s.followCamera->getProjectionMatrix()};
    s.followCamera->update(to.x, to.y, look, zoom, target, &room);
    s.viewPlaced = true;
    if (playerHit()) return;
    const ShotPrediction shot =
        predictShot(s.physicsWorld, *s.bulletBody, s.weapon->shotAlong(s.followCamera->getOrientation()), {});
    if (shot.strikes) s.followCamera->keepInSight(shot.point, s.player->getPosition(), playerSphereRadius, &room);
}

}  // namespace

void updateScene(float dtMs, CursorPosition cursor)
{
    Scene& s = builtScene();
    s.events.clear();
    captureSnapshot(s, s.beforeUpdate);
    if (!playerHit()) {
        stepPhysicsWorld(s.physicsWorld, dtMs);
        updateEnemies(playerPosition(s), s.bulletBody->getWorldPosition(), dtMs);
    }

    const InputState& input = inputState();
    // A gamepad plays beside keyboard and mouse: what it holds counts as held, and its cursor moves the view on top
    // of the mouse's. Without a pad all of this is exactly the keyboard's and the mouse's. A key or button pressed
    // and released since the last frame counts as held in this one.
    const MovementKeys keys = heldMovementKeys(input);
    const bool look = downThisFrame(input.rightButton) || input.gamepad.look;
    const bool fire = actsThisFrame(input.leftButton) || input.gamepad.fire;
    // The view turns along the cursor's way while the look button was down: from its press, up to its release.
    // The orbit camera pans along the left button's way when the look button did nothing this frame.
    const ButtonInput& dragged =
        downThisFrame(input.rightButton) || !actsThisFrame(input.leftButton) ? input.rightButton : input.leftButton;
    const DragSpan span = dragSpan(dragged, cursor);
    const auto withPad = [&input](CursorPosition position) {
        return CursorPosition{position.x + input.gamepadCursor.x, position.y + input.gamepadCursor.y};
    };
    const CursorPosition from = withPad(span.from);
    const CursorPosition to = withPad(span.to);
    cursor = withPad(cursor);
    // While a free camera is in use nobody steers the player: it stays where it was instead of sliding on
    // with the speed it had, and walks again as usual back in the player view.
    if (input.cameraMode != CameraMode::player && !playerHit()) s.player->stopHorizontalMotion();
    switch (input.cameraMode) {
    case CameraMode::fly:
        if (span.fromPress) s.flyCamera->holdCursor(from.x, from.y);
        s.flyCamera->update(to.x, to.y, look, keys);
        s.flyCamera->holdCursor(cursor.x, cursor.y);
        break;
    case CameraMode::orbit:
        if (span.fromPress) s.orbitCamera->holdCursor(from.x, from.y);
        s.orbitCamera->update(to.x, to.y, input.zoom, look, fire);
        s.orbitCamera->holdCursor(cursor.x, cursor.y);
        break;
    case CameraMode::player: {
        // Once the game is lost the player and the handgun freeze, but the camera still looks around.
        if (!playerHit()) {
            s.player->update(s.followCamera->getYaw(), keys, dtMs);
            s.weapon->update(fire, s.followCamera->getOrientation(), dtMs);
        }
        if (span.fromPress) s.followCamera->holdCursor(from.x, from.y);
        placeFollowCamera(s, to, look, input.zoom);
        s.followCamera->holdCursor(cursor.x, cursor.y);
        break;
    }
    }
    captureSnapshot(s, s.afterUpdate);
    appendSceneEvents(s.beforeUpdate, s.afterUpdate, s.events);
}

const std::vector<SceneEvent>& sceneEvents()
{
    return builtScene().events;
}

glm::mat4 shownCameraView()
{
    return activeCamera(builtScene(), inputState().cameraMode).view;
}

SceneAim predictSceneAim()
{
    const Scene& s = builtScene();
    SceneAim aim;
    if (inputState().cameraMode != CameraMode::player || playerHit()) return aim;
    // The next frame's shot aims along the camera as it stands now.
    std::vector<TargetSphere> targets;
    for (const Enemy& target : s.targets) {
        if (target.isActive()) targets.push_back({target.bulletTestCentre(), target.getBulletHitRadius()});
    }
    const ShotPrediction shot =
        predictShot(s.physicsWorld, *s.bulletBody, s.weapon->shotAlong(s.followCamera->getOrientation()), targets);
    if (!shot.strikes) return aim;
    const glm::vec4 clip = viewProjectionOf(s, CameraMode::player) * glm::vec4(shot.point, 1.0f);
    if (clip.w <= 0.0f) return aim;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    if (glm::any(glm::greaterThan(glm::abs(ndc), glm::vec2(1.0f)))) return aim;
    // Clip space has y downwards, as the frame's rows run.
    aim.visible = true;
    aim.screen = 0.5f * (ndc + 1.0f);
    aim.onTarget = shot.onTarget;
    return aim;
}

glm::mat4 shownCameraViewProjection()
{
    return viewProjectionOf(builtScene(), inputState().cameraMode);
}

void holdScene(CursorPosition cursor)
{
    Scene& s = builtScene();
    // Nothing happens in a paused frame: no event is heard again.
    s.events.clear();
    cursor.x += inputState().gamepadCursor.x;
    cursor.y += inputState().gamepadCursor.y;
    // A round held from its first frame on (a player's ready screen) shows the player view as its first update
    // would place it, and the handgun along it; nothing moves.
    if (!s.viewPlaced) {
        placeFollowCamera(s, cursor, false, inputState().zoom);
        s.weapon->update(false, s.followCamera->getOrientation(), 0.0f);
    }
    s.followCamera->holdCursor(cursor.x, cursor.y);
    s.flyCamera->holdCursor(cursor.x, cursor.y);
    s.orbitCamera->holdCursor(cursor.x, cursor.y);
}

void uploadScene(float dtMs, bool worldRunning)
{
    Scene& s = builtScene();
    fillSharedUniforms(s);
    uploadObject(s, s.room, glm::translate(glm::mat4(1.0f), roomPosition), roomMaterial);
    uploadObject(s, s.playerSphere, s.player->getRigidBody().getWorldModelMatrix(), playerMaterial);
    uploadObject(s, s.bulletSphere, s.bulletBody->getWorldModelMatrix(), bulletMaterial);
    const glm::mat4 handgunModel = s.weapon->getTransform().getWorldModelMatrix();
    for (const SceneMesh& mesh : s.handgunMeshes) uploadObject(s, mesh, handgunModel, handgunMaterial);
    // Inactive targets too: a block is cheap and keeps every buffer current.
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
        uploadObject(s, s.targetMeshes[i], s.targets[i].getTransform().getWorldModelMatrix(), targetMaterial);
    }

    // Paused, the particles stand still: their instances from the last running frame are drawn again.
    if (!worldRunning) return;
    // Neither state ends before a new round, so once reached the bursts repeat every frame.
    if (playerHit()) s.particles->emitBurst(burstSize, playerPosition(s));
    if (allEnemiesInactive()) s.particles->emitRisingBurst(burstSize, playerPosition(s));
    s.particles->update(dtMs);
}

void drawScene()
{
    Scene& s = builtScene();
    // The bursts are seen through the same camera as the objects, so they stay at the player in every view.
    const ViewAndProjection camera = activeCamera(s, inputState().cameraMode);
    s.particles->draw(camera.view, camera.projection);

    const InputState& input = inputState();
    const auto& row = s.pipelines[static_cast<std::size_t>(input.polygonModeIndex)];
    const VkPipeline pipeline = row[static_cast<std::size_t>(input.cullModeIndex)];
    draw(pipeline, s.playerSphere);
    draw(pipeline, s.bulletSphere);
    for (const SceneMesh& mesh : s.handgunMeshes) draw(pipeline, mesh);
    for (std::size_t i = 0; i < s.targets.size(); ++i) {
        if (s.targets[i].isActive()) draw(pipeline, s.targetMeshes[i]);
    }
    draw(s.roomPipelines[static_cast<std::size_t>(input.polygonModeIndex)], s.room);
}

void destroyScene()
{
    // Nothing to release when the assembly never ran.
    if (!gScene) return;
    Scene& s = *gScene;
    const VkDevice device = s.device;

    // The assembly's owners in the reverse order of their making, then the world, the pipelines and the
    // particles.
    s.destroyMeshes();
    s.destroyBake(device);
    s.destroyTextures(device);
    s.destroyLights();
    s.destroyPools(device);
    destroyPhysicsWorld(s.physicsWorld);
    s.destroyPipelines();
    if (s.particles) s.particles->destroyResources(device);
    // Last of all, as ever: every object set was allocated with this layout.
    if (s.objectSetLayout != VK_NULL_HANDLE) {
        logInfo("Destroy descriptor set layout particle");
        vkDestroyDescriptorSetLayout(device, s.objectSetLayout, nullptr);
        s.objectSetLayout = VK_NULL_HANDLE;
    }
    // Bodies, player, weapon, cameras and targets; the targets leave the target list as they go.
    gScene.reset();
}
