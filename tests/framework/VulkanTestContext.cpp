// Test context: the game's start-up sequence in miniature, with a counting validation messenger of its own.
#include "VulkanTestContext.h"

#include "HelperFunctions.h"
#include "Log.h"
#include "OneTimeSubmit.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace test_support {
namespace {

// Counts for the whole process, not per context: it only grows, so a caller interested in one
// stretch of work compares the value before and after. A child made by runInChildProcess
// increments its own copy, and the parent doesn't see those messages.
uint64_t validationMessages = 0;

// Runs inside whichever Vulkan call triggered the message. It is reached both through the
// messenger created in the constructor and through the create info chained to the instance.
VKAPI_ATTR VkBool32 VKAPI_CALL countValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // The filter comes before the count, so a message kept on purpose is neither counted nor
    // printed.
    if (crvIsKeptOnPurposeValidationMessage(*data)) return VK_FALSE;
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) {
        ++validationMessages;
        std::cout << "TEST CONTEXT VALIDATION: " << (data->pMessage != nullptr ? data->pMessage : "") << '\n';
        // Flushed at once so that the line survives if the process crashes right after the
        // message.
        std::cout.flush();
    }
    // VK_FALSE lets the triggering Vulkan call go on; VK_TRUE would make it fail with a validation
    // error and change the behaviour under test.
    return VK_FALSE;
}

// Both the instance's pNext chain and the persistent messenger are built from this one
// description, so they filter alike and feed the same counter.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo()
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = countValidationMessage;
    return info;
}

// Turns a failed set-up step into a std::runtime_error whose text names the step: a failed surface
// creation reads "test context: surface".
void require(bool condition, const char* what)
{
    if (!condition) throw std::runtime_error(std::string("test context: ") + what);
}

}  // namespace

uint64_t contextValidationMessageCount()
{
    return validationMessages;
}

// Each step feeds the next: the window gives the surface, the surface takes part in choosing
// device and queue family, and those are needed for the logical device, the swapchain and finally
// the depth image. The framework itself is not started here; that is initFramework's part.
VulkanTestContext::VulkanTestContext(uint32_t width, uint32_t height) : extent{width, height}
{
    // GLFW allows this call before glfwInit, so failed initialisation attempts are logged too.
    glfwSetErrorCallback([](int code, const char* description) {
        taldor_log::writeBareLine("GLFW error " + std::to_string(code) + ": " + description);
    });
    // A virtual X server resets when its last client leaves and refuses connections meanwhile: try again briefly.
    bool initialised = false;
    // Up to 100 attempts with 20 ms between them, so about two seconds of waiting before the check
    // below gives up.
    for (int attempt = 0; attempt < 100 && !initialised; ++attempt) {
        initialised = glfwInit() == GLFW_TRUE;
        if (!initialised) usleep(20000);
    }
    require(initialised, "glfwInit");
    // Vulkan brings its own surface; a window with an OpenGL context would make
    // glfwCreateWindowSurface fail.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // Stops the user from dragging the window to another size; glfwSetWindowSize in resize still
    // works.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    window = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), "framework test", nullptr, nullptr);
    require(window != nullptr, "window");

    std::vector<const char*> extensions;
    uint32_t glfwCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    for (uint32_t i = 0; i < glfwCount; ++i) appendInstanceExtensionIfSupported(glfwExtensions[i], extensions);
    uint32_t frameworkCount = 0;
    const char** frameworkExtensions = crvGetRequiredInstanceExtensions(&frameworkCount);
    for (uint32_t i = 0; i < frameworkCount; ++i)
        appendInstanceExtensionIfSupported(frameworkExtensions[i], extensions);
    std::vector<const char*> layers;
    appendInstanceLayerIfSupported("VK_LAYER_KHRONOS_validation", layers);
    // The list started empty, so one entry means the layer was found. Without it no validation
    // would run and a count of zero would prove nothing, hence a failure instead of a silent pass.
    require(layers.size() == 1, "validation layer missing");

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "framework test";
    application.apiVersion = VK_API_VERSION_1_1;
    const VkDebugUtilsMessengerCreateInfoEXT debugInfo = messengerInfo();
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pNext = &debugInfo;  // also covers instance creation and destruction
    instanceInfo.pApplicationInfo = &application;
    instanceInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    instanceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    require(vkCreateInstance(&instanceInfo, nullptr, &instance) == VK_SUCCESS, "instance");
    // An extension's function has to be looked up through the instance. The lookup gives null when
    // the debug utils extension was not enabled, so the check below covers a missing extension as
    // well as a failed creation.
    const auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    require(createMessenger != nullptr && createMessenger(instance, &debugInfo, nullptr, &messenger_) == VK_SUCCESS,
            "messenger");

    require(glfwCreateWindowSurface(instance, window, nullptr, &surface) == VK_SUCCESS, "surface");

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    // With no Vulkan device the list is empty and at() throws std::out_of_range instead of reading
    // past the end.
    physicalDevice = physicalDevices.at(selectPhysicalDeviceIndex(physicalDevices, surface));
    queueFamilyIndex = selectQueueFamilyIndex(physicalDevice, surface);

    std::vector<const char*> deviceExtensions;
    appendDeviceExtensionIfSupported("VK_KHR_swapchain", physicalDevice, deviceExtensions);
    appendDeviceExtensionIfSupported("VK_KHR_synchronization2", physicalDevice, deviceExtensions);
    appendDeviceExtensionIfSupported("VK_KHR_create_renderpass2", physicalDevice, deviceExtensions);
    // The names are C strings, so they are compared by content; comparing pointers could miss an
    // equal name stored elsewhere.
    bool synchronization2 = false;
    for (const char* name : deviceExtensions) synchronization2 |= std::strcmp(name, "VK_KHR_synchronization2") == 0;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceFeatures features{};
    // Needed for pipelines that draw lines or points instead of filled polygons. A device without
    // this feature makes vkCreateDevice fail, which ends the set-up with "device".
    features.fillModeNonSolid = VK_TRUE;
    VkPhysicalDeviceSynchronization2FeaturesKHR synchronization2Features{};
    synchronization2Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    synchronization2Features.synchronization2 = VK_TRUE;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // The feature structure may only be chained when its extension is enabled, so it follows what
    // was really appended to the list.
    deviceInfo.pNext = synchronization2 ? &synchronization2Features : nullptr;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    deviceInfo.pEnabledFeatures = &features;
    require(vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device) == VK_SUCCESS, "device");
    vkGetDeviceQueue(device, queueFamilyIndex, 0, &queue);

    // Format and usage are stored in members before replaceSwapchain runs, because it reads them
    // from there, as swapchainConfig does later.
    surfaceFormat = selectSurfaceFormat(physicalDevice, surface);
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(physicalDevice, surface);
    swapchainUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Copying out of a swapchain image is optional for a surface. readSwapchainTexel depends on
    // this bit; without it the context still renders and presents.
    if (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
        swapchainUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    replaceSwapchain(capabilities, extent);

    depthImage = crvCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, width, height, VK_FORMAT_D32_SFLOAT,
                                                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// Tears down in reverse order of dependency: framework and images, swapchain, device, surface,
// messenger, instance, and the window last because the surface was made from it.
VulkanTestContext::~VulkanTestContext()
{
    // No object may be destroyed while submitted work still uses it.
    vkDeviceWaitIdle(device);
    if (frameworkInitialized_) {
        // Comes before crvDestroyFramework because the image's memory is recorded in the
        // framework's table.
        crvDestroyImageAndItsBackingMemory(depthImage);
        crvDestroyFramework();
    } else {
        // Its memory stays in the framework's table; the validation layer reports that at device destruction.
        vkDestroyImage(device, depthImage, nullptr);
    }
    vkDestroySwapchainKHR(device, swapchain, nullptr);
    vkDestroyDevice(device, nullptr);
    vkDestroySurfaceKHR(instance, surface, nullptr);
    const auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    destroyMessenger(instance, messenger_, nullptr);
    vkDestroyInstance(instance, nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
}

// The result is a snapshot of the current handles: after resize it has to be asked for again, as
// the old swapchain and images are gone. Format and usage repeat the values the images were
// created with, so a change in one place needs the same change in the other.
CrvSwapchainConfig VulkanTestContext::swapchainConfig(bool withDepth) const
{
    CrvSwapchainConfig config;
    config.swapchainHandle = swapchain;
    config.imageExtent = extent;
    for (const VkImage image : swapchainImages) {
        CrvSwapchainFramebufferComposition composition;
        composition.colorAttachmentImageDetails.imageHandle = image;
        composition.colorAttachmentImageDetails.imageFormat = surfaceFormat.format;
        composition.colorAttachmentImageDetails.imageUsage = swapchainUsage;
        composition.colorAttachmentImageDetails.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        if (withDepth) {
            // Every composition gets the same depth image: with three swapchain images there are
            // three colour images and one shared depth image.
            composition.depthAttachmentImageDetails.imageHandle = depthImage;
            composition.depthAttachmentImageDetails.imageFormat = VK_FORMAT_D32_SFLOAT;
            composition.depthAttachmentImageDetails.imageUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
            composition.depthAttachmentImageDetails.clearValue.depthStencil = {1.0f, 0};
        }
        config.swapchainImages.push_back(composition);
    }
    return config;
}

void VulkanTestContext::resize(uint32_t width, uint32_t height)
{
    glfwSetWindowSize(window, static_cast<int>(width), static_cast<int>(height));
    VkSurfaceCapabilitiesKHR capabilities{};
    // The window system applies a new size asynchronously, so the surface is asked up to 200
    // times, 10 ms apart, about two seconds in all, with events handled in between.
    for (int attempt = 0; attempt < 200; ++attempt) {
        glfwPollEvents();
        capabilities = getSurfaceCapabilities(physicalDevice, surface);
        if (capabilities.currentExtent.width == width && capabilities.currentExtent.height == height) break;
        usleep(10000);
    }
    // The loop also ends when its attempts run out, so the extent is checked again before anything
    // is destroyed.
    require(capabilities.currentExtent.width == width && capabilities.currentExtent.height == height, "resize");
    // Frames still in flight may use the old swapchain images and depth image, both destroyed
    // below.
    vkDeviceWaitIdle(device);

    replaceSwapchain(capabilities, VkExtent2D{width, height});
    // Set only after the swapchain exists: if its creation throws, extent keeps the old size.
    extent = VkExtent2D{width, height};

    crvDestroyImageAndItsBackingMemory(depthImage);
    depthImage = crvCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, width, height, VK_FORMAT_D32_SFLOAT,
                                                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// Serves both the first creation, when swapchain is still null, and a resize. The caller must have
// made the device idle if there is an old swapchain.
void VulkanTestContext::replaceSwapchain(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D imageExtent)
{
    VkSwapchainCreateInfoKHR swapchainInfo{};
    swapchainInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    swapchainInfo.surface = surface;
    // Only a lower bound: the driver may create more images, which is why the real count is
    // queried below.
    swapchainInfo.minImageCount = capabilities.minImageCount;
    swapchainInfo.imageFormat = surfaceFormat.format;
    swapchainInfo.imageColorSpace = surfaceFormat.colorSpace;
    swapchainInfo.imageExtent = imageExtent;
    swapchainInfo.imageArrayLayers = 1;
    swapchainInfo.imageUsage = swapchainUsage;
    swapchainInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    swapchainInfo.queueFamilyIndexCount = 1;
    swapchainInfo.pQueueFamilyIndices = &queueFamilyIndex;
    swapchainInfo.preTransform = capabilities.currentTransform;
    swapchainInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO is the one present mode every Vulkan surface must support, so no query is needed.
    swapchainInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    swapchainInfo.clipped = VK_TRUE;
    // A surface can have just one swapchain that is not retired. Passing the old one retires it,
    // so the new one can be created before the old is destroyed; null on the first call means
    // there is none.
    swapchainInfo.oldSwapchain = swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    require(vkCreateSwapchainKHR(device, &swapchainInfo, nullptr, &created) == VK_SUCCESS, "swapchain");
    if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = created;
    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device, swapchain, &imageCount, nullptr);
    // The images belong to the swapchain: they are fetched again for each new one and are not
    // destroyed individually.
    swapchainImages.resize(imageCount);
    vkGetSwapchainImagesKHR(device, swapchain, &imageCount, swapchainImages.data());
}

void VulkanTestContext::initFramework(bool withDepth)
{
    require(crvInitFramework(instance, surface, physicalDevice, device, queue, queueFamilyIndex,
                             swapchainConfig(withDepth)),
            "init");
    // Reached only when init succeeded, so the destructor doesn't shut down a framework that
    // failed to start.
    frameworkInitialized_ = true;
}

// A host-visible buffer the GPU copies into; freed by its destructor.
struct ReadbackBuffer {
    ReadbackBuffer(VkDevice device, VkDeviceSize size) : device(device), size(size)
    {
        VkBufferCreateInfo bufferInfo{};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        // Host-visible so that bytes() can map it, and coherent so that no
        // vkInvalidateMappedMemoryRanges call is needed before reading.
        memory = crvAllocateDeviceMemory(size, requirements,
                                         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device, buffer, memory, 0);
    }
    ~ReadbackBuffer()
    {
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }
    // Call it only after the copy has finished on the GPU. The result is a separate vector, so it
    // outlives the buffer.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> result(size);
        void* mapped = nullptr;
        vkMapMemory(device, memory, 0, size, 0, &mapped);
        std::memcpy(result.data(), mapped, result.size());
        vkUnmapMemory(device, memory);
        return result;
    }
    VkDevice device;
    VkDeviceSize size;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

void VulkanTestContext::submitAndWait(const std::function<void(VkCommandBuffer)>& record)
{
    struct OwnPool {
        VkDevice device;
        VkCommandPool pool = VK_NULL_HANDLE;
        // Runs also when recording or submitting throws, and frees the command buffers allocated
        // from the pool. If creating the pool failed, the handle is null and Vulkan ignores the
        // call.
        ~OwnPool() { vkDestroyCommandPool(device, pool, nullptr); }
    } own{device};
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = queueFamilyIndex;
    require(vkCreateCommandPool(device, &poolInfo, nullptr, &own.pool) == VK_SUCCESS, "vkCreateCommandPool");
    // The qualified name selects the free function; the bare name would find this member first.
    test_support::submitAndWait(device, queue, own.pool, record);
}

// The source is copied to host-visible memory first, so it may itself live in memory the CPU can't
// map. Size must be above zero, since Vulkan allows no empty buffer.
std::vector<uint8_t> VulkanTestContext::readBufferBytes(VkBuffer source, VkDeviceSize size)
{
    const ReadbackBuffer readback(device, size);
    submitAndWait([&](VkCommandBuffer commandBuffer) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(commandBuffer, source, readback.buffer, 1, &region);
    });
    return readback.bytes();
}

// Reads exactly four bytes, so the swapchain format must have four bytes per texel. Their order
// follows that format: opaque red in a B8G8R8A8 format comes back as {0, 0, 255, 255}.
std::array<uint8_t, 4> VulkanTestContext::readSwapchainTexel(uint32_t x, uint32_t y)
{
    const ReadbackBuffer readback(device, 4);
    // The index is only meaningful while a frame's image is current, and the image must already be
    // in the present layout that the first barrier names as its old one.
    const VkImage image = swapchainImages.at(crvGetCurrentSwapchainImageIndex());
    submitAndWait([&](VkCommandBuffer commandBuffer) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // The render pass's last dependency made the frame's writes available as it moved the image to the
        // present layout, which has no access of its own: the barrier only chains after that dependency's stage.
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
        region.imageExtent = {1, 1, 1};
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = 0;
        // Puts the image back into the layout that the following present expects. No access or
        // later stage needs to wait on this barrier, as submitAndWait returns only once the queue
        // has finished.
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    });
    const std::vector<uint8_t> bytes = readback.bytes();
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string runInChildProcess(const std::function<std::string()>& body)
{
    // Text still buffered here would be copied by fork and printed twice, once by each process.
    std::cout.flush();
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Stays in place when body throws: the child then sends this text itself and exits with 0.
        // A crash sends nothing and is recognised by its exit status instead.
        std::string result = "<child died>";
        try {
            result = body();
        } catch (...) {
        }
        std::cout.flush();
        std::fflush(stdout);
        if (write(fds[1], result.data(), result.size()) < 0) result.clear();
        close(fds[1]);
        // Skips the exit handlers and static destructors inherited from the parent, which would
        // act on window system and driver state the parent still uses. It doesn't flush streams
        // either, hence the flushes above.
        _exit(0);
    }
    // The parent must give up its own write end, or read would never report the end of the data
    // and the loop below would hang.
    close(fds[1]);
    std::string received;
    char chunk[512];
    // Reads to the end before waiting for the child: a result larger than the pipe's buffer would
    // otherwise block the child in write while the parent waits for it to exit. 1300 bytes, for
    // example, take at least three reads: 512, 512 and 276.
    for (ssize_t n = 0; (n = read(fds[0], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has not exited normally, so whatever arrived before the crash is
    // dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child died>";
    return received;
}

std::string fatalMessageInChild(const std::function<void()>& body)
{
    return runInChildProcess([&body]() -> std::string {
        try {
            // An exception other than FatalError passes through to runInChildProcess and comes
            // back as "<child died>", so a test can tell it from a fatal error's message and from
            // a body that simply returned.
            body();
        } catch (const taldor_log::FatalError& error) {
            return error.what();
        }
        return "<no fatal error>";
    });
}

}  // namespace test_support
