// Buffers and images with framework-owned memory: offset copies, unknown handles, full mip chains.
#include "FrameworkFixture.h"

#include <numeric>

namespace {

using test_support::FrameworkTest;

// Checks the buffers and images whose memory the framework owns, by reading bytes back through the
// test context or by creating a view over the result. The fixture tests call startContext before
// touching the device, use the framework's create and copy calls, and release what they made
// before the context goes away at the end of the test. One test goes the other way and hands the
// framework handles it has never seen. The mip level count is plain arithmetic and is checked
// without a context.
TEST_F(FrameworkTest, CopyAtOffsetWritesOnlyThoseBytes)
{
    startContext(true);
    std::vector<uint8_t> initial(128, 0xAA);
    const VkBuffer buffer =
        crvCreateHostCoherentBufferAndUploadData(initial.data(), initial.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::array<uint8_t, 16> patch{};
    std::iota(patch.begin(), patch.end(), uint8_t{1});
    crvCopyDataIntoHostCoherentBuffer(buffer, 64, patch.data(), patch.size());

    const std::vector<uint8_t> bytes = context->readBufferBytes(buffer, initial.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The 16 patched bytes cover offsets 64 to 79: byte 64 must be patch[0] = 1 and byte 79
        // patch[15] = 16, while bytes 63 and 80 must still hold the 0xAA of the upload.
        const uint8_t expected = (i >= 64 && i < 80) ? patch[i - 64] : uint8_t{0xAA};
        ASSERT_EQ(bytes[i], expected) << "byte " << i;
    }
    crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

TEST_F(FrameworkTest, SmallRequestedSizeStillGetsAWorkingBuffer)
{
    startContext(true);
    const uint8_t one = 0x5C;
    const VkBuffer buffer = crvCreateHostCoherentBufferAndUploadData(&one, 1, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    EXPECT_EQ(context->readBufferBytes(buffer, 1), std::vector<uint8_t>{0x5C});
    crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
}

TEST_F(FrameworkTest, DestroyingHandlesTheFrameworkDidNotMakeWarnsAndStillDestroys)
{
    startContext(true);
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 64;
    bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    // Created directly through Vulkan and never bound to memory, so the framework has no memory on
    // record for it; the image below is made the same way.
    ASSERT_EQ(vkCreateBuffer(context->device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {4, 4, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(context->device, &imageInfo, nullptr, &image), VK_SUCCESS);
    // Empties the captured output, so that the searches below see only what the two destroy calls
    // print.
    takeOutput();

    crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
    crvDestroyImageAndItsBackingMemory(image);
    const std::string output = takeOutput();
    EXPECT_NE(
        output.find("WARNING: VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created "
                    "this buffer with crvCreateHostCoherentBufferWithBackingMemory(...)? Are you sure that you "
                    "haven't already destroyed this VkBuffer? (in Corvane/Corvane.cpp at line #"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("WARNING: VkDeviceMemory for the given VkImage not found. Are you sure that you have created "
                          "this buffer with crvCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you "
                          "haven't already destroyed this VkImage?"),
              std::string::npos)
        << output;
    // Both handles are gone: the validation layer reports leaked children when the device is destroyed.
}

TEST(MipLevels, FullChainDownToOneTexel)
{
    struct Case {
        uint32_t width, height, levels;
    };
    // The longer side decides: each level halves it, rounding down, until 1 is left. 255 gives
    // 255, 127, 63, 31, 15, 7, 3, 1, which is 8 levels, while 256 needs 9. An extent of 0 x 0 has
    // no levels at all.
    const Case cases[] = {{1, 1, 1},     {2, 1, 2},       {256, 256, 9},    {255, 255, 8}, {300, 200, 9},
                          {200, 300, 9}, {1024, 512, 11}, {1920, 1080, 11}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(crvGetFullMipLevelCount(c.width, c.height), c.levels) << c.width << "x" << c.height;
    }
}

TEST_F(FrameworkTest, ImagesGetTheirFullMipChain)
{
    startContext(true);
    const VkImage image = crvCreateDeviceLocalImageWithBackingMemory(300, 200, VK_FORMAT_R8G8B8A8_UNORM,
                                                                     VK_IMAGE_USAGE_SAMPLED_BIT, 1, 0);
    // A view over nine levels is valid only when the image has at least nine.
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    // Colour aspect, nine levels from level 0, one layer from layer 0. The longer side 300 halves
    // to 150, 75, 37, 18, 9, 4, 2 and 1, hence nine.
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 9, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImageView(context->device, &viewInfo, nullptr, &view), VK_SUCCESS);
    // The view refers to the image, so it goes first.
    vkDestroyImageView(context->device, view, nullptr);
    crvDestroyImageAndItsBackingMemory(image);
}

}  // namespace
