// Fatal paths of the texture and mesh uploads. Each runs in a child process that owns its whole window system,
// since the fatal path terminates it; this program's own process never opens a window.
#include "VulkanTestContext.h"

#include "DdsWriter.h"
#include "GeometryData.h"
#include "GpuGeometry.h"
#include "SceneHelpers.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(GeometryUploadFailure, EmptyPositionsOrIndicesAreFatalPositionsFirst)
{
    GeometryData noPositions;
    noPositions.indices = {0, 1, 2};
    GeometryData noIndices;
    noIndices.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const GeometryData nothing;
    const std::string positionsMessage =
        "An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)";
    const std::string indicesMessage =
        "An empty GeometryData::indices vector has been passed to createAndUploadIntoGpuMemory(...)";

    const struct {
        const char* what;
        GeometryData mesh;
        std::string message;
    } cases[] = {
        {"no positions", noPositions, positionsMessage},
        {"no indices", noIndices, indicesMessage},
        {"neither", nothing, positionsMessage},
    };
    for (const auto& testCase : cases) {
        // The checks come before any buffer is made, so no framework is needed to reach them.
        const std::string message =
            test_support::fatalMessageInChild([&] { createAndUploadIntoGpuMemory(testCase.mesh); });
        EXPECT_EQ(message, testCase.message) << testCase.what;
    }
}

TEST(TextureFailure, MissingFileNamesTheTexture)
{
    const std::string message = test_support::fatalMessageInChild([] {
        createTextureFromDdsFile(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, "assets/textures/absent.dds", false,
                                 nullptr);
    });
    EXPECT_EQ(message, "Could not find texture file: assets/textures/absent.dds");
}

// The image always gets the full chain, so a file that stops early cannot fill it: the first absent level
// (here level 2 of an 8 x 8 texture holding two) ends the load.
TEST(TextureFailure, ShortChainStopsAtTheFirstMissingLevel)
{
    dds::DdsImage image;
    image.format = VK_FORMAT_BC1_RGB_UNORM_BLOCK;
    image.levels = {{8, 8, 0, 32}, {4, 4, 32, 8}};
    image.data.assign(40, 0x5a);
    const test_support::TemporaryDirectory temporary;
    const std::filesystem::path file = temporary.path() / "short_chain.dds";
    ASSERT_TRUE(dds::writeBinaryFile(file.string(), dds::encodeDds(image, dds::DdsHeaderStyle::Legacy)));

    const std::string message = test_support::fatalMessageInChild([&] {
        test_support::VulkanTestContext context;
        context.initFramework(true);
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = context.queueFamilyIndex;
        VkCommandPool pool = VK_NULL_HANDLE;
        vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool);
        createTextureFromDdsFile(context.device, context.queue, pool, file.string(), false, nullptr);
    });
    EXPECT_EQ(message.rfind("The specificed level[2] is not available in the DDS image file at path[", 0), 0u)
        << message;
}

}  // namespace
