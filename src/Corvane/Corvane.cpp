// Corvane: framework state, frame cycle, pipelines with hot reload, buffers and images, DDS staging buffers.
#include "Corvane.h"

#include "ConsoleText.h"
#include "CrvCache.h"
#include "CrvMemoryTypes.h"
#include "CrvShaderInterface.h"
#include "DdsReader.h"
#include "FileAccess.h"
#include "Log.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>
#include <glslang/build_info.h>
#include <vulkan/vulkan.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

// ==== Section: Framework state, shared by every section ====

struct PipelineLayoutPair {
    // Built from the config's bindings by buildGraphicsPipeline and used as set 0 of the pipeline
    // layout beside it.
    vk::UniqueDescriptorSetLayout descriptorSetLayout;
    vk::UniquePipelineLayout pipelineLayout;  // declared last so it goes before the set layout it uses
};

// What a rebuild needs: the config's string pointers are re-aimed at the owned copies before each build.
struct KnownPipeline {
    // Tells how to read the two strings below: GLSL text when true, file paths when false.
    bool shadersFromMemory = false;
    // Owned copies, since the caller's character pointers need not outlive the
    // crvCreateGraphicsPipeline call.
    std::string fragmentShader;
    std::string vertexShader;
    // Its two shader pointers are still the caller's after the copy. They may dangle until
    // crvHotReloadPipelines points them at the strings above, so read the strings instead.
    CrvGraphicsPipelineConfig config;
};

// A build that a hot reload replaced while submitted frames may still use it. It waits in a queue
// until the frame counter has passed dueFrame, and crvWaitForNextSwapchainImage then destroys it.
struct RetiredPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    int64_t dueFrame = 0;
};

using UniqueDebugMessenger = vk::UniqueHandle<vk::DebugUtilsMessengerEXT, vk::DispatchLoaderDynamic>;

// Tables are keyed by the 64-bit handle value.
template <typename Handle>
uint64_t handleKey(Handle handle)
{
    // Handles of different Vulkan types may share a value, so a table must hold one handle type.
    // That is why buffers and images have separate memory tables.
    return reinterpret_cast<uint64_t>(handle);
}

// With one slot, a frame first waits for the fence of the presented frame before it, so the slot
// index is 0 throughout and the host does not run ahead of the device by more than a frame.
constexpr size_t frameSlotCount = 1;

// The longest a frame waits on the device (its fence, an image to draw into): a device that does not answer
// within it is taken as lost, as if it had said so, and the run ends as for VK_ERROR_DEVICE_LOST.
constexpr uint64_t deviceWaitLimitNs = 10'000'000'000;

// A wait's result with its limit passed taken as a lost device.
VkResult lostPastLimit(VkResult result)
{
    // Both codes are positive in Vulkan, so a test for negative results would let them through.
    // Other results pass unchanged, and the acquire can still tell a stale swapchain (out of date
    // or suboptimal) from a failure.
    return result == VK_TIMEOUT || result == VK_NOT_READY ? VK_ERROR_DEVICE_LOST : result;
}

// The one instance behind state(). As its destructor does not run, the unique handles in it are
// released by hand, in dependency order, by crvDestroyFramework.
struct CrvFrameworkState {
    // Set as the last step of crvInitFramework and cleared early in crvDestroyFramework. The
    // functions guarded by the two require checks end the run while it is false.
    bool initialized = false;
    vk::Instance instance;
    vk::SurfaceKHR surface;
    vk::PhysicalDevice physicalDevice;
    vk::Device device;
    vk::Queue queue;
    uint32_t queueFamilyIndex = 0;
    // A copy of what the caller gave, replaced whole by crvRecreateSwapchainResources. The
    // swapchain and its images stay the caller's to destroy.
    CrvSwapchainConfig swapchainConfig;
    bool swapchainOutOfDate = false;  // an acquire or present said so; cleared by the rebuild
    bool frameSkipped = false;        // this frame's acquire failed: record, but submit and present nothing

    // Holds the debug extension's entry points, which the plain loader functions do not offer. The
    // messenger's deleter points at this object, so the messenger must be reset before it is
    // assigned anew.
    vk::DispatchLoaderDynamic instanceDispatcher;
    UniqueDebugMessenger debugMessenger;
    // Warnings and errors that relayValidationMessage printed. INFO lines and messages kept on
    // purpose are not counted.
    uint64_t validationMessageCount = 0;

    // The stages held back until the acquired image is ready. It equals the destination stages of
    // the render pass's incoming dependency.
    vk::PipelineStageFlags waitStageMask;
    // Fixed at initialisation from the first swapchain image. Pipelines switch their depth test on
    // by it, and a rebuilt swapchain must agree with it.
    bool hasDepthAttachment = false;
    vk::UniqueRenderPass renderPass;
    // Indexed by swapchain image, then by attachment: 0 is the colour view, 1 the depth view where
    // there is one. The clear values below use the same two indices.
    std::vector<std::vector<vk::UniqueImageView>> imageViews;
    std::vector<vk::UniqueFramebuffer> framebuffers;
    std::vector<std::vector<vk::ClearValue>> clearValues;

    // Signalled by the acquire and consumed by the empty submission at the end of
    // crvWaitForNextSwapchainImage.
    std::array<vk::UniqueSemaphore, frameSlotCount> imageAvailableSemaphores;
    // Signalled by the empty submission in crvPresentCurrentSwapchainImage and waited on by the
    // present itself.
    std::array<vk::UniqueSemaphore, frameSlotCount> renderFinishedSemaphores;
    // Unsignalled from a successful acquire until the device has finished what the frame
    // submitted. A skipped frame leaves its fence signalled.
    std::array<vk::UniqueFence, frameSlotCount> frameFences;
    // For each swapchain image, the slot of the frame last presented with it, or -1 when no
    // unfinished frame is known to use it.
    std::vector<int32_t> imagesInFlight;
    // -1 until the first crvWaitForNextSwapchainImage, which makes it 0. Skipped frames count too.
    int64_t frameCounter = -1;
    int32_t frameSlot = -1;
    uint32_t currentImageIndex = 0;

    // The buffers below are freed back into this pool, so they must be cleared before the pool is
    // reset or replaced.
    vk::UniqueCommandPool commandPool;
    // The newest is at the back and is the one crvGetCurrentCommandBuffer returns. Older ones stay
    // a while because the device may still be executing them.
    std::deque<vk::UniqueCommandBuffer> commandBuffers;

    // Owns the memory behind the buffers made here, by buffer handle. Erasing an entry frees the
    // memory, so the buffer has to be destroyed first.
    std::unordered_map<uint64_t, vk::UniqueDeviceMemory> bufferMemories;
    std::unordered_map<uint64_t, vk::UniqueDeviceMemory> imageMemories;

    // Given to every pipeline build; filled from the cache folder at init, written back at teardown.
    vk::UniquePipelineCache pipelineCache;
    vk::PhysicalDeviceProperties deviceProperties;
    std::vector<uint8_t> pipelineCacheLoaded;  // the data it started from

    // Keyed by the handle of the actual build, not by the one the caller holds. Go through
    // translatePipeline before looking here.
    std::unordered_map<uint64_t, PipelineLayoutPair> pipelineLayouts;
    // Keyed by the handle first given to the caller, which stays the pipeline's identity however
    // often it is rebuilt.
    std::unordered_map<uint64_t, KnownPipeline> knownPipelines;
    // From the caller's handle to the newest build. There is no entry until the first successful
    // reload, and no chain afterwards, since a later reload overwrites the value under the same
    // key.
    std::unordered_map<uint64_t, VkPipeline> pipelineReplacements;
    // In order of dueFrame, because reloads append with a frame counter that does not go down.
    // Checking the front is therefore enough.
    std::deque<RetiredPipeline> retiredPipelines;

    GLFWwindow* window = nullptr;
    int hotReloadKey = 0;
    int hotReloadMods = 0;
    // The application's own key callback, which hotReloadKeyCallback calls on after its own work.
    // Null when there was none.
    GLFWkeyfun previousKeyCallback = nullptr;
};

// Never destroyed: handles left in the tables at exit must not be released after their device is gone.
CrvFrameworkState& state()
{
    static auto* frameworkState = new CrvFrameworkState;
    return *frameworkState;
}

void requireInitialized()
{
    // The callers have no result to check: they carry on as if initialised, so they count on
    // failWithError not returning.
    if (!state().initialized) failWithError("Framework not initialized. Ensure to invoke crvInitFramework beforehand!");
}

// The same check for the destroy calls, worded for the likelier mistake there: tearing the
// framework down before its pipelines, buffers or images.
void requireInitializedForDestroy()
{
    if (!state().initialized)
        failWithError("Framework not initialized. Ensure to not invoke crvDestroyFramework beforehand!");
}

// Pipelines section: the frame cycle and the teardown drain the retired pipelines through it.
void retireDestroyPipeline(VkPipeline pipeline);

}  // namespace

// ==== Section: Framework state, initialisation and frame cycle ====

namespace {

// Prints a message with its severity and counts it when it is a warning or an error. It serves two
// registrations: the create info of crvGetDebugMessengerCreateInfo, with a severity mask in user,
// and the messenger of crvInitFramework, with user null and so no filter here.
VKAPI_ATTR VkBool32 VKAPI_CALL relayValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user)
{
    // user, when set, holds the severities asked for: the layer announces itself at INFO to a messenger chained
    // into instance creation whatever that messenger asked for.
    if (user != nullptr && (severity & *static_cast<const VkDebugUtilsMessageSeverityFlagsEXT*>(user)) == 0) {
        // VK_FALSE on each path tells the layer not to abort the Vulkan call that raised the
        // message.
        return VK_FALSE;
    }
    const char* prefix = nullptr;
    // Tested from the most severe down. A severity matching none of the four leaves prefix null,
    // and the message is dropped below.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        prefix = "ERROR:   ";
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        prefix = "WARNING: ";
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
        prefix = "INFO:    ";
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT) {
        prefix = "VERBOSE: ";
    }
    // This comes before the counting, so a message kept on purpose neither reaches the console nor
    // raises crvGetValidationMessageCount.
    if (prefix == nullptr || crvIsKeptOnPurposeValidationMessage(*data)) return VK_FALSE;
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)) {
        ++state().validationMessageCount;
    }
    // Both strings may be null by Vulkan's rules, and streaming a null character pointer is
    // undefined, hence the empty text in their place.
    std::cout << '\n'
              << prefix << "messageIdNumber[" << data->messageIdNumber << "], messageIdName["
              << (data->pMessageIdName != nullptr ? data->pMessageIdName : "") << "], message["
              << (data->pMessage != nullptr ? data->pMessage : "") << "]\n";
    // Flushed at once, so the message is out even if the process dies in the very call that raised
    // it.
    std::cout.flush();
    return VK_FALSE;
}

// The attachments in the order that the render pass, the views, the framebuffers and the clear
// values share: colour at 0, depth at 1 when it has an image. The pointers lead into composition,
// so they are good only while it lives.
std::vector<const CrvSwapchainImageDetails*> attachmentsOf(const CrvSwapchainFramebufferComposition& composition)
{
    std::vector<const CrvSwapchainImageDetails*> attachments{&composition.colorAttachmentImageDetails};
    if (composition.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE) {
        attachments.push_back(&composition.depthAttachmentImageDetails);
    }
    return attachments;
}

// Decided by the usage flags, not by the position in the composition. A depth image passed without
// this bit would get a colour view and a colour reference.
bool isDepthAttachment(const CrvSwapchainImageDetails& details)
{
    return (details.imageUsage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
}

// Runs before crvInitFramework touches the state, and ends the run at the first bad argument. The
// later code relies on what it settles: at least one swapchain image, a colour image in each, and
// a defined format and a non-zero usage for each attachment present.
void validateInitArguments(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                           VkQueue queue, const CrvSwapchainConfig& config)
{
    if (instance == VK_NULL_HANDLE) failWithError("Invalid VkInstance passed to crvInitFramework");
    if (surface == VK_NULL_HANDLE) failWithError("Invalid VkSurfaceKHR passed to crvInitFramework");
    if (physicalDevice == VK_NULL_HANDLE) failWithError("Invalid VkPhysicalDevice passed to crvInitFramework");
    if (device == VK_NULL_HANDLE) failWithError("Invalid VkDevice passed to crvInitFramework");
    if (queue == VK_NULL_HANDLE) failWithError("Invalid VkQueue passed to crvInitFramework");
    if (config.swapchainHandle == VK_NULL_HANDLE) failWithError("Invalid VkSwapchainKHR passed to crvInitFramework");
    // Tested before the lower bound, so that a zero extent gets its own message instead of being
    // called too small.
    if (config.imageExtent.width == 0 || config.imageExtent.height == 0) {
        failWithError("Invalid VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent");
    }
    if (config.imageExtent.width < 128u || config.imageExtent.height < 128u) {
        failWithError(
            "VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too small (less than 128)");
    }
    // Framebuffers and viewports beyond the device's limits are invalid usage that drivers may crash on
    // later; a window size from the settings can ask for that, so it stops here with a clear line.
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // The smallest of three limits counts, as the extent is used as framebuffer, image and
    // viewport size. With limits of 16384, 16384 and 32768, a width of 16384 passes and 16385 is
    // refused.
    const uint32_t maxWidth = std::min({properties.limits.maxFramebufferWidth, properties.limits.maxImageDimension2D,
                                        properties.limits.maxViewportDimensions[0]});
    const uint32_t maxHeight = std::min({properties.limits.maxFramebufferHeight, properties.limits.maxImageDimension2D,
                                         properties.limits.maxViewportDimensions[1]});
    if (config.imageExtent.width > maxWidth || config.imageExtent.height > maxHeight) {
        failWithError("VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too large for "
                      "the device (more than "
                      << maxWidth << "x" << maxHeight << "): " << config.imageExtent.width << "x"
                      << config.imageExtent.height);
    }
    if (config.swapchainImages.empty()) {
        failWithError(
            "No data about swapchain images passed to crvInitFramework through CrvSwapchainConfig::swapchainImages");
    }
    // The colour images are checked first for the whole list, so the loop below can take a null
    // handle to mean an absent depth image.
    for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
        if (config.swapchainImages[i].colorAttachmentImageDetails.imageHandle == VK_NULL_HANDLE) {
            failWithError("No/invalid color attachment image details passed to crvInitFramework through "
                          "CrvSwapchainConfig::swapchainImages["
                          << i << "]::colorAttachmentImageDetails");
        }
    }
    for (size_t i = 0; i < config.swapchainImages.size(); ++i) {
        const auto& composition = config.swapchainImages[i];
        const std::array<const CrvSwapchainImageDetails*, 2> details{&composition.colorAttachmentImageDetails,
                                                                     &composition.depthAttachmentImageDetails};
        for (size_t j = 0; j < details.size(); ++j) {
            // No depth image is allowed: its format and usage are then left unread.
            if (details[j]->imageHandle == VK_NULL_HANDLE) continue;
            if (details[j]->imageFormat == VK_FORMAT_UNDEFINED) {
                failWithError("Invalid VkFormat passed to crvInitFramework through CrvSwapchainConfig::swapchainImages["
                              << i << "]::imageDetails[" << j << "]::imageFormat");
            }
            if (details[j]->imageUsage == 0) {
                failWithError(
                    "Invalid VkImageUsageFlags passed to crvInitFramework through CrvSwapchainConfig::swapchainImages["
                    << i << "]::imageDetails[" << j << "]::imageUsage");
            }
        }
    }
}

// Image views and clear values of every swapchain image; with the render pass's lists given, also its
// attachment descriptions and references (from the first image). Fatal when the images disagree.
void createSwapchainImageViews(const CrvSwapchainConfig& config, std::vector<vk::AttachmentDescription>* descriptions,
                               std::vector<vk::AttachmentReference>* colorReferencesOut,
                               std::vector<vk::AttachmentReference>* depthReferencesOut)
{
    auto& s = state();
    const auto& images = config.swapchainImages;
    // Releases views from an earlier call, so the device must no longer use them.
    // crvRecreateSwapchainResources has waited for idle and dropped the framebuffers by then.
    s.imageViews.clear();
    s.clearValues.clear();
    s.imageViews.resize(images.size());
    // Image 0 is the pattern the others are compared with. It exists because both callers refuse
    // an empty list.
    const std::vector<const CrvSwapchainImageDetails*> attachments0 = attachmentsOf(images[0]);
    for (size_t i = 0; i < images.size(); ++i) {
        const bool depth0 = images[0].depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE;
        const bool depthI = images[i].depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE;
        // This has to come before the comparison by index below: if image 0 had no depth and
        // another image did, attachments0[1] would be read past the end.
        if (depth0 != depthI) {
            failWithError(
                "If one CrvSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
                "CrvSwapchainFramebufferComposition entries must have valid depth image handles set, too. "
                "However, swapchainImages[0] has a "
                << (depth0 ? "valid" : "invalid") << " handle, while swapchainImages[" << i << "]  has a "
                << (depthI ? "valid handle" : "invalid handle"));
        }
        const std::vector<const CrvSwapchainImageDetails*> attachmentsI = attachmentsOf(images[i]);
        s.clearValues.emplace_back();
        s.imageViews[i].resize(attachmentsI.size());
        for (size_t j = 0; j < attachmentsI.size(); ++j) {
            const CrvSwapchainImageDetails& details = *attachmentsI[j];
            // One render pass serves every framebuffer, and its attachment descriptions come from
            // image 0, so a differing format would not be compatible with it.
            if (details.imageFormat != attachments0[j]->imageFormat) {
                failWithError(
                    "Corresponding CrvSwapchainImageDetails::imageFormat entries must be set to the same formats! "
                    "However, element["
                    << i << ", " << j << "] is set to " << vk::to_string(static_cast<vk::Format>(details.imageFormat))
                    << ", while element[0, " << j << "] is set to "
                    << vk::to_string(static_cast<vk::Format>(attachments0[j]->imageFormat)));
            }
            if (details.imageUsage != attachments0[j]->imageUsage) {
                failWithError(
                    "Corresponding CrvSwapchainImageDetails::imageUsage entries must be set to the same values! "
                    "However, element["
                    << i << ", " << j << "] is set to "
                    << vk::to_string(static_cast<vk::ImageUsageFlags>(details.imageUsage)) << ", while element[0, " << j
                    << "] is set to " << vk::to_string(static_cast<vk::ImageUsageFlags>(attachments0[j]->imageUsage)));
            }
            const bool depth = isDepthAttachment(details);
            // One mip level and one layer, seen through the depth aspect or the colour aspect
            // alone.
            const vk::ImageViewCreateInfo viewInfo(
                {}, details.imageHandle, vk::ImageViewType::e2D, static_cast<vk::Format>(details.imageFormat), {},
                vk::ImageSubresourceRange(depth ? vk::ImageAspectFlagBits::eDepth : vk::ImageAspectFlagBits::eColor, 0,
                                          1, 0, 1));
            // The view carries the device for its own release, so it has to be reset before the
            // device is destroyed.
            s.imageViews[i][j] =
                vk::UniqueImageView(s.device.createImageView(viewInfo),
                                    vk::ObjectDestroy<vk::Device, VULKAN_HPP_DEFAULT_DISPATCHER_TYPE>(s.device));
            // The three lists go together: the two reference lists are written without a check of
            // their own, so a caller passes all three or, to keep the render pass it has, none.
            if (i == 0 && descriptions != nullptr) {
                // Taken before the append, so it is the position this description is about to get:
                // 0 for colour, then 1 for depth.
                const auto index = static_cast<uint32_t>(descriptions->size());
                // The clear and the undefined initial layout throw away what the image held. Depth
                // is not kept after the pass, while colour is stored and ends in the present
                // layout, so the present needs no barrier of its own.
                descriptions->emplace_back(
                    vk::AttachmentDescriptionFlags{}, static_cast<vk::Format>(details.imageFormat),
                    vk::SampleCountFlagBits::e1, vk::AttachmentLoadOp::eClear,
                    depth ? vk::AttachmentStoreOp::eDontCare : vk::AttachmentStoreOp::eStore,
                    vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
                    depth ? vk::ImageLayout::eDepthStencilAttachmentOptimal : vk::ImageLayout::ePresentSrcKHR);
                if (depth) {
                    depthReferencesOut->emplace_back(index, vk::ImageLayout::eDepthStencilAttachmentOptimal);
                } else {
                    colorReferencesOut->emplace_back(index, vk::ImageLayout::eColorAttachmentOptimal);
                }
            }
            vk::ClearValue clearValue;
            // The C union and its C++ wrapper have the same layout. Copying the bytes spares
            // asking whether the colour or the depth member is the one set.
            std::memcpy(static_cast<void*>(&clearValue), &details.clearValue, sizeof clearValue);
            s.clearValues[i].push_back(clearValue);
        }
    }
}

// One framebuffer per swapchain image. It needs the render pass and the image views, so it runs
// after both exist, at initialisation and at a rebuild.
void createSwapchainFramebuffers()
{
    auto& s = state();
    const VkExtent2D extent = s.swapchainConfig.imageExtent;
    s.framebuffers.clear();
    for (const auto& views : s.imageViews) {
        std::vector<vk::ImageView> attachmentViews;
        attachmentViews.reserve(views.size());
        for (const auto& view : views) attachmentViews.push_back(view.get());
        s.framebuffers.push_back(s.device.createFramebufferUnique(
            vk::FramebufferCreateInfo({}, s.renderPass.get(), static_cast<uint32_t>(attachmentViews.size()),
                                      attachmentViews.data(), extent.width, extent.height, 1)));
    }
    // No image is held by a frame yet. The list has to match the number of swapchain images, as it
    // is indexed by the acquired image's index.
    s.imagesInFlight.assign(s.framebuffers.size(), -1);
}

}  // namespace

// Sets count and returns an array with static storage, so the caller may keep the pointer and must
// not free it.
const char** crvGetRequiredInstanceExtensions(uint32_t* count)
{
    static const char* extensions[] = {"VK_EXT_debug_utils"};
    *count = 1;
    return extensions;
}

// True means the message is to be dropped. It matches one message by its id alone, and another by
// its id together with the call and the result named in its text.
bool crvIsKeptOnPurposeValidationMessage(const VkDebugUtilsMessengerCallbackDataEXT& data)
{
    // The best-practices check warns that VK_EXT_debug_utils is a debugging extension. It is what carries every
    // validation message to the console (and the tests' verdict on them); it is enabled only where the loader
    // offers it, and costs nothing while no messenger is called.
    static constexpr std::string_view debuggingExtension =
        "UNASSIGNED-BestPractices-vkCreateInstance-specialuse-extension-debugging";
    // It tells (at INFO) of every result other than VK_SUCCESS. A swapchain that has gone stale or suboptimal
    // (a resize, a fullscreen switch) is the one such result the frame cycle expects and answers, with a rebuild
    // before the next frame; every other result still shows.
    static constexpr std::string_view nonSuccessResult = "UNASSIGNED-BestPractices-NonSuccess-Result";
    // Without an id the message cannot be recognised, so it is shown.
    if (data.pMessageIdName == nullptr) return false;
    const std::string_view id(data.pMessageIdName);
    if (id == debuggingExtension) return true;
    if (id != nonSuccessResult || data.pMessage == nullptr) return false;
    const std::string_view message(data.pMessage);
    // Both conditions must hold. vkQueuePresentKHR() with VK_ERROR_OUT_OF_DATE_KHR is dropped,
    // while vkAcquireNextImageKHR() with VK_TIMEOUT still shows, as does VK_SUBOPTIMAL_KHR from
    // some other call.
    const bool swapchainCall = message.find("vkAcquireNextImageKHR()") != std::string_view::npos ||
                               message.find("vkQueuePresentKHR()") != std::string_view::npos;
    const bool staleSwapchain = message.find("VK_SUBOPTIMAL_KHR") != std::string_view::npos ||
                                message.find("VK_ERROR_OUT_OF_DATE_KHR") != std::string_view::npos;
    return swapchainCall && staleSwapchain;
}

// Fit for chaining into instance creation, where no messenger object exists yet. crvInitFramework
// starts from the same values and then widens them.
VkDebugUtilsMessengerCreateInfoEXT crvGetDebugMessengerCreateInfo()
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    // Warnings and errors only: at INFO the layer announces itself at every instance creation.
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // Messages of the general and performance types are not asked for.
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = relayValidationMessage;
    // Static, because the messenger keeps the pointer and reads through it long after this
    // function has returned. The callback only reads it, so casting the const away does no harm.
    static const VkDebugUtilsMessageSeverityFlagsEXT askedFor = info.messageSeverity;
    info.pUserData = const_cast<VkDebugUtilsMessageSeverityFlagsEXT*>(&askedFor);
    return info;
}

// Takes over handles the caller has made and builds what the frame cycle needs. The order matters:
// the messenger comes first so that it hears the later calls, the views give the render pass its
// attachments, and the framebuffers need both. It returns true whenever it returns at all.
bool crvInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, uint32_t queueFamilyIndex, const CrvSwapchainConfig& config)
{
    validateInitArguments(instance, surface, physicalDevice, device, queue, config);

    auto& s = state();
    s.instance = instance;
    s.surface = surface;
    s.physicalDevice = physicalDevice;
    s.device = device;
    s.queue = queue;
    s.queueFamilyIndex = queueFamilyIndex;
    s.swapchainConfig = config;
    s.swapchainOutOfDate = false;
    s.frameSkipped = false;

    // Reset while the dispatcher still holds the entry points this messenger was made with, as the
    // next line replaces them.
    s.debugMessenger.reset();
    s.instanceDispatcher = vk::DispatchLoaderDynamic(instance, vkGetInstanceProcAddr);
    vk::DebugUtilsMessengerCreateInfoEXT messengerInfo(crvGetDebugMessengerCreateInfo());
    messengerInfo.messageSeverity |= vk::DebugUtilsMessageSeverityFlagBitsEXT::eInfo;
    // Null switches off the severity filter in relayValidationMessage. With the mask left in
    // place, the INFO messages asked for one line above would be dropped there.
    messengerInfo.pUserData = nullptr;
    s.debugMessenger = UniqueDebugMessenger(
        s.instance.createDebugUtilsMessengerEXT(messengerInfo, nullptr, s.instanceDispatcher),
        vk::ObjectDestroy<vk::Instance, vk::DispatchLoaderDynamic>(s.instance, nullptr, s.instanceDispatcher));

    const vk::SurfaceCapabilitiesKHR capabilities = s.physicalDevice.getSurfaceCapabilitiesKHR(s.surface);
    const VkExtent2D extent = config.imageExtent;
    // A mismatch is only warned about. A surface that leaves its size to the swapchain reports
    // 0xFFFFFFFF for both sides, so it draws this line too.
    if (capabilities.currentExtent.width != extent.width || capabilities.currentExtent.height != extent.height) {
        logWarning("Swapchain config's extents["
                   << extent.width << "x" << extent.height << "] do not match the surface capabilities' extents["
                   << capabilities.currentExtent.width << "x" << capabilities.currentExtent.height << "]");
    }

    std::vector<vk::AttachmentDescription> attachmentDescriptions;
    std::vector<vk::AttachmentReference> colorReferences;
    std::vector<vk::AttachmentReference> depthReferences;
    // Fills the three lists along with the views. They must live until the render pass is created,
    // since the subpass below points into them.
    createSwapchainImageViews(config, &attachmentDescriptions, &colorReferences, &depthReferences);
    s.hasDepthAttachment = !depthReferences.empty();

    // One graphics subpass with the colour references and, where there is one, the first depth
    // reference. A null pointer there means no depth.
    const vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, 0, nullptr,
                                         static_cast<uint32_t>(colorReferences.size()), colorReferences.data(), nullptr,
                                         depthReferences.empty() ? nullptr : depthReferences.data(), 0, nullptr);
    using Stage = vk::PipelineStageFlagBits;
    using Access = vk::AccessFlagBits;
    // The acquire semaphore is waited on at the colour-attachment-output stage: only with that stage in the
    // source scope does the image's layout transition chain after the acquire.
    vk::SubpassDependency incoming(VK_SUBPASS_EXTERNAL, 0, Stage::eTransfer | Stage::eColorAttachmentOutput,
                                   Stage::eFragmentShader | Stage::eColorAttachmentOutput, Access::eTransferWrite,
                                   Access::eShaderRead | Access::eColorAttachmentWrite, {});
    // With depth, both scopes take in the fragment tests and the depth writes. This frame's depth
    // clear then comes after an earlier frame's writes to the same depth image.
    if (s.hasDepthAttachment) {
        incoming.srcStageMask =
            Stage::eTransfer | Stage::eColorAttachmentOutput | Stage::eEarlyFragmentTests | Stage::eLateFragmentTests;
        incoming.dstStageMask = Stage::eFragmentShader | Stage::eEarlyFragmentTests | Stage::eLateFragmentTests |
                                Stage::eColorAttachmentOutput;
        incoming.srcAccessMask = Access::eTransferWrite | Access::eDepthStencilAttachmentWrite;
        incoming.dstAccessMask = Access::eShaderRead | Access::eColorAttachmentWrite |
                                 Access::eDepthStencilAttachmentRead | Access::eDepthStencilAttachmentWrite;
    }
    // The second scope names a real stage (not bottom-of-pipe, which is none there), so that a later barrier on
    // the image with colour-attachment-output in its first scope, like the screenshot's copy, chains after the
    // transition to the present layout.
    const vk::SubpassDependency outgoing(0, VK_SUBPASS_EXTERNAL, Stage::eColorAttachmentOutput,
                                         Stage::eColorAttachmentOutput, Access::eColorAttachmentWrite, {}, {});
    // The empty acquire submission waits at these same stages, which include
    // colour-attachment-output.
    s.waitStageMask = incoming.dstStageMask;
    const std::array dependencies{incoming, outgoing};
    s.renderPass = s.device.createRenderPassUnique(vk::RenderPassCreateInfo(
        {}, static_cast<uint32_t>(attachmentDescriptions.size()), attachmentDescriptions.data(), 1, &subpass,
        static_cast<uint32_t>(dependencies.size()), dependencies.data()));

    createSwapchainFramebuffers();

    for (size_t slot = 0; slot < frameSlotCount; ++slot) {
        s.imageAvailableSemaphores[slot] = s.device.createSemaphoreUnique({});
        s.renderFinishedSemaphores[slot] = s.device.createSemaphoreUnique({});
        // Created signalled, because the first frame waits on the fence before anything has been
        // submitted that could signal it. Unsignalled, that wait would run into its limit.
        s.frameFences[slot] = s.device.createFenceUnique(vk::FenceCreateInfo(vk::FenceCreateFlagBits::eSignaled));
    }
    // The next crvWaitForNextSwapchainImage raises it to 0, and frame 0 uses slot 0.
    s.frameCounter = -1;
    s.frameSlot = -1;

    // Has to come before the first shader compilation. crvDestroyFramework makes the matching
    // finalize call.
    glslang_initialize_process();
    // What an earlier run's pipelines left, when its header fits this device and driver: pipelines built from
    // the same shaders and states then come from it instead of the driver's compiler.
    s.deviceProperties = s.physicalDevice.getProperties();
    // Kept after use, so that crvDestroyFramework can tell whether this run added anything. Empty
    // data gives an empty cache.
    s.pipelineCacheLoaded = crvLoadPipelineCacheData(s.deviceProperties);
    s.pipelineCache = s.device.createPipelineCacheUnique(
        vk::PipelineCacheCreateInfo({}, s.pipelineCacheLoaded.size(), s.pipelineCacheLoaded.data()));
    // Buffers left from before go back to the pool they came from, so they are freed before that
    // pool is replaced below.
    s.commandBuffers.clear();
    // Every submission goes to the given queue, so its commands come from a pool of that queue's family.
    s.commandPool = s.device.createCommandPoolUnique(
        vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, queueFamilyIndex));

    // From here on requireInitialized lets calls through, as the objects they rely on now exist.
    s.initialized = true;
    return true;
}

// Begins a frame: destroys retired pipelines that are due, waits for the slot's previous frame,
// acquires an image and queues the wait for it. Returns the seconds spent from the fence wait on.
// Recording, submitting and presenting follow, in that order. After a stale acquire the frame is
// marked as skipped instead.
double crvWaitForNextSwapchainImage()
{
    requireInitialized();
    auto& s = state();
    // A pipeline replaced at counter 10 is due at 11. The calls that find the counter at 10 and 11
    // leave it, and the one that finds 12 destroys it, when the frames that could have bound it
    // have been waited for. The loop moves on because retireDestroyPipeline removes the entry.
    while (!s.retiredPipelines.empty() && s.retiredPipelines.front().dueFrame < s.frameCounter) {
        retireDestroyPipeline(s.retiredPipelines.front().pipeline);
    }
    ++s.frameCounter;
    s.frameSlot = static_cast<int32_t>(s.frameCounter % static_cast<int64_t>(frameSlotCount));
    s.frameSkipped = false;
    const double start = glfwGetTime();

    const auto slot = static_cast<size_t>(s.frameSlot);
    // The C functions are used here so that the result codes come back as values and can be sorted
    // below.
    const VkDevice device = s.device;
    const VkFence fence = s.frameFences[slot].get();
    // After this wait the slot's last submissions are finished, so its semaphores and fence can be
    // used again.
    failOnVulkanError(lostPastLimit(vkWaitForFences(device, 1, &fence, VK_TRUE, deviceWaitLimitNs)),
                      "vkWaitForFences (the frame fence)");

    const VkSemaphore imageAvailable = s.imageAvailableSemaphores[slot].get();
    uint32_t imageIndex = 0;
    const VkResult acquired = lostPastLimit(vkAcquireNextImageKHR(
        device, s.swapchainConfig.swapchainHandle, deviceWaitLimitNs, imageAvailable, VK_NULL_HANDLE, &imageIndex));
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
        // Nothing was acquired and the semaphore stays unsignalled: this frame is recorded but neither submitted
        // nor presented, and the fence stays signalled for the next one.
        s.swapchainOutOfDate = true;
        // Makes crvEndRecordingCommands and crvPresentCurrentSwapchainImage do nothing on the
        // queue until the next frame or a rebuild.
        s.frameSkipped = true;
        return glfwGetTime() - start;
    }
    if (acquired == VK_SUBOPTIMAL_KHR) {
        s.swapchainOutOfDate = true;  // still usable: this frame is presented, the next one rebuilds first
    } else {
        // VK_SUCCESS passes on. A wait that ran out arrives here as a lost device through
        // lostPastLimit.
        failOnVulkanError(acquired, "vkAcquireNextImageKHR");
    }
    // Reset only once an image is ours, so that a skipped frame cannot leave the fence unsignalled for good.
    failOnVulkanError(vkResetFences(device, 1, &fence), "vkResetFences (the frame fence)");
    s.currentImageIndex = imageIndex;

    // The slot's previous frame is known to be finished, so the image it held is free. A slot
    // marks one image per present and clears it here, so finding the first match is enough.
    const auto inFlight = std::find(s.imagesInFlight.begin(), s.imagesInFlight.end(), s.frameSlot);
    if (inFlight != s.imagesInFlight.end()) *inFlight = -1;

    // If a frame of another slot still uses this image, its fence is waited for as well. The
    // clearing above matters here: an image coming back to its own slot would otherwise wait on
    // the fence that was just reset, until the limit.
    const int32_t guardingSlot = s.imagesInFlight[s.currentImageIndex];
    if (guardingSlot >= 0) {
        const VkFence guardingFence = s.frameFences[static_cast<size_t>(guardingSlot)].get();
        failOnVulkanError(lostPastLimit(vkWaitForFences(device, 1, &guardingFence, VK_TRUE, deviceWaitLimitNs)),
                          "vkWaitForFences (the fence of the image's last frame)");
    }

    const vk::Semaphore imageAvailableSemaphore = imageAvailable;
    // A submission without commands that only waits for the acquired image. In Vulkan such a wait
    // also covers later submissions to the same queue, so the command buffers that follow need no
    // semaphore and a frame may submit several of them.
    const vk::SubmitInfo acquireWait(1, &imageAvailableSemaphore, &s.waitStageMask, 0, nullptr, 0, nullptr);
    // No fence is given: the frame's fence belongs to the last submission, made when the image is
    // presented.
    s.queue.submit(acquireWait, nullptr);
    return glfwGetTime() - start;
}

// Opens a new command buffer and the render pass on the current image. The pass clears its
// attachments, so a second recording in the same frame starts from a cleared image. It relies on
// crvWaitForNextSwapchainImage having chosen the image.
void crvStartRecordingCommands()
{
    requireInitialized();
    auto& s = state();
    // The oldest buffers are dropped down to one per swapchain image before a new one is added, so
    // with 3 images at most 4 exist. Buffers of earlier frames are finished by now, as this frame
    // has waited for the fence submitted after them.
    const size_t kept = std::max<size_t>(1, s.swapchainConfig.swapchainImages.size());
    while (s.commandBuffers.size() > kept) s.commandBuffers.pop_front();

    auto allocated = s.device.allocateCommandBuffersUnique(
        vk::CommandBufferAllocateInfo(s.commandPool.get(), vk::CommandBufferLevel::ePrimary, 1));
    // Becomes the current buffer until the next call. A fresh buffer is taken each time, so none
    // is ever reset and recorded again.
    s.commandBuffers.push_back(std::move(allocated.front()));
    const vk::CommandBuffer commandBuffer = s.commandBuffers.back().get();
    commandBuffer.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));

    // A skipped frame records into the last acquired image's framebuffer too: the buffer is never submitted, and a
    // rebuild frees it before that framebuffer goes.
    const VkExtent2D extent = s.swapchainConfig.imageExtent;
    const auto& clearValues = s.clearValues[s.currentImageIndex];
    // The framebuffer and the clear values are both picked by the acquired image's index, and both
    // follow the attachment order of attachmentsOf.
    commandBuffer.beginRenderPass(vk::RenderPassBeginInfo(s.renderPass.get(), s.framebuffers[s.currentImageIndex].get(),
                                                          vk::Rect2D({0, 0}, extent),
                                                          static_cast<uint32_t>(clearValues.size()),
                                                          clearValues.data()),
                                  vk::SubpassContents::eInline);
    // Pipelines built here leave viewport and scissor open, and a new command buffer inherits
    // neither, so both are set before a draw can follow.
    commandBuffer.setViewport(
        0, vk::Viewport(0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f));
    commandBuffer.setScissor(0, vk::Rect2D({0, 0}, extent));
}

// The newest buffer, whether it is still recording or has already ended: the one thing checked is
// that there is one.
VkCommandBuffer crvGetCurrentCommandBuffer()
{
    auto& s = state();
    if (s.commandBuffers.empty()) {
        failWithError("There are no command buffers. Have you called crvStartRecordingCommands beforehand?");
    }
    return s.commandBuffers.back().get();
}

void crvEndRecordingCommands()
{
    requireInitialized();
    auto& s = state();
    if (s.commandBuffers.empty()) {
        failWithError(
            "There are no command buffers which could be recording.Have you called crvStartRecordingCommands beforehand?");
    }
    const vk::CommandBuffer commandBuffer = s.commandBuffers.back().get();
    // Closes the render pass that crvStartRecordingCommands opened, which also moves the colour
    // image to the present layout.
    commandBuffer.endRenderPass();
    commandBuffer.end();
    // The buffer has been closed properly but must not run: no image was acquired, so its
    // framebuffer is not this frame's to draw into.
    if (s.frameSkipped) return;
    // Submitted without semaphores or a fence. The acquire submission before it and the present's
    // submission after it order it by their place in the queue.
    s.queue.submit(vk::SubmitInfo(0, nullptr, nullptr, 1, &commandBuffer, 0, nullptr), nullptr);
}

// Ends the frame: signals the semaphore the present waits on and the frame's fence, then hands the
// image to the swapchain. It comes after the frame's last crvEndRecordingCommands, because the
// fence covers just what was submitted before it.
void crvPresentCurrentSwapchainImage()
{
    requireInitialized();
    auto& s = state();
    if (s.frameSkipped) return;
    // The slot is -1 before the first frame, and cast to an unsigned index that would lie far
    // outside the arrays.
    const auto slot = static_cast<size_t>(std::max(s.frameSlot, 0));
    const vk::Semaphore renderFinished = s.renderFinishedSemaphores[slot].get();
    // An empty submission: its signals wait for the earlier work on this queue. The fence
    // therefore stands for the whole frame, however many command buffers it had.
    s.queue.submit(vk::SubmitInfo(0, nullptr, nullptr, 0, nullptr, 1, &renderFinished), s.frameFences[slot].get());

    const VkSemaphore waitSemaphore = renderFinished;
    const VkSwapchainKHR swapchain = s.swapchainConfig.swapchainHandle;
    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &waitSemaphore;
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &swapchain;
    presentInfo.pImageIndices = &s.currentImageIndex;
    const VkResult presented = vkQueuePresentKHR(s.queue, &presentInfo);
    // Neither result ends the run. The caller sees it through crvSwapchainNeedsRebuild and
    // rebuilds before the next frame.
    if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
        s.swapchainOutOfDate = true;
    } else {
        failOnVulkanError(presented, "vkQueuePresentKHR");
    }
    // Recorded after a stale present too, since the fence was submitted in either case and the
    // image may still be in use.
    s.imagesInFlight[s.currentImageIndex] = s.frameSlot;
}

// The framework does not rebuild by itself: the caller asks here and answers with
// crvRecreateSwapchainResources, which clears the flag.
bool crvSwapchainNeedsRebuild()
{
    return state().swapchainOutOfDate;
}

// True from a stale acquire until the next frame begins or the swapchain is rebuilt. Work
// submitted outside the framework's own calls has to heed it too.
bool crvIsFrameSkipped()
{
    return state().frameSkipped;
}

// Changes with a rebuild, so ask again after one instead of keeping the value.
VkExtent2D crvGetSwapchainExtent()
{
    return state().swapchainConfig.imageExtent;
}

uint32_t crvGetQueueFamilyIndex()
{
    return state().queueFamilyIndex;
}

// Stays the same handle across swapchain rebuilds, so pipelines made against it remain usable.
VkRenderPass crvGetRenderPass()
{
    return state().renderPass.get();
}

// Swaps in a new swapchain's images and extent while the render pass, the pipelines, the
// semaphores and the fences stay. The caller makes the new swapchain first and keeps the old
// images alive until this returns, because the old views and framebuffers are released here.
void crvRecreateSwapchainResources(const CrvSwapchainConfig& config)
{
    requireInitialized();
    auto& s = state();
    if (config.swapchainHandle == VK_NULL_HANDLE)
        failWithError("Invalid VkSwapchainKHR passed to crvRecreateSwapchainResources");
    if (config.imageExtent.width == 0 || config.imageExtent.height == 0) {
        failWithError(
            "Invalid VkExtent2D passed to crvRecreateSwapchainResources through CrvSwapchainConfig::imageExtent");
    }
    if (config.swapchainImages.empty()) {
        failWithError("No data about swapchain images passed to crvRecreateSwapchainResources");
    }
    // The render pass and every pipeline built against it stay: the attachments must keep their formats.
    const auto& before = s.swapchainConfig.swapchainImages.front();
    const auto& after = config.swapchainImages.front();
    // Depth must be present in both or absent in both, as the render pass has a fixed number of
    // attachments.
    const bool sameDepth = (before.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE) ==
                           (after.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE);
    if (before.colorAttachmentImageDetails.imageFormat != after.colorAttachmentImageDetails.imageFormat || !sameDepth ||
        before.depthAttachmentImageDetails.imageFormat != after.depthAttachmentImageDetails.imageFormat) {
        failWithError("The rebuilt swapchain's attachments must keep the formats the render pass was created with");
    }
    // Frames in flight may still use the framebuffers and views about to go.
    s.device.waitIdle();
    // Released from the users down to what they use: command buffers name framebuffers, and
    // framebuffers name views.
    s.commandBuffers.clear();
    s.framebuffers.clear();
    s.imageViews.clear();
    s.swapchainConfig = config;
    // With null lists just the views and the clear values are made. The extent must already be
    // stored, since the framebuffers created next read it from the state.
    createSwapchainImageViews(config, nullptr, nullptr, nullptr);
    createSwapchainFramebuffers();
    s.swapchainOutOfDate = false;
    s.frameSkipped = false;
}

uint32_t crvGetCurrentSwapchainImageIndex()
{
    return state().currentImageIndex;
}

VkDevice crvGetDevice()
{
    return state().device;
}

// For pipelines built outside this code that want to share the cache. The framework keeps
// ownership, and the handle is null once it has been destroyed.
VkPipelineCache crvGetPipelineCache()
{
    return state().pipelineCache.get();
}

// Tears down in reverse order of use once the device is idle. The caller destroys its remaining
// pipelines, buffers and images before this, because their destroy calls refuse to run afterwards,
// and destroys the device itself later.
void crvDestroyFramework()
{
    auto& s = state();
    s.device.waitIdle();
    s.initialized = false;
    // Builds replaced by a hot reload in the last frames before shutdown would otherwise outlive the device.
    while (!s.retiredPipelines.empty()) retireDestroyPipeline(s.retiredPipelines.front().pipeline);
    // Before the pool further down, because a buffer is freed through the pool it came from.
    s.commandBuffers.clear();
    s.pipelineLayouts.clear();
    s.commandPool.reset();
    glslang_finalize_process();
    if (s.pipelineCache) {
        // Written back only when this run added to it (and the caches are on).
        if (!crvGetCacheFolder().empty()) {
            const std::vector<uint8_t> data = s.device.getPipelineCacheData(s.pipelineCache.get());
            // Compared byte for byte with what was loaded, so a run that added no pipeline leaves
            // the stored file alone.
            if (data != s.pipelineCacheLoaded) crvStorePipelineCacheData(data, s.deviceProperties);
        }
        s.pipelineCache.reset();
        s.pipelineCacheLoaded.clear();
    }
    s.imagesInFlight.clear();
    for (size_t slot = 0; slot < frameSlotCount; ++slot) {
        s.frameFences[slot].reset();
        s.renderFinishedSemaphores[slot].reset();
        s.imageAvailableSemaphores[slot].reset();
    }
    // Framebuffers refer to the render pass and the views, so they go before both.
    s.framebuffers.clear();
    s.renderPass.reset();
    s.imageViews.clear();
    s.clearValues.clear();
    // Last, so that messages raised by the releases above still reach the console.
    s.debugMessenger.reset();
}

size_t crvGetCommandBufferCount()
{
    return state().commandBuffers.size();
}

// One entry per living build, retired ones included until they are destroyed, so repeated hot
// reloads must not make this number grow for good.
size_t crvGetPipelineLayoutCount()
{
    return state().pipelineLayouts.size();
}

int64_t crvGetFrameCounter()
{
    return state().frameCounter;
}

uint64_t crvGetValidationMessageCount()
{
    return state().validationMessageCount;
}

// ==== Section: Graphics pipelines, run-time shader compilation and hot reload ====

namespace {

// ---- Shader compilation ----

const char* glslangStageName(glslang_stage_t stage, std::string& scratch)
{
    // The order has to follow the values of glslang_stage_t, which index it directly. The names
    // also go into the shader cache key, so renaming one makes that stage compile anew.
    static constexpr std::array<const char*, 14> names{
        "GLSLANG_STAGE_VERTEX",        "GLSLANG_STAGE_TESSCONTROL",  "GLSLANG_STAGE_TESSEVALUATION",
        "GLSLANG_STAGE_GEOMETRY",      "GLSLANG_STAGE_FRAGMENT",     "GLSLANG_STAGE_COMPUTE",
        "GLSLANG_STAGE_RAYGEN_NV",     "GLSLANG_STAGE_INTERSECT_NV", "GLSLANG_STAGE_ANYHIT_NV",
        "GLSLANG_STAGE_CLOSESTHIT_NV", "GLSLANG_STAGE_MISS_NV",      "GLSLANG_STAGE_CALLABLE_NV",
        "GLSLANG_STAGE_TASK_NV",       "GLSLANG_STAGE_MESH_NV"};
    const auto index = static_cast<int>(stage);
    if (index >= 0 && index < static_cast<int>(names.size())) return names[static_cast<size_t>(index)];
    // A stage past the table is shown by its number. The pointer returned then leads into scratch,
    // so scratch must outlive its use.
    scratch = std::to_string(index);
    return scratch.c_str();
}

glslang_stage_t glslangStageOf(VkShaderStageFlagBits stage)
{
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return GLSLANG_STAGE_VERTEX;
    case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT: return GLSLANG_STAGE_TESSCONTROL;
    case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT: return GLSLANG_STAGE_TESSEVALUATION;
    case VK_SHADER_STAGE_GEOMETRY_BIT: return GLSLANG_STAGE_GEOMETRY;
    case VK_SHADER_STAGE_FRAGMENT_BIT: return GLSLANG_STAGE_FRAGMENT;
    case VK_SHADER_STAGE_COMPUTE_BIT: return GLSLANG_STAGE_COMPUTE;
    case VK_SHADER_STAGE_RAYGEN_BIT_KHR: return GLSLANG_STAGE_RAYGEN_NV;
    case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: return GLSLANG_STAGE_INTERSECT_NV;
    case VK_SHADER_STAGE_ANY_HIT_BIT_KHR: return GLSLANG_STAGE_ANYHIT_NV;
    case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR: return GLSLANG_STAGE_CLOSESTHIT_NV;
    case VK_SHADER_STAGE_MISS_BIT_KHR: return GLSLANG_STAGE_MISS_NV;
    case VK_SHADER_STAGE_CALLABLE_BIT_KHR: return GLSLANG_STAGE_CALLABLE_NV;
    case VK_SHADER_STAGE_TASK_BIT_NV: return GLSLANG_STAGE_TASK_NV;
    case VK_SHADER_STAGE_MESH_BIT_NV: return GLSLANG_STAGE_MESH_NV;
    // A stage flag not listed above is compiled as a vertex shader instead of being refused.
    default: return GLSLANG_STAGE_VERTEX;
    }
}

const glslang_resource_t* compilerResourceLimits()
{
    static const glslang_resource_t* limits = glslang_default_resource();
    return limits;
}

// Reads the logs out of the shader object, so it has to be called before glslang_shader_delete.
// Either log may be null and is then shown as empty.
void printCompilerFailure(const char* what, const std::string& name, const char* stageName, glslang_shader_t* shader)
{
    const char* log = glslang_shader_get_info_log(shader);
    const char* debugLog = glslang_shader_get_info_debug_log(shader);
    std::cout << "\nERROR:   Failed to " << what << " shader[" << printableText(name) << "] of kind[" << stageName
              << "]"
              << "\n         Log[" << (log != nullptr ? log : "") << "]"
              << "\n         Debug-Log[" << (debugLog != nullptr ? debugLog : "") << "]\n";
    std::cout.flush();
}

// The compiler and the options of compileGlslToSpirv, for the key its results are kept under.
std::string glslangCompiler()
{
    // The version and its flavour are part of the cache key, so SPIR-V made by another glslang
    // release is not picked up again.
    return "glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." + std::to_string(GLSLANG_VERSION_MINOR) + "." +
           std::to_string(GLSLANG_VERSION_PATCH) + GLSLANG_VERSION_FLAVOR;
}
// Must be changed together with the options in compileGlslToSpirv. It is part of the cache key,
// and if it lagged behind, results made with the old options would still be found.
constexpr const char* glslangOptions =
    "GLSL, Vulkan 1.1, SPIR-V 1.3, default version 100, no profile, default resource limits, SPV and Vulkan rules";

// quiet: set false when the compiler had messages for the console (such a result is not kept in the cache, so
// that a later run tells them again).
std::vector<uint32_t> compileGlslToSpirv(const std::string& glsl, const std::string& name, glslang_stage_t stage,
                                         bool* quiet)
{
    *quiet = true;
    std::string scratch;
    const char* stageName = glslangStageName(stage, scratch);
    // Keeps a pointer into glsl, and is read again by the parse step, so glsl has to stay
    // unchanged until then. The default version applies to a source that has no version line of
    // its own.
    const glslang_input_t input{
        .language = GLSLANG_SOURCE_GLSL,
        .stage = stage,
        .client = GLSLANG_CLIENT_VULKAN,
        .client_version = GLSLANG_TARGET_VULKAN_1_1,
        .target_language = GLSLANG_TARGET_SPV,
        .target_language_version = GLSLANG_TARGET_SPV_1_3,
        .code = glsl.c_str(),
        .default_version = 100,
        .default_profile = GLSLANG_NO_PROFILE,
        .force_default_version_and_profile = 0,
        .forward_compatible = 0,
        .messages = GLSLANG_MSG_DEFAULT_BIT,
        .resource = compilerResourceLimits(),
    };

    glslang_shader_t* shader = glslang_shader_create(&input);
    // Preprocess, parse, link and generate must run in this order, each working on what the one
    // before left. A failure prints its logs, frees what exists so far and returns an empty
    // vector, which callers take as failed.
    if (!glslang_shader_preprocess(shader, &input)) {
        printCompilerFailure("preprocess", name, stageName, shader);
        glslang_shader_delete(shader);
        return {};
    }
    if (!glslang_shader_parse(shader, &input)) {
        printCompilerFailure("parse", name, stageName, shader);
        glslang_shader_delete(shader);
        return {};
    }
    glslang_program_t* program = glslang_program_create();
    glslang_program_add_shader(program, shader);
    if (!glslang_program_link(program, GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT)) {
        printCompilerFailure("link", name, stageName, shader);
        glslang_program_delete(program);
        glslang_shader_delete(shader);
        return {};
    }
    glslang_program_SPIRV_generate(program, stage);
    // Messages at this point do not mean failure: the words are still returned, but quiet turns
    // false.
    if (const char* messages = glslang_program_SPIRV_get_messages(program); messages != nullptr) {
        *quiet = false;
        std::cout << messages;
        std::cout << "\nINFO:    Got messages for shader[" << printableText(name) << " of kind[" << stageName << "]"
                  << "\n         Message[" << messages << "]\n";
        std::cout.flush();
    }
    const unsigned int* words = glslang_program_SPIRV_get_ptr(program);
    // Copied out now, because the words belong to the program deleted on the next line.
    std::vector<uint32_t> spirv(words, words + glslang_program_SPIRV_get_size(program));
    // The program refers to the shader added to it, so it goes first.
    glslang_program_delete(program);
    glslang_shader_delete(shader);
    return spirv;
}

// One compiled stage on its way into a pipeline. The module is a plain handle:
// buildGraphicsPipeline, which receives it, has to destroy it on each of its ways out.
struct ShaderStage {
    vk::PipelineShaderStageCreateInfo info;
    vk::ShaderModule module;  // null when compilation failed
    std::string name;         // the file, for the console
    // What the SPIR-V itself asks for, which shadersFitPipeline compares with the config.
    CrvShaderInterface declared;
};

// The source's SPIR-V from the cache folder when an earlier run compiled the same text (and included texts) with
// the same compiler and options for the same stage; compiled and kept there otherwise. folder: where the
// source's includes are looked for (empty for a source from memory).
std::vector<uint32_t> compileOrReuseSpirv(const std::string& glsl, const std::string& name, VkShaderStageFlagBits stage,
                                          const std::filesystem::path& folder)
{
    const glslang_stage_t glslangStage = glslangStageOf(stage);
    std::string scratch;
    // Whatever can change the result goes into the key, the included texts too. Editing an
    // included file therefore gives a new key and a fresh compilation, though the main source is
    // the same.
    const std::string key =
        crvShaderCacheKey(glslangCompiler(), glslangOptions, glslangStageName(glslangStage, scratch), glsl,
                          crvIncludedTexts(glsl, folder));
    // On a hit glslang is not called at all.
    if (std::optional<std::vector<uint32_t>> cached = crvLoadCachedSpirv(key)) return std::move(*cached);
    bool quiet = true;
    std::vector<uint32_t> spirv = compileGlslToSpirv(glsl, name, glslangStage, &quiet);
    // A failed compilation is not stored either, so the next attempt reports its errors again.
    if (!spirv.empty() && quiet) crvStoreCachedSpirv(key, spirv);
    return spirv;
}

// Turns source text into a shader module along with the interface it declares. It returns an empty
// stage, with a null module, when the source does not compile or the words cannot be read as a
// module. The reason has been printed by then.
ShaderStage createShaderStage(const std::string& glsl, const std::string& name, VkShaderStageFlagBits stage,
                              const std::filesystem::path& folder = {})
{
    const std::vector<uint32_t> spirv = compileOrReuseSpirv(glsl, name, stage, folder);
    if (spirv.empty()) return {};
    // Read before the module is created, so the error path below has nothing to destroy.
    CrvShaderInterfaceReading reading = crvReadShaderInterface(spirv.data(), spirv.size());
    if (!reading.shader) {
        logError("Shader[" << printableText(name)
                           << "] compiled to words that are no SPIR-V module: " << reading.error);
        return {};
    }
    // The size is given in bytes while the vector counts 32-bit words: 300 words make 1200 bytes.
    const vk::ShaderModule module = state().device.createShaderModule(
        vk::ShaderModuleCreateInfo({}, spirv.size() * sizeof(uint32_t), spirv.data()));
    // The entry point is always main. The text is a literal, so the pointer kept in the info stays
    // valid.
    return {vk::PipelineShaderStageCreateInfo({}, static_cast<vk::ShaderStageFlagBits>(stage), module, "main"), module,
            name, std::move(*reading.shader)};
}

// What the pipeline built from the config gives its shaders: set 0, no push constants, the config's vertex input
// and the render pass's one colour attachment.
CrvPipelineInterface pipelineInterfaceOf(const CrvGraphicsPipelineConfig& config)
{
    CrvPipelineInterface pipeline;
    pipeline.descriptorSets = {config.descriptorSetLayoutBindings};
    pipeline.vertexBindings = config.vertexBindingDescriptions;
    pipeline.vertexAttributes = config.vertexAttributeDescriptions;
    const auto& images = state().swapchainConfig.swapchainImages;
    // Taken from the first swapchain image, whose format the others share. Without images the list
    // stays empty.
    if (!images.empty()) pipeline.colorAttachmentFormats = {images.front().colorAttachmentImageDetails.imageFormat};
    return pipeline;
}

// An error line for each thing a stage declares that the pipeline does not give it; true when both fit. A driver
// handed such a pipeline may crash while building it, so it is never built.
bool shadersFitPipeline(const std::array<const ShaderStage*, 2>& stages, const CrvGraphicsPipelineConfig& config)
{
    const CrvPipelineInterface pipeline = pipelineInterfaceOf(config);
    bool fit = true;
    // Goes on after a mismatch, so that one run lists the faults of both stages.
    for (const ShaderStage* stage : stages) {
        for (const std::string& mismatch : crvShaderInterfaceMismatches(stage->declared, pipeline)) {
            logError("Shader[" << printableText(stage->name) << "] does not fit its pipeline: " << mismatch);
            fit = false;
        }
    }
    return fit;
}

// A shader's source bounded like any source file of ours: a few kilobytes, never a device's endless stream.
constexpr std::uint64_t maxShaderFileBytes = std::uint64_t{16} << 20;

// At start-up (fatal) a shader that cannot be read ends the game; at a hot reload the error is told and the
// pipeline keeps the shaders it has, as for one that does not compile.
ShaderStage loadShaderFile(const char* path, VkShaderStageFlagBits stage, bool fatal)
{
    std::string refusal;
    bool missing = false;
    // refusal receives the reason when no text comes back, and missing tells an absent file from
    // one that exists but cannot be read.
    const std::optional<std::string> glsl =
        readWholeFile(path, "The shader file", maxShaderFileBytes, &refusal, &missing);
    if (!glsl) {
        // At a reload the empty stage makes buildGraphicsPipeline return null, and
        // crvHotReloadPipelines then leaves that pipeline as it is.
        if (!fatal) {
            logError(refusal);
            return {};
        }
        // For a missing file the fatal line below says enough. Another reason, such as a file
        // above the size limit, is printed first.
        if (!missing) logError(refusal);
        failWithError("Unable to load file[" << printableText(path) << "].");
    }
    logInfo("Loading shader file from path[" << printableText(path) << "]...");
    // Includes are looked for in the shader's own folder.
    return createShaderStage(*glsl, path, stage, std::filesystem::path(path).parent_path());
}

// ---- Pipelines ----

VkPipeline translatePipeline(VkPipeline pipeline)
{
    // Callers keep the handle they were first given, and this finds its newest build. One lookup
    // is enough because replacements do not chain. A handle that was never replaced, or is not
    // known, comes back unchanged.
    const auto found = state().pipelineReplacements.find(handleKey(pipeline));
    return found != state().pipelineReplacements.end() ? found->second : pipeline;
}

// Destroys one actual build and drops it from the tables that name it. The handle is taken by
// value: the callers that drain the queue pass a member of the very entry erased here. The device
// must be done with the pipeline.
void retireDestroyPipeline(VkPipeline pipeline)
{
    auto& s = state();
    s.device.destroyPipeline(pipeline);
    // Its own set and pipeline layouts go with it: no lookup reaches them once it is replaced or destroyed, and
    // keeping them made every hot reload grow the process by the layouts of every pipeline.
    s.pipelineLayouts.erase(handleKey(pipeline));
    std::erase_if(s.retiredPipelines, [pipeline](const RetiredPipeline& entry) { return entry.pipeline == pipeline; });
    // Without this, translatePipeline could still hand out the destroyed build.
    std::erase_if(s.pipelineReplacements, [pipeline](const auto& entry) { return entry.second == pipeline; });
}

// Compiles both stages, checks them against the config and builds the pipeline with its layouts.
// It returns null, with the reason printed, when a shader fails or does not fit. With reload set,
// an unreadable file counts as such a failure instead of ending the run. The caller records the
// handle in the tables of known or replaced pipelines.
VkPipeline buildGraphicsPipeline(const CrvGraphicsPipelineConfig& config, bool shadersFromMemory, bool reload = false)
{
    auto& s = state();
    // Checked for both sources: a build from memory needs the device as much as one from files.
    requireInitialized();

    const ShaderStage vertex =
        shadersFromMemory
            ? createShaderStage(config.vertexShader, "vertex shader from memory", VK_SHADER_STAGE_VERTEX_BIT)
            : loadShaderFile(config.vertexShader, VK_SHADER_STAGE_VERTEX_BIT, !reload);
    // Nothing has been created yet, so there is nothing to release.
    if (!vertex.module) return VK_NULL_HANDLE;
    const ShaderStage fragment =
        shadersFromMemory
            ? createShaderStage(config.fragmentShader, "fragment shader from memory", VK_SHADER_STAGE_FRAGMENT_BIT)
            : loadShaderFile(config.fragmentShader, VK_SHADER_STAGE_FRAGMENT_BIT, !reload);
    // Either the fragment stage failed or the two do not fit the config. The vertex module exists
    // in both cases, the fragment module maybe not.
    if (!fragment.module || !shadersFitPipeline({&vertex, &fragment}, config)) {
        s.device.destroyShaderModule(vertex.module);
        if (fragment.module) s.device.destroyShaderModule(fragment.module);
        return VK_NULL_HANDLE;
    }
    std::array stages{vertex.info, fragment.info};
    std::vector<vk::SpecializationMapEntry> specializationEntries;
    // Constant number n gets id n and byte offset 4n: three constants have ids 0, 1 and 2 at
    // offsets 0, 4 and 8, 12 bytes in all. The shader's constant ids must count up from 0 in the
    // same order.
    for (uint32_t id = 0; id < config.fragmentSpecializationConstants.size(); ++id) {
        specializationEntries.emplace_back(id, id * static_cast<uint32_t>(sizeof(uint32_t)), sizeof(uint32_t));
    }
    const vk::SpecializationInfo specialization(static_cast<uint32_t>(specializationEntries.size()),
                                                specializationEntries.data(),
                                                config.fragmentSpecializationConstants.size() * sizeof(uint32_t),
                                                config.fragmentSpecializationConstants.data());
    // Index 1 is the fragment stage, and the vertex stage gets no constants. The info points at
    // locals and at the config, which live until the pipeline has been created.
    if (!specializationEntries.empty()) stages[1].pSpecializationInfo = &specialization;

    // The casts rely on the C++ wrappers having the same layout as the C structs in the config.
    const vk::PipelineVertexInputStateCreateInfo vertexInput(
        {}, static_cast<uint32_t>(config.vertexBindingDescriptions.size()),
        reinterpret_cast<const vk::VertexInputBindingDescription*>(config.vertexBindingDescriptions.data()),
        static_cast<uint32_t>(config.vertexAttributeDescriptions.size()),
        reinterpret_cast<const vk::VertexInputAttributeDescription*>(config.vertexAttributeDescriptions.data()));
    // Three vertices make a triangle, and none are shared between neighbours by primitive restart.
    const vk::PipelineInputAssemblyStateCreateInfo inputAssembly({}, vk::PrimitiveTopology::eTriangleList, VK_FALSE);
    // Viewport and scissor are set per frame from the swapchain's extent, so pipelines survive its rebuilds.
    const vk::PipelineViewportStateCreateInfo viewportState({}, 1, nullptr, 1, nullptr);
    const std::array dynamicStates{vk::DynamicState::eViewport, vk::DynamicState::eScissor};
    const vk::PipelineDynamicStateCreateInfo dynamicState({}, static_cast<uint32_t>(dynamicStates.size()),
                                                          dynamicStates.data());
    // Counter-clockwise triangles are the front faces, which gives the config's cull mode its
    // meaning.
    const vk::PipelineRasterizationStateCreateInfo rasterization(
        {}, VK_FALSE, VK_FALSE, static_cast<vk::PolygonMode>(config.polygonMode),
        static_cast<vk::CullModeFlags>(config.cullMode), vk::FrontFace::eCounterClockwise, VK_FALSE, 0.0f, 0.0f, 0.0f,
        1.0f);
    const vk::PipelineMultisampleStateCreateInfo multisample({}, vk::SampleCountFlagBits::e1, VK_FALSE, 0.0f, nullptr,
                                                             VK_FALSE, VK_FALSE);
    // Without a depth attachment test and write are both off, whatever the config says. With one,
    // a fragment must be strictly nearer, so a second surface at the same depth is not drawn.
    const vk::PipelineDepthStencilStateCreateInfo depthStencil(
        {}, s.hasDepthAttachment, s.hasDepthAttachment && config.depthWrite, vk::CompareOp::eLess, VK_FALSE, VK_FALSE,
        {}, {}, 0.0f, 0.0f);
    vk::PipelineColorBlendAttachmentState blendAttachment;
    // Has to be set with blending off as well: the default mask is empty and would write no colour
    // at all.
    blendAttachment.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                     vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
    // Ordinary blending by the source's alpha. With alpha 0.25 the colour becomes a quarter of the
    // new plus three quarters of the old. Alpha goes through the same factors, so over a stored 1
    // it becomes 0.0625 + 0.75 = 0.8125.
    if (config.alphaBlending) {
        blendAttachment.blendEnable = VK_TRUE;
        blendAttachment.srcColorBlendFactor = vk::BlendFactor::eSrcAlpha;
        blendAttachment.dstColorBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
        blendAttachment.colorBlendOp = vk::BlendOp::eAdd;
        blendAttachment.srcAlphaBlendFactor = vk::BlendFactor::eSrcAlpha;
        blendAttachment.dstAlphaBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
        blendAttachment.alphaBlendOp = vk::BlendOp::eAdd;
    }
    const vk::PipelineColorBlendStateCreateInfo colorBlend({}, VK_FALSE, vk::LogicOp::eClear, 1, &blendAttachment,
                                                           {0.0f, 0.0f, 0.0f, 0.0f});

    // Held by unique handles from the start, so a throw before the table takes them over releases
    // them.
    PipelineLayoutPair layouts;
    layouts.descriptorSetLayout = s.device.createDescriptorSetLayoutUnique(vk::DescriptorSetLayoutCreateInfo(
        {}, static_cast<uint32_t>(config.descriptorSetLayoutBindings.size()),
        reinterpret_cast<const vk::DescriptorSetLayoutBinding*>(config.descriptorSetLayoutBindings.data())));
    // One descriptor set, number 0, and no push constants, which is what pipelineInterfaceOf tells
    // the shader check.
    layouts.pipelineLayout = s.device.createPipelineLayoutUnique(
        vk::PipelineLayoutCreateInfo({}, 1, &layouts.descriptorSetLayout.get(), 0, nullptr));

    const vk::GraphicsPipelineCreateInfo pipelineInfo(
        {}, static_cast<uint32_t>(stages.size()), stages.data(), &vertexInput, &inputAssembly, nullptr, &viewportState,
        &rasterization, &multisample, &depthStencil, &colorBlend, &dynamicState, layouts.pipelineLayout.get(),
        s.renderPass.get(), 0, nullptr, -1);
    // The shared cache is both read and filled here, so a reload with unchanged shaders can be
    // served from it.
    const VkPipeline pipeline = s.device.createGraphicsPipeline(s.pipelineCache.get(), pipelineInfo).value;

    // Modules are needed only while the pipeline is being created.
    s.device.destroyShaderModule(vertex.module);
    s.device.destroyShaderModule(fragment.module);
    // Stored under the new build's own handle, where crvGetPipelineLayout looks after translating
    // the caller's handle.
    s.pipelineLayouts[handleKey(pipeline)] = std::move(layouts);
    return pipeline;
}

void hotReloadKeyCallback(GLFWwindow* /*window*/, int key, int scancode, int action, int mods)
{
    auto& s = state();
    // Acts on the key's release, and the modifiers must match exactly: with one more held down
    // nothing reloads.
    if (action == GLFW_RELEASE && key == s.hotReloadKey && mods == s.hotReloadMods) crvHotReloadPipelines();
    // Called for each key event, the reload key's included, so the application's handling goes on
    // as before.
    if (s.previousKeyCallback != nullptr) s.previousKeyCallback(s.window, key, scancode, action, mods);
}

}  // namespace

// Builds a pipeline and remembers how, so that it can be rebuilt later. A failure ends the run
// here, unlike at a hot reload. The returned handle stays valid for the caller across reloads, as
// long as it is used through the functions of this section.
VkPipeline crvCreateGraphicsPipeline(const CrvGraphicsPipelineConfig& config, bool shadersFromMemory)
{
    const VkPipeline pipeline = buildGraphicsPipeline(config, shadersFromMemory);
    if (pipeline == VK_NULL_HANDLE) {
        failWithError(
            "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!");
    }
    // The shader strings are copied into the record, while the config copy still holds the
    // caller's pointers until a reload replaces them.
    state().knownPipelines[handleKey(pipeline)] =
        KnownPipeline{shadersFromMemory, config.fragmentShader, config.vertexShader, config};
    return pipeline;
}

// Takes the handle given at creation and destroys the build now standing for it. It does not wait
// for the device, so the caller makes sure that no frame still uses the pipeline. Builds retired
// earlier stay queued and go in their own time.
void crvDestroyGraphicsPipeline(VkPipeline pipeline)
{
    requireInitializedForDestroy();
    auto& s = state();
    // Translated first, while the replacement entry still exists. Destroying the original handle
    // instead would hit a build that may already be gone.
    retireDestroyPipeline(translatePipeline(pipeline));
    s.knownPipelines.erase(handleKey(pipeline));
    s.pipelineReplacements.erase(handleKey(pipeline));
}

// The layout of the current build. A hot reload makes a new one and the old one goes with its
// pipeline, so ask again after a reload instead of keeping it.
VkPipelineLayout crvGetPipelineLayout(VkPipeline pipeline)
{
    const auto found = state().pipelineLayouts.find(handleKey(translatePipeline(pipeline)));
    if (found == state().pipelineLayouts.end()) {
        failWithError(
            "Couldn't find the VkPipeline passed to crvBindDescriptorSetToPipeline. Is it a valid handle and has "
            "it been created with crvCreateGraphicsPipeline(...)?");
    }
    return found->second.pipelineLayout.get();
}

// Binds into the newest command buffer as set 0, with no dynamic offsets, so it has to be called
// between the start and the end of recording.
void crvBindDescriptorSetToPipeline(VkDescriptorSet descriptorSet, VkPipeline pipeline)
{
    const VkCommandBuffer commandBuffer = crvGetCurrentCommandBuffer();
    const VkPipelineLayout layout = crvGetPipelineLayout(pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &descriptorSet, 0, nullptr);
}

// Pipelines made here must be bound through this call. vkCmdBindPipeline with the original handle
// would miss a reload, and would name a destroyed pipeline some frames later.
void crvCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline)
{
    vkCmdBindPipeline(commandBuffer, bindPoint, translatePipeline(pipeline));
}

void crvEnablePipelineHotReloading(GLFWwindow* window, int key, int mods)
{
    auto& s = state();
    s.window = window;
    s.hotReloadKey = key;
    s.hotReloadMods = mods;
    const GLFWkeyfun previous = glfwSetKeyCallback(window, hotReloadKeyCallback);
    // On a second call GLFW returns this code's own callback as the previous one. Storing it would
    // make hotReloadKeyCallback call itself without end.
    if (previous != hotReloadKeyCallback) s.previousKeyCallback = previous;
}

// Rebuilds the known pipelines from their records and puts each new build in the old one's place,
// without waiting for the device. The callers' handles stay the same. A pipeline whose shaders
// fail keeps its present build.
void crvHotReloadPipelines()
{
    auto& s = state();
    logInfo("About to hot-reload " << s.knownPipelines.size() << " known graphics pipelines...");
    for (auto& [key, record] : s.knownPipelines) {
        // The pointers the caller passed at creation may be gone, so both are set to the record's
        // own strings before the build reads them.
        record.config.vertexShader = record.vertexShader.c_str();
        record.config.fragmentShader = record.fragmentShader.c_str();
        const VkPipeline rebuilt = buildGraphicsPipeline(record.config, record.shadersFromMemory, true);
        if (rebuilt == VK_NULL_HANDLE) continue;
        // The key was made from this very handle, so turning it back is exact.
        const auto original = reinterpret_cast<VkPipeline>(key);  // NOLINT(performance-no-int-to-ptr): see above
        // Translated before the next line overwrites the entry, otherwise the new build would be
        // the one retired. On a first reload this is the original handle, later the previous
        // replacement.
        s.retiredPipelines.push_back({translatePipeline(original), s.frameCounter + 1});
        // Stored under the original handle's key, so the next lookup leads straight to the newest
        // build.
        s.pipelineReplacements[key] = rebuilt;
    }
}

// ==== Section: Buffers and images with backing memory ====

namespace {

// Makes a 2D image with a full mip chain, binds memory to it and puts that memory in the state's
// table. The image starts in the undefined layout, so it needs a transition before use. The mip
// levels are allocated, not filled.
VkImage createImageWithBackingMemory(vk::PhysicalDevice physicalDevice, vk::Device device, uint32_t width,
                                     uint32_t height, VkFormat format, VkImageUsageFlags usage, uint32_t arrayLayers,
                                     VkImageCreateFlags flags)
{
    const vk::ImageCreateInfo imageInfo(
        static_cast<vk::ImageCreateFlags>(flags), vk::ImageType::e2D, static_cast<vk::Format>(format),
        vk::Extent3D(width, height, 1), crvGetFullMipLevelCount(width, height), arrayLayers,
        vk::SampleCountFlagBits::e1, vk::ImageTiling::eOptimal, static_cast<vk::ImageUsageFlags>(usage),
        vk::SharingMode::eExclusive, 0, nullptr, vk::ImageLayout::eUndefined);
    const vk::Image image = device.createImage(imageInfo);
    const vk::MemoryRequirements requirements = device.getImageMemoryRequirements(image);
    // The size and the permitted memory types come from the image's requirements, as optimal
    // tiling leaves its real size to the driver.
    vk::UniqueDeviceMemory memory = device.allocateMemoryUnique(vk::MemoryAllocateInfo(
        requirements.size, crvRequireImageMemoryType(physicalDevice.getMemoryProperties(), requirements)));
    device.bindImageMemory(image, memory.get(), 0);
    // The table now owns the memory, and it stays allocated until
    // crvDestroyImageAndItsBackingMemory erases the entry.
    state().imageMemories[handleKey(static_cast<VkImage>(image))] = std::move(memory);
    return image;
}

// The one destroy of a buffer or image made with its own tracked memory: fatal before initialisation or for a
// null handle; the handle is destroyed, then its memory is freed when the table holds it (a warning otherwise).
// In that order: memory freed while a buffer or image is still bound to it leaves the object referring to freed
// memory, which a driver may still touch when the object goes.
template <typename Handle>
void destroyTrackedResource(Handle handle)
{
    // Chooses the messages, the destroy call and the table at compile time, so the two public
    // functions share one order of steps.
    constexpr bool isBuffer = std::is_same_v<Handle, VkBuffer>;
    requireInitializedForDestroy();
    if (handle == VK_NULL_HANDLE) {
        if constexpr (isBuffer) {
            failWithError("Invalid buffer handle passed to crvDestroyHostCoherentBufferAndItsBackingMemory(...)");
        } else {
            failWithError("Invalid image handle passed to crvDestroyImageAndItsBackingMemory(...)");
        }
    }
    auto& s = state();
    if constexpr (isBuffer) {
        s.device.destroyBuffer(handle);
    } else {
        s.device.destroyImage(handle);
    }
    // Both tables have the same type, so this is a reference to the chosen one, not a copy.
    auto& memories = isBuffer ? s.bufferMemories : s.imageMemories;
    // Erasing the entry frees the memory through its unique handle. A result of 0 means that
    // nothing was tracked under this handle.
    if (memories.erase(handleKey(handle)) == 0) {
        if constexpr (isBuffer) {
            logWarning(
                "VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created this buffer with "
                "crvCreateHostCoherentBufferWithBackingMemory(...)? Are you sure that you haven't already destroyed "
                "this VkBuffer?");
        } else {
            logWarning(
                "VkDeviceMemory for the given VkImage not found. Are you sure that you have created this buffer with "
                "crvCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you haven't already destroyed "
                "this VkImage?");
        }
    }
}

}  // namespace

// Makes a buffer the host can write to without flushing, and records its memory under the buffer's
// handle, where the copy and destroy functions find it.
VkBuffer crvCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage)
{
    requireInitialized();
    auto& s = state();
    const vk::Buffer buffer = s.device.createBuffer(vk::BufferCreateInfo(
        {}, size, static_cast<vk::BufferUsageFlags>(usage), vk::SharingMode::eExclusive, 0, nullptr));
    const vk::MemoryRequirements requirements = s.device.getBufferMemoryRequirements(buffer);
    const uint32_t memoryType =
        crvRequireHostCoherentMemoryType(s.physicalDevice.getMemoryProperties(), size, requirements);
    // The driver may need more than was asked for: a buffer of 100 bytes whose requirements say
    // 256 gets 256.
    vk::UniqueDeviceMemory memory =
        s.device.allocateMemoryUnique(vk::MemoryAllocateInfo(std::max(size, requirements.size), memoryType));
    s.device.bindBufferMemory(buffer, memory.get(), 0);
    s.bufferMemories[handleKey(static_cast<VkBuffer>(buffer))] = std::move(memory);
    return buffer;
}

// Makes the buffer and fills it from the start. The transfer-destination usage is added to
// whatever the caller asked for.
VkBuffer crvCreateHostCoherentBufferAndUploadData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage)
{
    const VkBuffer buffer =
        crvCreateHostCoherentBufferWithBackingMemory(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    crvCopyDataIntoHostCoherentBuffer(buffer, 0, data, static_cast<size_t>(size));
    return buffer;
}

void crvCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, size_t size)
{
    crvCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
}

void crvCopyDataIntoHostCoherentBuffer(VkBuffer buffer, size_t offset, const void* data, size_t size)
{
    requireInitialized();
    if (buffer == VK_NULL_HANDLE)
        failWithError("Invalid buffer handle passed to crvCopyDataIntoHostCoherentBuffer(...)");
    auto& s = state();
    // Buffers made elsewhere have no entry here, so there is no memory to map and the call is
    // fatal.
    const auto found = s.bufferMemories.find(handleKey(buffer));
    if (found == s.bufferMemories.end()) {
        failWithError(
            "Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the buffer "
            "via crvCreateHostCoherentBufferWithBackingMemory(...)?");
    }
    // Maps from the start of the memory to the end of the data: offset 64 with 16 bytes maps 80.
    // The sum must not be zero or pass the end of the allocation, and the memory must not be
    // mapped already.
    void* mapped = s.device.mapMemory(found->second.get(), 0, offset + size);
    std::memcpy(static_cast<char*>(mapped) + offset, data, size);
    // Being host-coherent, the memory needs no flush. The caller still keeps the device from
    // reading the range while it is being written.
    s.device.unmapMemory(found->second.get());
}

void crvDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer)
{
    destroyTrackedResource(buffer);
}

uint32_t crvGetFullMipLevelCount(uint32_t width, uint32_t height)
{
    // The number of times the longer side can be halved down to 1, plus one: 1024x512 gives 11
    // levels, 1000x600 gives 10 and 1x1 gives 1.
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

// Takes the device as arguments and does not check for initialisation. The memory still goes into
// the framework's table, so the image has to be destroyed through the initialised framework with
// the same device.
VkImage crvCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage)
{
    return createImageWithBackingMemory(physicalDevice, device, width, height, format, usage, 1, 0);
}

// The same on the framework's own device, with array layers and creation flags, as a cube map
// needs them.
VkImage crvCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags)
{
    requireInitialized();
    return createImageWithBackingMemory(state().physicalDevice, state().device, width, height, format, usage,
                                        arrayLayers, flags);
}

void crvDestroyImageAndItsBackingMemory(VkImage image)
{
    destroyTrackedResource(image);
}

// Allocates memory with the wanted properties and hands the plain handle to the caller, who frees
// it. Unlike the memory of the functions above, it enters no table.
VkDeviceMemory crvAllocateDeviceMemory(VkDeviceSize size, const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags flags)
{
    const VkMemoryAllocateInfo allocateInfo{
        .sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
        .pNext = nullptr,
        .allocationSize = std::max(size, requirements.size),
        .memoryTypeIndex =
            crvRequireBufferMemoryType(state().physicalDevice.getMemoryProperties(), size, requirements, flags),
    };
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = vkAllocateMemory(state().device, &allocateInfo, nullptr, &memory);
    // Negative codes are Vulkan's errors. The message carries the size, alignment and memory
    // types, because the result code alone says little about which request failed.
    if (result < 0) {
        taldor_log::failVulkan(result,
                               "vkAllocateMemory of " + std::to_string(size) + " bytes (alignment " +
                                   std::to_string(requirements.alignment) + ", memory types " +
                                   std::to_string(requirements.memoryTypeBits) + ")",
                               __FILE__, __LINE__);
    }
    return memory;
}

// ==== Section: DDS image loading ====

namespace {

// The whole parsed file beside the format and size of the one level asked for.
struct LoadedDdsLevel {
    dds::DdsImage image;
    CrvDdsImageLevelInfo info{};
};

// Gives BC1, BC2 and BC3 files an sRGB format whether or not they are marked so: BC3 UNORM is
// reported as BC3 SRGB, and sampling then decodes it to linear. Other formats become undefined,
// which loadDdsLevel refuses.
VkFormat reportedDdsFormat(uint32_t fileFormat)
{
    switch (fileFormat) {
    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK: return VK_FORMAT_BC1_RGB_SRGB_BLOCK;
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK: return VK_FORMAT_BC2_SRGB_BLOCK;
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK: return VK_FORMAT_BC3_SRGB_BLOCK;
    default: return VK_FORMAT_UNDEFINED;
    }
}

// Reads the file and checks that the level exists and the format is supported. Each failure ends
// the run, so what comes back can be used without further checks.
LoadedDdsLevel loadDdsLevel(const char* path, uint32_t level)
{
    std::string refusal;
    std::optional<dds::DdsImage> image = dds::loadDdsFile(path, &refusal);
    // The reader's own reason comes first, as the fatal line below names just the path.
    if (!refusal.empty()) logError(refusal);
    if (!image || image->levels.empty())
        failWithError("Unable to load DDS image file from path[" << printableText(path) << "]");
    // The subtraction cannot wrap, since an empty list was refused above. A file with one level
    // accepts level 0 and refuses 1.
    if (level > image->levels.size() - 1) {
        failWithError("The specificed level["
                      << level << "] is not available in the DDS image file at path[" << path
                      << "]. Your are probably trying to load a level > 0 from a file which does "
                         "not contain mipmap levels.");
    }
    const dds::DdsLevel& chosen = image->levels[level];
    const VkFormat format = reportedDdsFormat(image->format);
    if (format == VK_FORMAT_UNDEFINED) {
        failWithError("Unable to load DDS image file [" << printableText(path) << "] due to an unsupported format.");
    }
    return {std::move(*image), {format, {chosen.width, chosen.height}}};
}

}  // namespace

// Loads the file anew for this answer, so asking for several levels one by one reads it several
// times.
CrvDdsImageLevelInfo crvGetDdsImageInfo(const char* path)
{
    return loadDdsLevel(path, 0).info;
}

CrvDdsImageLevelInfo crvGetDdsImageLevelInfo(const char* path, uint32_t level)
{
    return loadDdsLevel(path, level).info;
}

// Puts the bytes of one mip level at the start of a new host-coherent buffer, ready to be copied
// into an image. The caller releases it with crvDestroyHostCoherentBufferAndItsBackingMemory.
VkBuffer crvLoadDdsImageLevelIntoHostCoherentBuffer(const char* path, uint32_t level)
{
    // Opened first just to be checked, against a limit of 3 GiB, and closed again when this
    // statement ends. The loading below opens the file for itself.
    if (const ReadableFile file = openForReading(path, "The texture file", std::uint64_t(3) << 30); !file.isOpen()) {
        // A missing file gets the fatal line alone, while other refusals are explained first.
        if (!file.missing()) logError(file.refusal());
        failWithError("Unable to load file[" << printableText(path) << "].");
    }
    logInfo("Loading DDS image file from path[" << printableText(path) << "]...");
    const LoadedDdsLevel loaded = loadDdsLevel(path, level);
    // loadDdsLevel has already refused a level that is not in the file, so the clamp leaves the
    // index as it is.
    const dds::DdsLevel& bytes = loaded.image.levels[std::min<size_t>(level, loaded.image.levels.size() - 1)];
    // Sized for this one level. The source usage allows the copy into an image later.
    const VkBuffer buffer = crvCreateHostCoherentBufferWithBackingMemory(
        bytes.size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // The file's levels lie in one block of data, and the level's offset picks out its part.
    crvCopyDataIntoHostCoherentBuffer(buffer, 0, loaded.image.data.data() + bytes.offset, bytes.size);
    return buffer;
}
