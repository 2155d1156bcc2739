// Start-up of the window and the Vulkan device, up to the framework's initialisation.
#include "Startup.h"

#include "Corvane.h"
#include "DisplayLoss.h"
#include "HelperFunctions.h"
#include "Log.h"
#include "PathUtils.h"
#include "SelectionRules.h"
#include "WindowErrors.h"
#include "WindowIcon.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>

namespace {

// Set by createDevice when the extension is among those it enables, and cleared again by
// lookUpSynchronization2Barrier if the function cannot be found. Once startUp has returned, true
// therefore means that the pointer below is not null.
bool gSynchronization2Enabled = false;
PFN_vkCmdPipelineBarrier2KHR gCmdPipelineBarrier2 = nullptr;

// The error callback is set before glfwInit, which GLFW allows, so that a failing initialisation
// is reported through it as well. The hints come after glfwInit, which resets them to their
// defaults, and before glfwCreateWindow, which reads them.
GLFWwindow* openWindow(const GameSettings& settings)
{
    glfwSetErrorCallback(glfwErrorCallback);
    if (glfwInit() != GLFW_TRUE) failWithError("Failed to init GLFW");
    // There is no X display to ask for before glfwInit, and watchDisplayConnection would then
    // return without installing its handlers. Done before the window is created, it also covers a
    // connection lost during that step.
    watchDisplayConnection();

    // GLFW would otherwise create an OpenGL context for the window, and a window with a context
    // cannot be given a Vulkan surface.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    // The window's class names the menu entry (org.taldor.taldor.desktop), so that a desktop links the two.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "org.taldor.taldor");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "taldor");
    // A negative size would fail an assertion inside the window system; refuse it here, with the values read.
    if (const std::string problem = windowSizeProblem(settings); !problem.empty()) failWithError(problem);
    // A monitor makes the window fullscreen on it; null makes an ordinary window of the given
    // size.
    GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(),
                                          settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (window == nullptr) {
        logInfo("If your program reaches this point, that means two things:");
        logInfo("1) Project setup was successful. Everything is working fine.");
        logInfo("2) You haven't implemented Subtask 1.2, which is creating a window with GLFW.");
        failWithError("No GLFW window created.");
    }
    setWindowIcon(window);
    return window;
}

// Names the system does not offer are left out of the request, since vkCreateInstance refuses the
// whole call for a single unknown extension or layer. The vectors hold only pointers to the names,
// so the strings must stay valid until the call is done.
VkInstance createInstance()
{
    VkApplicationInfo applicationInfo{};
    applicationInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    applicationInfo.pApplicationName = "TALDOR_VK_Solution";
    applicationInfo.applicationVersion = applicationVersion;
    applicationInfo.pEngineName = "TALDOR_VK_Library";
    applicationInfo.engineVersion = engineVersion;
    // In this version the synchronization2 and renderpass2 functions are not part of the core,
    // which is why createDevice asks for them as KHR extensions.
    applicationInfo.apiVersion = VK_API_VERSION_1_1;

    // The window system's names, then the framework's, each kept when offered (one question for all).
    std::vector<const char*> wanted;
    uint32_t windowExtensionCount = 0;
    const char** windowExtensions = glfwGetRequiredInstanceExtensions(&windowExtensionCount);
    // On failure GLFW returns null and a count of 0, which makes this an empty range and adds
    // nothing.
    wanted.insert(wanted.end(), windowExtensions, windowExtensions + windowExtensionCount);
    uint32_t frameworkExtensionCount = 0;
    const char** frameworkExtensions = crvGetRequiredInstanceExtensions(&frameworkExtensionCount);
    wanted.insert(wanted.end(), frameworkExtensions, frameworkExtensions + frameworkExtensionCount);
    std::vector<const char*> extensions;
    appendInstanceExtensionsIfSupported(wanted, extensions);
    std::vector<const char*> layers;
    // An optional layer: where it is not installed the list stays empty and the instance is
    // created without validation.
    appendInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);

    // The framework's messenger exists only after start-up; chained here, instance creation and destruction
    // report through the same console lines.
    const bool debugUtils = std::any_of(extensions.begin(), extensions.end(), [](const char* name) {
        return std::strcmp(name, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0;
    });
    // A named local and not a temporary, because pNext below points at it and it has to live until
    // vkCreateInstance returns.
    const VkDebugUtilsMessengerCreateInfoEXT messengerInfo = crvGetDebugMessengerCreateInfo();

    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // The structure may be chained only when its extension is enabled, hence the search through
    // the names that were kept and not through the wanted ones.
    createInfo.pNext = debugUtils ? &messengerInfo : nullptr;
    createInfo.pApplicationInfo = &applicationInfo;
    createInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    createInfo.ppEnabledLayerNames = layers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();

    VkInstance instance = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateInstance(&createInfo, nullptr, &instance), "vkCreateInstance");
    if (instance == VK_NULL_HANDLE) failWithError("No VkInstance created or handle not assigned.");
    return instance;
}

// Reports device, swapchain and depth-image creation until the framework's own messenger takes over; null when
// the instance has no debug-utils entry points.
VkDebugUtilsMessengerEXT createStartupMessenger(VkInstance instance)
{
    // The loader does not export extension functions for direct linking, so this one is looked up
    // by name through the instance. A null result is no error here: the null handle returned then
    // is accepted by destroyStartupMessenger.
    const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr) return VK_NULL_HANDLE;
    const VkDebugUtilsMessengerCreateInfoEXT info = crvGetDebugMessengerCreateInfo();
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    failOnVulkanError(create(instance, &info, nullptr, &messenger), "vkCreateDebugUtilsMessengerEXT (start-up)");
    return messenger;
}

// Must run while the instance is alive, since both the lookup and the call go through it. A null
// messenger is skipped, so the caller can pass on whatever createStartupMessenger returned.
void destroyStartupMessenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger)
{
    const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr && messenger != VK_NULL_HANDLE) destroy(instance, messenger, nullptr);
}

// Vulkan's usual pair of calls: the first asks for the number of devices, the second fills the
// array.
VkPhysicalDevice choosePhysicalDevice(VkInstance instance, VkSurfaceKHR surface)
{
    uint32_t count = 0;
    failOnVulkanError(vkEnumeratePhysicalDevices(instance, &count, nullptr), "vkEnumeratePhysicalDevices");
    if (count == 0) failWithError("Vulkan does not recognize any physical devices.");
    std::vector<VkPhysicalDevice> physicalDevices(count);
    failOnVulkanError(vkEnumeratePhysicalDevices(instance, &count, physicalDevices.data()),
                      "vkEnumeratePhysicalDevices");
    // The second call writes back how many handles it filled in. If that is fewer than announced,
    // the null entries left at the end are cut off before the selection sees them.
    physicalDevices.resize(count);

    const uint32_t index = selectPhysicalDeviceIndex(physicalDevices, surface);
    // An index past the end is turned into a null handle, so a selection that found nothing ends
    // in the same error as a null entry. With two devices, 0 and 1 are valid and 2 fails.
    const VkPhysicalDevice chosen = index < physicalDevices.size() ? physicalDevices[index] : VK_NULL_HANDLE;
    if (chosen == VK_NULL_HANDLE) failWithError("No VkPhysicalDevice selected or handle not assigned.");
    return chosen;
}

// Only the range of the selected index is checked here, against the number of families the device
// reports: with three families, 0 to 2 pass. The device gets its single queue from this family,
// and the same index later goes to the swapchain and the framework.
uint32_t chooseQueueFamily(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    const uint32_t index = selectQueueFamilyIndex(physicalDevice, surface);
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    if (index >= familyCount) failWithError("Invalid queue family index selected.");
    return index;
}

// Creates the logical device with one queue. As for the instance, only supported extensions are
// requested; the flag for synchronization2 is derived from the list that results, so it says what
// is really enabled on the device.
VkDevice createDevice(VkPhysicalDevice physicalDevice, uint32_t queueFamilyIndex)
{
    std::vector<const char*> extensions;
    appendDeviceExtensionIfSupported(VK_KHR_SWAPCHAIN_EXTENSION_NAME, physicalDevice, extensions);
    appendDeviceExtensionIfSupported(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME, physicalDevice, extensions);
    appendDeviceExtensionIfSupported(VK_KHR_CREATE_RENDERPASS_2_EXTENSION_NAME, physicalDevice, extensions);
    // The names are compared by content: equal strings need not share an address.
    for (const char* name : extensions) {
        if (std::strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) == 0) gSynchronization2Enabled = true;
    }

    // The queue description keeps a pointer to this value, so it must outlive vkCreateDevice.
    // Priorities run from 0 to 1 and rank the queues of one device against each other, which has
    // no effect with a single queue.
    const float queuePriority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &queuePriority;

    // Line polygon mode for the wireframe pipelines is the only optional feature the game uses.
    VkPhysicalDeviceFeatures features{};
    // The chosen physical device has to offer this feature: vkCreateDevice fails with
    // VK_ERROR_FEATURE_NOT_PRESENT for one that it lacks.
    features.fillModeNonSolid = VK_TRUE;

    VkPhysicalDeviceSynchronization2FeaturesKHR synchronization2Features{};
    synchronization2Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    synchronization2Features.synchronization2 = VK_TRUE;

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // Enabling the extension does not switch the feature on; this structure in the chain does. It
    // is left out when the extension is not enabled, as a device need not know the structure then.
    createInfo.pNext = gSynchronization2Enabled ? &synchronization2Features : nullptr;
    createInfo.queueCreateInfoCount = 1;
    createInfo.pQueueCreateInfos = &queueInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.pEnabledFeatures = &features;

    VkDevice device = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateDevice(physicalDevice, &createInfo, nullptr, &device), "vkCreateDevice");
    if (device == VK_NULL_HANDLE) failWithError("No VkDevice created or handle not assigned.");
    return device;
}

// Runs after createDevice, because it needs both the device and the flag set there. If the
// function is not found the flag is taken back, so that a caller testing only
// synchronization2Enabled() does not go on to call a null pointer.
void lookUpSynchronization2Barrier(VkDevice device)
{
    if (!gSynchronization2Enabled) return;
    gCmdPipelineBarrier2 =
        reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetDeviceProcAddr(device, "vkCmdPipelineBarrier2KHR"));
    if (gCmdPipelineBarrier2 == nullptr) gSynchronization2Enabled = false;
}

// Reads the surface, its format, the queue family and the device from the context, so these must
// be filled in first. The extent must already suit the surface's limits and must not be zero. The
// context is not changed; createSwapchainAndImages stores the result.
VkSwapchainKHR createSwapchain(const GameContext& context, VkExtent2D extent,
                               const VkSurfaceCapabilitiesKHR& capabilities, VkImageUsageFlags usage,
                               VkSwapchainKHR oldSwapchain)
{
    VkSwapchainCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = context.surface;
    // A lower bound only: the driver may create more images, so their number is asked for after
    // creation.
    createInfo.minImageCount = capabilities.minImageCount;
    createInfo.imageFormat = context.surfaceFormat.format;
    createInfo.imageColorSpace = context.surfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = usage;
    // The images belong to one queue family at a time, which suits a device with a single queue.
    // Vulkan ignores the two family fields below in this mode.
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.queueFamilyIndexCount = 1;
    createInfo.pQueueFamilyIndices = &context.queueFamilyIndex;
    createInfo.preTransform = capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // The one present mode that Vulkan requires every presenting device to support, so no query is
    // needed before asking for it.
    createInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    createInfo.clipped = VK_TRUE;
    // Null at start-up. On a rebuild this retires the old swapchain, which lets the new one take
    // over the same surface; the old handle still has to be destroyed by the caller.
    createInfo.oldSwapchain = oldSwapchain;

    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateSwapchainKHR(context.device, &createInfo, nullptr, &swapchain), "vkCreateSwapchainKHR");
    if (swapchain == VK_NULL_HANDLE) failWithError("No VkSwapchainKHR created or handle not assigned.");
    return swapchain;
}

// Used by both startUp and rebuildSwapchain, so the framework gets the same kind of description
// each time. There is one entry per swapchain image, in the order Vulkan returned them, and all
// entries share the single depth image. The swapchain, its images and the depth image must
// therefore be in the context before the call.
CrvSwapchainConfig describeSwapchain(const GameContext& context, const GameSettings& settings)
{
    CrvSwapchainConfig config;
    config.swapchainHandle = context.swapchain;
    config.imageExtent = context.swapchainExtent;
    for (VkImage image : context.swapchainImages) {
        CrvSwapchainFramebufferComposition composition;
        composition.colorAttachmentImageDetails.imageHandle = image;
        composition.colorAttachmentImageDetails.imageFormat = context.surfaceFormat.format;
        composition.colorAttachmentImageDetails.imageUsage = context.swapchainUsage;
        composition.colorAttachmentImageDetails.clearValue.color = swapchainClearColor;
        // Without depth test the details stay empty and the framework renders colour only.
        if (settings.depthtest) {
            composition.depthAttachmentImageDetails.imageHandle = context.depthImage;
            composition.depthAttachmentImageDetails.imageFormat = VK_FORMAT_D32_SFLOAT;
            composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            // A depth of 1.0 is the far end of Vulkan's depth range, so a cleared pixel lies
            // behind whatever is drawn.
            composition.depthAttachmentImageDetails.clearValue.depthStencil = VkClearDepthStencilValue{1.0f, 0};
        }
        config.swapchainImages.push_back(composition);
    }
    return config;
}

// The size the swapchain should have now: the surface's own extent where it defines one, else the window's
// framebuffer size within the surface's limits.
VkExtent2D currentSwapchainExtent(const GameContext& context, const VkSurfaceCapabilitiesKHR& capabilities)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(context.window, &width, &height);
    // Clamped before the cast to unsigned: -1 would otherwise become 4294967295.
    return selection::chooseSwapchainExtent(capabilities, VkExtent2D{static_cast<uint32_t>(std::max(width, 0)),
                                                                     static_cast<uint32_t>(std::max(height, 0))});
}

// Replaces the context's swapchain and its images; returns the one it replaced (retired, still to be destroyed).
VkSwapchainKHR createSwapchainAndImages(GameContext& context, const VkSurfaceCapabilitiesKHR& capabilities,
                                        VkExtent2D extent)
{
    // Kept before the context's handle is overwritten, as it is needed both for the creation and
    // as the result. On the first call it is null and there is nothing to destroy.
    const VkSwapchainKHR oldSwapchain = context.swapchain;
    context.swapchain = createSwapchain(context, extent, capabilities, context.swapchainUsage, oldSwapchain);
    context.swapchainExtent = extent;

    uint32_t imageCount = 0;
    failOnVulkanError(vkGetSwapchainImagesKHR(context.device, context.swapchain, &imageCount, nullptr),
                      "vkGetSwapchainImagesKHR");
    // Sized for the announced count, then cut to the number of handles the second call wrote. On a
    // rebuild this also replaces the old images' handles, which are owned by the old swapchain and
    // go with it.
    context.swapchainImages.resize(imageCount);
    failOnVulkanError(
        vkGetSwapchainImagesKHR(context.device, context.swapchain, &imageCount, context.swapchainImages.data()),
        "vkGetSwapchainImagesKHR");
    context.swapchainImages.resize(imageCount);
    return oldSwapchain;
}

}  // namespace

// Returns false, with the context untouched, while there is no area to draw on; the caller can try
// again later. Otherwise the order is: wait for the device, create the new objects, move the
// framework over to them, destroy the old ones. The surface format and image usage chosen by
// startUp are kept, and only the size and the objects that depend on it change.
bool rebuildSwapchain(GameContext& context, const GameSettings& settings)
{
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(context.physicalDevice, context.surface);
    const VkExtent2D extent = currentSwapchainExtent(context, capabilities);
    // Vulkan does not allow a swapchain of zero width or height, which is what a minimised window
    // may report. Leaving before the wait and the creation keeps the current swapchain in place.
    if (extent.width == 0 || extent.height == 0) return false;

    // Nothing may still use the old images or depth image; the framework's views of them go before they do.
    failOnVulkanError(vkDeviceWaitIdle(context.device), "vkDeviceWaitIdle before the swapchain's rebuild");
    const VkSwapchainKHR oldSwapchain = createSwapchainAndImages(context, capabilities, extent);
    // Remembered because the context takes the new image in the next step, while the old one must
    // last until the framework has let go of its view.
    const VkImage oldDepthImage = context.depthImage;
    context.depthImage =
        crvCreateDeviceLocalImageWithBackingMemory(context.physicalDevice, context.device, extent.width, extent.height,
                                                   VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    // The turning point of the rebuild: until this call the framework still refers to the old
    // images, so neither the old depth image nor the old swapchain may be destroyed above it.
    crvRecreateSwapchainResources(describeSwapchain(context, settings));
    crvDestroyImageAndItsBackingMemory(oldDepthImage);
    vkDestroySwapchainKHR(context.device, oldSwapchain, nullptr);
    return true;
}

// Meaningful once startUp has run; before that it is false.
bool synchronization2Enabled()
{
    return gSynchronization2Enabled;
}

// Null unless synchronization2Enabled() is true, so that has to be tested before calling through
// the pointer.
PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2Function()
{
    return gCmdPipelineBarrier2;
}

// Fills the context step by step, each step reading what earlier ones stored: the instance is
// needed for the surface, the surface for choosing device and queue family, those for the device,
// and the device for swapchain and depth image. The framework comes last, as it is handed all of
// them.
GameContext startUp(const GameSettings& settings)
{
    GameContext context;
    // Both model files must exist before anything is opened, so a broken install fails fast.
    context.pistolObjPath = findModelFile("assets/models/pistol.obj");
    context.pistolMtlPath = findModelFile("assets/models/pistol.mtl");

    context.window = openWindow(settings);
    logInfo("Subtask 1.2 done.");

    context.instance = createInstance();
    // Made directly after the instance, so that the steps from here to the framework's
    // initialisation can report through it.
    const VkDebugUtilsMessengerEXT startupMessenger = createStartupMessenger(context.instance);
    logInfo("Subtask 1.3 done.");

    // The surface comes before the device because both the physical device and the queue family
    // are selected with it in hand.
    checkVulkanCall(glfwCreateWindowSurface(context.instance, context.window, nullptr, &context.surface),
                    "glfwCreateWindowSurface (the window's Vulkan surface)");
    if (context.surface == VK_NULL_HANDLE) failWithError("No VkSurfaceKHR created or handle not assigned.");
    logInfo("Subtask 1.4 done.");

    context.physicalDevice = choosePhysicalDevice(context.instance, context.surface);
    logInfo("Subtask 1.5 done.");

    context.queueFamilyIndex = chooseQueueFamily(context.physicalDevice, context.surface);
    logInfo("Subtask 1.6 done.");

    context.device = createDevice(context.physicalDevice, context.queueFamilyIndex);
    lookUpSynchronization2Barrier(context.device);
    // Index 0 is the only queue there is, as createDevice asks for exactly one in this family.
    vkGetDeviceQueue(context.device, context.queueFamilyIndex, 0, &context.queue);
    if (context.queue == VK_NULL_HANDLE) failWithError("No VkQueue selected or handle not assigned.");
    logInfo("Subtask 1.7 done.");

    // Stored before the swapchain is created: createSwapchain and describeSwapchain both take the
    // format from the context.
    context.surfaceFormat = selectSurfaceFormat(context.physicalDevice, context.surface);
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(context.physicalDevice, context.surface);
    context.swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Being a transfer source lets the images be copied out after rendering. It is optional, so
    // the flag is added only when the surface supports it, and start-up goes on with a warning
    // otherwise. Asking for an unsupported usage would be invalid. The result stays in the
    // context, where a rebuild finds it again.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0) {
        context.swapchainUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    } else {
        taldor_log::writeBareLine("Warning: Automatic Testing might fail, VK_IMAGE_USAGE_TRANSFER_SRC_BIT image usage "
                                  "is not supported");
    }
    // A surface with a defined extent (a fullscreen window, a window the window manager sized) accepts only
    // that extent; where it leaves the choice open, the settings' size counts.
    const VkExtent2D wanted{static_cast<uint32_t>(std::max(settings.width, 0)),
                            static_cast<uint32_t>(std::max(settings.height, 0))};
    // The returned old swapchain is null on this first call and can be ignored.
    createSwapchainAndImages(context, capabilities, selection::chooseSwapchainExtent(capabilities, wanted));
    logInfo("Subtask 1.8 done.");

    // Sized by the extent the swapchain really got, which may differ from the settings, because
    // depth and colour attachments are used together. The image is made even with the depth test
    // switched off; describeSwapchain then leaves it out.
    context.depthImage = crvCreateDeviceLocalImageWithBackingMemory(
        context.physicalDevice, context.device, context.swapchainExtent.width, context.swapchainExtent.height,
        VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);

    const CrvSwapchainConfig config = describeSwapchain(context, settings);
    // Gone before the framework makes its own, so that no message is reported twice.
    destroyStartupMessenger(context.instance, startupMessenger);
    if (!crvInitFramework(context.instance, context.surface, context.physicalDevice, context.device, context.queue,
                          context.queueFamilyIndex, config)) {
        failWithError("Failed to init framework");
    }
    logInfo("Subtask 1.9 done.");
    return context;
}
