// Vulkan helpers of the game: layer/extension lists, device, queue and surface-format choice.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

// Appends the caller's pointer when the implementation offers the name (exact comparison); else no change.
void appendInstanceLayerIfSupported(const char* layerName, std::vector<const char*>& layers);
void appendInstanceExtensionIfSupported(const char* extensionName, std::vector<const char*>& extensions);
// The same for each name in turn, asking the implementation once: every question about instance extensions has the
// loader open each installed driver anew, so start-up asks one for all.
void appendInstanceExtensionsIfSupported(const std::vector<const char*>& extensionNames,
                                         std::vector<const char*>& extensions);
void appendDeviceExtensionIfSupported(const char* extensionName, VkPhysicalDevice physicalDevice,
                                      std::vector<const char*>& extensions);

// First device with fillModeNonSolid and a graphics family that presents to the surface; fatal if none.
uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& physicalDevices, VkSurfaceKHR surface);
// First graphics family of the device that presents to the surface; fatal if none.
uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
// First B8G8R8A8_SRGB or R8G8B8A8_SRGB with SRGB_NONLINEAR, else the first offered; fatal if none.
VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
