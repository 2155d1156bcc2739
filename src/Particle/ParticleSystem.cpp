// The particle effect on the GPU: buffers, descriptor set, pipeline, upload and the instanced draw.
#include "ParticleSystem.h"

#include "Corvane.h"
#include "Log.h"
#include "PathUtils.h"
#include "SceneHelpers.h"

#include <cstddef>
#include <string>

namespace {

// Draws the particle pool on the GPU. createResources allocates the slots and builds the buffers,
// descriptor set and pipeline, and must come before update and draw. In a frame, update simulates
// on the CPU and copies the packed live instances to instanceBuffer, then draw writes the camera
// matrices and records one instanced draw of activeCount quads. Both buffers exist once and are
// overwritten in place, so the GPU must have finished reading them first.
struct CameraBlock {
    glm::mat4 view;
    glm::mat4 projection;
};
static_assert(sizeof(CameraBlock) == 128, "the particle shaders read two column-major matrices");

// Used for both the descriptor set layout and the pipeline's configuration: Vulkan needs the two
// to be defined identically for the set to be bound with the pipeline's layout.
VkDescriptorSetLayoutBinding cameraBinding()
{
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    return binding;
}

}  // namespace

ParticleSystem::ParticleSystem(std::size_t capacity) : ParticlePool(capacity) {}

void ParticleSystem::createResources(VkDevice device, VkDescriptorPool descriptorPool)
{
    allocateSlots();

    quadVertexBuffer = crvCreateHostCoherentBufferAndUploadData(quadVertices.data(), sizeof(quadVertices),
                                                                VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    // Sized for a full pool, so whatever activeCount reaches will fit without a new buffer: 1000
    // particles take 32000 bytes.
    instanceBuffer = crvCreateHostCoherentBufferWithBackingMemory(capacity * sizeof(ParticleInstance),
                                                                  VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    uniformBuffer =
        crvCreateHostCoherentBufferWithBackingMemory(sizeof(CameraBlock), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);

    const VkDescriptorSetLayoutBinding binding = cameraBinding();
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    checkVulkanCall(vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &descriptorSetLayout),
                    "vkCreateDescriptorSetLayout (the particles')");

    descriptorSet = allocateDescriptorSet(device, descriptorPool, descriptorSetLayout);
    writeUniformBufferDescriptor(device, descriptorSet, uniformBuffer);

    // Held in named strings so that the c_str() pointers handed to config stay valid until the
    // pipeline has been created.
    const std::string vertexShader = findShaderFile("assets/shaders_vk/particles.vert");
    const std::string fragmentShader = findShaderFile("assets/shaders_vk/particles.frag");
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    // Binding 0 steps by 12 bytes per corner and binding 1 by 32 bytes per instance, so all the
    // corners of one quad read the same particle's record.
    config.vertexBindingDescriptions = {
        {0, 3 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX},
        {1, sizeof(ParticleInstance), VK_VERTEX_INPUT_RATE_INSTANCE},
    };
    config.vertexAttributeDescriptions = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(ParticleInstance, positionAndSize)},
        {2, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(ParticleInstance, color)},
    };
    config.polygonMode = VK_POLYGON_MODE_FILL;
    // Without culling a quad is drawn whichever way its winding turns out on screen.
    config.cullMode = VK_CULL_MODE_NONE;
    config.descriptorSetLayoutBindings = {binding};
    config.alphaBlending = false;
    pipeline = crvCreateGraphicsPipeline(config, false);
}

void ParticleSystem::update(float elapsedMilliseconds)
{
    simulate(elapsedMilliseconds);
    // An empty pool leaves the old instances in the buffer; draw returns early on the same count,
    // so they are not shown.
    if (activeCount > 0) {
        crvCopyDataIntoHostCoherentBuffer(instanceBuffer, instances.data(), activeCount * sizeof(ParticleInstance));
    }
}

void ParticleSystem::draw(const glm::mat4& view, const glm::mat4& projection)
{
    if (activeCount == 0) {
        return;
    }
    const CameraBlock camera{view, projection};
    // The copy takes effect at once, but the GPU reads the buffer only when the commands run. A
    // second draw in the same frame would therefore replace the matrices of the first.
    crvCopyDataIntoHostCoherentBuffer(uniformBuffer, &camera, sizeof(camera));

    VkCommandBuffer commandBuffer = crvGetCurrentCommandBuffer();
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, crvGetPipelineLayout(pipeline), 0, 1,
                            &descriptorSet, 0, nullptr);
    // The position in this array is the binding number, so the order must match
    // vertexBindingDescriptions: quad first, instances second.
    const VkBuffer vertexBuffers[] = {quadVertexBuffer, instanceBuffer};
    const VkDeviceSize offsets[] = {0, 0};
    vkCmdBindVertexBuffers(commandBuffer, 0, 2, vertexBuffers, offsets);
    crvCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // Three floats per corner: 18 / 3 = 6 vertices, two triangles.
    const auto vertexCount = static_cast<uint32_t>(quadVertices.size() / 3);
    vkCmdDraw(commandBuffer, vertexCount, static_cast<uint32_t>(activeCount), 0, 0);
}

void ParticleSystem::destroyResources(VkDevice device)
{
    crvDestroyHostCoherentBufferAndItsBackingMemory(uniformBuffer);
    crvDestroyHostCoherentBufferAndItsBackingMemory(instanceBuffer);
    crvDestroyHostCoherentBufferAndItsBackingMemory(quadVertexBuffer);
    uniformBuffer = instanceBuffer = quadVertexBuffer = VK_NULL_HANDLE;
    crvDestroyGraphicsPipeline(pipeline);
    pipeline = VK_NULL_HANDLE;
    // Vulkan itself accepts a null layout; the check also spares the log line when there is
    // nothing to destroy, and the reset below makes a repeated call skip this block.
    if (descriptorSetLayout != VK_NULL_HANDLE) {
        logInfo("Destroy descriptor set layout particle");
        vkDestroyDescriptorSetLayout(device, descriptorSetLayout, nullptr);
        descriptorSetLayout = VK_NULL_HANDLE;
    }
}
