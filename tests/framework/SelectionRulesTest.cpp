// Device, queue-family, surface-format and name-list choices over hand-built tables.
#include "SelectionRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

// The selection functions are checked here on plain values, with no Vulkan instance or device. The
// helper family() makes a queue family from its flags, and presentsOn() stands in for the surface
// query, optionally logging which families were asked about. Most tests loop over a table of named
// cases; where nothing suits, an empty optional is expected, except for surface formats, which
// fall back to the first entry.
VkQueueFamilyProperties family(VkQueueFlags flags)
{
    VkQueueFamilyProperties properties{};
    properties.queueFlags = flags;
    properties.queueCount = 1;
    return properties;
}

// The returned function owns its copy of the list, but holds asked as a bare pointer, so that
// vector must outlive it. With the default null pointer nothing is logged.
std::function<bool(uint32_t)> presentsOn(std::vector<uint32_t> families, std::vector<uint32_t>* asked = nullptr)
{
    return [families, asked](uint32_t index) {
        if (asked != nullptr) asked->push_back(index);
        return std::find(families.begin(), families.end(), index) != families.end();
    };
}

TEST(AppendIfOffered, AppendsTheCallersPointerOnlyOnExactMatch)
{
    const std::vector<std::string_view> offered{"VK_KHR_surface", "VK_EXT_debug_utils"};
    const char* wanted = "VK_EXT_debug_utils";
    std::vector<const char*> names;
    selection::appendIfOffered(wanted, offered, names);
    ASSERT_EQ(names.size(), 1u);
    // For two const char* values EXPECT_EQ compares addresses, not text, which is what makes this
    // an identity check.
    EXPECT_EQ(names[0], wanted);  // the pointer itself, not a copy

    // Near misses in turn: other letter case, a proper prefix, one character too many, and the
    // empty string. None may be appended.
    for (const char* missing : {"vk_ext_debug_utils", "VK_EXT_debug", "VK_EXT_debug_utils2", ""}) {
        selection::appendIfOffered(missing, offered, names);
    }
    EXPECT_EQ(names.size(), 1u);

    selection::appendIfOffered(wanted, offered, names);
    EXPECT_EQ(names.size(), 2u) << "asking twice appends twice";
}

TEST(ChooseQueueFamilyIndex, FirstGraphicsFamilyThatPresents)
{
    struct Case {
        const char* name;
        std::vector<VkQueueFamilyProperties> families;
        std::vector<uint32_t> presenting;
        // An index into families, or nullopt when no family has both graphics and presentation.
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {"only family", {family(VK_QUEUE_GRAPHICS_BIT)}, {0}, 0u},
        {"compute-only family presents but is skipped",
         {family(VK_QUEUE_COMPUTE_BIT), family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)},
         {0, 1},
         1u},
        {"graphics family that cannot present is skipped",
         {family(VK_QUEUE_GRAPHICS_BIT), family(VK_QUEUE_TRANSFER_BIT), family(VK_QUEUE_GRAPHICS_BIT)},
         {2},
         2u},
        {"first of two suitable", {family(VK_QUEUE_GRAPHICS_BIT), family(VK_QUEUE_GRAPHICS_BIT)}, {0, 1}, 0u},
        {"graphics behind transfer and compute families",
         {family(VK_QUEUE_TRANSFER_BIT), family(VK_QUEUE_COMPUTE_BIT),
          family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT)},
         {0, 1, 2},
         2u},
        {"family 0 presents but has no graphics",
         {family(VK_QUEUE_TRANSFER_BIT), family(VK_QUEUE_GRAPHICS_BIT)},
         {0, 1},
         1u},
        {"none presents", {family(VK_QUEUE_GRAPHICS_BIT)}, {}, std::nullopt},
        {"no families", {}, {0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The name is printed on failure, and EXPECT lets the remaining cases still run.
        EXPECT_EQ(selection::chooseQueueFamilyIndex(c.families, presentsOn(c.presenting)), c.expected) << c.name;
    }
}

TEST(ChooseQueueFamilyIndex, AsksPresentationOnlyForGraphicsFamilies)
{
    std::vector<uint32_t> asked;
    const std::vector<VkQueueFamilyProperties> families{family(VK_QUEUE_TRANSFER_BIT), family(VK_QUEUE_GRAPHICS_BIT),
                                                        family(VK_QUEUE_GRAPHICS_BIT), family(VK_QUEUE_GRAPHICS_BIT)};
    // Families 2 and 3 can present, so the search passes over 1 and stops at 2.
    EXPECT_EQ(selection::chooseQueueFamilyIndex(families, presentsOn({2, 3}, &asked)), 2u);
    // Family 0 is missing because it has no graphics, and 3 because the search had already ended.
    // The order of the questions is checked as well.
    EXPECT_EQ(asked, (std::vector<uint32_t>{1, 2}));
}

TEST(ChoosePhysicalDeviceIndex, NeedsFillModeNonSolidAndAPresentingGraphicsFamily)
{
    using selection::DeviceCandidate;
    // The leading bool says whether the device offers fillModeNonSolid. This candidate fails on
    // that alone, as its one family has graphics and presents.
    const DeviceCandidate noWireframe{false, {family(VK_QUEUE_GRAPHICS_BIT)}, presentsOn({0})};
    const DeviceCandidate cannotPresent{true, {family(VK_QUEUE_GRAPHICS_BIT)}, presentsOn({})};
    // Its graphics family is at index 1, behind a compute family, so suitability can't be judged
    // by family 0 alone.
    const DeviceCandidate suitable{
        true, {family(VK_QUEUE_COMPUTE_BIT), family(VK_QUEUE_GRAPHICS_BIT)}, presentsOn({1})};
    struct Case {
        const char* name;
        std::vector<DeviceCandidate> candidates;
        std::optional<uint32_t> expected;
    };
    // Expected values are positions in the candidate list, not queue families: 2u is the third
    // device, after one without the feature and one that can't present.
    const Case cases[] = {
        {"only device lacks fillModeNonSolid", {noWireframe}, std::nullopt},
        {"later device chosen over unsuitable ones", {noWireframe, cannotPresent, suitable}, 2u},
        {"first suitable wins", {suitable, suitable}, 0u},
        {"no devices", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(selection::choosePhysicalDeviceIndex(c.candidates), c.expected) << c.name;
}

TEST(ChooseSurfaceFormat, PrefersEightBitSrgbWithNonlinearColourSpace)
{
    const VkSurfaceFormatKHR bgraUnorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR rgbaSrgb{VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgraSrgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgraSrgbOtherSpace{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT};
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        std::optional<VkSurfaceFormatKHR> expected;
    };
    // Format and colour space must match together. In the fourth case the sRGB entry has another
    // colour space, so nothing is preferred and the result is simply the first entry; it would be
    // bgraUnorm if the list were reversed.
    const Case cases[] = {
        {"RGBA sRGB after others", {bgraUnorm, rgbaSrgb}, rgbaSrgb},
        {"first preferred entry wins", {bgraUnorm, bgraSrgb, rgbaSrgb}, bgraSrgb},
        {"only UNORM: first entry", {bgraUnorm}, bgraUnorm},
        {"sRGB format in another colour space does not count", {bgraSrgbOtherSpace, bgraUnorm}, bgraSrgbOtherSpace},
        {"empty list", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = selection::chooseSurfaceFormat(c.formats);
        // ASSERT ends the test on a mismatch, so past this line both optionals are filled or both
        // empty, and the dereferences below are valid.
        ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.name;
        if (!chosen) continue;
        // Compared field by field, because the Vulkan C structs have no equality operator.
        EXPECT_EQ(chosen->format, c.expected->format) << c.name;
        EXPECT_EQ(chosen->colorSpace, c.expected->colorSpace) << c.name;
    }
}

TEST(ChooseSwapchainExtent, TheSurfacesExtentWhenDefinedElseTheWantedSizeWithinLimits)
{
    // Vulkan's special value for currentExtent, meaning that the swapchain's size decides the
    // surface's size.
    constexpr uint32_t undefined = 0xFFFFFFFFu;
    auto surface = [](VkExtent2D current, VkExtent2D minimum, VkExtent2D maximum) {
        VkSurfaceCapabilitiesKHR capabilities{};
        capabilities.currentExtent = current;
        capabilities.minImageExtent = minimum;
        capabilities.maxImageExtent = maximum;
        return capabilities;
    };
    struct Case {
        const char* name;
        VkSurfaceCapabilitiesKHR capabilities;
        VkExtent2D wanted;
        VkExtent2D expected;
    };
    // A defined current extent wins over the wanted size, even 0 by 0. Otherwise width and height
    // are clamped separately: 2000 by 600 with a maximum of 1024 by 512 gives 1024 by 512, and 0
    // by 10 with a minimum of 64 by 64 gives 64 by 64.
    const Case cases[] = {
        {"window of the wanted size", surface({800, 800}, {800, 800}, {800, 800}), {800, 800}, {800, 800}},
        {"fullscreen on a larger screen", surface({1280, 1024}, {1280, 1024}, {1280, 1024}), {800, 600}, {1280, 1024}},
        {"resized by the window manager", surface({640, 480}, {1, 1}, {4096, 4096}), {800, 800}, {640, 480}},
        {"minimised", surface({0, 0}, {0, 0}, {0, 0}), {800, 800}, {0, 0}},
        {"open choice: the wanted size", surface({undefined, undefined}, {1, 1}, {4096, 4096}), {800, 600}, {800, 600}},
        {"open choice: clamped to the maximum",
         surface({undefined, undefined}, {1, 1}, {1024, 512}),
         {2000, 600},
         {1024, 512}},
        {"open choice: clamped to the minimum",
         surface({undefined, undefined}, {64, 64}, {4096, 4096}),
         {0, 10},
         {64, 64}},
    };
    for (const Case& c : cases) {
        const VkExtent2D chosen = selection::chooseSwapchainExtent(c.capabilities, c.wanted);
        EXPECT_EQ(chosen.width, c.expected.width) << c.name;
        EXPECT_EQ(chosen.height, c.expected.height) << c.name;
    }
}

}  // namespace
