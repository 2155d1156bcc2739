// Start-up of the window and the Vulkan device, up to the framework's initialisation.
#pragma once

#include "GameSettings.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

// Everything start-up creates; owned by the entry point and destroyed by shutDown (MainLoop.h).
struct GameContext {
    std::string pistolObjPath;  // resolved model files, kept for the scene assembly
    std::string pistolMtlPath;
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
    VkExtent2D swapchainExtent{};  // what the swapchain was built with; everything sized by it follows
    std::vector<VkImage> swapchainImages;
    VkImage depthImage = VK_NULL_HANDLE;  // memory owned by the framework; exists whatever depthtest says
};

inline constexpr uint32_t applicationVersion = 0xF9C09013;  // 2023.9.19 packed and truncated to 32 bits
inline constexpr uint32_t engineVersion = 0xF9C09001;       // 2023.9.1 likewise
inline constexpr VkClearColorValue swapchainClearColor = {{0.8f, 1.0f, 1.0f, 1.0f}};

// Resolves the handgun files, opens the window, creates instance, surface, device, queue, swapchain and
// depth image and initialises the framework, logging each step; a step without a usable handle is fatal.
GameContext startUp(const GameSettings& settings);

// Builds the swapchain anew at the size the surface has now, with the depth image and the framework's views and
// framebuffers; waits for the device first. False, with nothing changed, while that size is 0x0 (minimised).
bool rebuildSwapchain(GameContext& context, const GameSettings& settings);

// Set once during start-up: whether image barriers go through vkCmdPipelineBarrier2KHR (the pointer below)
// or through the core vkCmdPipelineBarrier. The texture loads receive both.
bool synchronization2Enabled();
PFN_vkCmdPipelineBarrier2KHR cmdPipelineBarrier2Function();
