// The assembled scene driven through its real per-frame phases in-process: game states, model import, views.
#include "BestTimesFile.h"
#include "Corvane.h"
#include "GameSettings.h"
#include "Input.h"
#include "MainLoop.h"
#include "Overlay.h"
#include "PpmImage.h"
#include "RoundControl.h"
#include "Scene.h"
#include "SceneGpuFixture.h"
#include "SceneObjects.h"
#include "Startup.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SceneGpuTest : public SceneGpuFixture {
protected:
    void SetUp() override
    {
        validationMessagesBefore_ = crvGetValidationMessageCount();
        resetInputState(false, false, false, false);
    }
    void TearDown() override
    {
        vkDeviceWaitIdle(context_->device);
        destroyScene();
        EXPECT_EQ(currentScene(), nullptr);
        EXPECT_TRUE(getEnemies().empty()) << "the targets leave the list with the scene";
        EXPECT_EQ(crvGetValidationMessageCount(), validationMessagesBefore_) << "validation messages on the console";
    }

    // Builds the scene as the game does, optionally with another handgun model file.
    Scene& build(const std::string& modelPath = {})
    {
        GameContext context = *context_;
        if (!modelPath.empty()) context.pistolObjPath = modelPath;
        buildScene(context, settings_);
        startScene();
        return *currentScene();
    }

    // Runs one frame and returns it as the headless screenshot saves it.
    static PpmImage captureFrame(const std::string& name)
    {
        return SceneGpuFixture::captureFrame("taldor_scene_" + name, frameMs);
    }

    static glm::vec3 playerPosition(const Scene& scene) { return scene.player->getRigidBody().getWorldPosition(); }

    static std::vector<glm::vec3> targetPositions(const Scene& scene)
    {
        std::vector<glm::vec3> positions;
        for (const Enemy& target : scene.targets) positions.push_back(target.getTransform().getPosition());
        return positions;
    }

private:
    uint64_t validationMessagesBefore_ = 0;
};

TEST_F(SceneGpuTest, AssemblyBuildsEveryDrawnObjectAndBakesTheRoom)
{
    const Scene& scene = build();
    for (const auto& row : scene.pipelines) {
        for (VkPipeline pipeline : row) EXPECT_NE(pipeline, VK_NULL_HANDLE);
    }
    EXPECT_EQ(scene.handgunMeshes.size(), 3u);
    EXPECT_EQ(scene.targets.size(), 10u);
    EXPECT_EQ(scene.targetMeshes.size(), scene.targets.size());
    EXPECT_EQ(getEnemies().size(), 10u);
    EXPECT_EQ(scene.arenaBodies.size(), 6u);
    EXPECT_NE(scene.lightmap.view, VK_NULL_HANDLE);
    EXPECT_EQ(scene.room.geometry.numberOfIndices, 36u);
    EXPECT_EQ(scene.playerSphere.geometry.numberOfIndices, 2280u);
    // The handgun hangs 0.7 to the right of the player's centre at a fifth of the model's size.
    const glm::mat4 handgun = scene.weapon->getTransform().getWorldModelMatrix();
    const glm::vec3 offset = glm::vec3(handgun[3]) - playerPosition(scene);
    EXPECT_NEAR(offset.x, 0.7f, 1e-4f);
    EXPECT_NEAR(glm::length(glm::vec3(handgun[0])), 0.2f, 1e-5f);
    runFrames(2);
}

TEST_F(SceneGpuTest, TargetReachingThePlayerEndsTheGameFreezesTheWorldAndBurstsEveryFrame)
{
    Scene& scene = build();
    runFrames(10);
    ASSERT_FALSE(playerHit());
    const glm::vec3 player = playerPosition(scene);
    ASSERT_LT(player.y, 2.0f) << "the player falls towards the floor while the game runs";
    scene.targets[4].getTransform().setPosition(player);

    runFrames(1);
    ASSERT_TRUE(playerHit());
    ASSERT_EQ(scene.particles->activeCount, burstSize);
    for (std::size_t i = 0; i < scene.particles->activeCount; ++i) {
        const Particle& particle = scene.particles->particles[i];
        EXPECT_LE(glm::length(particle.position - playerPosition(scene)), 1.5f * frameMs / 1000.0f + 1e-4f);
        EXPECT_FLOAT_EQ(particle.color.a, 0.8f);
        const glm::vec3 c = glm::vec3(particle.color);
        const bool red = c.g == 0.0f && c.b == 0.0f;
        const bool blue = c.r == 0.0f && c.g == 0.0f;
        const bool grey = c.r == c.g && c.g == c.b;
        EXPECT_TRUE(red || blue || grey) << c.r << " " << c.g << " " << c.b;
    }

    // Frozen: neither the physics world nor the targets move, but the bursts go on.
    const glm::vec3 frozenPlayer = playerPosition(scene);
    const glm::vec3 frozenBullet = scene.bulletBody->getWorldPosition();
    const std::vector<glm::vec3> frozenTargets = targetPositions(scene);
    inputState().movementKeys.w = 1;
    runFrames(4);
    EXPECT_EQ(playerPosition(scene), frozenPlayer);
    EXPECT_EQ(scene.bulletBody->getWorldPosition(), frozenBullet);
    EXPECT_EQ(targetPositions(scene), frozenTargets);
    EXPECT_EQ(scene.particles->activeCount, 5 * burstSize);
    EXPECT_FALSE(allEnemiesInactive());
    EXPECT_NE(formatStateReport(captureStateReport(15)).find("\"gameState\": \"lost\""), std::string::npos);
}

TEST_F(SceneGpuTest, FramesShorterThanAMillisecondMoveNothing)
{
    Scene& scene = build();
    runFrames(3);
    const glm::vec3 player = playerPosition(scene);
    const std::vector<glm::vec3> targets = targetPositions(scene);
    runFrames(3, 0.0f);
    EXPECT_EQ(playerPosition(scene), player);
    EXPECT_EQ(targetPositions(scene), targets);
    runFrames(1);
    EXPECT_NE(targetPositions(scene), targets);
}

TEST_F(SceneGpuTest, WithEveryTargetOffRisingBurstsAppearWhilePlayGoesOn)
{
    Scene& scene = build();
    runFrames(1);
    EXPECT_EQ(scene.particles->activeCount, 0u);
    for (Enemy& target : scene.targets) target.deactivate();
    const float heightBefore = playerPosition(scene).y;

    runFrames(3);
    EXPECT_TRUE(allEnemiesInactive());
    EXPECT_FALSE(playerHit());
    EXPECT_LT(playerPosition(scene).y, heightBefore) << "physics keeps running";
    ASSERT_EQ(scene.particles->activeCount, 3 * burstSize);
    EXPECT_NE(formatStateReport(captureStateReport(4)).find("\"gameState\": \"cleared\""), std::string::npos);
    for (std::size_t i = 0; i < scene.particles->activeCount; ++i) {
        const Particle& particle = scene.particles->particles[i];
        EXPECT_GT(particle.velocity.y, 0.0f);
        EXPECT_EQ(particle.color.r, particle.color.g);
        EXPECT_EQ(particle.color.b, 0.0f);
        EXPECT_EQ(particle.color.a, 1.0f);
    }
}

// A new round, after a cleared round and after a lost one, is the round a fresh start of the game plays: the same
// state report after the same frames, the particles of the old round gone.
TEST_F(SceneGpuTest, ANewRoundAfterAClearedOrALostRoundPlaysLikeAFreshStart)
{
    constexpr int framesPlayed = 40;
    build();
    runFrames(framesPlayed);
    const std::string fresh = formatStateReport(captureStateReport(framesPlayed));
    vkDeviceWaitIdle(context_->device);
    destroyScene();

    Scene& scene = build();
    runFrames(10);
    for (Enemy& target : scene.targets) target.deactivate();
    runFrames(3);
    ASSERT_TRUE(allEnemiesInactive());
    ASSERT_GT(scene.particles->activeCount, 0u);
    restartRound();
    EXPECT_EQ(scene.particles->activeCount, 0u);
    EXPECT_FALSE(allEnemiesInactive());
    runFrames(framesPlayed);
    EXPECT_EQ(formatStateReport(captureStateReport(framesPlayed)), fresh) << "after a cleared round";

    // A target put where the player stands reaches it in the next frame.
    scene.targets.front().getTransform().setPosition(playerPosition(scene));
    runFrames(3);
    ASSERT_TRUE(playerHit());
    ASSERT_GT(scene.particles->activeCount, 0u);
    restartRound();
    EXPECT_FALSE(playerHit());
    runFrames(framesPlayed);
    EXPECT_EQ(formatStateReport(captureStateReport(framesPlayed)), fresh) << "after a lost round";
}

// Paused frames are drawn, but nothing in them moves: not the world, not the targets, not the particles, and not
// the round's clock.
TEST_F(SceneGpuTest, PausedFramesAreDrawnWithNothingMoving)
{
    Scene& scene = build();
    runFrames(2);
    for (Enemy& target : scene.targets) target.deactivate();
    runFrames(3);
    ASSERT_GT(scene.particles->activeCount, 0u);
    RoundControl round;
    round.togglePause();
    const std::string before = formatStateReport(captureStateReport(5));
    const std::vector<Particle> particlesBefore = scene.particles->particles;
    const int64_t framesBefore = crvGetFrameCounter();
    for (int i = 0; i < 4; ++i) {
        glfwPollEvents();
        recordFrame(frameMs, nullptr, FrameControls{&round, nullptr, nullptr});
        crvPresentCurrentSwapchainImage();
    }
    EXPECT_EQ(crvGetFrameCounter(), framesBefore + 4) << "paused frames are still drawn";
    EXPECT_EQ(formatStateReport(captureStateReport(5)), before);
    ASSERT_EQ(scene.particles->particles.size(), particlesBefore.size());
    for (std::size_t i = 0; i < particlesBefore.size(); ++i) {
        EXPECT_EQ(scene.particles->particles[i].position, particlesBefore[i].position) << i;
    }
    EXPECT_EQ(round.roundMs(), 0);
}

// Where a world point lands in the frame through a view-projection matrix (pixels, y down as Vulkan has it).
glm::vec2 projectToPixel(const glm::mat4& viewProjection, const glm::vec3& point, int width, int height)
{
    const glm::vec4 clip = viewProjection * glm::vec4(point, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * float(width), (clip.y / clip.w * 0.5f + 0.5f) * float(height)};
}

// Pixels of the rising bursts' yellow within radius of centre: red and green alike, no blue.
size_t yellowPixelsNear(const PpmImage& image, glm::vec2 centre, float radius)
{
    size_t count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (glm::length(glm::vec2(float(x), float(y)) - centre) > radius) continue;
            const uint8_t* p = image.at(x, y);
            if (p[0] >= 40 && std::abs(int(p[0]) - int(p[1])) <= 8 && p[2] <= 8) ++count;
        }
    }
    return count;
}

TEST_F(SceneGpuTest, BurstsAreDrawnThroughTheCameraThatIsShown)
{
    struct Case {
        const char* name;
        CameraMode cameraMode;
    };
    for (const Case& c : {Case{"fly", CameraMode::fly}, Case{"orbit", CameraMode::orbit}}) {
        SCOPED_TRACE(c.name);
        Scene& scene = build();
        runFrames(40);  // the player comes to rest on the floor
        // Each free camera sees the player about 20 degrees off the middle of the frame, 5 to 6 units away.
        inputState().cameraMode = c.cameraMode;
        scene.flyCamera->setYaw(-55.0f);
        scene.orbitCamera->setYaw(-0.5235988f);
        scene.orbitCamera->setPitch(0.25f);
        inputState().zoom = 12.0f;
        for (Enemy& target : scene.targets) target.deactivate();
        // Long enough for the rising bursts to leave the player sphere, which hides them at first.
        runFrames(30);
        const PpmImage frame = captureFrame(std::string("bursts_") + c.name);
        ASSERT_FALSE(frame.empty());

        // The middle of the cloud of live particles, rising above the player.
        ASSERT_GT(scene.particles->activeCount, 0u);
        glm::vec3 cloud(0.0f);
        for (std::size_t i = 0; i < scene.particles->activeCount; ++i) cloud += scene.particles->particles[i].position;
        cloud /= float(scene.particles->activeCount);
        const glm::mat4 shown = c.cameraMode == CameraMode::fly ? scene.flyCamera->getViewProjectionMatrix()
                                                                : scene.orbitCamera->getViewProjectionMatrix();
        const glm::vec2 seen = projectToPixel(shown, cloud, frame.width, frame.height);
        const glm::vec2 followed =
            projectToPixel(scene.followCamera->getViewProjectionMatrix(), cloud, frame.width, frame.height);
        ASSERT_GT(seen.x, 0.0f);
        ASSERT_LT(seen.x, float(frame.width));
        constexpr float radius = 100.0f;
        ASSERT_GT(glm::length(seen - followed), 2.5f * radius) << "the two cameras see the player apart";
        EXPECT_GT(yellowPixelsNear(frame, seen, radius), 30u) << "bursts at the player as this camera shows it";
        EXPECT_EQ(yellowPixelsNear(frame, followed, radius), 0u) << "none where the follow camera has the player";
        vkDeviceWaitIdle(context_->device);
        destroyScene();
        inputState().cameraMode = CameraMode::player;
        inputState().zoom = 5.0f;
    }
}

TEST_F(SceneGpuTest, HandgunModelWithTwoBareMeshesIsUploadedAndDrawn)
{
    testing::internal::CaptureStdout();
    const Scene& scene = build(testPath("TALDOR_FIXTURE_DIR") + "/two_bare_meshes.obj");
    const std::string console = testing::internal::GetCapturedStdout();

    ASSERT_EQ(scene.handgunGeometry.size(), 2u);
    EXPECT_EQ(scene.handgunMeshes.size(), 2u);
    for (const GeometryData& mesh : scene.handgunGeometry) {
        EXPECT_TRUE(mesh.normals.empty());
        for (const glm::vec2& uv : mesh.uvs) EXPECT_EQ(uv, glm::vec2(1.0f));
    }
    // One counts line per uploaded mesh: positions, indices, colours, uvs and normals.
    // The importer gives the wedge a vertex per face corner and keeps the plate's four.
    const size_t wedgeLine = console.find("\nLOG:     6, 6, 0, 6,0 (in Main/Scene/SceneAssembly.cpp");
    EXPECT_NE(wedgeLine, std::string::npos) << console;
    EXPECT_NE(console.find("\nLOG:     4, 6, 0, 4,0 (in Main/Scene/SceneAssembly.cpp", wedgeLine + 1),
              std::string::npos)
        << console;
    const PpmImage frame = captureFrame("two_bare_meshes");
    ASSERT_FALSE(frame.empty());
}

// The renderer switches change the picture as intended; the room looks the same in every cull mode.
TEST_F(SceneGpuTest, RendererSwitchesChangeThePictureAsIntended)
{
    build();
    runFrames(60);  // the player has landed, so the follow camera holds still between the frames below
    const PpmImage standard = captureFrame("standard");
    ASSERT_FALSE(standard.empty());
    const int w = standard.width;
    const int h = standard.height;
    // A patch of the floor in the lower left and of the far wall in the middle, clear of every object.
    const int floor[4] = {w / 20, h * 17 / 20, w / 5, h * 19 / 20};
    const int wall[4] = {w * 2 / 5, h * 3 / 8, w * 3 / 5, h / 2};

    inputState().cullModeIndex = 2;
    const PpmImage frontCulled = captureFrame("cull_front");
    EXPECT_EQ(compareRegions(standard, frontCulled, 1, floor[0], floor[1], floor[2], floor[3]).pixelsOverTolerance, 0u);
    EXPECT_EQ(compareRegions(standard, frontCulled, 1, wall[0], wall[1], wall[2], wall[3]).pixelsOverTolerance, 0u);
    inputState().cullModeIndex = 0;

    inputState().normals = true;
    const PpmImage normals = captureFrame("normals");
    // The floor faces up: normal (0, 1, 0) shown as (0.5, 1, 0.5), stored sRGB-encoded.
    EXPECT_GT(countPixelsNear(normals, floor[0], floor[1], floor[2], floor[3], 188, 255, 188, 3),
              size_t((floor[2] - floor[0]) * (floor[3] - floor[1])) * 9 / 10);
    inputState().normals = false;

    inputState().texcoords = true;
    const PpmImage texcoords = captureFrame("texcoords");
    EXPECT_LT(meanColour(texcoords, wall[0], wall[1], wall[2], wall[3]).b, 1.0);
    inputState().texcoords = false;

    // Lighting alone: the baked light falls off from the lamp above the arena's centre towards the far wall.
    inputState().toggleB = true;
    const PpmImage lighting = captureFrame("lighting");
    EXPECT_GT(meanColour(lighting, floor[0], floor[1], floor[2], floor[3]).brightness(),
              meanColour(lighting, wall[0], wall[1], wall[2], wall[3]).brightness() + 40.0);
    inputState().toggleB = false;

    inputState().polygonModeIndex = 1;
    const PpmImage wireframe = captureFrame("wireframe");
    // Between the lines the clear colour shows.
    EXPECT_GT(countPixelsNear(wireframe, wall[0], wall[1], wall[2], wall[3], 231, 255, 255, 2),
              size_t((wall[2] - wall[0]) * (wall[3] - wall[1])) / 2);
    inputState().polygonModeIndex = 0;
}

TEST_F(SceneGpuTest, CameraModesMoveOnlyTheirOwnCamera)
{
    Scene& scene = build();
    runFrames(30);
    const PpmImage follow = captureFrame("follow_camera");
    const glm::vec3 playerStart = playerPosition(scene);
    inputState().movementKeys.w = 1;
    inputState().movementKeys.space = 1;

    // The fly camera flies forward and up with W and Space, a tenth of a unit per frame each.
    inputState().cameraMode = CameraMode::fly;
    const glm::vec3 flyStart = scene.flyCamera->getPosition();
    runFrames(5);
    EXPECT_NEAR(scene.flyCamera->getPosition().z, flyStart.z - 0.5f, 1e-4f);
    EXPECT_NEAR(scene.flyCamera->getPosition().y, flyStart.y + 0.5f, 1e-4f);
    const PpmImage fly = captureFrame("fly_camera");

    // The orbit camera ignores the keys; far out and raised it shows the arena from above the ceiling.
    inputState().cameraMode = CameraMode::orbit;
    inputState().zoom = maximumZoom;
    scene.orbitCamera->setPitch(0.6f);
    const glm::vec3 flyStop = scene.flyCamera->getPosition();
    runFrames(5);
    EXPECT_EQ(scene.flyCamera->getPosition(), flyStop);
    const PpmImage orbit = captureFrame("orbit_camera");

    // W drove no player in either mode.
    EXPECT_NEAR(playerPosition(scene).x, playerStart.x, 1e-3f);
    EXPECT_NEAR(playerPosition(scene).z, playerStart.z, 1e-3f);
    const size_t quarter = size_t(follow.width * follow.height / 4);
    EXPECT_GT(compareImages(follow, fly, 8).pixelsOverTolerance, quarter);
    EXPECT_GT(compareImages(fly, orbit, 8).pixelsOverTolerance, quarter);
}

// A round cleared at once (every target switched off before the first frame), played through the real loop: a
// harness's runs (headless, scripted, measured, at a fixed frame time) neither read nor write the best times, and
// draw nothing more than before; the player's own run writes the round's time, and the overlay's notice of it is
// drawn although the overlay is hidden.
TEST_F(SceneGpuTest, OnlyAPlayersClearedRoundJoinsTheBestTimes)
{
    const test_support::TemporaryDirectory data;
    const char* savedDataHome = std::getenv("XDG_DATA_HOME");
    const std::string saved = savedDataHome == nullptr ? std::string() : savedDataHome;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::filesystem::path folder = data.path() / "taldor";

    // Runs three frames of a round cleared before the first; true when the notices were drawn.
    const auto clearedRun = [](RunOptions run) {
        destroyScene();
        GameContext context = *context_;
        buildScene(context, settings_);
        for (Enemy& target : currentScene()->targets) target.deactivate();
        RoundControl round;
        Overlay overlay(OverlayDevice{context.window, context.instance, context.physicalDevice, context.device,
                                      context.queueFamilyIndex, context.queue,
                                      static_cast<uint32_t>(context.swapchainImages.size())},
                        false);
        run.lastFrame = 3;
        EXPECT_TRUE(runMainLoop(context, settings_, GameControls{round, overlay}, run));
        EXPECT_NE(formatStateReport(captureStateReport(3)).find("\"gameState\": \"cleared\""), std::string::npos);
        vkDeviceWaitIdle(context.device);
        const bool drawn = overlay.initialised();
        overlay.destroy();
        return drawn;
    };

    RunOptions headless;
    headless.headless = true;
    headless.screenshotName = (data.path() / "frame").string();
    RunOptions scripted;
    scripted.scripted = true;
    RunOptions measured;
    measured.benchmark = true;
    RunOptions fixed;
    fixed.fixedFrameTimeMs = 16;
    for (const RunOptions& run : {headless, scripted, measured, fixed}) {
        EXPECT_FALSE(clearedRun(run)) << "a harness's run draws what it always did";
        EXPECT_FALSE(std::filesystem::exists(folder)) << "a harness's run leaves the best times alone";
    }

    EXPECT_TRUE(clearedRun(RunOptions{}));
    EXPECT_EQ(readText(folder / bestTimesFileName), "taldor best times 1\n0:00.0 " + localDate() + "\n");

    if (savedDataHome == nullptr) {
        unsetenv("XDG_DATA_HOME");
    } else {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    }
}

}  // namespace
