// DDS textures on the GPU: every asset loads with its full mip chain, both barrier forms give the same image.
#include "GpuReadback.h"
#include "TextureTestFixture.h"

#include "Corvane.h"
#include "DdsReader.h"
#include "PathUtils.h"
#include "SceneHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each entry becomes two tests named after the file's stem, so the stems must differ from one
// another and hold only letters, digits and underscores, as gtest requires of test names.
const std::vector<std::string> assetTextures{
    "assets/textures/tiles_diffuse.dds",      "assets/textures/t_16_diffuse.dds",
    "assets/textures/neutral_normal_map.dds", "assets/textures/t_16_normal.dds",
    "assets/textures/neutral_light_map.dds",
};

struct TextureCase {
    std::string name;
    bool synchronization2;
};

// Pairs each asset with both barrier forms, the legacy one first, so the five names give ten
// cases.
std::vector<TextureCase> textureCases()
{
    std::vector<TextureCase> cases;
    for (const std::string& name : assetTextures) {
        cases.push_back({name, false});
        cases.push_back({name, true});
    }
    return cases;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one in TextureGpuTest.
class TextureLoad : public TextureGpuTest, public ::testing::WithParamInterface<TextureCase> {};

// Each level's bytes on the GPU equal the file's blocks: the copies hit the right level with the right extent,
// and a missing or misordered barrier shows up as a validation message or a wrong level.
TEST_P(TextureLoad, EveryLevelHoldsTheFileBlocks)
{
    const TextureCase& textureCase = GetParam();
    // Only the synchronization2 cases depend on the device; the legacy cases run everywhere.
    if (textureCase.synchronization2 && !synchronization2Barrier()) {
        GTEST_SKIP() << "synchronization2 is not enabled on this device";
    }
    // The file is also read on the CPU, which gives the reference bytes that the GPU copy is
    // compared with.
    const std::string path = findTextureFiles({textureCase.name}).front();
    const std::optional<dds::DdsImage> file = dds::loadDdsFile(path);
    ASSERT_TRUE(file.has_value()) << path;

    // The entry point is passed in both cases and may be null in a legacy one; the flag before it
    // states which form is wanted.
    const Texture texture = createTextureFromDdsFile(context().device, context().queue, commandPool(), textureCase.name,
                                                     textureCase.synchronization2, synchronization2Barrier());
    ASSERT_NE(texture.image, VK_NULL_HANDLE);
    ASSERT_NE(texture.view, VK_NULL_HANDLE);

    const CrvDdsImageLevelInfo info = crvGetDdsImageInfo(path.c_str());
    const uint32_t fullChain = crvGetFullMipLevelCount(info.extent.width, info.extent.height);
    // Fatal because the loop below indexes levels by fullChain, which a shorter chain would
    // overrun.
    ASSERT_EQ(file->levels.size(), fullChain) << "asset files carry their whole chain";
    const dds::DdsLevel& last = file->levels.back();
    EXPECT_EQ(last.width, 1u);
    EXPECT_EQ(last.height, 1u);

    // Samples the largest, a middle and the smallest level: a chain of 9 gives levels 0, 4 and 8.
    // The last one is 1x1, so in a block format it checks an extent smaller than a block.
    for (uint32_t level : {0u, fullChain / 2, fullChain - 1}) {
        const dds::DdsLevel& expected = file->levels[level];
        const VkExtent2D extent{expected.width, expected.height};
        // Checks the size before the readback, because expected.size also sizes the buffer that
        // the GPU copies into.
        ASSERT_EQ(levelByteSize(info.format, extent), expected.size) << "level " << level;
        const std::vector<uint8_t> gpuBytes = readImageLevel(gpu(), texture.image, level, extent, expected.size,
                                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // The offset counts from the start of file->data, so this slice is exactly the level's
        // blocks.
        const std::vector<uint8_t> fileBytes(file->data.begin() + static_cast<std::ptrdiff_t>(expected.offset),
                                             file->data.begin() +
                                                 static_cast<std::ptrdiff_t>(expected.offset + expected.size));
        EXPECT_EQ(gpuBytes, fileBytes) << textureCase.name << " level " << level;
    }

    // The view refers to the image and so is destroyed first.
    vkDestroyImageView(context().device, texture.view, nullptr);
    crvDestroyImageAndItsBackingMemory(texture.image);
}

// The stem drops the directories and the extension, whose slashes and dots gtest rejects, and the
// suffix keeps an asset's two cases apart: tiles_diffuse_legacy and tiles_diffuse_sync2.
INSTANTIATE_TEST_SUITE_P(AssetTextures, TextureLoad, ::testing::ValuesIn(textureCases()),
                         [](const ::testing::TestParamInfo<TextureCase>& info) {
                             std::string name = std::filesystem::path(info.param.name).stem().string();
                             return name + (info.param.synchronization2 ? "_sync2" : "_legacy");
                         });

}  // namespace
