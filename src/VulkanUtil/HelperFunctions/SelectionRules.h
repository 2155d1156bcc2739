// Device, queue-family, surface-format and name-list choices as pure functions over plain lists (no device needed).
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace selection {

// Appends the wanted pointer (not a copy) at the first exact, case-sensitive match among the offered names.
void appendIfOffered(const char* wantedName, const std::vector<std::string_view>& offeredNames,
                     std::vector<const char*>& names);

// Index of the first graphics family (in index order) for which canPresent(index) is true; asked only for those.
std::optional<uint32_t> chooseQueueFamilyIndex(const std::vector<VkQueueFamilyProperties>& families,
                                               const std::function<bool(uint32_t)>& canPresent);

// What device choice needs to know of one physical device.
struct DeviceCandidate {
    bool fillModeNonSolid = false;
    std::vector<VkQueueFamilyProperties> queueFamilies;
    std::function<bool(uint32_t)> canPresent;  // asked per graphics family
};

// Index of the first candidate with fillModeNonSolid and a graphics family that presents.
std::optional<uint32_t> choosePhysicalDeviceIndex(const std::vector<DeviceCandidate>& candidates);

// First B8G8R8A8_SRGB or R8G8B8A8_SRGB with SRGB_NONLINEAR, else the first entry; nothing for an empty list.
std::optional<VkSurfaceFormatKHR> chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);

// The swapchain extent: the surface's current extent when it defines one (not 0xFFFFFFFF), else wanted clamped
// into the surface's minimum and maximum image extent. 0x0 while a minimised window's surface says so.
VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D wanted);

}  // namespace selection
