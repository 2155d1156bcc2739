// Scene assembly: every pipeline, texture, mesh, light, camera, body, the player, the weapon and the targets.
#include "SceneAssembly.h"

#include "Arena.h"
#include "Corvane.h"
#include "FrameTimer.h"
#include "GeometryData.h"
#include "Log.h"
#include "ModelImport.h"
#include "PathUtils.h"
#include "PerspectiveMatrix.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <iterator>
#include <string>

namespace {

// drawScene picks a pipeline by the input's polygonModeIndex and cullModeIndex, so the order of
// these two arrays decides what each index shows: polygon index 1 is lines, cull index 0 culls
// nothing.
constexpr VkPolygonMode polygonModes[2] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE};
constexpr VkCullModeFlags cullModes[3] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};
// Pi / 180: a field of view of 60 degrees becomes about 1.047 radians.
constexpr float degreesToRadians = 0.017453292f;

const PhysicsMaterial playerPhysics{0.1f, 0.0f, 0.0f};
const PhysicsMaterial bulletPhysics{0.9f, 0.9f, 0.5f};

// Values of the object shader's shadingPath constant.
constexpr uint32_t objectShadingPath = 0;
// Besides choosing the shader's path, this value makes createObjectPipeline turn the depth writes
// off.
constexpr uint32_t roomShadingPath = 1;

VkPipeline createObjectPipeline(VkPolygonMode polygonMode, VkCullModeFlags cullMode, uint32_t shadingPath)
{
    // Resolved anew for each pipeline: hot reload rebuilds every pipeline from its own paths.
    const std::string vertexShader = findShaderFile("assets/shaders_vk/texture.vert");
    const std::string fragmentShader = findShaderFile("assets/shaders_vk/texture.frag");
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    config.vertexBindingDescriptions = geometryVertexBindings();
    config.vertexAttributeDescriptions = geometryVertexAttributes();
    config.polygonMode = polygonMode;
    config.cullMode = cullMode;
    // The sets drawn with these pipelines are allocated with objectSetLayout, so these bindings
    // must stay compatible with that layout.
    config.descriptorSetLayoutBindings = sceneDescriptorSetLayoutBindings();
    config.alphaBlending = false;
    // Objects and the room share the same two shader files; this constant, fixed when the pipeline
    // is made, is what tells them apart.
    config.fragmentSpecializationConstants = {shadingPath};
    // The room is drawn last and every object lies inside it: its depth would never be read.
    config.depthWrite = shadingPath != roomShadingPath;
    return crvCreateGraphicsPipeline(config, false);
}

// Copies the block byte for byte, so its C++ layout must already be the one the shader reads. The
// buffer's size follows from the type: 16 bytes for a selector's vec4, 32 for the directional
// light.
template <typename Block>
VkBuffer createFilledUniformBuffer(const Block& block)
{
    const VkBuffer buffer = crvCreateHostCoherentBufferWithBackingMemory(
        sizeof(Block), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    crvCopyDataIntoHostCoherentBuffer(buffer, &block, sizeof(Block));
    return buffer;
}

// The buffer is made without contents. uploadScene writes every object's block each frame before
// it is drawn; the room's is also filled once in assembleScene, because the bake uses it before
// any frame runs.
VkBuffer createObjectUniformBuffer()
{
    return crvCreateHostCoherentBufferWithBackingMemory(sizeof(ObjectUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                                                    VK_BUFFER_USAGE_TRANSFER_DST_BIT);
}

// Used both for the mesh that is drawn and for the body of each round, so that a restarted round
// collides with the same shape the GPU already holds.
GeometryData createPlayerSphereGeometry()
{
    return createSphereGeometry(20, 20, playerSphereRadius);
}

// Shared by the drawn mesh and each round's bullet body, for the same reason as the player's
// sphere.
GeometryData createBulletSphereGeometry()
{
    return createSphereGeometry(20, 20, 0.1f);
}

// Uploads the mesh, gives it a uniform buffer and writes its set with the two lights and the given textures.
SceneMesh createSceneMesh(const Scene& scene, const GeometryData& geometry, VkBuffer selector, const Texture& diffuse,
                          const Texture& normalMap)
{
    SceneMesh mesh;
    mesh.geometry = createAndUploadIntoGpuMemory(geometry);
    mesh.uniformBuffer = createObjectUniformBuffer();
    // The pool, the layout, the light buffers, the samplers and the neutral lightmap must exist by
    // now, which is why createPools, createLights and createTextures come before the first mesh.
    mesh.descriptorSet = allocateDescriptorSet(scene.device, scene.descriptorPool, scene.objectSetLayout);
    // The set refers to the buffers and images and does not copy them: a frame can change the
    // uniform block without writing the set again, but whatever is named here must live as long as
    // the set is drawn with.
    writeObjectDescriptorSet(scene.device, mesh.descriptorSet, mesh.uniformBuffer, scene.directionalLightBuffer,
                             scene.pointLightBuffer, selector, diffuse.view, scene.textureSampler,
                             scene.neutralLightmap.view, scene.lightmapSampler, normalMap.view);
    return mesh;
}

// Writes the room's whole set, of which only the lightmap differs between the two calls in
// assembleScene. A set may be rewritten only while no pending command buffer uses it, so the
// second call must come after the bake's commands have completed.
void writeRoomDescriptorSet(const Scene& scene, VkImageView lightmapView)
{
    writeObjectDescriptorSet(scene.device, scene.room.descriptorSet, scene.room.uniformBuffer,
                             scene.directionalLightBuffer, scene.pointLightBuffer, scene.lightmapSelector,
                             scene.noiseTexture.view, scene.textureSampler, lightmapView, scene.lightmapSampler,
                             scene.neutralNormalMap.view);
}

// The descriptor set is not freed here: it goes with its pool in destroyPools.
void destroyMesh(const SceneMesh& mesh)
{
    crvDestroyHostCoherentBufferAndItsBackingMemory(mesh.uniformBuffer);
    destroyGpuGeometry(mesh.geometry);
}

// The view refers to the image, so it goes first.
void destroyTexture(VkDevice device, const Texture& texture)
{
    vkDestroyImageView(device, texture.view, nullptr);
    crvDestroyImageAndItsBackingMemory(texture.image);
}

// The counts of one imported mesh: "<positions>, <indices>, <colors>, <uvs>,<normals>".
void logMeshCounts(const GeometryData& mesh)
{
    logInfo(mesh.positions.size() << ", " << mesh.indices.size() << ", " << mesh.colors.size() << ", "
                                  << mesh.uvs.size() << "," << mesh.normals.size());
}

// Finishes the import on the calling thread and makes GPU meshes for the first handgunMeshLimit
// meshes at most. Further meshes of the model stay in handgunGeometry but are neither uploaded nor
// drawn; a model with fewer gives a warning and the game goes on.
void importHandgun(Scene& scene, PreparedModel model)
{
    scene.handgunGeometry = finishModelImport(std::move(model));
    const std::size_t drawn = std::min(scene.handgunGeometry.size(), handgunMeshLimit);
    if (drawn < handgunMeshLimit) {
        logWarning("The handgun model has " << scene.handgunGeometry.size() << " meshes instead of " << handgunMeshLimit
                                            << "; only those are drawn.");
    }
    // A loop of its own, so that the count lines are written together before any mesh is uploaded.
    for (std::size_t i = 0; i < drawn; ++i) logMeshCounts(scene.handgunGeometry[i]);
    for (std::size_t i = 0; i < drawn; ++i) {
        scene.handgunMeshes.push_back(createSceneMesh(scene, scene.handgunGeometry[i], scene.plainSelector,
                                                      scene.tilesTexture, scene.neutralNormalMap));
    }
}

void setCamerasLook(Scene& scene, float lookSensitivity, bool invertLook)
{
    // The look settings scale the turning; at their defaults the products are the cameras' own numbers.
    const float yawSensitivity = 0.25f * lookSensitivity;
    // Inverting turns the sign of the pitch only: a setting of 2 with inverted look gives yaw 0.5
    // and pitch -0.5. The orbit camera takes the plain factor and the flag instead of these
    // products.
    const float pitchSensitivity = invertLook ? -yawSensitivity : yawSensitivity;
    scene.followCamera->setLookSensitivity(yawSensitivity, pitchSensitivity);
    scene.flyCamera->setLookSensitivity(yawSensitivity, pitchSensitivity);
    scene.orbitCamera->setLookSensitivity(lookSensitivity, invertLook);
}

// Makes the three cameras anew from the settings; emplace replaces any earlier ones, so
// renewRoundObjects need not reset them. The projections keep the settings' aspect for good, and
// the window's own aspect is handled by the scene's aspectCorrection.
void createCameras(Scene& scene, const GameSettings& settings)
{
    auto projection = [&settings] {
        return createPerspectiveMatrix(settings.fov * degreesToRadians, settings.aspect, settings.nearPlane,
                                       settings.farPlane);
    };
    scene.followCamera.emplace(projection(), 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
    scene.flyCamera.emplace(projection(), 0.25f, 0.25f, 0.1f);
    scene.orbitCamera.emplace(projection());
    // Comes after the three emplace calls, because it reaches into cameras that must already
    // exist.
    setCamerasLook(scene, settings.lookSensitivity, settings.invertLook);
    // Every camera starts looking the way the settings' degrees say; the orbit camera keeps radians of its own.
    scene.followCamera->setYaw(settings.yaw);
    scene.followCamera->setPitch(settings.pitch);
    scene.flyCamera->setYaw(settings.yaw);
    scene.flyCamera->setPitch(settings.pitch);
    scene.orbitCamera->setViewAngles(settings.yaw, settings.pitch);
}

void createTargets(Scene& scene)
{
    // The targets' directions are the first draws of the random sequence; a new round draws them from its
    // start again (a program that never seeds its sequence starts from seed 1).
    std::srand(1);
    const EnemyBounds bounds = makeBounds(glm::vec3(23.0f, 3.0f, 23.0f), glm::vec3(-23.0f, 0.5f, -23.0f));
    // Ten targets, two at each speed from 3 to 7. These are the standard speeds, which the round
    // flow scales afterwards. The count must stay the same from round to round, since
    // assembleScene makes one mesh per target just once and the two lists are matched by index.
    for (float speed : {3.0f, 3.0f, 4.0f, 4.0f, 5.0f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f}) {
        scene.targets.emplace_back(bounds, speed, 2.0f, 2.0f);
    }
}

}  // namespace

void setSceneLook(Scene& scene, float lookSensitivity, bool invertLook)
{
    // A new round's cameras are made from the round's settings: they keep the look as it is now.
    scene.roundSettings.lookSensitivity = lookSensitivity;
    scene.roundSettings.invertLook = invertLook;
    // The living cameras change at once, so the round's objects must have been created before this
    // is called.
    setCamerasLook(scene, lookSensitivity, invertLook);
}

// Makes everything a round starts with, for the first round and for each restart alike. The order
// follows the pointers: the player needs its body, and the weapon needs both the bullet's body and
// the player's. They point into the scene record itself, so the record must not be moved or copied
// afterwards. Nothing is added to a physics world here; startScene and restartRound do that later.
void createRoundObjects(Scene& scene, const GeometryData& playerSphere, const GeometryData& bulletSphere)
{
    createCameras(scene, scene.roundSettings);

    scene.playerBody.emplace("player", 1.0f, true, 1, playerSphere, glm::vec3(0.0f), glm::vec3(0.0f), playerPhysics);
    scene.player.emplace(10.0f, 10.0f, glm::vec3(5.0f, 2.0f, 5.0f), &scene.walkState, &scene.jumpState,
                         *scene.playerBody);

    scene.bulletBody.emplace("bullet", 1.0f, true, 1, bulletSphere, glm::vec3(50.0f, -50.0f, 50.0f), glm::vec3(0.0f),
                             bulletPhysics);
    // The weapon gets the bullet's address and the same far-off point at which the bullet body
    // starts.
    scene.weapon.emplace(1.0f, &*scene.bulletBody, glm::vec3(50.0f, -50.0f, 50.0f), 50.0f,
                         &scene.player->getRigidBody(), 0.7f);
    // Shrinks the handgun to a fifth of the model's size. uploadScene draws all its meshes with
    // this one transform.
    scene.weapon->getTransform().setScale(glm::vec3(0.2f));

    scene.arenaBodies = createArenaBodies();
    createTargets(scene);
}

// The old physics world was given these bodies, so the caller destroys it before this call and
// builds a new one after it, as restartRound does. GPU meshes are left alone and serve the new
// round's objects.
void renewRoundObjects(Scene& scene)
{
    // The weapon and the player point at the bodies, and the targets are listed: they go first, in the reverse
    // order of their making. The player's two states start afresh as well.
    scene.targets.clear();
    resetEnemies();
    // Makes holdScene place the follow camera and the handgun afresh if the new round begins
    // paused.
    scene.viewPlaced = false;
    scene.arenaBodies.clear();
    scene.weapon.reset();
    scene.bulletBody.reset();
    scene.player.reset();
    scene.playerBody.reset();
    // The states are assigned in place, so their addresses stay the same for the new player, which
    // is given pointers to them.
    scene.walkState = PlayerStateWalk{};
    scene.jumpState = PlayerStateJump{jumpStateDuration};
    createRoundObjects(scene, createPlayerSphereGeometry(), createBulletSphereGeometry());
}

// ==== The owners: each create beside its destroy ====

void ObjectPipelines::createPipelines()
{
    // Makes eight pipelines: two polygon modes times three cull modes for the objects, and one for
    // the room in each polygon mode. They are made up front so that drawScene only has to look one
    // up when a mode is switched.
    for (std::size_t polygon = 0; polygon < 2; ++polygon) {
        for (std::size_t cull = 0; cull < 3; ++cull) {
            pipelines[polygon][cull] = createObjectPipeline(polygonModes[polygon], cullModes[cull], objectShadingPath);
        }
        // The room is seen from inside: its outward-wound faces are culled as front faces in every cull mode.
        roomPipelines[polygon] = createObjectPipeline(polygonModes[polygon], VK_CULL_MODE_FRONT_BIT, roomShadingPath);
    }
}

void ObjectPipelines::destroyPipelines()
{
    for (const auto& row : pipelines) {
        for (VkPipeline pipeline : row) crvDestroyGraphicsPipeline(pipeline);
    }
    for (VkPipeline pipeline : roomPipelines) crvDestroyGraphicsPipeline(pipeline);
    pipelines = {};
    roomPipelines = {};
}

void ScenePools::createPools(VkDevice device, uint32_t queueFamilyIndex)
{
    descriptorPool = createSceneDescriptorPool(device);
    objectSetLayout = createSceneDescriptorSetLayout(device);
    VkCommandPoolCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Command buffers from this pool may be submitted only to queues of this family, so it has to
    // be the family of the queue used for the texture uploads and the bake.
    createInfo.queueFamilyIndex = queueFamilyIndex;
    failOnVulkanError(vkCreateCommandPool(device, &createInfo, nullptr, &commandPool),
                      "vkCreateCommandPool (the scene's)");
}

// Destroying the descriptor pool frees every set allocated from it, so the meshes' sets need no
// call of their own. The set layout is left standing here; destroyScene releases it last.
void ScenePools::destroyPools(VkDevice device)
{
    vkDestroyDescriptorPool(device, descriptorPool, nullptr);
    vkDestroyCommandPool(device, commandPool, nullptr);
    descriptorPool = VK_NULL_HANDLE;
    commandPool = VK_NULL_HANDLE;
}

void SceneLights::createLights()
{
    directionalLightBuffer = createFilledUniformBuffer(
        DirectionalLightUniforms{{0.3f, 0.3f, 0.3f, 0.0f}, glm::normalize(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f))});
    // The attenuation has constant 1 and no linear or quadratic part, so it holds no term that
    // grows with distance.
    pointLightBuffer = createFilledUniformBuffer(
        PointLightUniforms{{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 5.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    // A selector tells the shader which extra map an object uses: x is set for the room's
    // lightmap, y for the targets' normal map, neither for the player, the bullet and the handgun.
    // Every set still binds both maps, with neutral textures where one is not wanted.
    plainSelector = createFilledUniformBuffer(glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));
    lightmapSelector = createFilledUniformBuffer(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    normalMapSelector = createFilledUniformBuffer(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
}

void SceneLights::destroyLights()
{
    // The references let the loop set the members themselves to null; a list of plain handles
    // would only change copies.
    for (VkBuffer& buffer : {std::ref(plainSelector), std::ref(normalMapSelector), std::ref(lightmapSelector),
                             std::ref(pointLightBuffer), std::ref(directionalLightBuffer)}) {
        crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
        buffer = VK_NULL_HANDLE;
    }
}

// Needs the command pool from createPools for the uploads. The neutral maps loaded here fill the
// bindings of objects without a map of their own, so no mesh can be made before this has run.
void SceneTextures::createTextures(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue,
                                   VkCommandPool commandPool)
{
    auto loadTexture = [&](const char* name) {
        return createTextureFromDdsFile(device, queue, commandPool, name, synchronization2Enabled(),
                                        cmdPipelineBarrier2Function());
    };
    tilesTexture = loadTexture("assets/textures/tiles_diffuse.dds");
    targetDiffuseTexture = loadTexture("assets/textures/t_16_diffuse.dds");
    neutralNormalMap = loadTexture("assets/textures/neutral_normal_map.dds");
    targetNormalMap = loadTexture("assets/textures/t_16_normal.dds");
    neutralLightmap = loadTexture("assets/textures/neutral_light_map.dds");

    // Generated at start-up instead of being read from a file; the room uses it as its diffuse
    // texture.
    noiseTexture = createNoiseTexture(physicalDevice, device, queue, commandPool, 1024, 1024, VK_FORMAT_R8G8B8A8_UNORM);
    textureSampler = createTextureSampler(device);
    lightmapSampler = createLightmapSampler(device);
}

void SceneTextures::destroyTextures(VkDevice device)
{
    vkDestroySampler(device, lightmapSampler, nullptr);
    vkDestroySampler(device, textureSampler, nullptr);
    lightmapSampler = textureSampler = VK_NULL_HANDLE;
    // Pointers, so that the reset below reaches the members and leaves no stale handles behind.
    for (Texture* texture :
         {&tilesTexture, &targetDiffuseTexture, &targetNormalMap, &neutralLightmap, &neutralNormalMap}) {
        destroyTexture(device, *texture);
        *texture = Texture{};
    }
    // The noise image holds its own memory and is released by another function than the DDS
    // textures, so it stays out of the loop.
    destroyImageWithMemory(device, noiseTexture);
}

// The format must be the same as that of the image bakeRoom makes: a framebuffer's attachment has
// to match its render pass.
void LightmapBake::createLightmapPass(VkDevice device)
{
    lightmapRenderPass = createLightmapRenderPass(device, VK_FORMAT_R8G8B8A8_UNORM);
}

// Renders the room's lighting into a lightmapSize square image, once. It needs the pass from
// createLightmapPass, and the room's geometry, uniform block and descriptor set already filled.
// That set must still name the neutral lightmap, since the image being rendered to cannot be
// sampled through it in the same pass.
void LightmapBake::bakeRoom(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue, VkCommandPool commandPool,
                            VkDescriptorSetLayout objectSetLayout, const SceneMesh& room)
{
    lightmap = createLightmapTarget(physicalDevice, device, lightmapSize, lightmapSize, VK_FORMAT_R8G8B8A8_UNORM);
    lightmapFramebuffer = createLightmapFramebuffer(lightmapRenderPass, lightmap, device, lightmapSize, lightmapSize);
    lightmapPipeline =
        createLightmapBakingPipeline(objectSetLayout, lightmapRenderPass, device, lightmapSize, lightmapSize);
    bakeLightmap(lightmapRenderPass, lightmapPipeline.pipeline, lightmapPipeline.layout, device, commandPool,
                 room.descriptorSet, room.geometry, 1, lightmapFramebuffer, queue, lightmapSize, lightmapSize);
}

// Runs once the device is idle. The framebuffer goes before the pass and the image it was made
// from, and the handles are cleared afterwards.
void LightmapBake::destroyBake(VkDevice device)
{
    vkDestroyFramebuffer(device, lightmapFramebuffer, nullptr);
    vkDestroyRenderPass(device, lightmapRenderPass, nullptr);
    vkDestroyPipeline(device, lightmapPipeline.pipeline, nullptr);
    vkDestroyPipelineLayout(device, lightmapPipeline.layout, nullptr);
    destroyImageWithMemory(device, lightmap);
    lightmapFramebuffer = VK_NULL_HANDLE;
    lightmapRenderPass = VK_NULL_HANDLE;
    lightmapPipeline = LightmapBakingPipeline{};
}

// Releases the buffers and geometry of every mesh while their descriptor sets still exist, so
// nothing may be drawn from here on. The handgun's CPU copies go too, including those of meshes
// beyond the drawn limit.
void SceneMeshes::destroyMeshes()
{
    for (const SceneMesh& mesh : targetMeshes) destroyMesh(mesh);
    targetMeshes.clear();
    for (const SceneMesh& mesh : handgunMeshes) destroyMesh(mesh);
    handgunMeshes.clear();
    handgunGeometry.clear();
    destroyMesh(bulletSphere);
    destroyMesh(playerSphere);
    destroyMesh(room);
    bulletSphere = playerSphere = room = SceneMesh{};
}

// ==== The assembly ====

void assembleScene(Scene& scene, const GameContext& context, const GameSettings& settings, StartupPhaseTimes* times)
{
    // Each phase's time is added when the next one begins; measuring costs two clock reads per phase.
    Stopwatch phase;
    // Takes the times when the caller wants none, so that the phases below need no null checks.
    StartupPhaseTimes ignored;
    StartupPhaseTimes& spent = times != nullptr ? *times : ignored;
    scene.window = context.window;
    scene.physicalDevice = context.physicalDevice;
    scene.device = context.device;
    scene.queue = context.queue;
    // The handgun's file is read and converted beside the pipelines and textures; its console lines and any
    // failure still come where the import always came.
    std::future<PreparedModel> handgunModel = std::async(std::launch::async, readModelQuietly, context.pistolObjPath);

    scene.createPipelines();
    // A lap is the time since the previous one, and it is added to what is there. sceneObjectsMs
    // is added to twice: 3 ms for pools and lights and 40 ms for the last phase give 43.
    spent.pipelinesMs += phase.lapMs();

    scene.createPools(scene.device, context.queueFamilyIndex);
    scene.createLights();
    spent.sceneObjectsMs += phase.lapMs();

    scene.createTextures(scene.physicalDevice, scene.device, scene.queue, scene.commandPool);
    scene.createLightmapPass(scene.device);
    spent.texturesAndNoiseMs += phase.lapMs();

    // The room: its set first samples the neutral lightmap, then the baked one.
    scene.room.geometry = createAndUploadIntoGpuMemory(createInwardBoxGeometry(50.0f, 10.0f, 50.0f));
    scene.room.uniformBuffer = createObjectUniformBuffer();
    scene.room.descriptorSet = allocateDescriptorSet(scene.device, scene.descriptorPool, scene.objectSetLayout);
    writeRoomDescriptorSet(scene, scene.neutralLightmap.view);
    // The bake runs before the first uploadScene, so the room's matrices and material have to be
    // written here. The colour, camera and flags stay zero until the frames fill them.
    ObjectUniforms roomBlock{};
    setObjectTransform(roomBlock, glm::translate(glm::mat4(1.0f), roomPosition), roomMaterial);
    crvCopyDataIntoHostCoherentBuffer(scene.room.uniformBuffer, &roomBlock, sizeof(roomBlock));
    scene.bakeRoom(scene.physicalDevice, scene.device, scene.queue, scene.commandPool, scene.objectSetLayout,
                   scene.room);
    // From here on the room samples the baked image, so this must follow the bake.
    writeRoomDescriptorSet(scene, scene.lightmap.view);
    spent.lightmapBakeMs += phase.lapMs();

    // The CPU copies of the two spheres live on in their bodies.
    const GeometryData playerSphereGeometry = createPlayerSphereGeometry();
    scene.playerSphere =
        createSceneMesh(scene, playerSphereGeometry, scene.plainSelector, scene.tilesTexture, scene.neutralNormalMap);
    const GeometryData bulletSphereGeometry = createBulletSphereGeometry();
    scene.bulletSphere =
        createSceneMesh(scene, bulletSphereGeometry, scene.plainSelector, scene.tilesTexture, scene.neutralNormalMap);

    // Waits for the reading thread if it is still at work, and that wait counts towards
    // sceneObjectsMs. An exception thrown while reading would come out here, on this thread.
    importHandgun(scene, handgunModel.get());
    // createRoundObjects reads its cameras' settings from this copy, so it is stored first. Later
    // rounds use it too, with any look changed since by setSceneLook.
    scene.roundSettings = settings;
    createRoundObjects(scene, playerSphereGeometry, bulletSphereGeometry);

    // Each target has a mesh at its own index, because uploadScene and drawScene pair targets[i]
    // with targetMeshes[i], and each needs its own uniform buffer for its own transform. The
    // meshes outlast the round: a restart remakes the targets but not these.
    for (std::size_t i = 0; i < scene.targets.size(); ++i) {
        scene.targetMeshes.push_back(createSceneMesh(scene, createPyramidGeometry(2.0f, 2.0f), scene.normalMapSelector,
                                                     scene.targetDiffuseTexture, scene.targetNormalMap));
    }
    spent.sceneObjectsMs += phase.lapMs();
}
