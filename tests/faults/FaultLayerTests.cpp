// The fault layer itself, on the real driver: a rule fails exactly the calls it names, a failed creation leaves its
// handle null, a lost device stays lost, and the call list counts what was called.
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rules of this process, set before the loader loads the layer (at the first instance).
void enableLayer()
{
    ::setenv("VK_ADD_LAYER_PATH", testPath("TALDOR_FAULT_LAYER_DIR").c_str(), 1);
    ::setenv("VK_INSTANCE_LAYERS", "VK_LAYER_TALDOR_faults", 1);
    ::setenv("NODEVICE_SELECT", "1", 1);
    ::setenv("TALDOR_FAULT",
             "vkCreateFence:2+:VK_ERROR_OUT_OF_HOST_MEMORY,vkCreateSemaphore:2:VK_ERROR_OUT_OF_DEVICE_MEMORY,"
             "vkQueueSubmit:1:VK_ERROR_DEVICE_LOST",
             1);
}

struct Device {
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
};

Device createDevice()
{
    Device made;
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &application;
    EXPECT_EQ(vkCreateInstance(&instanceInfo, nullptr, &made.instance), VK_SUCCESS);
    uint32_t count = 1;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    const VkResult enumerated = vkEnumeratePhysicalDevices(made.instance, &count, &physicalDevice);
    EXPECT_TRUE(enumerated == VK_SUCCESS || enumerated == VK_INCOMPLETE);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = 0;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    EXPECT_EQ(vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &made.device), VK_SUCCESS);
    vkGetDeviceQueue(made.device, 0, 0, &made.queue);
    return made;
}

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FaultLayer, FailsTheNamedCallsAsADriverWouldAndKeepsTheDeviceLost)
{
    enableLayer();
    Device made = createDevice();
    ASSERT_NE(made.device, VK_NULL_HANDLE);

    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence first = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateFence(made.device, &fenceInfo, nullptr, &first), VK_SUCCESS);
    EXPECT_NE(first, VK_NULL_HANDLE);
    // From the second call on, every call fails, and what it would have made stays null.
    for (int call = 2; call <= 4; ++call) {
        auto fence = reinterpret_cast<VkFence>(uint64_t{0xdead});  // NOLINT(performance-no-int-to-ptr): a marker
        EXPECT_EQ(vkCreateFence(made.device, &fenceInfo, nullptr, &fence), VK_ERROR_OUT_OF_HOST_MEMORY) << call;
        EXPECT_EQ(fence, VK_NULL_HANDLE) << call;
    }
    // Only the second call of this one.
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    std::vector<VkSemaphore> semaphores(3, VK_NULL_HANDLE);
    EXPECT_EQ(vkCreateSemaphore(made.device, &semaphoreInfo, nullptr, &semaphores[0]), VK_SUCCESS);
    EXPECT_EQ(vkCreateSemaphore(made.device, &semaphoreInfo, nullptr, &semaphores[1]), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(vkCreateSemaphore(made.device, &semaphoreInfo, nullptr, &semaphores[2]), VK_SUCCESS);
    EXPECT_EQ(semaphores[1], VK_NULL_HANDLE);

    // A lost device stays lost for every call that can report it; the others go on.
    EXPECT_EQ(vkQueueSubmit(made.queue, 0, nullptr, first), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(vkQueueWaitIdle(made.queue), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(vkWaitForFences(made.device, 1, &first, VK_TRUE, 0), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(vkDeviceWaitIdle(made.device), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(vkResetFences(made.device, 1, &first), VK_SUCCESS);

    vkDestroySemaphore(made.device, semaphores[0], nullptr);
    vkDestroySemaphore(made.device, semaphores[2], nullptr);
    vkDestroyFence(made.device, first, nullptr);
    vkDestroyDevice(made.device, nullptr);
    vkDestroyInstance(made.instance, nullptr);
}

// The list is written at the process's end: a child runs the test above with a list of its own.
TEST(FaultLayer, ListsEveryWatchedCallWithItsCountAndItsFailures)
{
    if (std::getenv("TALDOR_FAULT_LAYER_CHILD") != nullptr) GTEST_SKIP() << "the child runs the test above only";
    const fs::path list = fs::temp_directory_path() / ("taldor_fault_layer_calls_" + std::to_string(::getpid()));
    const std::string command = "TALDOR_FAULT_LAYER_CHILD=1 TALDOR_FAULT_LIST='" + list.string() + "' '" +
                                fs::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=FaultLayer.FailsTheNamedCalls* > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = readFile(list);
    fs::remove(list);
    EXPECT_NE(text.find("vkCreateFence 4 VK_ERROR_OUT_OF_HOST_MEMORY,VK_ERROR_OUT_OF_DEVICE_MEMORY\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("vkCreateSemaphore 3 "), std::string::npos) << text;
    EXPECT_NE(text.find("vkQueueSubmit 1 VK_ERROR_DEVICE_LOST,"), std::string::npos) << text;
    EXPECT_NE(text.find("vkQueueWaitIdle 1 "), std::string::npos) << text;
    EXPECT_NE(text.find("vkCreateDevice 1 "), std::string::npos) << text;
    EXPECT_EQ(text.find("vkCreateImage "), std::string::npos) << "a function never called is not listed:\n" << text;
}

}  // namespace
