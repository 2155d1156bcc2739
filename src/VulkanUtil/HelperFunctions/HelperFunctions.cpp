// Vulkan helpers of the game: name lists filtered by what the implementation offers, and device choices.
#include "HelperFunctions.h"

#include "Log.h"
#include "SelectionRules.h"

#include <algorithm>
#include <cstring>

namespace selection {

// Chooses layers, extensions, a device, a queue family, a surface format and a swapchain extent.
// The rules in namespace selection work on plain lists and a callback, while the functions further
// down enumerate what Vulkan reports and pass it to them. A device, family or format rule that
// finds nothing returns an empty optional, which the select functions turn into a fatal error.
// Nothing is cached between calls, so a repeated call asks the implementation again. Device and
// queue family choice share one rule, which keeps their answers consistent for the same surface.
void appendIfOffered(const char* wantedName, const std::vector<std::string_view>& offeredNames,
                     std::vector<const char*>& names)
{
    for (const std::string_view offered : offeredNames) {
        // Compares characters, not pointers. The list receives wantedName itself rather than the
        // view, so it does not depend on the enumerated properties, but the caller's string must
        // outlive the list.
        if (offered == wantedName) {
            names.push_back(wantedName);
            return;
        }
    }
}

std::optional<uint32_t> chooseQueueFamilyIndex(const std::vector<VkQueueFamilyProperties>& families,
                                               const std::function<bool(uint32_t)>& canPresent)
{
    for (uint32_t index = 0; index < families.size(); ++index) {
        // The flag test comes first, so canPresent is asked about graphics families alone. With
        // families transfer, graphics, graphics and presentation on index 2 only, index 0 fails
        // the flag, index 1 fails canPresent, and 2 is returned.
        if ((families[index].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && canPresent(index)) return index;
    }
    return std::nullopt;
}

std::optional<uint32_t> choosePhysicalDeviceIndex(const std::vector<DeviceCandidate>& candidates)
{
    for (uint32_t index = 0; index < candidates.size(); ++index) {
        const DeviceCandidate& candidate = candidates[index];
        // Rejecting the device here also spares it the presentation queries. The order of the
        // candidates is the only ranking: there is no score for speed or device type.
        if (!candidate.fillModeNonSolid) continue;
        if (chooseQueueFamilyIndex(candidate.queueFamilies, candidate.canPresent)) return index;
    }
    return std::nullopt;
}

std::optional<VkSurfaceFormatKHR> chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats)
{
    if (formats.empty()) return std::nullopt;
    for (const VkSurfaceFormatKHR& format : formats) {
        const bool srgbFormat = format.format == VK_FORMAT_B8G8R8A8_SRGB || format.format == VK_FORMAT_R8G8B8A8_SRGB;
        // Format and colour space must match in the same entry; an sRGB format paired with another
        // colour space is passed over.
        if (srgbFormat && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return format;
    }
    return formats.front();
}

VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D wanted)
{
    constexpr uint32_t undefined = 0xFFFFFFFFu;
    // Vulkan reports 0xFFFFFFFF in both dimensions when the surface takes its size from the
    // swapchain. Any other value is the surface's own size and overrides the wanted one.
    if (capabilities.currentExtent.width != undefined || capabilities.currentExtent.height != undefined) {
        return capabilities.currentExtent;
    }
    // With a range of 1 x 1 to 4096 x 4096, a wanted 5000 x 300 becomes 4096 x 300. The inner
    // std::max keeps the upper bound from falling below the lower one, for which std::clamp is
    // undefined: a minimum of 800 and a maximum of 0 give 800.
    return VkExtent2D{
        std::clamp(wanted.width, capabilities.minImageExtent.width,
                   std::max(capabilities.minImageExtent.width, capabilities.maxImageExtent.width)),
        std::clamp(wanted.height, capabilities.minImageExtent.height,
                   std::max(capabilities.minImageExtent.height, capabilities.maxImageExtent.height)),
    };
}

}  // namespace selection

namespace {

// The names point into properties, which the caller keeps alive while the views are used.
template <typename Properties, size_t N>
std::vector<std::string_view> namesOf(const std::vector<Properties>& properties, const char (Properties::*name)[N])
{
    std::vector<std::string_view> names;
    names.reserve(properties.size());
    // strnlen stops at N, so a name that fills its array without a terminator is not read past the
    // end.
    for (const Properties& entry : properties) names.emplace_back(entry.*name, strnlen(entry.*name, N));
    return names;
}

std::vector<VkQueueFamilyProperties> queueFamiliesOf(VkPhysicalDevice physicalDevice)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, families.data());
    // The second call writes back how many entries it filled, so unused ones are dropped and
    // cannot be mistaken for families.
    families.resize(count);
    return families;
}

std::function<bool(uint32_t)> presentQuery(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    // The handles are captured by value, so the callback may outlive this call, but the device and
    // surface must still exist when it runs. The query happens on each invocation, not when the
    // callback is built.
    return [physicalDevice, surface](uint32_t family) {
        VkBool32 supported = VK_FALSE;
        failOnVulkanError(vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, family, surface, &supported),
                          "vkGetPhysicalDeviceSurfaceSupportKHR");
        return supported == VK_TRUE;
    };
}

}  // namespace

// ---- Layer and extension lists ----

void appendInstanceLayerIfSupported(const char* layerName, std::vector<const char*>& layers)
{
    uint32_t count = 0;
    failOnVulkanError(vkEnumerateInstanceLayerProperties(&count, nullptr), "vkEnumerateInstanceLayerProperties");
    std::vector<VkLayerProperties> properties(count);
    failOnVulkanError(vkEnumerateInstanceLayerProperties(&count, properties.data()),
                      "vkEnumerateInstanceLayerProperties");
    properties.resize(count);
    // The views made by namesOf point into properties, which lives until this call is over.
    selection::appendIfOffered(layerName, namesOf(properties, &VkLayerProperties::layerName), layers);
}

void appendInstanceExtensionIfSupported(const char* extensionName, std::vector<const char*>& extensions)
{
    appendInstanceExtensionsIfSupported({extensionName}, extensions);
}

void appendInstanceExtensionsIfSupported(const std::vector<const char*>& extensionNames,
                                         std::vector<const char*>& extensions)
{
    // Room for more extensions than any implementation offers today, so that one question is enough; asked for
    // the count first only where it is not.
    uint32_t count = 128;
    std::vector<VkExtensionProperties> properties(count);
    VkResult result = vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data());
    failOnVulkanError(result, "vkEnumerateInstanceExtensionProperties");
    // VK_INCOMPLETE means the array was too small. If 150 extensions are offered, the first fetch
    // fills 128, the count query gives 150, and the next fetch gets them all. It loops because the
    // number can grow between the two calls.
    while (result == VK_INCOMPLETE) {
        failOnVulkanError(vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr),
                          "vkEnumerateInstanceExtensionProperties");
        properties.resize(count);
        result = vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data());
        failOnVulkanError(result, "vkEnumerateInstanceExtensionProperties");
    }
    properties.resize(count);
    const auto offered = namesOf(properties, &VkExtensionProperties::extensionName);
    // Appends in the order of extensionNames, not in the order the implementation reports them.
    for (const char* extensionName : extensionNames) selection::appendIfOffered(extensionName, offered, extensions);
}

void appendDeviceExtensionIfSupported(const char* extensionName, VkPhysicalDevice physicalDevice,
                                      std::vector<const char*>& extensions)
{
    uint32_t count = 0;
    failOnVulkanError(vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr),
                      "vkEnumerateDeviceExtensionProperties");
    std::vector<VkExtensionProperties> properties(count);
    failOnVulkanError(vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, properties.data()),
                      "vkEnumerateDeviceExtensionProperties");
    properties.resize(count);
    selection::appendIfOffered(extensionName, namesOf(properties, &VkExtensionProperties::extensionName), extensions);
}

// ---- Device, queue family and surface ----

uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& physicalDevices, VkSurfaceKHR surface)
{
    std::vector<selection::DeviceCandidate> candidates;
    candidates.reserve(physicalDevices.size());
    for (const VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceFeatures features{};
        vkGetPhysicalDeviceFeatures(physicalDevice, &features);
        // One candidate is added per device in the same order, so an index into candidates is also
        // an index into physicalDevices.
        candidates.push_back({features.fillModeNonSolid == VK_TRUE, queueFamiliesOf(physicalDevice),
                              presentQuery(physicalDevice, surface)});
    }
    const std::optional<uint32_t> index = selection::choosePhysicalDeviceIndex(candidates);
    if (!index) {
        failWithError(
            "Unable to find a suitable physical device that supports graphics and presentation on the same queue.");
    }
    return *index;
}

uint32_t selectQueueFamilyIndex(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    // Applies the same test as the device choice, so a device picked by selectPhysicalDeviceIndex
    // for this surface finds its family here.
    const std::optional<uint32_t> index =
        selection::chooseQueueFamilyIndex(queueFamiliesOf(physicalDevice), presentQuery(physicalDevice, surface));
    if (!index) {
        failWithError(
            "Unable to find a suitable queue family that supports graphics and presentation on the same queue.");
    }
    return *index;
}

VkSurfaceFormatKHR selectSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    uint32_t count = 0;
    failOnVulkanError(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr),
                      "vkGetPhysicalDeviceSurfaceFormatsKHR");
    std::vector<VkSurfaceFormatKHR> formats(count);
    failOnVulkanError(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data()),
                      "vkGetPhysicalDeviceSurfaceFormatsKHR");
    formats.resize(count);
    const std::optional<VkSurfaceFormatKHR> format = selection::chooseSurfaceFormat(formats);
    if (!format) failWithError("Unable to find supported surface formats.");
    return *format;
}

VkSurfaceCapabilitiesKHR getSurfaceCapabilities(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    VkSurfaceCapabilitiesKHR capabilities{};
    failOnVulkanError(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities),
                      "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    return capabilities;
}
