// The scene's descriptor set layout, pool and sampler, object descriptor sets, DDS textures and the draw routine.
#pragma once

#include "GpuGeometry.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

// Bindings 0-3 uniform buffers (vertex + fragment), 4-6 combined image samplers (fragment).
std::vector<VkDescriptorSetLayoutBinding> sceneDescriptorSetLayoutBindings();
VkDescriptorSetLayout createSceneDescriptorSetLayout(VkDevice device);  // result checked (logged)
VkDescriptorPool createSceneDescriptorPool(VkDevice device);            // 1024 sets; result checked (logged)
VkSampler createTextureSampler(VkDevice device);                        // linear, repeat; result checked (logged)

VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout);
// Five updates; binding 6 is sampled with the sampler of binding 4.
void writeObjectDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer objectUniforms, VkBuffer directionalLight,
                              VkBuffer pointLight, VkBuffer shadingSelector, VkImageView diffuseView,
                              VkSampler diffuseSampler, VkImageView lightmapView, VkSampler lightmapSampler,
                              VkImageView normalMapView);
void writeUniformBufferDescriptor(VkDevice device, VkDescriptorSet set, VkBuffer buffer);  // binding 0 only
VkImageView createImageView(VkDevice device, VkImage image, VkImageViewType viewType, VkFormat format);
// First memory type allowed by typeBits with all required flags; throws std::runtime_error when none.
uint32_t findMemoryTypeIndex(uint32_t typeBits, VkMemoryPropertyFlags required, VkPhysicalDevice physicalDevice);

// A DDS texture: the image (memory owned by the framework) and its view (owned by the caller).
struct Texture {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};
Texture createTextureFromDdsFile(VkDevice device, VkQueue queue, VkCommandPool commandPool, std::string fileName,
                                 bool useSynchronization2, PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2);

// Allocates one primary command buffer from the pool and begins it for one-time submission; the allocation's
// result goes to *allocationResult when given. A failed allocation or begin ends the game (failOnVulkanError).
VkCommandBuffer beginOneTimeCommandBuffer(VkDevice device, VkCommandPool commandPool,
                                          VkResult* allocationResult = nullptr);

// Records a layout transition of one mip level of a colour image (layer 0) with the core barrier command.
void recordImageLayoutBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t mipLevel, VkImageLayout oldLayout,
                              VkImageLayout newLayout, VkPipelineStageFlags srcStage, VkAccessFlags srcAccess,
                              VkPipelineStageFlags dstStage, VkAccessFlags dstAccess);

// Records one indexed draw of the geometry into the current command buffer.
void drawGeometry(VkPipeline pipeline, const GpuGeometry& geometry, VkDescriptorSet set, uint32_t instanceCount);
