// Scene assembly: every pipeline, texture, mesh, light, camera, body, the player, the weapon and the targets.
#include "SceneAssembly.h"

#include "Corvane.h"
#include "GeometryData.h"
#include "Log.h"
#include "ModelImport.h"
#include "PathUtils.h"
#include "PerspectiveMatrix.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Row and column order here fix what the indices of Scene::pipelines and roomPipelines mean,
// because assembleScene fills both tables by walking these arrays. Line mode also needs a device
// created with the fillModeNonSolid feature.
constexpr VkPolygonMode polygonModes[2] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE};
constexpr VkCullModeFlags cullModes[3] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};
// Pi / 180, so 45 degrees become 45 * 0.017453292 = 0.785398 radians.
constexpr float degreesToRadians = 0.017453292f;

const PhysicsMaterial playerPhysics{0.1f, 0.0f, 0.0f};
const PhysicsMaterial bulletPhysics{0.9f, 0.9f, 0.5f};
const PhysicsMaterial arenaPhysics{1.0f, 0.5f, 0.5f};

// Values of the object shader's shadingPath constant.
constexpr uint32_t objectShadingPath = 0;
// Also the value that turns depth writing off in createObjectPipeline, so another shading path
// added here writes depth unless that test is extended.
constexpr uint32_t roomShadingPath = 1;

// Object and room pipelines share shaders, vertex layout and bindings; they differ in the
// specialization constant and the depth write. The bindings listed here must stay identical to
// those behind scene.objectSetLayout, because Vulkan accepts a descriptor set only where the
// pipeline's set layout is identically defined.
VkPipeline createObjectPipeline(VkPolygonMode polygonMode, VkCullModeFlags cullMode, uint32_t shadingPath)
{
    // Resolved anew for each pipeline: hot reload rebuilds every pipeline from its own paths.
    const std::string vertexShader = findShaderFile("assets/shaders_vk/texture.vert");
    const std::string fragmentShader = findShaderFile("assets/shaders_vk/texture.frag");
    CrvGraphicsPipelineConfig config;
    // The config keeps bare pointers into the two strings above. They have to be named locals that
    // live until the pipeline is created; calling c_str() on a temporary would leave the pointers
    // dangling.
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    config.vertexBindingDescriptions = geometryVertexBindings();
    config.vertexAttributeDescriptions = geometryVertexAttributes();
    config.polygonMode = polygonMode;
    config.cullMode = cullMode;
    config.descriptorSetLayoutBindings = sceneDescriptorSetLayoutBindings();
    config.alphaBlending = false;
    // A specialization constant is fixed when the pipeline is created, so switching between the
    // object and the room path means binding another pipeline, not writing a uniform.
    config.fragmentSpecializationConstants = {shadingPath};
    // The room is drawn last and every object lies inside it: its depth would never be read.
    config.depthWrite = shadingPath != roomShadingPath;
    return crvCreateGraphicsPipeline(config, false);
}

// Copies the block byte for byte, so Block must be trivially copyable and laid out, padding
// included, exactly as the shader's uniform block. Plain vec4 members meet this without extra
// padding; a lone vec4 gives a 16-byte buffer.
template <typename Block>
VkBuffer createFilledUniformBuffer(const Block& block)
{
    const VkBuffer buffer = crvCreateHostCoherentBufferWithBackingMemory(
        sizeof(Block), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // Host-coherent memory needs no explicit flush: what is written here is visible to GPU work
    // submitted afterwards.
    crvCopyDataIntoHostCoherentBuffer(buffer, &block, sizeof(Block));
    return buffer;
}

// Nothing is copied in here. assembleScene fills the room's buffer before the bake; the buffers of
// the other meshes still need an ObjectUniforms block before their first draw.
VkBuffer createObjectUniformBuffer()
{
    return crvCreateHostCoherentBufferWithBackingMemory(sizeof(ObjectUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                                                    VK_BUFFER_USAGE_TRANSFER_DST_BIT);
}

// The family must be that of scene.queue, since command buffers from this pool may be submitted
// only to queues of the family it was made for. With no flags set, its command buffers cannot be
// reset one by one, only through the pool.
VkCommandPool createCommandPool(VkDevice device, uint32_t queueFamilyIndex)
{
    VkCommandPoolCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    createInfo.queueFamilyIndex = queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    vkCreateCommandPool(device, &createInfo, nullptr, &pool);
    return pool;
}

// Uploads the mesh, gives it a uniform buffer and writes its set with the two lights and the given textures.
SceneMesh createSceneMesh(const Scene& scene, const GeometryData& geometry, VkBuffer selector, const Texture& diffuse,
                          const Texture& normalMap)
{
    // The lights, the neutral lightmap, both samplers, the pool and the set layout must exist by
    // now, because the set records their handles. Those resources must then outlive every draw
    // that uses the set. Each mesh made here gets the neutral lightmap; the room, which needs
    // another one, is set up separately in assembleScene.
    SceneMesh mesh;
    mesh.geometry = createAndUploadIntoGpuMemory(geometry);
    mesh.uniformBuffer = createObjectUniformBuffer();
    mesh.descriptorSet = allocateDescriptorSet(scene.device, scene.descriptorPool, scene.objectSetLayout);
    writeObjectDescriptorSet(scene.device, mesh.descriptorSet, mesh.uniformBuffer, scene.directionalLightBuffer,
                             scene.pointLightBuffer, selector, diffuse.view, scene.textureSampler,
                             scene.neutralLightmap.view, scene.lightmapSampler, normalMap.view);
    return mesh;
}

// Called twice on the same set: with the neutral lightmap before the bake and with the baked one
// after it. Vulkan forbids such a rewrite while submitted work still uses the set, so the second
// call has to wait for the bake to finish on the GPU.
void writeRoomDescriptorSet(const Scene& scene, VkImageView lightmapView)
{
    writeObjectDescriptorSet(scene.device, scene.room.descriptorSet, scene.room.uniformBuffer,
                             scene.directionalLightBuffer, scene.pointLightBuffer, scene.lightmapSelector,
                             scene.noiseTexture.view, scene.textureSampler, lightmapView, scene.lightmapSampler,
                             scene.neutralNormalMap.view);
}

// Expects the room's mesh, its filled uniform buffer, its written set and the render pass. Target,
// framebuffer and pipeline follow in that order because the framebuffer needs the target.
void bakeRoomLightmap(Scene& scene)
{
    // The format has to equal the one given to createLightmapRenderPass in assembleScene, or the
    // framebuffer does not fit the pass. At 4 bytes per texel, 2000 x 2000 texels take 16,000,000
    // bytes.
    scene.lightmap =
        createLightmapTarget(scene.physicalDevice, scene.device, lightmapSize, lightmapSize, VK_FORMAT_R8G8B8A8_UNORM);
    scene.lightmapFramebuffer =
        createLightmapFramebuffer(scene.lightmapRenderPass, scene.lightmap, scene.device, lightmapSize, lightmapSize);
    scene.lightmapPipeline = createLightmapBakingPipeline(scene.objectSetLayout, scene.lightmapRenderPass, scene.device,
                                                          lightmapSize, lightmapSize);
    bakeLightmap(scene.lightmapRenderPass, scene.lightmapPipeline.pipeline, scene.lightmapPipeline.layout, scene.device,
                 scene.commandPool, scene.room.descriptorSet, scene.room.geometry, 1, scene.lightmapFramebuffer,
                 scene.queue, lightmapSize, lightmapSize);
    // Swapped in after the bake, not before: during it the image is the render target, and a set
    // that samples it at the same time would form a feedback loop.
    writeRoomDescriptorSet(scene, scene.lightmap.view);
}

// The counts of one imported mesh: "<positions>, <indices>, <colors>, <uvs>,<normals>".
void logMeshCounts(const GeometryData& mesh)
{
    logInfo(mesh.positions.size() << ", " << mesh.indices.size() << ", " << mesh.colors.size() << ", "
                                  << mesh.uvs.size() << "," << mesh.normals.size());
}

// Keeps every imported mesh on the CPU but uploads at most handgunMeshLimit. A model of 5 meshes
// gives 5 entries in handgunGeometry and 3 in handgunMeshes; one of 2 gives 2 and 2 with a
// warning; an empty import gives a warning and nothing to draw. Loops over the drawn meshes must
// therefore take their count from handgunMeshes.
void importHandgun(Scene& scene, const std::string& modelPath)
{
    scene.handgunGeometry = importModelGeometry(modelPath);
    const std::size_t drawn = std::min(scene.handgunGeometry.size(), handgunMeshLimit);
    if (drawn < handgunMeshLimit) {
        logWarning("The handgun model has " << scene.handgunGeometry.size() << " meshes instead of " << handgunMeshLimit
                                            << "; only those are drawn.");
    }
    // A loop of its own, so that all counts are in the log before the first upload starts.
    for (std::size_t i = 0; i < drawn; ++i) logMeshCounts(scene.handgunGeometry[i]);
    for (std::size_t i = 0; i < drawn; ++i) {
        scene.handgunMeshes.push_back(createSceneMesh(scene, scene.handgunGeometry[i], scene.plainSelector,
                                                      scene.tilesTexture, scene.neutralNormalMap));
    }
}

// The three projections come from the same settings and are equal. emplace replaces a camera that
// already exists, so whatever was set on the old one is lost.
void createCameras(Scene& scene, const GameSettings& settings)
{
    auto projection = [&settings] {
        return createPerspectiveMatrix(settings.fov * degreesToRadians, settings.aspect, settings.nearPlane,
                                       settings.farPlane);
    };
    scene.followCamera.emplace(projection(), 2.0f, 0.25f, 0.25f, 0.1f, 0.1f);
    scene.flyCamera.emplace(projection(), 0.25f, 0.25f, 0.1f);
    scene.orbitCamera.emplace(projection());
    // Fly and follow cameras keep degrees, the orbit camera radians; all take the settings' numbers as read.
    scene.followCamera->setYaw(settings.yaw);
    scene.followCamera->setPitch(settings.pitch);
    scene.flyCamera->setYaw(settings.yaw);
    scene.flyCamera->setPitch(settings.pitch);
    scene.orbitCamera->setYaw(settings.yaw);
    scene.orbitCamera->setPitch(settings.pitch);
}

// Six boxes, one unit thick, enclose the drawn room of 50 x 10 x 50. Each centre is pushed half a
// unit outwards so that the inner face meets the room's surface: the floor's top is -0.5 + 0.5 =
// 0, and a wall's inner face is 25.5 - 0.5 = 25. Changing the room's size means changing these
// numbers too.
void createArenaBodies(Scene& scene)
{
    struct ArenaBox {
        const char* name;
        glm::vec3 size;
        glm::vec3 position;
    };
    // The ceiling's lower face lies at the drawn room's ceiling (y = 10), so a shot upwards stays in the room.
    const ArenaBox boxes[] = {
        {"floor", {50.0f, 1.0f, 50.0f}, {0.0f, -0.5f, 0.0f}},  {"ceiling", {50.0f, 1.0f, 50.0f}, {0.0f, 10.5f, 0.0f}},
        {"wall", {50.0f, 50.0f, 1.0f}, {0.0f, 25.0f, -25.5f}}, {"wall", {50.0f, 50.0f, 1.0f}, {0.0f, 25.0f, 25.5f}},
        {"wall", {1.0f, 50.0f, 50.0f}, {25.5f, 25.0f, 0.0f}},  {"wall", {1.0f, 50.0f, 50.0f}, {-25.5f, 25.0f, 0.0f}},
    };
    // With room for all six reserved, the vector does not reallocate while it fills, so no body is
    // relocated after its construction.
    scene.arenaBodies.reserve(std::size(boxes));
    for (const ArenaBox& box : boxes) {
        scene.arenaBodies.emplace_back(box.name, 0.0f, true, 1, createBoxGeometry(box.size.x, box.size.y, box.size.z),
                                       box.position, glm::vec3(0.0f), arenaPhysics);
    }
}

void createTargets(Scene& scene)
{
    // The high corner is passed first. In x and z the corners stay 2 units short of the walls'
    // inner faces at 25 and -25.
    const EnemyBounds bounds = makeBounds(glm::vec3(23.0f, 3.0f, 23.0f), glm::vec3(-23.0f, 0.5f, -23.0f));
    // The length of this list is the number of targets. Another speed adds a target and, in
    // assembleScene, another mesh with its own uniform buffer and descriptor set, for which the
    // descriptor pool must have room.
    for (float speed : {3.0f, 3.0f, 4.0f, 4.0f, 5.0f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f}) {
        scene.targets.emplace_back(bounds, speed, 2.0f, 2.0f);
    }
}

}  // namespace

// The order carries the dependencies: pool, set layout and lights come before any descriptor set,
// the command pool before the texture uploads, textures and samplers before the meshes, and the
// bodies before the player and weapon that point at them. Expects an empty scene, since the
// handgun, arena, target and target mesh lists are appended to.
void assembleScene(Scene& scene, const GameContext& context, const GameSettings& settings, StartupPhaseTimes* times)
{
    // Each phase's time is added when the next one begins; measuring costs two clock reads per phase.
    Stopwatch phase;
    StartupPhaseTimes ignored;
    // Without a times record the sums go into the local one and are dropped, so the laps below
    // need no null check.
    StartupPhaseTimes& spent = times != nullptr ? *times : ignored;
    scene.window = context.window;
    scene.physicalDevice = context.physicalDevice;
    scene.device = context.device;
    scene.queue = context.queue;

    // For example, pipelines[1][2] draws lines with front faces culled. Together the loops make 2
    // * 3 object pipelines and 2 for the room.
    for (std::size_t polygon = 0; polygon < 2; ++polygon) {
        for (std::size_t cull = 0; cull < 3; ++cull) {
            scene.pipelines[polygon][cull] =
                createObjectPipeline(polygonModes[polygon], cullModes[cull], objectShadingPath);
        }
        // The room is seen from inside: its outward-wound faces are culled as front faces in every cull mode.
        scene.roomPipelines[polygon] =
            createObjectPipeline(polygonModes[polygon], VK_CULL_MODE_FRONT_BIT, roomShadingPath);
    }

    spent.pipelinesMs += phase.lapMs();

    scene.descriptorPool = createSceneDescriptorPool(scene.device);
    scene.objectSetLayout = createSceneDescriptorSetLayout(scene.device);

    // normalize works on all four components, so w has to stay 0 for the direction's xyz to come
    // out with length 1.
    scene.directionalLightBuffer = createFilledUniformBuffer(
        DirectionalLightUniforms{{0.3f, 0.3f, 0.3f, 0.0f}, glm::normalize(glm::vec4(0.0f, -1.0f, 0.0f, 0.0f))});
    scene.pointLightBuffer = createFilledUniformBuffer(
        PointLightUniforms{{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 5.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});

    scene.commandPool = createCommandPool(scene.device, context.queueFamilyIndex);

    // The first of two additions to sceneObjectsMs; the last lap of the function adds the rest.
    spent.sceneObjectsMs += phase.lapMs();

    auto loadTexture = [&scene](const char* name) {
        return createTextureFromDdsFile(scene.device, scene.queue, scene.commandPool, name, synchronization2Enabled(),
                                        cmdPipelineBarrier2Function());
    };
    scene.tilesTexture = loadTexture("assets/textures/tiles_diffuse.dds");
    scene.targetDiffuseTexture = loadTexture("assets/textures/t_16_diffuse.dds");
    scene.neutralNormalMap = loadTexture("assets/textures/neutral_normal_map.dds");
    scene.targetNormalMap = loadTexture("assets/textures/t_16_normal.dds");
    scene.neutralLightmap = loadTexture("assets/textures/neutral_light_map.dds");

    scene.noiseTexture = createNoiseTexture(scene.physicalDevice, scene.device, scene.queue, scene.commandPool, 1024,
                                            1024, VK_FORMAT_R8G8B8A8_UNORM);
    scene.textureSampler = createTextureSampler(scene.device);
    scene.lightmapSampler = createLightmapSampler(scene.device);
    scene.lightmapRenderPass = createLightmapRenderPass(scene.device, VK_FORMAT_R8G8B8A8_UNORM);

    spent.texturesAndNoiseMs += phase.lapMs();

    // Selectors are one vec4 each: x = 1 picks the lightmapped room, y = 1 the normal-mapped
    // targets, and all zeros plain texturing.
    scene.plainSelector = createFilledUniformBuffer(glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));

    // The room: its set first samples the neutral lightmap, then the baked one.
    scene.room.geometry = createAndUploadIntoGpuMemory(createInwardBoxGeometry(50.0f, 10.0f, 50.0f));
    scene.lightmapSelector = createFilledUniformBuffer(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    scene.room.uniformBuffer = createObjectUniformBuffer();
    scene.room.descriptorSet = allocateDescriptorSet(scene.device, scene.descriptorPool, scene.objectSetLayout);
    writeRoomDescriptorSet(scene, scene.neutralLightmap.view);
    // Value-initialised, so a field that setObjectTransform leaves alone does not reach the GPU as
    // garbage. The shift to y = 5 puts the 10-unit-high box between y = 0 and y = 10, level with
    // the arena's floor and ceiling bodies.
    ObjectUniforms roomBlock{};
    setObjectTransform(roomBlock, glm::translate(glm::mat4(1.0f), roomPosition), roomMaterial);
    // Has to come before the bake, which draws the room with the set that refers to this buffer.
    crvCopyDataIntoHostCoherentBuffer(scene.room.uniformBuffer, &roomBlock, sizeof(roomBlock));
    bakeRoomLightmap(scene);
    // Includes the room's upload, buffers and set, not the bake alone.
    spent.lightmapBakeMs += phase.lapMs();

    // The CPU copies of the two spheres live on in their bodies.
    const GeometryData playerSphereGeometry = createSphereGeometry(20, 20, 0.5f);
    // The geometry uploaded here is also the one handed to playerBody below, so the drawn and the
    // simulated sphere agree. Its radius of 0.5 must stay equal to playerSphereRadius.
    scene.playerSphere =
        createSceneMesh(scene, playerSphereGeometry, scene.plainSelector, scene.tilesTexture, scene.neutralNormalMap);
    const GeometryData bulletSphereGeometry = createSphereGeometry(20, 20, 0.1f);
    scene.bulletSphere =
        createSceneMesh(scene, bulletSphereGeometry, scene.plainSelector, scene.tilesTexture, scene.neutralNormalMap);

    importHandgun(scene, context.pistolObjPath);
    createCameras(scene, settings);

    scene.playerBody.emplace("player", 1.0f, true, 1, playerSphereGeometry, glm::vec3(0.0f), glm::vec3(0.0f),
                             playerPhysics);
    // The player receives addresses of the two states and of the body inside the scene, so
    // playerBody must be emplaced first and the scene must stay where it is.
    scene.player.emplace(10.0f, 10.0f, glm::vec3(5.0f, 2.0f, 5.0f), &scene.walkState, &scene.jumpState,
                         *scene.playerBody);

    // Starts outside the arena: x and z of 50 lie beyond the walls' outer faces at 26, and y = -50
    // is far below the floor, so it touches none of the arena's boxes.
    scene.bulletBody.emplace("bullet", 1.0f, true, 1, bulletSphereGeometry, glm::vec3(50.0f, -50.0f, 50.0f),
                             glm::vec3(0.0f), bulletPhysics);
    // Takes pointers to the bullet's body and the player's, so both optionals must already hold a
    // value here; dereferencing an empty one is undefined.
    scene.weapon.emplace(1.0f, &*scene.bulletBody, glm::vec3(50.0f, -50.0f, 50.0f), 50.0f,
                         &scene.player->getRigidBody(), 0.7f);
    scene.weapon->getTransform().setScale(glm::vec3(0.2f));

    createArenaBodies(scene);
    createTargets(scene);

    scene.normalMapSelector = createFilledUniformBuffer(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    // Runs after createTargets because it makes one mesh per existing target, and index i in
    // targetMeshes belongs to targets[i]. Each target gets its own uniform buffer and can
    // therefore have its own transform.
    for (std::size_t i = 0; i < scene.targets.size(); ++i) {
        scene.targetMeshes.push_back(createSceneMesh(scene, createPyramidGeometry(2.0f, 2.0f), scene.normalMapSelector,
                                                     scene.targetDiffuseTexture, scene.targetNormalMap));
    }
    spent.sceneObjectsMs += phase.lapMs();
}
