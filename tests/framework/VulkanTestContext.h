// A window, instance, device, swapchain and depth image set up like the game's start-up, for tests on the real driver.
#pragma once

#include "Corvane.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace test_support {

// Owns everything it creates; the destructor shuts the framework down first when it was initialised here.
class VulkanTestContext {
public:
    explicit VulkanTestContext(uint32_t width = 256, uint32_t height = 256);
    ~VulkanTestContext();
    VulkanTestContext(const VulkanTestContext&) = delete;
    VulkanTestContext& operator=(const VulkanTestContext&) = delete;

    // The config the game hands to the framework: one composition per swapchain image, depth when asked.
    CrvSwapchainConfig swapchainConfig(bool withDepth) const;
    void initFramework(bool withDepth);
    // Resizes the window, waits until the surface reports the new extent, and rebuilds swapchain and depth image
    // at it (the old ones destroyed); the framework is not told: that is the caller's crvRecreateSwapchainResources.
    void resize(uint32_t width, uint32_t height);

    // Copies the current swapchain image's texel (x, y) out between crvEndRecordingCommands and the present.
    // Returns the texel's four bytes in the swapchain format's order.
    std::array<uint8_t, 4> readSwapchainTexel(uint32_t x, uint32_t y);

    // Records into a one-time command buffer of a pool of its own, submits it and waits for the queue; a failing
    // Vulkan call throws std::runtime_error naming it.
    void submitAndWait(const std::function<void(VkCommandBuffer)>& record);
    // Copies the first size bytes of a buffer (with TRANSFER_SRC usage) out through the GPU.
    std::vector<uint8_t> readBufferBytes(VkBuffer source, VkDeviceSize size);

    GLFWwindow* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    uint32_t queueFamilyIndex = 0;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkSurfaceFormatKHR surfaceFormat{};
    VkImageUsageFlags swapchainUsage = 0;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> swapchainImages;
    VkImage depthImage = VK_NULL_HANDLE;
    VkExtent2D extent{};

private:
    // Creates the swapchain at imageExtent in place of the current one (destroyed) and fetches its images.
    void replaceSwapchain(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D imageExtent);

    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    bool frameworkInitialized_ = false;
};

// Validation warnings and errors seen by every test context's own messenger in this process.
uint64_t contextValidationMessageCount();

// Runs body in a forked child process and returns what it returned; "<child died>" when it crashed or threw
// anything else. Fatal framework errors end the window system, so each one gets a process of its own.
std::string runInChildProcess(const std::function<std::string()>& body);

// Runs body in a child and returns the message of the FatalError it threw, or "<no fatal error>".
std::string fatalMessageInChild(const std::function<void()>& body);

}  // namespace test_support
