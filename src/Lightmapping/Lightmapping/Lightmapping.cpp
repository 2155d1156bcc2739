// The room's lightmap bake: plain Vulkan objects, shaders compiled with shaderc, one submitted draw.
#include "Lightmapping.h"

#include "ConsoleText.h"
#include "Corvane.h"
#include "CrvCache.h"
#include "FileAccess.h"
#include "GpuResources.h"
#include "Log.h"
#include "PathUtils.h"
#include "SceneHelpers.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Builds the Vulkan objects for a one-off draw that renders lighting into a texture, and records
// and submits that draw. GLSL goes through a disk cache or shaderc into SPIR-V words, these into
// short-lived modules, and these into a pipeline that bakeLightmap runs once and waits for. Every
// function hands its handles back to the caller and keeps nothing between calls. The render pass
// comes first, as the framebuffer and the pipeline are made against it; the target, framebuffer,
// pipeline and draw have to be given matching sizes, and the target the format of the render pass.
constexpr const char* vertexShaderName = "assets/shaders_vk/lightmap_baking.vert";
constexpr const char* fragmentShaderName = "assets/shaders_vk/lightmap_baking.frag";

// An empty module cannot be built, so a bake shader that does not compile ends the start-up right here.
std::vector<uint32_t> compileBakeShader(const char* name, BakeShaderStage stage)
{
    std::vector<uint32_t> code = compileShaderFile(name, stage);
    // Empty stands for a file that could not be read as well as for one that did not compile.
    // compileShaderFile has logged the reason by then, so the asset name is enough here.
    if (code.empty()) {
        failWithError("Could not compile shader file: " << printableText(name));
    }
    return code;
}

// The source's SPIR-V words; empty, with the compiler's message in failure, when it does not compile.
std::vector<uint32_t> compileWithShaderc(const std::string& source, BakeShaderStage stage, const std::string& path,
                                         std::string* failure)
{
    // Whatever is not Vertex compiles as a fragment shader. A further stage would need its own
    // case here and its own word in the cache key of compileShaderFile.
    const shaderc_shader_kind kind =
        stage == BakeShaderStage::Vertex ? shaderc_glsl_vertex_shader : shaderc_glsl_fragment_shader;
    // Each compiler brings up glslang's process state on creation and drops its own share on release; the
    // framework's share from its initialisation keeps that state alive in between.
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    // No option is set, so shaderc's defaults apply. The cache key describes them in words
    // ("default options, entry point main"); a change here needs a change of that text too, or
    // words built the old way would still be loaded.
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source.data(), source.size(), kind, path.c_str(), "main", options);

    std::vector<uint32_t> code;
    // The null test has to come first, as a missing result has no status to ask for. That case
    // ends with an empty message in failure.
    if (result != nullptr && shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success) {
        // The length is in bytes and SPIR-V is a stream of 32-bit words: 1024 bytes become 256
        // elements.
        code.resize(shaderc_result_get_length(result) / sizeof(uint32_t));
        std::memcpy(code.data(), shaderc_result_get_bytes(result), code.size() * sizeof(uint32_t));
    } else {
        *failure = result != nullptr ? shaderc_result_get_error_message(result) : "";
    }

    // The bytes and the error message belong to the result, so both are copied out above before it
    // is released.
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    return code;
}

// Expects at least one word, which compileBakeShader ensures for both callers. The caller destroys
// the module once the pipeline exists.
VkShaderModule createShaderModule(VkDevice device, const std::vector<uint32_t>& code)
{
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants bytes here although pCode points to words: 256 words give 1024.
    info.codeSize = code.size() * sizeof(uint32_t);
    info.pCode = code.data();
    VkShaderModule module = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule (the lightmap bake)");
    return module;
}

}  // namespace

VkSampler createLightmapSampler(VkDevice device)
{
    // Clamping makes a filtered lookup near u = 0 or u = 1 reuse the edge texels instead of
    // blending in those from the opposite side of the atlas. The border colour plays no part in
    // this address mode.
    const VkSamplerCreateInfo info =
        linearSamplerCreateInfo(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0.0f, VK_BORDER_COLOR_INT_OPAQUE_BLACK);
    VkSampler sampler = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateSampler(device, &info, nullptr, &sampler), "vkCreateSampler (the lightmap's)");
    return sampler;
}

VkRenderPass createLightmapRenderPass(VkDevice device, VkFormat colorFormat)
{
    VkAttachmentDescription attachment{};
    attachment.format = colorFormat;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // UNDEFINED lets the driver discard whatever the image held, which costs nothing as the pass
    // clears it anyway, and it suits a freshly created image without a barrier beforehand.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself makes this transition when it ends, so bakeLightmap records no layout
    // barrier. The layout requires the SAMPLED usage that createLightmapTarget sets.
    attachment.finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

    // The 0 is an index into pAttachments and also the place in pColorAttachments, so the fragment
    // shader's output at location 0 lands in this image.
    VkAttachmentReference colorReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorReference;

    // Places the change out of UNDEFINED after earlier work on the queue and before the first
    // write to the attachment, which is the clear in the colour output stage.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    dependency.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateRenderPass(device, &info, nullptr, &renderPass), "vkCreateRenderPass (the lightmap bake)");
    return renderPass;
}

LightmapTarget createLightmapTarget(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width, uint32_t height,
                                    VkFormat format, VkImageUsageFlags extraUsage)
{
    ImageWithMemorySpec spec;
    spec.width = width;
    spec.height = height;
    spec.format = format;
    // The caller's extra flags can only add to the two usages the bake and the later sampling rely
    // on, never replace them.
    spec.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | extraUsage;
    ImageWithMemoryResults created;
    const LightmapTarget target = createImageWithMemory(physicalDevice, device, spec, findMemoryTypeIndex, &created);
    // The helper reports each step separately; checking them in the order of creation names the
    // earliest step that failed.
    checkVulkanCall(created.image, "vkCreateImage (the lightmap)");
    checkVulkanCall(created.allocation, "vkAllocateMemory (the lightmap)");
    checkVulkanCall(created.binding, "vkBindImageMemory (the lightmap)");
    checkVulkanCall(created.view, "vkCreateImageView (the lightmap)");
    return target;
}

VkFramebuffer createLightmapFramebuffer(VkRenderPass renderPass, const LightmapTarget& target, VkDevice device,
                                        uint32_t width, uint32_t height)
{
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = 1;
    // The framebuffer refers to the view without owning it, so the target has to stay alive as
    // long as the framebuffer is used. Width and height may not exceed the image's.
    info.pAttachments = &target.view;
    info.width = width;
    info.height = height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateFramebuffer(device, &info, nullptr, &framebuffer),
                    "vkCreateFramebuffer (the lightmap bake)");
    return framebuffer;
}

LightmapBakingPipeline createLightmapBakingPipeline(VkDescriptorSetLayout sceneSetLayout, VkRenderPass renderPass,
                                                    VkDevice device, uint32_t width, uint32_t height)
{
    // Both shaders compile before anything is created, so a broken shader leaves nothing behind to leak.
    const std::vector<uint32_t> vertexCode = compileBakeShader(vertexShaderName, BakeShaderStage::Vertex);
    const std::vector<uint32_t> fragmentCode = compileBakeShader(fragmentShaderName, BakeShaderStage::Fragment);

    LightmapBakingPipeline result;
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // One descriptor set at index 0 and no push constants. The set given to bakeLightmap must be
    // compatible with this layout.
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &sceneSetLayout;
    checkVulkanCall(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &result.layout),
                    "vkCreatePipelineLayout (the lightmap bake)");

    const VkShaderModule vertexModule = createShaderModule(device, vertexCode);
    const VkShaderModule fragmentModule = createShaderModule(device, fragmentCode);
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexModule;
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragmentModule;
    stages[1].pName = "main";

    // Kept in named locals because the create info below stores bare pointers into them, which
    // must stay valid until the pipeline is created.
    const std::vector<VkVertexInputBindingDescription> bindings = geometryVertexBindings();
    const std::vector<VkVertexInputAttributeDescription> attributes = geometryVertexAttributes();
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    inputAssembly.primitiveRestartEnable = VK_FALSE;

    // The size is fixed into the pipeline, as no dynamic state is declared: another lightmap size
    // needs another pipeline. With a width of 1024, clip x = 0.5 falls at (0.5 + 1) / 2 * 1024 =
    // 768.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {width, height}};
    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;

    VkPipelineRasterizationStateCreateInfo rasterization{};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterization.depthClampEnable = VK_FALSE;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    // A triangle laid out clockwise in the atlas, a mirrored one for instance, would be dropped
    // here and its texels would keep the clear colour.
    rasterization.cullMode = VK_CULL_MODE_BACK_BIT;
    // The bake shader lays v upwards in the image, so the room's atlas triangles, counter-clockwise in
    // (u, v), stay counter-clockwise for the rasteriser and are all drawn.
    rasterization.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rasterization.depthBiasEnable = VK_FALSE;
    rasterization.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Has to equal the sample count of the render pass's attachment.
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.blendEnable = VK_FALSE;
    blendAttachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.attachmentCount = 1;
    colorBlend.pAttachments = &blendAttachment;

    // The depth and dynamic state pointers stay null: the subpass has no depth attachment. With
    // blending off as well, the triangle drawn last wins wherever two overlap in the atlas.
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &colorBlend;
    info.layout = result.layout;
    info.renderPass = renderPass;
    info.subpass = 0;
    checkVulkanCall(vkCreateGraphicsPipelines(device, crvGetPipelineCache(), 1, &info, nullptr, &result.pipeline),
                    "vkCreateGraphicsPipelines (the lightmap bake)");

    // Modules are needed only while the pipeline is being created. The layout stays, since
    // bakeLightmap binds the descriptor set through it.
    vkDestroyShaderModule(device, vertexModule, nullptr);
    vkDestroyShaderModule(device, fragmentModule, nullptr);
    return result;
}

// Blocks the calling thread until the GPU is done. With no indices or no instances the pass still
// runs, leaving the target black and ready for sampling.
void bakeLightmap(VkRenderPass renderPass, VkPipeline pipeline, VkPipelineLayout pipelineLayout, VkDevice device,
                  VkCommandPool commandPool, VkDescriptorSet descriptorSet, const GpuGeometry& geometry,
                  uint32_t instanceCount, VkFramebuffer framebuffer, VkQueue queue, uint32_t width, uint32_t height)
{
    const VkCommandBuffer commandBuffer = beginOneTimeCommandBuffer(device, commandPool);

    VkClearValue clearValue{};
    // One clear value per attachment, in attachment order. Texels that no triangle covers keep
    // this opaque black.
    clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    VkRenderPassBeginInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passInfo.renderPass = renderPass;
    passInfo.framebuffer = framebuffer;
    passInfo.renderArea = {{0, 0}, {width, height}};
    passInfo.clearValueCount = 1;
    passInfo.pClearValues = &clearValue;
    vkCmdBeginRenderPass(commandBuffer, &passInfo, VK_SUBPASS_CONTENTS_INLINE);

    // Binding the set ahead of the pipeline is fine, as the binding survives a pipeline change
    // while the layouts are compatible.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &descriptorSet, 0,
                            nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    bindGeometryBuffers(commandBuffer, geometry);
    vkCmdDrawIndexed(commandBuffer, geometry.numberOfIndices, instanceCount, 0, 0, 0);

    // Must come before the submission, because the helper ends the command buffer and a recording
    // cannot end inside a render pass.
    vkCmdEndRenderPass(commandBuffer);
    const OneTimeSubmitResults submitted = submitOneTimeCommandsAndWait(device, queue, commandPool, commandBuffer);
    // The fence and the submission are silent when they succeed; the wait is checked as ever.
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (the lightmap bake)");
    failOnVulkanError(submitted.fenceCreation, "vkCreateFence (the lightmap bake)");
    failOnVulkanError(submitted.submission, "vkQueueSubmit (the lightmap bake)");
    checkVulkanCall(submitted.wait, "vkWaitForFences (the lightmap bake)");
}

// The file is read on every call, even when its words are cached, because the source text is part
// of the cache key: an edited shader gets a new key and is compiled again.
std::vector<uint32_t> compileShaderFile(const std::string& fileName, BakeShaderStage stage)
{
    const std::string path = findShaderFile(fileName);
    std::string refusal;
    const std::optional<std::string> read = readWholeFile(path, "The shader file", std::uint64_t{16} << 20, &refusal);
    if (!read) {
        // A file that cannot be read is reported and answered with an empty vector; whether that
        // is fatal is left to the caller, as compileBakeShader decides.
        logInfo("Failed to open shader file: " << printableText(path) << " (" << refusal << ")");
        return {};
    }
    const std::string& source = *read;
    logInfo(source);

    // Kept in the game's cache beside the framework's shaders, under a key of this compiler and its options.
    unsigned int spirvVersion = 0;
    unsigned int spirvRevision = 0;
    // The version comes as one packed number, not a dotted one: SPIR-V 1.6 is 0x10600, written as
    // 67072 in the name. It serves only to tell compilers apart.
    shaderc_get_spv_version(&spirvVersion, &spirvRevision);
    const std::string compilerName = std::string("shaderc " TALDOR_SHADERC_VERSION ", SPIR-V ") +
                                     std::to_string(spirvVersion) + "." + std::to_string(spirvRevision);
    // The stage belongs in the key because the same text could be compiled for either one, with
    // different words.
    const std::string key = crvShaderCacheKey(compilerName, "default options, entry point main",
                                              stage == BakeShaderStage::Vertex ? "vertex" : "fragment", source,
                                              crvIncludedTexts(source, std::filesystem::path(path).parent_path()));
    std::string failure;
    std::vector<uint32_t> code;
    // On a hit shaderc is not started at all, and failure stays empty.
    if (std::optional<std::vector<uint32_t>> cached = crvLoadCachedSpirv(key)) {
        code = std::move(*cached);
    } else {
        code = compileWithShaderc(source, stage, path, &failure);
        // Warnings (shaderc's only messages on success) go unheard, as ever, so the words are kept whatever.
        crvStoreCachedSpirv(key, code);
    }
    // The console tells the same whether the words were compiled now or by an earlier run.
    if (!code.empty()) {
        logInfo("Loading shader file from path [" << printableText(path) << "]");
    } else {
        logInfo(failure);
    }
    return code;
}
