// The room's lightmap, rendered once on the GPU at start-up: sampler, render pass, target, pipeline and bake.
#pragma once

#include "GpuGeometry.h"
#include "GpuResources.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

// The image the bake renders into, with its memory and view; the caller owns all three and releases them with
// destroyImageWithMemory at shutdown.
using LightmapTarget = ImageWithMemory;

// The bake pipeline and its layout (one set: the scene descriptor set layout); owned by the caller.
struct LightmapBakingPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

// Stage numbers as the shader compiler call takes them.
enum class BakeShaderStage : int {
    Vertex = 0,
    Fragment = 1,
};

// Linear filtering, clamped to the edge, a single mip level.
VkSampler createLightmapSampler(VkDevice device);
// One colour attachment, cleared to opaque black and left in SHADER_READ_ONLY_OPTIMAL for sampling.
VkRenderPass createLightmapRenderPass(VkDevice device, VkFormat colorFormat);
// Device-local 2D image (COLOR_ATTACHMENT | SAMPLED, plus extraUsage, e.g. TRANSFER_SRC to read it back),
// its memory and view. Throws std::runtime_error "Failed to find suitable memory type!" when no memory fits.
LightmapTarget createLightmapTarget(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width, uint32_t height,
                                    VkFormat format, VkImageUsageFlags extraUsage = 0);
VkFramebuffer createLightmapFramebuffer(VkRenderPass renderPass, const LightmapTarget& target, VkDevice device,
                                        uint32_t width, uint32_t height);
// Compiles "assets/shaders_vk/lightmap_baking.vert" and ".frag" with shaderc; a shader that does not compile
// is fatal ("Could not compile shader file: <name>") before any Vulkan object is made.
LightmapBakingPipeline createLightmapBakingPipeline(VkDescriptorSetLayout sceneSetLayout, VkRenderPass renderPass,
                                                    VkDevice device, uint32_t width, uint32_t height);
// Renders the geometry's triangles at their lightmap coordinates into the framebuffer (cleared first) and
// returns once the GPU has finished. Texel (u, v) of the target holds the light of lightmap coordinate (u, v).
void bakeLightmap(VkRenderPass renderPass, VkPipeline pipeline, VkPipelineLayout pipelineLayout, VkDevice device,
                  VkCommandPool commandPool, VkDescriptorSet descriptorSet, const GpuGeometry& geometry,
                  uint32_t instanceCount, VkFramebuffer framebuffer, VkQueue queue, uint32_t width, uint32_t height);

// GLSL file (relative asset name) to SPIR-V words; empty when the file cannot be opened or does not compile.
// Fatal when the name cannot be found. Logs the source, then the resolved path or the compiler's message.
std::vector<uint32_t> compileShaderFile(const std::string& fileName, BakeShaderStage stage);
