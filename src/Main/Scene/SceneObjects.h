// Everything the scene assembly builds and the per-frame phases use, held in one record.
#pragma once

#include "Camera.h"
#include "Enemy.h"
#include "FlyCamera.h"
#include "FollowCamera.h"
#include "GameSettings.h"
#include "GpuGeometry.h"
#include "Lightmapping.h"
#include "NoiseTexture.h"
#include "ObjectUniforms.h"
#include "ParticleSystem.h"
#include "PhysicsWorld.h"
#include "Player.h"
#include "PlayerState/PlayerStateJump.h"
#include "PlayerState/PlayerStateWalk.h"
#include "RigidBody.h"
#include "SceneEventDetection.h"
#include "SceneHelpers.h"
#include "Weapon.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

struct GLFWwindow;

// One drawn object: its mesh, its 256-byte uniform buffer and its descriptor set (the set goes with the pool).
struct SceneMesh {
    GpuGeometry geometry;
    VkBuffer uniformBuffer = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
};

// Materials as (ambient, diffuse, specular, specular exponent).
inline constexpr glm::vec4 roomMaterial{0.4f, 0.3f, 0.01f, 4.0f};
inline constexpr glm::vec4 playerMaterial{0.7f, 0.7f, 0.4f, 16.0f};
inline constexpr glm::vec4 bulletMaterial{0.6f, 0.3f, 0.8f, 64.0f};
inline constexpr glm::vec4 handgunMaterial{0.6f, 0.5f, 0.5f, 32.0f};
inline constexpr glm::vec4 targetMaterial{0.6f, 0.4f, 0.8f, 64.0f};
inline constexpr glm::vec3 roomPosition{0.0f, 5.0f, 0.0f};

inline constexpr uint32_t lightmapSize = 2000;      // texels per side of the room's baked lightmap
inline constexpr std::size_t handgunMeshLimit = 3;  // meshes of the model that are drawn
inline constexpr std::size_t particleCapacity = 1000;
inline constexpr std::size_t burstSize = 5;       // particles per frame while a game-state burst runs
inline constexpr float jumpStateDuration = 0.5f;  // seconds

// The scene's Vulkan objects, grouped by owner: each owner creates its handles and destroys them again, so
// that the teardown of a group stands beside its making (SceneAssembly.cpp). The assembly calls the creates
// in a fixed order; destroyScene calls the destroys in the reverse one.

// The six object pipelines, [polygon mode: 0 fill, 1 line][cull mode: 0 none, 1 back, 2 front], and the
// room's own shader path with front faces culled, [polygon mode].
struct ObjectPipelines {
    std::array<std::array<VkPipeline, 3>, 2> pipelines{};
    std::array<VkPipeline, 2> roomPipelines{};

    void createPipelines();
    void destroyPipelines();  // through the framework, fill row first, each row in cull order, then the room's
};

// The descriptor pool every set of the scene (and the particles') comes from, the object set layout, and
// the command pool of the start-up uploads and the bake.
struct ScenePools {
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSetLayout objectSetLayout = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;

    void createPools(VkDevice device, uint32_t queueFamilyIndex);
    // The descriptor pool, then the command pool. The set layout outlives the pipelines and the particles:
    // destroyScene releases it last of all.
    void destroyPools(VkDevice device);
};

// The two lights and the three shading selectors (binding 3): plain textured, lightmapped room, normal-mapped
// targets. Written once at creation, never again.
struct SceneLights {
    VkBuffer directionalLightBuffer = VK_NULL_HANDLE;
    VkBuffer pointLightBuffer = VK_NULL_HANDLE;
    VkBuffer plainSelector = VK_NULL_HANDLE;
    VkBuffer lightmapSelector = VK_NULL_HANDLE;
    VkBuffer normalMapSelector = VK_NULL_HANDLE;

    void createLights();
    void destroyLights();  // the selectors, then the point and the directional light
};

// The five DDS textures, the room's noise texture and the two samplers.
struct SceneTextures {
    Texture tilesTexture;
    Texture targetDiffuseTexture;
    Texture neutralNormalMap;
    Texture targetNormalMap;
    Texture neutralLightmap;
    NoiseTexture noiseTexture;
    VkSampler textureSampler = VK_NULL_HANDLE;
    VkSampler lightmapSampler = VK_NULL_HANDLE;

    // Waits for every upload; the command pool is the scene's.
    void createTextures(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue, VkCommandPool commandPool);
    void destroyTextures(VkDevice device);  // the samplers, the DDS textures, the noise texture
};

// The room's lightmap bake: its render pass (made with the samplers), then its target, framebuffer and
// pipeline (made when the room is ready to be baked).
struct LightmapBake {
    VkRenderPass lightmapRenderPass = VK_NULL_HANDLE;
    LightmapTarget lightmap;
    VkFramebuffer lightmapFramebuffer = VK_NULL_HANDLE;
    LightmapBakingPipeline lightmapPipeline;

    void createLightmapPass(VkDevice device);
    // Target, framebuffer and pipeline, then the bake of the room's mesh with its set; returns when the GPU is
    // done.
    void bakeRoom(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue, VkCommandPool commandPool,
                  VkDescriptorSetLayout objectSetLayout, const SceneMesh& room);
    void destroyBake(VkDevice device);  // framebuffer, render pass, pipeline, its layout, the target
};

// Every drawn object: the room, the two spheres, the handgun's meshes and one pyramid per target. Each mesh
// is made by createSceneMesh in the assembly; destroyMeshes releases them all.
struct SceneMeshes {
    SceneMesh room;
    SceneMesh playerSphere;
    SceneMesh bulletSphere;
    std::vector<GeometryData> handgunGeometry;  // every mesh of the model file, as imported
    std::vector<SceneMesh> handgunMeshes;       // the first handgunMeshLimit of them, on the GPU
    std::vector<SceneMesh> targetMeshes;        // parallel to Scene::targets

    void destroyMeshes();  // in the reverse order of their making: targets, handgun, spheres, room
};

// The scene's objects. Built in place (the player, weapon and targets point at each other and at bodies
// inside it), so it is neither copied nor moved. Vulkan objects belong to the owners above and are destroyed
// explicitly by destroyScene; the gameplay objects go with the record.
struct Scene : ObjectPipelines, ScenePools, SceneLights, SceneTextures, LightmapBake, SceneMeshes {
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // From start-up; not owned.
    GLFWwindow* window = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;

    // What the round's objects are made from, at the assembly and for every new round.
    GameSettings roundSettings;

    // The cameras' projections are built for the settings' aspect; this rescales x for the swapchain's real one.
    float projectionAspect = 1.0f;
    glm::mat4 aspectCorrection{1.0f};

    std::optional<FollowCamera> followCamera;
    // Whether the player view's camera has been placed since the round's objects were made (by an update, or by a
    // held frame before the first update).
    bool viewPlaced = false;
    std::optional<FlyCamera> flyCamera;
    std::optional<Camera> orbitCamera;

    PlayerStateWalk walkState;
    PlayerStateJump jumpState{jumpStateDuration};
    std::optional<RigidBody> playerBody;
    std::optional<Player> player;
    std::optional<RigidBody> bulletBody;
    std::optional<Weapon> weapon;
    std::vector<RigidBody> arenaBodies;  // floor, ceiling, four walls; simulated, not drawn

    std::deque<Enemy> targets;  // a deque never relocates them; each registered itself on construction

    PhysicsWorld physicsWorld;
    std::optional<ParticleSystem> particles;

    ObjectUniforms uniforms;  // the block being filled for the next object

    // What the last update did (sceneEvents), told from the world before it and after it.
    std::vector<SceneEvent> events;
    SceneSnapshot beforeUpdate;
    SceneSnapshot afterUpdate;
};
