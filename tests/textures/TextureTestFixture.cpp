// Test support: one framework-initialised Vulkan context shared by the GPU texture and mesh tests.
#include "TextureTestFixture.h"

#include <memory>

namespace {

// A null context means that nothing has been made yet. The pool belongs to the context's device
// and must be destroyed before the context is.
struct SharedGpu {
    std::unique_ptr<test_support::VulkanTestContext> context;
    VkCommandPool commandPool = VK_NULL_HANDLE;
};

// The function-local static is constructed on the first call, so its users don't depend on the
// order of static initialisation.
SharedGpu& shared()
{
    static SharedGpu gpu;
    return gpu;
}

// Adds the messages counted by the test context to those counted by the framework, so that a
// report through either one fails the test.
uint64_t validationMessages()
{
    return test_support::contextValidationMessageCount() + crvGetValidationMessageCount();
}

// Tears the context down before static destruction, while the window system is still alive.
class SharedGpuEnvironment : public ::testing::Environment {
public:
    // Runs once after all tests and does nothing if none asked for the context. The device must be
    // idle before the pool goes, and the pool must go while its device still exists.
    void TearDown() override
    {
        SharedGpu& gpu = shared();
        if (gpu.context) {
            vkDeviceWaitIdle(gpu.context->device);
            vkDestroyCommandPool(gpu.context->device, gpu.commandPool, nullptr);
            gpu.context.reset();
        }
    }
};

// The initialiser registers the environment before main runs its tests; gtest takes ownership of
// the object, so it is not deleted here.
[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedGpuEnvironment);

}  // namespace

test_support::VulkanTestContext& TextureGpuTest::context()
{
    SharedGpu& gpu = shared();
    if (!gpu.context) {
        gpu.context = std::make_unique<test_support::VulkanTestContext>();
        gpu.context->initFramework(true);
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = gpu.context->queueFamilyIndex;
        // Made together with the context, for the same queue family as its queue, so that command
        // buffers from the pool can be submitted there.
        vkCreateCommandPool(gpu.context->device, &poolInfo, nullptr, &gpu.commandPool);
    }
    return *gpu.context;
}

VkCommandPool TextureGpuTest::commandPool()
{
    // Ensures that the pool exists; without this call a first use would return a null handle.
    context();
    return shared().commandPool;
}

GpuAccess TextureGpuTest::gpu()
{
    test_support::VulkanTestContext& vulkan = context();
    return {vulkan.physicalDevice, vulkan.device, vulkan.queue, commandPool()};
}

PFN_vkCmdPipelineBarrier2KHR TextureGpuTest::synchronization2Barrier()
{
    return reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(
        vkGetDeviceProcAddr(context().device, "vkCmdPipelineBarrier2KHR"));
}

void TextureGpuTest::SetUp()
{
    // Creates the context before the count is taken, so messages from start-up aren't charged to
    // the first test.
    context();
    validationMessagesBefore_ = validationMessages();
}

void TextureGpuTest::TearDown()
{
    EXPECT_EQ(validationMessages(), validationMessagesBefore_) << "the validation layer reported problems";
}
