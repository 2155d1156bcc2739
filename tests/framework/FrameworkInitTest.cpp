// crvInitFramework's argument checks: each broken config in a process of its own, since a fatal error ends GLFW.
#include "VulkanTestContext.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.hpp>

#include <functional>
#include <string>

namespace {

using test_support::VulkanTestContext;

// Breaks one or two arguments of an otherwise valid crvInitFramework call and compares the fatal
// message word for word. Each case gets a child process, in which a fresh context supplies the
// valid values, the case changes its copy of them and the call is made. Parts of the expected
// texts depend on the swapchain the driver gives, so they hold placeholders that are filled in
// just before the comparison. A last test takes the opposite side: the smallest extent, without
// depth, must pass and run a frame without validation messages.
struct InitArguments {
    VkInstance instance;
    VkSurfaceKHR surface;
    VkPhysicalDevice physicalDevice;
    VkDevice device;
    VkQueue queue;
    CrvSwapchainConfig config;
};

// Runs crvInitFramework on a fresh context's arguments after breaking them; returns the fatal message.
std::string initFatalMessage(const std::function<void(InitArguments&)>& breakArguments)
{
    // The capture by reference is enough, since the child's message is awaited before this
    // function returns.
    return test_support::fatalMessageInChild([&breakArguments] {
        // Left alive on purpose: after the fatal error the child ends without tearing down half-made state.
        VulkanTestContext& context = *new VulkanTestContext;
        // Copies of the handles and the config, so a case changes what is passed on but not the
        // context itself.
        InitArguments arguments{context.instance, context.surface, context.physicalDevice,
                                context.device,   context.queue,   context.swapchainConfig(true)};
        breakArguments(arguments);
        // The queue family index comes straight from the context, as no case breaks it.
        crvInitFramework(arguments.instance, arguments.surface, arguments.physicalDevice, arguments.device,
                         arguments.queue, context.queueFamilyIndex, arguments.config);
    });
}

// Ends with the open bracket so that a case can go on with the index: adding
// "0]::imageDetails[0]::imageFormat" gives the full path of the bad value.
const std::string detailsPrefix = "passed to crvInitFramework through CrvSwapchainConfig::swapchainImages[";

TEST(FrameworkInit, BrokenConfigsFailWithTheirMessages)
{
    struct Case {
        const char* name;
        std::function<void(InitArguments&)> breakArguments;
        std::string expected;
    };
    // LAST and SURFACE_FORMAT in the expected texts are placeholders, replaced in the loop below
    // by the index of the last swapchain image and the name of the surface format.
    const Case cases[] = {
        {"null instance", [](InitArguments& a) { a.instance = VK_NULL_HANDLE; },
         "Invalid VkInstance passed to crvInitFramework"},
        {"null instance reported before null queue",
         [](InitArguments& a) {
             a.instance = VK_NULL_HANDLE;
             // Two null handles at once: only the instance may be named, which fixes the order of
             // the checks.
             a.queue = VK_NULL_HANDLE;
         },
         "Invalid VkInstance passed to crvInitFramework"},
        {"null surface", [](InitArguments& a) { a.surface = VK_NULL_HANDLE; },
         "Invalid VkSurfaceKHR passed to crvInitFramework"},
        {"null physical device", [](InitArguments& a) { a.physicalDevice = VK_NULL_HANDLE; },
         "Invalid VkPhysicalDevice passed to crvInitFramework"},
        {"null device", [](InitArguments& a) { a.device = VK_NULL_HANDLE; },
         "Invalid VkDevice passed to crvInitFramework"},
        {"null queue", [](InitArguments& a) { a.queue = VK_NULL_HANDLE; },
         "Invalid VkQueue passed to crvInitFramework"},
        {"null swapchain", [](InitArguments& a) { a.config.swapchainHandle = VK_NULL_HANDLE; },
         "Invalid VkSwapchainKHR passed to crvInitFramework"},
        {"zero width",
         [](InitArguments& a) {
             a.config.imageExtent = {0, 256};
         },
         "Invalid VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent"},
        {"zero height wins over too small width",
         [](InitArguments& a) {
             // Both rules are broken, 127 being below 128 and the height being 0; the message
             // about an invalid extent must win.
             a.config.imageExtent = {127, 0};
         },
         "Invalid VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent"},
        {"width 127",
         [](InitArguments& a) {
             // One below the minimum of 128, with a valid height, so only the width can cause the
             // message.
             a.config.imageExtent = {127, 256};
         },
         "VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too small (less than 128)"},
        {"height 127",
         [](InitArguments& a) {
             // The width sits exactly on the minimum and must be accepted, which leaves the height
             // as the cause.
             a.config.imageExtent = {128, 127};
         },
         "VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too small (less than 128)"},
        {"width beyond the device",
         [](InitArguments& a) {
             // Only the width is over the limit; the message gives the limit and then the extent
             // as passed.
             a.config.imageExtent = {100000, 300};
         },
         "VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too large for the device "
         "(more than 16384x16384): 100000x300"},
        {"no swapchain images", [](InitArguments& a) { a.config.swapchainImages.clear(); },
         "No data about swapchain images passed to crvInitFramework through CrvSwapchainConfig::swapchainImages"},
        {"missing colour image in the last entry",
         [](InitArguments& a) {
             a.config.swapchainImages.back().colorAttachmentImageDetails.imageHandle = VK_NULL_HANDLE;
             // A second fault in the first entry. If entries were checked one after the other,
             // this format would be reported before the missing handle in the last one.
             a.config.swapchainImages.front().colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
         },
         // every colour handle is checked before any format
         "No/invalid color attachment image details " + detailsPrefix + "LAST]::colorAttachmentImageDetails"},
        {"colour format 0",
         [](InitArguments& a) {
             // The handle stays valid, so the check on handles passes. In these messages
             // imageDetails[0] stands for the colour image and imageDetails[1] for the depth
             // image.
             a.config.swapchainImages[0].colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
         },
         "Invalid VkFormat " + detailsPrefix + "0]::imageDetails[0]::imageFormat"},
        {"colour usage 0",
         [](InitArguments& a) { a.config.swapchainImages[0].colorAttachmentImageDetails.imageUsage = 0; },
         "Invalid VkImageUsageFlags " + detailsPrefix + "0]::imageDetails[0]::imageUsage"},
        {"depth format 0 in the last entry",
         [](InitArguments& a) {
             // Again only the format is cleared. With the handle cleared too, the entry would
             // count as having no depth image and meet another message.
             a.config.swapchainImages.back().depthAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
         },
         "Invalid VkFormat " + detailsPrefix + "LAST]::imageDetails[1]::imageFormat"},
        {"depth usage 0",
         [](InitArguments& a) { a.config.swapchainImages[0].depthAttachmentImageDetails.imageUsage = 0; },
         "Invalid VkImageUsageFlags " + detailsPrefix + "0]::imageDetails[1]::imageUsage"},
        {"depth only in the first entry",
         [](InitArguments& a) { a.config.swapchainImages.back().depthAttachmentImageDetails = {}; },
         "If one CrvSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
         "CrvSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, "
         "swapchainImages[0] has a valid handle, while swapchainImages[LAST]  has a invalid handle"},
        {"depth missing in the first entry",
         [](InitArguments& a) { a.config.swapchainImages.front().depthAttachmentImageDetails = {}; },
         "If one CrvSwapchainFramebufferComposition entry has a valid depth image handle set, all other "
         "CrvSwapchainFramebufferComposition entries must have valid depth image handles set, too. However, "
         "swapchainImages[0] has a invalid handle, while swapchainImages[1]  has a valid handle"},
        {"differing colour formats",
         [](InitArguments& a) {
             a.config.swapchainImages.back().colorAttachmentImageDetails.imageFormat = VK_FORMAT_R8G8B8A8_UNORM;
         },
         "Corresponding CrvSwapchainImageDetails::imageFormat entries must be set to the same formats! However, "
         "element[LAST, 0] is set to R8G8B8A8Unorm, while element[0, 0] is set to SURFACE_FORMAT"},
        {"differing colour usages",
         [](InitArguments& a) {
             // Drops the transfer source bit, which the first entry keeps, so the two usages
             // differ in that one flag.
             a.config.swapchainImages.back().colorAttachmentImageDetails.imageUsage =
                 VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
         },
         "Corresponding CrvSwapchainImageDetails::imageUsage entries must be set to the same values! However, "
         "element[LAST, 0] is set to { ColorAttachment }, while element[0, 0] is set to { TransferSrc | ColorAttachment }"},
    };

    // The placeholders depend on the driver's swapchain; read them once in a child of their own.
    const std::string facts = test_support::runInChildProcess([] {
        const VulkanTestContext& context = *new VulkanTestContext;  // the child only reads, then ends
        // Both facts travel in one string: three images with a B8G8R8A8Srgb surface give "2
        // B8G8R8A8Srgb".
        return std::to_string(context.swapchainImages.size() - 1) + " " +
               vk::to_string(static_cast<vk::Format>(context.surfaceFormat.format));
    });
    const auto space = facts.find(' ');
    // Without a space the child returned something else than the two facts, and that text is
    // printed.
    ASSERT_NE(space, std::string::npos) << facts;
    const std::string last = facts.substr(0, space);
    const std::string surfaceFormat = facts.substr(space + 1);
    // With one image, front() and back() are the same entry, so changing one of them could not
    // make entries differ. One expected text also names swapchainImages[1] outright.
    ASSERT_NE(last, "0") << "the mixed-entry cases need at least two swapchain images";

    for (const Case& c : cases) {
        std::string expected = c.expected;
        for (const auto& [placeholder, value] :
             {std::pair<std::string, std::string>{"LAST", last}, {"SURFACE_FORMAT", surfaceFormat}}) {
            // Replaces the first occurrence only, which is enough because no expected text holds
            // the same placeholder twice. Texts without placeholders stay as they are.
            if (const auto at = expected.find(placeholder); at != std::string::npos)
                expected.replace(at, placeholder.size(), value);
        }
        // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it.
        EXPECT_EQ(initFatalMessage(c.breakArguments), expected) << c.name;
    }
}

TEST(FrameworkInit, UnsetDepthDetailsWithFormatZeroPassAndSmallestExtentWorks)
{
    // 128 x 128 is the smallest accepted extent; a whole frame runs on it without depth.
    const std::string result = test_support::runInChildProcess([] {
        // Taken before the context exists, so messages from its creation are counted as well.
        const uint64_t before = crvGetValidationMessageCount();
        {
            // Lives in a block of its own: its destructor runs before the counts are read below,
            // so messages from the teardown are included.
            VulkanTestContext context(128, 128);
            const CrvSwapchainConfig config = context.swapchainConfig(false);
            if (!crvInitFramework(context.instance, context.surface, context.physicalDevice, context.device,
                                  context.queue, context.queueFamilyIndex, config)) {
                // Comes back as the result and shows up in the comparison with "ok 0".
                return std::string("init returned false");
            }
            crvWaitForNextSwapchainImage();
            crvStartRecordingCommands();
            crvEndRecordingCommands();
            crvPresentCurrentSwapchainImage();
            // The frame may still be running on the GPU, and nothing it uses may be destroyed
            // before it ends.
            vkDeviceWaitIdle(context.device);
            // Has to come before crvDestroyFramework, because the framework refuses this call when
            // it is not initialised. The handle must not be null either, which is a fatal error of
            // its own.
            crvDestroyImageAndItsBackingMemory(context.depthImage);
            // The image is gone, so the context must not keep its old handle for its own teardown.
            context.depthImage = VK_NULL_HANDLE;
            crvDestroyFramework();
        }
        // Adds the framework's new messages to those the context counted, so "ok 0" means that
        // neither side saw one.
        return "ok " +
               std::to_string(crvGetValidationMessageCount() - before + test_support::contextValidationMessageCount());
    });
    EXPECT_EQ(result, "ok 0");
}

}  // namespace
