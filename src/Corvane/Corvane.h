// Corvane: the game's thin framework over Vulkan (frame cycle, pipelines, buffers and images, DDS files).
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct GLFWwindow;

// ---- Framework state, initialisation and frame cycle ----

// One attachment image of one swapchain image; imageHandle VK_NULL_HANDLE means the attachment is absent.
struct CrvSwapchainImageDetails {
    VkImage imageHandle = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags imageUsage = 0;  // containing DEPTH_STENCIL_ATTACHMENT makes it a depth attachment
    VkClearValue clearValue{};
};

// The attachments of one swapchain image: colour required, depth optional (one image shared by all).
struct CrvSwapchainFramebufferComposition {
    CrvSwapchainImageDetails colorAttachmentImageDetails;
    CrvSwapchainImageDetails depthAttachmentImageDetails;
};

// Handed to crvInitFramework; the framework keeps a copy.
struct CrvSwapchainConfig {
    VkSwapchainKHR swapchainHandle = VK_NULL_HANDLE;
    VkExtent2D imageExtent{};                                         // both sides at least 128
    std::vector<CrvSwapchainFramebufferComposition> swapchainImages;  // in swapchain image index order
};

const char** crvGetRequiredInstanceExtensions(uint32_t* count);  // sets count to 1: "VK_EXT_debug_utils"
// Validation warnings and errors to the console in the framework's format, counted: for VkInstanceCreateInfo::pNext
// (instance creation and destruction) and for a messenger of start-up's own until crvInitFramework makes the
// framework's, which adds INFO.
VkDebugUtilsMessengerCreateInfoEXT crvGetDebugMessengerCreateInfo();
// Whether a validation message says what the game knows and keeps on purpose (by message id): such a message is
// neither printed nor counted, by the framework's messengers and by the tests' own.
bool crvIsKeptOnPurposeValidationMessage(const VkDebugUtilsMessengerCallbackDataEXT& data);
// queue: the one queue of every submission; queueFamilyIndex: its family, that of the framework's command pool.
bool crvInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, uint32_t queueFamilyIndex,
                      const CrvSwapchainConfig& config);  // true; failures fatal
double crvWaitForNextSwapchainImage();                    // frame step 1; returns the seconds spent waiting
void crvStartRecordingCommands();                         // frame step 2: fresh command buffer inside the render pass
VkCommandBuffer crvGetCurrentCommandBuffer();             // the command buffer being recorded
void crvEndRecordingCommands();                           // frame step 3: ends and submits the commands
void crvPresentCurrentSwapchainImage();                   // frame step 4: signals the frame fence and presents
uint32_t crvGetCurrentSwapchainImageIndex();              // index returned by the last acquire
VkExtent2D crvGetSwapchainExtent();                       // the extent of the swapchain now in use
uint32_t crvGetQueueFamilyIndex();                        // the family given to crvInitFramework
// The render pass every frame is recorded in; it lives from crvInitFramework to crvDestroyFramework and survives
// swapchain rebuilds, so a pipeline made for it stays valid.
VkRenderPass crvGetRenderPass();
// True once an acquire or present reported the swapchain out of date or suboptimal, until it is recreated.
bool crvSwapchainNeedsRebuild();
// True between an acquire that found the swapchain out of date and the next frame: that frame's commands are
// recorded but neither submitted nor presented.
bool crvIsFrameSkipped();
// After the caller rebuilt its swapchain (and depth image) at a new extent of at least 1x1, with the attachment
// formats unchanged: waits for the device and replaces image views and framebuffers. Render pass and
// pipelines stay valid; viewport and scissor follow the new extent from the next frame on.
void crvRecreateSwapchainResources(const CrvSwapchainConfig& config);
VkDevice crvGetDevice();  // the device given to crvInitFramework
// The pipeline cache every pipeline of the game is built with (the framework's, the lightmap bake's, the
// overlay's): loaded from the player's cache folder at init when it fits the device, written back by
// crvDestroyFramework. VK_NULL_HANDLE outside init and teardown.
VkPipelineCache crvGetPipelineCache();
void crvDestroyFramework();  // teardown, after the last frame and before the device goes

// Inspection of the frame cycle (tests and diagnostics).
size_t crvGetCommandBufferCount();        // command buffers currently kept in the queue
int64_t crvGetFrameCounter();             // -1 after init, +1 per crvWaitForNextSwapchainImage
uint64_t crvGetValidationMessageCount();  // warning and error messages relayed by the debug messenger
size_t crvGetPipelineLayoutCount();       // set and pipeline layouts kept: one pair per pipeline not yet destroyed

// ---- Graphics pipelines, run-time shader compilation and hot reload ----

struct CrvGraphicsPipelineConfig {
    const char* vertexShader = nullptr;    // file path, or GLSL source when built from memory
    const char* fragmentShader = nullptr;  // file path, or GLSL source when built from memory
    std::vector<VkVertexInputBindingDescription> vertexBindingDescriptions;
    std::vector<VkVertexInputAttributeDescription> vertexAttributeDescriptions;
    VkPolygonMode polygonMode = VK_POLYGON_MODE_FILL;
    VkCullModeFlags cullMode = VK_CULL_MODE_NONE;
    std::vector<VkDescriptorSetLayoutBinding> descriptorSetLayoutBindings;  // set 0; may be empty
    bool alphaBlending = false;
    // With a depth attachment: whether the pipeline's fragments write depth (they are always tested). Off for
    // what is drawn last and hides nothing, where the writes would only cost memory traffic.
    bool depthWrite = true;
    // Fragment-stage specialisation: constant_id i takes value i. The driver folds them when it builds the
    // pipeline, so one source can carry several paths without any of them costing the others per pixel.
    std::vector<uint32_t> fragmentSpecializationConstants;
};

VkPipeline crvCreateGraphicsPipeline(const CrvGraphicsPipelineConfig& config,
                                     bool shadersFromMemory);  // fatal on failure
void crvDestroyGraphicsPipeline(VkPipeline pipeline);          // destroys the newest build and forgets the pipeline
void crvBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet,
                                    VkPipeline pipeline);  // set 0, current command buffer
void crvCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint,
                        VkPipeline pipeline);                // newest build
VkPipelineLayout crvGetPipelineLayout(VkPipeline pipeline);  // fatal when the pipeline is unknown
void crvEnablePipelineHotReloading(GLFWwindow* window, int key,
                                   int mods);  // rebuild on release of key with exactly mods
void crvHotReloadPipelines();                  // rebuilds every known pipeline from its shader files

// ---- Buffers and images with backing memory ----

VkBuffer crvCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage);
VkBuffer crvCreateHostCoherentBufferAndUploadData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage);
void crvCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, size_t size);
void crvCopyDataIntoHostCoherentBuffer(VkBuffer buffer, size_t offset, const void* data, size_t size);
void crvDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer);
// Works before crvInitFramework (the application's depth image); full mip chain, one layer.
VkImage crvCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage);
// Uses the framework's devices; requires crvInitFramework.
VkImage crvCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags);
void crvDestroyImageAndItsBackingMemory(VkImage image);
// Mip levels of a full chain down to 1x1: floor(log2(max(width, height))) + 1; 0 for a 0x0 extent.
uint32_t crvGetFullMipLevelCount(uint32_t width, uint32_t height);
// Raw allocation, not tracked: the caller frees it with vkFreeMemory.
VkDeviceMemory crvAllocateDeviceMemory(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags flags);

// ---- DDS image loading ----

struct CrvDdsImageLevelInfo {
    VkFormat format;    // the sRGB block format of the file
    VkExtent2D extent;  // texels of the requested mip level
};

CrvDdsImageLevelInfo crvGetDdsImageInfo(const char* path);  // level 0
CrvDdsImageLevelInfo crvGetDdsImageLevelInfo(const char* path, uint32_t level);
// New host-coherent buffer with exactly the level's bytes; destroy with crvDestroyHostCoherentBufferAndItsBackingMemory.
VkBuffer crvLoadDdsImageLevelIntoHostCoherentBuffer(const char* path, uint32_t level);
