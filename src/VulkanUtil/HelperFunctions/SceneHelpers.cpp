// The scene's descriptor set layout, pool and sampler, object descriptor sets, DDS textures and the draw routine.
#include "SceneHelpers.h"

#include "Corvane.h"
#include "CrvMemoryTypes.h"
#include "GpuResources.h"
#include "Log.h"
#include "PathUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Builds the descriptor objects the scene's shaders read through, loads DDS textures into images
// and records indexed draws. The binding numbers tie the parts together: the set layout declares 0
// to 6, and writeObjectDescriptorSet fills the same numbers with the same descriptor types.
// Texture loading records all mip levels into one command buffer, submits it once and waits, so
// its staging buffers can be released before it returns. The one-time command buffer, layout
// barrier and memory type helpers also serve other uploads.
constexpr uint32_t descriptorPoolCapacity = 1024;

// Describes a layout change of one mip level of a colour image's first array layer. Other levels
// keep their layout, so a mip chain needs one barrier per level.
VkImageMemoryBarrier2 imageBarrier2(VkImage image, uint32_t mipLevel, VkImageLayout oldLayout, VkImageLayout newLayout,
                                    VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                                    VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess)
{
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = srcStage;
    barrier.srcAccessMask = srcAccess;
    barrier.dstStageMask = dstStage;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both indices are IGNORED because the image stays with one queue family; no ownership
    // transfer takes place.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mipLevel, 1, 0, 1};
    return barrier;
}

// The command comes in as a function pointer, as extension commands are fetched at run time. It
// must not be null when this is called.
void recordBarrier2(VkCommandBuffer commandBuffer, PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2,
                    const VkImageMemoryBarrier2& barrier)
{
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    cmdPipelineBarrier2(commandBuffer, &dependency);
}

void recordToTransferDestination(VkCommandBuffer commandBuffer, VkImage image, uint32_t mipLevel,
                                 bool useSynchronization2, PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2)
{
    // The pointer is touched in this branch alone, so callers without synchronization2 may pass
    // null.
    if (useSynchronization2) {
        // The level is new, so there is no earlier work to wait for and its undefined contents may
        // be discarded. The copy waits for the layout change.
        recordBarrier2(commandBuffer, cmdPipelineBarrier2,
                       imageBarrier2(image, mipLevel, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                     VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COPY_BIT,
                                     VK_ACCESS_2_TRANSFER_WRITE_BIT));
    } else {
        recordImageLayoutBarrier(commandBuffer, image, mipLevel, VK_IMAGE_LAYOUT_UNDEFINED,
                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    }
}

// The submission's fence wait makes the copies visible to later work, so no destination stage is named here.
void recordToShaderRead(VkCommandBuffer commandBuffer, VkImage image, uint32_t mipLevel, bool useSynchronization2,
                        PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2)
{
    // Both branches name the transfer write as the source, so the copy finishes before the layout
    // changes.
    if (useSynchronization2) {
        recordBarrier2(commandBuffer, cmdPipelineBarrier2,
                       imageBarrier2(image, mipLevel, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                     VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE));
    } else {
        recordImageLayoutBarrier(commandBuffer, image, mipLevel, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
    }
}

// The layout given here is a promise: the image must really be in SHADER_READ_ONLY_OPTIMAL when a
// draw samples it. recordToShaderRead leaves loaded textures in that state.
VkDescriptorImageInfo imageInfo(VkImageView view, VkSampler sampler)
{
    return {sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// Keeps the pointer, not a copy, so info must stay alive and in place until vkUpdateDescriptorSets
// has run. The binding must be declared as a uniform buffer in the set's layout.
VkWriteDescriptorSet bufferWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorBufferInfo* info)
{
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = info;
    return write;
}

// As with bufferWrite, info is referenced and must outlive the update call. View and sampler
// travel together in one descriptor.
VkWriteDescriptorSet imageWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorImageInfo* info)
{
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = info;
    return write;
}

// VK_WHOLE_SIZE covers everything from offset 0 to the end, so a buffer shared by several objects
// would need an explicit offset and range instead.
VkDescriptorBufferInfo wholeBuffer(VkBuffer buffer)
{
    return {buffer, 0, VK_WHOLE_SIZE};
}

}  // namespace

// Returns a command buffer already in the recording state. The caller records into it and passes
// it to submitOneTimeCommandsAndWait with the same pool.
VkCommandBuffer beginOneTimeCommandBuffer(VkDevice device, VkCommandPool commandPool, VkResult* allocationResult)
{
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    const VkResult result = vkAllocateCommandBuffers(device, &allocateInfo, &commandBuffer);
    // Stored before the check, so the caller's variable is set even when the allocation fails.
    // Null means the caller does not want the result.
    if (allocationResult != nullptr) *allocationResult = result;
    failOnVulkanError(result, "vkAllocateCommandBuffers (one-time commands)");

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Tells the driver that the recording is submitted once and not replayed.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    failOnVulkanError(vkBeginCommandBuffer(commandBuffer, &beginInfo), "vkBeginCommandBuffer (one-time commands)");
    return commandBuffer;
}

// The counterpart of imageBarrier2 for the original barrier command. It covers one mip level and
// array layer 0 of a colour image, so depth images and further layers are out of its reach.
void recordImageLayoutBarrier(VkCommandBuffer commandBuffer, VkImage image, uint32_t mipLevel, VkImageLayout oldLayout,
                              VkImageLayout newLayout, VkPipelineStageFlags srcStage, VkAccessFlags srcAccess,
                              VkPipelineStageFlags dstStage, VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mipLevel, 1, 0, 1};
    // Here the stages are arguments of the command, while the barrier holds only the access masks;
    // in synchronization2 both sit in the barrier.
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

std::vector<VkDescriptorSetLayoutBinding> sceneDescriptorSetLayoutBindings()
{
    const VkShaderStageFlags bufferStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Bindings 0 to 3 are the object uniforms, directional light, point light and shading
    // selector, in the order writeObjectDescriptorSet fills them. Both shader stages may read
    // them.
    for (uint32_t binding = 0; binding < 4; ++binding) {
        bindings.push_back({binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, bufferStages, nullptr});
    }
    // Bindings 4 to 6 are the diffuse texture, lightmap and normal map, visible to the fragment
    // stage only. A new binding needs an entry here, a write in writeObjectDescriptorSet and a
    // matching declaration in the shaders.
    for (uint32_t binding = 4; binding < 7; ++binding) {
        bindings.push_back(
            {binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
    }
    return bindings;
}

VkDescriptorSetLayout createSceneDescriptorSetLayout(VkDevice device)
{
    const std::vector<VkDescriptorSetLayoutBinding> bindings = sceneDescriptorSetLayoutBindings();
    VkDescriptorSetLayoutCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    createInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    createInfo.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateDescriptorSetLayout(device, &createInfo, nullptr, &layout),
                    "vkCreateDescriptorSetLayout (the scene's)");
    return layout;
}

VkDescriptorPool createSceneDescriptorPool(VkDevice device)
{
    // One object set takes 4 uniform buffers and 3 samplers. The 1024 uniform buffers therefore
    // cover 256 such sets and the samplers 341, so the uniform buffers are the tighter limit, well
    // before maxSets.
    const std::array<VkDescriptorPoolSize, 2> sizes{{
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, descriptorPoolCapacity},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, descriptorPoolCapacity},
    }};
    // No flags are set, so single sets cannot be freed; they go when the pool is reset or
    // destroyed.
    VkDescriptorPoolCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    createInfo.maxSets = descriptorPoolCapacity;
    createInfo.poolSizeCount = static_cast<uint32_t>(sizes.size());
    createInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateDescriptorPool(device, &createInfo, nullptr, &pool),
                    "vkCreateDescriptorPool (the scene's)");
    return pool;
}

// REPEAT makes coordinates outside 0 to 1 tile the texture, so the border colour passed below has
// no effect.
VkSampler createTextureSampler(VkDevice device)
{
    // A maximum level of detail of 1000 never clamps: every level of every chain is reachable.
    const VkSamplerCreateInfo createInfo =
        linearSamplerCreateInfo(VK_SAMPLER_ADDRESS_MODE_REPEAT, 1000.0f, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    VkSampler sampler = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateSampler(device, &createInfo, nullptr, &sampler), "vkCreateSampler (the textures')");
    return sampler;
}

// The new set's descriptors are undefined until they are written, so fill the bindings a shader
// uses before drawing with it. The set belongs to the pool and needs no release of its own.
VkDescriptorSet allocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout)
{
    VkDescriptorSetAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    const VkResult result = vkAllocateDescriptorSets(device, &allocateInfo, &set);
    checkVulkanCall(result, "vkAllocateDescriptorSets");
    return set;
}

// Fills all seven bindings of a set made with the scene's layout. Call it while no pending GPU
// work uses the set. The set refers to the buffers, views and samplers without owning them, so
// they must outlive the draws that use it.
void writeObjectDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer objectUniforms, VkBuffer directionalLight,
                              VkBuffer pointLight, VkBuffer shadingSelector, VkImageView diffuseView,
                              VkSampler diffuseSampler, VkImageView lightmapView, VkSampler lightmapSampler,
                              VkImageView normalMapView)
{
    writeUniformBufferDescriptor(device, set, objectUniforms);

    // The writes below point into this array, so it has to live until the update call; Vulkan
    // reads the structures during that call and keeps no pointer to them.
    const std::array<VkDescriptorBufferInfo, 3> sceneBuffers{wholeBuffer(directionalLight), wholeBuffer(pointLight),
                                                             wholeBuffer(shadingSelector)};
    const std::array<VkWriteDescriptorSet, 3> sceneWrites{bufferWrite(set, 1, &sceneBuffers[0]),
                                                          bufferWrite(set, 2, &sceneBuffers[1]),
                                                          bufferWrite(set, 3, &sceneBuffers[2])};
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(sceneWrites.size()), sceneWrites.data(), 0, nullptr);

    const VkDescriptorImageInfo diffuse = imageInfo(diffuseView, diffuseSampler);
    const VkWriteDescriptorSet diffuseWrite = imageWrite(set, 4, &diffuse);
    vkUpdateDescriptorSets(device, 1, &diffuseWrite, 0, nullptr);

    // The lightmap brings its own sampler, so it can be addressed and filtered differently from
    // the diffuse texture.
    const VkDescriptorImageInfo lightmap = imageInfo(lightmapView, lightmapSampler);
    const VkWriteDescriptorSet lightmapWrite = imageWrite(set, 5, &lightmap);
    vkUpdateDescriptorSets(device, 1, &lightmapWrite, 0, nullptr);

    // The normal map repeats and filters like the base colour texture, so it shares that sampler.
    const VkDescriptorImageInfo normalMap = imageInfo(normalMapView, diffuseSampler);
    const VkWriteDescriptorSet normalMapWrite = imageWrite(set, 6, &normalMap);
    vkUpdateDescriptorSets(device, 1, &normalMapWrite, 0, nullptr);
}

// Touches binding 0 alone, so it also suits sets whose layout has nothing but a uniform buffer
// there.
void writeUniformBufferDescriptor(VkDevice device, VkDescriptorSet set, VkBuffer buffer)
{
    const VkDescriptorBufferInfo info = wholeBuffer(buffer);
    const VkWriteDescriptorSet write = bufferWrite(set, 0, &info);
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

VkImageView createImageView(VkDevice device, VkImage image, VkImageViewType viewType, VkFormat format)
{
    VkImageViewCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    createInfo.image = image;
    createInfo.viewType = viewType;
    createInfo.format = format;
    createInfo.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                             VK_COMPONENT_SWIZZLE_A};
    createInfo.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    createInfo.subresourceRange.baseMipLevel = 0;
    // Takes in the whole mip chain without the caller having to know its length.
    createInfo.subresourceRange.levelCount = VK_REMAINING_MIP_LEVELS;
    createInfo.subresourceRange.baseArrayLayer = 0;
    // A cube view needs exactly six layers, one per face. Other view types get a single layer, so
    // array views would need a change here.
    createInfo.subresourceRange.layerCount = viewType == VK_IMAGE_VIEW_TYPE_CUBE ? 6 : 1;
    VkImageView view = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateImageView(device, &createInfo, nullptr, &view), "vkCreateImageView (a texture's)");
    return view;
}

// Bit i of typeBits permits memory type i: 0b1010 allows types 1 and 3. The type must also have
// the required properties. Unlike the Vulkan checks nearby, a failed search throws
// std::runtime_error.
uint32_t findMemoryTypeIndex(uint32_t typeBits, VkMemoryPropertyFlags required, VkPhysicalDevice physicalDevice)
{
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    const std::optional<uint32_t> index = crvFirstFittingMemoryType(properties, typeBits, required);
    if (!index) throw std::runtime_error("Failed to find suitable memory type!");
    return *index;
}

// Loads a DDS file with its full mip chain and returns the image with a view over it. The call
// blocks until the upload is done. cmdPipelineBarrier2 is used only when useSynchronization2 is
// true.
Texture createTextureFromDdsFile(VkDevice device, VkQueue queue, VkCommandPool commandPool, std::string fileName,
                                 bool useSynchronization2, PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2)
{
    const std::string path = findTextureFiles({std::move(fileName)}).front();
    const CrvDdsImageLevelInfo info = crvGetDdsImageInfo(path.c_str());
    const uint32_t width = info.extent.width;
    const uint32_t height = info.extent.height;

    Texture texture;
    texture.image = crvCreateDeviceLocalImageWithBackingMemory(
        width, height, info.format,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1, 0);

    VkResult allocation = VK_SUCCESS;
    const VkCommandBuffer commandBuffer = beginOneTimeCommandBuffer(device, commandPool, &allocation);
    checkVulkanResult(allocation);  // a failure ended the game above: this is the success's CHECK line

    // The framework gives every image the full chain, so every file must carry it down to 1 x 1.
    const uint32_t levelCount = static_cast<uint32_t>(std::log2(static_cast<double>(std::max(width, height)))) + 1;
    // A 1024 x 512 file has log2(1024) + 1 = 11 levels. Their expected sizes run 1024 x 512, 512 x
    // 256 and so on to 2 x 1 at level 9 and 1 x 1 at level 10.
    uint32_t expectedWidth = width;
    uint32_t expectedHeight = height;
    // The copies run only at submission, so the staging buffers are collected here and kept until
    // the wait is over.
    std::vector<VkBuffer> stagingBuffers;
    for (uint32_t level = 0; level < levelCount; ++level) {
        const VkExtent2D extent = crvGetDdsImageLevelInfo(path.c_str(), level).extent;
        // Level 0 is compared with the size from the file's general info, later ones with the
        // halved size. A mismatch would make the copy region disagree with the image's level.
        if (extent.width != expectedWidth || extent.height != expectedHeight) {
            failWithError("crvGetDdsImageLevelInfo for level "
                          << level << " returned an image with width=" << extent.width << ", height=" << extent.height
                          << " instead of the expected width=" << expectedWidth << ", height=" << expectedHeight
                          << ".");
        }
        // Halving rounds down but stops at 1, so the short side of a non-square texture stays at 1
        // while the long side shrinks.
        expectedWidth = std::max(1u, expectedWidth / 2);
        expectedHeight = std::max(1u, expectedHeight / 2);

        const VkBuffer staging = crvLoadDdsImageLevelIntoHostCoherentBuffer(path.c_str(), level);
        stagingBuffers.push_back(staging);

        // The order within a level is fixed: make it a copy destination, copy, then make it
        // readable.
        recordToTransferDestination(commandBuffer, texture.image, level, useSynchronization2, cmdPipelineBarrier2);
        VkBufferImageCopy region{};
        region.bufferOffset = 0;
        // Zero for row length and image height means the data is tightly packed according to
        // imageExtent.
        region.bufferRowLength = 0;
        region.bufferImageHeight = 0;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageOffset = {0, 0, 0};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyBufferToImage(commandBuffer, staging, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        recordToShaderRead(commandBuffer, texture.image, level, useSynchronization2, cmdPipelineBarrier2);
    }
    const OneTimeSubmitResults submitted = submitOneTimeCommandsAndWait(device, queue, commandPool, commandBuffer);
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (a texture's upload)");
    checkVulkanCall(submitted.fenceCreation, "vkCreateFence (a texture's upload)");
    checkVulkanCall(submitted.submission, "vkQueueSubmit (a texture's upload)");
    checkVulkanCall(submitted.wait, "vkWaitForFences (a texture's upload)");

    // Reached after the fence wait has been checked, when the GPU no longer reads these buffers.
    for (VkBuffer staging : stagingBuffers) {
        crvDestroyHostCoherentBufferAndItsBackingMemory(staging);
    }

    texture.view = createImageView(device, texture.image, VK_IMAGE_VIEW_TYPE_2D, info.format);
    return texture;
}

// Records one indexed draw into the framework's current command buffer, which must be recording
// inside a rendering scope. The set must match set 0 of the pipeline's layout.
void drawGeometry(VkPipeline pipeline, const GpuGeometry& geometry, VkDescriptorSet set, uint32_t instanceCount)
{
    const VkCommandBuffer commandBuffer = crvGetCurrentCommandBuffer();
    // Descriptor sets are bound against a layout rather than a pipeline, so this may come before
    // the pipeline bind. The set is bound without dynamic offsets.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, crvGetPipelineLayout(pipeline), 0, 1, &set,
                            0, nullptr);
    crvCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    bindGeometryBuffers(commandBuffer, geometry);
    // Uses the whole index buffer from its start, with no vertex offset; instances are numbered
    // from 0, and an instanceCount of 0 draws nothing.
    vkCmdDrawIndexed(commandBuffer, geometry.numberOfIndices, instanceCount, 0, 0, 0);
}
