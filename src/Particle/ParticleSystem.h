// The particle effect on the GPU: a particle pool drawn as camera-facing quads with one instanced draw.
#pragma once

#include "ParticlePool.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>

// Owns its buffers, layout and pipeline (released by destroyResources); the descriptor set belongs to the pool
// it came from. Every call is made on the main thread after the framework's frame fence wait.
struct ParticleSystem : ParticlePool {
    // Stores the capacity; no Vulkan work.
    explicit ParticleSystem(std::size_t capacity);

    // Slots, the three buffers, the one-binding layout, a set from descriptorPool and the pipeline.
    // Needs the framework to be initialised.
    void createResources(VkDevice device, VkDescriptorPool descriptorPool);
    // Moves and compacts the particles (milliseconds) and uploads the live instances.
    void update(float elapsedMilliseconds);
    // Records the instanced draw into the framework's current command buffer; nothing when no particle lives.
    void draw(const glm::mat4& view, const glm::mat4& projection);
    // Buffers, pipeline and layout; call once the device is idle.
    void destroyResources(VkDevice device);

    VkBuffer quadVertexBuffer = VK_NULL_HANDLE;  // 6 corners, 12 bytes each
    VkBuffer instanceBuffer = VK_NULL_HANDLE;    // capacity * 32 bytes
    VkBuffer uniformBuffer = VK_NULL_HANDLE;     // view matrix, then projection matrix
    VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;  // a framework pipeline handle
    // Two triangles in the z = 0 plane spanning -1..1.
    std::array<float, 18> quadVertices{-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f,
                                       -1.0f, 1.0f,  0.0f, 1.0f, -1.0f, 0.0f, 1.0f,  1.0f, 0.0f};
};
