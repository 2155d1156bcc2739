// DDS files through the framework: reported sRGB formats, level extents, exact level bytes, fatal messages.
#include "DdsWriter.h"
#include "FrameworkFixture.h"
#include "TemporaryDirectory.h"

#include <filesystem>

namespace {

using test_support::FrameworkTest;

// A chain of levels starting at width x height; every byte tells its level and position apart.
dds::DdsImage makeImage(uint32_t format, uint32_t width, uint32_t height, size_t levelCount, size_t bytesPerBlock,
                        bool blockCompressed)
{
    dds::DdsImage image;
    image.format = format;
    for (size_t level = 0; level < levelCount; ++level) {
        // The shift would reach 0 for the short side of a long chain, so both sides stop at 1.
        const uint32_t w = std::max(1u, width >> level);
        const uint32_t h = std::max(1u, height >> level);
        // Block-compressed levels count whole 4 x 4 blocks, rounded up: a side of 1 still takes (1
        // + 3) / 4 = 1 block. Uncompressed levels take 4 bytes per texel and ignore bytesPerBlock,
        // which is why the RGBA caller can pass 0.
        const size_t size = blockCompressed ? ((w + 3) / 4) * ((h + 3) / 4) * bytesPerBlock : size_t{w} * h * 4;
        // Recorded before the level's bytes are appended, so data.size() is still the offset at
        // which this level starts.
        image.levels.push_back({w, h, image.data.size(), size});
        // The cast keeps the low 8 bits. Level 2 starts with 62, 69, 76 where level 0 starts with
        // 0, 7, 14, so reading the wrong level shows up at once.
        for (size_t i = 0; i < size; ++i) image.data.push_back(static_cast<uint8_t>(i * 7 + level * 31));
    }
    return image;
}

class DdsLoadingTest : public FrameworkTest {
protected:
    std::string write(const std::string& name, const dds::DdsImage& image)
    {
        const std::string path = (directory / name).string();
        // A failed write is recorded as a test failure, but the path is returned all the same and
        // the test goes on.
        EXPECT_TRUE(dds::writeBinaryFile(path, dds::encodeDds(image, dds::DdsHeaderStyle::Legacy)));
        return path;
    }
    // Must stay declared before directory, whose initialiser reads it: members are initialised in
    // the order of declaration.
    test_support::TemporaryDirectory temporary_;
    const std::filesystem::path directory = temporary_.path();
};

TEST_F(DdsLoadingTest, ReportsSrgbFormatsLevelExtentsAndExactLevelBytes)
{
    startContext(true);
    // The file is written with the UNORM format, while the framework is expected to report the
    // sRGB one of the same block layout.
    const dds::DdsImage bc1 = makeImage(VK_FORMAT_BC1_RGB_UNORM_BLOCK, 512, 256, 3, 8, true);
    const std::string bc1Path = write("bc1.dds", bc1);
    const std::string bc3Path = write("bc3.dds", makeImage(VK_FORMAT_BC3_UNORM_BLOCK, 64, 64, 1, 16, true));

    const CrvDdsImageLevelInfo level0 = crvGetDdsImageInfo(bc1Path.c_str());
    EXPECT_EQ(level0.format, VK_FORMAT_BC1_RGB_SRGB_BLOCK);
    EXPECT_EQ(level0.extent.width, 512u);
    EXPECT_EQ(level0.extent.height, 256u);
    const CrvDdsImageLevelInfo level2 = crvGetDdsImageLevelInfo(bc1Path.c_str(), 2);
    EXPECT_EQ(level2.extent.width, 128u);
    EXPECT_EQ(level2.extent.height, 64u);
    EXPECT_EQ(crvGetDdsImageInfo(bc3Path.c_str()).format, VK_FORMAT_BC3_SRGB_BLOCK);

    takeOutput();
    const VkBuffer staging = crvLoadDdsImageLevelIntoHostCoherentBuffer(bc1Path.c_str(), 2);
    EXPECT_NE(takeOutput().find("LOG:     Loading DDS image file from path[" + bc1Path + "]..."), std::string::npos);
    // Levels 0 and 1 take 128 x 64 x 8 = 65536 and 64 x 32 x 8 = 16384 bytes, so this level starts
    // at offset 81920.
    const dds::DdsLevel& expected = bc1.levels[2];
    ASSERT_EQ(expected.size, 4096u);  // 32 x 16 blocks of 8 bytes
    const std::vector<uint8_t> bytes = context->readBufferBytes(staging, expected.size);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.end(), bc1.data.begin() + static_cast<std::ptrdiff_t>(expected.offset)));
    crvDestroyHostCoherentBufferAndItsBackingMemory(staging);
}

TEST_F(DdsLoadingTest, FatalMessages)
{
    // Holds level 0 only, so asking for level 1 is the first request beyond its end.
    const std::string single = write("single.dds", makeImage(VK_FORMAT_BC1_RGB_UNORM_BLOCK, 16, 16, 1, 8, true));
    const std::string rgba = write("rgba.dds", makeImage(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, false));
    const std::string missing = (directory / "missing.dds").string();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"level beyond the file", [&] { crvGetDdsImageLevelInfo(single.c_str(), 1); },
         "The specificed level[1] is not available in the DDS image file at path[" + single +
             "]. Your are probably trying to load a level > 0 from a file which does not contain mipmap levels."},
        {"uncompressed file", [&] { crvGetDdsImageInfo(rgba.c_str()); },
         "Unable to load DDS image file [" + rgba + "] due to an unsupported format."},
        {"missing file, info", [&] { crvGetDdsImageInfo(missing.c_str()); },
         "Unable to load DDS image file from path[" + missing + "]"},
        {"missing file, buffer", [&] { crvLoadDdsImageLevelIntoHostCoherentBuffer(missing.c_str(), 0); },
         "Unable to load file[" + missing + "]."},
    };
    // Each call ends in a fatal error, so it runs in a child process and only its message comes
    // back for the comparison.
    for (const Case& c : cases) EXPECT_EQ(test_support::fatalMessageInChild(c.call), c.expected) << c.name;
}

}  // namespace
