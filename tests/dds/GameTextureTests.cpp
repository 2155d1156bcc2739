// The committed game textures: reproducible from the generator, full mip chains, and the intended contents.
#include "BlockDecoder.h"
#include "DdsReader.h"
#include "GameTextures.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Initialised before main runs; the asset and corpus paths below are built on it.
const std::filesystem::path repoDir = testPath("TALDOR_REPO_DIR");

// A file that cannot be opened gives an empty vector and no error, because the stream iterator is
// then at its end from the start. expectSameAsCommitted relies on this to report missing files.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The level's offset counts from the start of image.data. An index past the last level throws from
// at().
texgen::RgbaImage decodeLevel(const dds::DdsImage& image, size_t level)
{
    const dds::DdsLevel& l = image.levels.at(level);
    return texgen::testing::decodeBlocks(std::span(image.data).subspan(l.offset, l.size), l.width, l.height,
                                         image.format);
}

// Throws because GoogleTest's ASSERT macros need a function returning void; the exception still
// fails the calling test.
dds::DdsImage loadAsset(const std::string& name)
{
    const auto image = dds::loadDdsFile((repoDir / "assets/textures" / name).string());
    if (!image) throw std::runtime_error("cannot load " + name);
    return *image;
}

void expectSameAsCommitted(const std::vector<texgen::GeneratedFile>& files, const std::filesystem::path& dir)
{
    for (const auto& [name, bytes] : files) {
        const std::vector<uint8_t> committed = readFile(dir / name);
        EXPECT_FALSE(committed.empty()) << name << " is not committed";
        // Comparing inside EXPECT_TRUE keeps the output to the message, where EXPECT_EQ would also
        // print bytes of both vectors.
        EXPECT_TRUE(committed == bytes) << name << " differs from a fresh generation";
    }
}

TEST(GameTextures, RegeneratingGivesTheCommittedBytes)
{
    const test_support::TemporaryDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    ASSERT_TRUE(texgen::writeGeneratedFiles(texgen::generateGameTextures(), directory.string()));
    std::vector<texgen::GeneratedFile> written;
    // This second run supplies only the names; the bytes are read back from disk, so the
    // comparison covers writeGeneratedFiles as well as the generator.
    for (const auto& [name, bytes] : texgen::generateGameTextures())
        written.emplace_back(name, readFile(directory / name));
    expectSameAsCommitted(written, repoDir / "assets/textures");

    expectSameAsCommitted(texgen::generateFuzzSeeds(), repoDir / "tests/fuzz/corpus/dds");
}

struct AssetCase {
    const char* name;
    // Used for both width and height, so the listed textures must be square.
    uint32_t size;
};

class CommittedTextureTest : public testing::TestWithParam<AssetCase> {};

TEST_P(CommittedTextureTest, HasBlockFormatAndFullChainDownTo1x1)
{
    const dds::DdsImage image = loadAsset(GetParam().name);
    // The two bounds accept the BC1, BC2 and BC3 formats only because their constants are
    // contiguous.
    EXPECT_GE(image.format, dds::format::bc1RgbUnorm);
    EXPECT_LE(image.format, dds::format::bc3Srgb);
    EXPECT_EQ(image.levels[0].width, GetParam().size);
    EXPECT_EQ(image.levels[0].height, GetParam().size);
    // A size of 512 must have 10 levels and a size of 4 must have 3.
    ASSERT_EQ(image.levels.size(), size_t(std::bit_width(GetParam().size)));
    for (size_t i = 0; i < image.levels.size(); ++i) {
        EXPECT_EQ(image.levels[i].width, std::max(1u, GetParam().size >> i));
        EXPECT_EQ(image.levels[i].height, std::max(1u, GetParam().size >> i));
    }
    EXPECT_EQ(image.levels.back().width, 1u);
    EXPECT_EQ(image.levels.back().height, 1u);
}

INSTANTIATE_TEST_SUITE_P(Assets, CommittedTextureTest,
                         testing::Values(AssetCase{"tiles_diffuse.dds", 512}, AssetCase{"t_16_diffuse.dds", 256},
                                         AssetCase{"t_16_normal.dds", 256}, AssetCase{"neutral_normal_map.dds", 4},
                                         AssetCase{"neutral_light_map.dds", 4}));

TEST(GameTextures, NeutralMapsHoldTheirConstantOnEveryLevel)
{
    const dds::DdsImage normal = loadAsset("neutral_normal_map.dds");
    const dds::DdsImage light = loadAsset("neutral_light_map.dds");
    for (size_t level = 0; level < normal.levels.size(); ++level) {
        const texgen::RgbaImage n = decodeLevel(normal, level);
        for (size_t i = 0; i < n.pixels.size(); i += 4) {
            // BC1 endpoints cannot hold 128 exactly; the nearest interpolated value is within 2.
            EXPECT_NEAR(n.pixels[i], 128, 2);
            EXPECT_NEAR(n.pixels[i + 1], 128, 2);
            EXPECT_EQ(n.pixels[i + 2], 255);
        }
    }
    // Alpha is compared too. White BC1 blocks have equal endpoints and so decode in 3-colour mode,
    // where a texel with index 3 would turn black and transparent and fail here.
    for (size_t level = 0; level < light.levels.size(); ++level)
        for (uint8_t byte : decodeLevel(light, level).pixels) EXPECT_EQ(byte, 255);
}

TEST(GameTextures, PanelNormalsAreUnitLengthAndFaceOutwardOnEveryLevel)
{
    const dds::DdsImage image = loadAsset("t_16_normal.dds");
    for (size_t level = 0; level < image.levels.size(); ++level) {
        const texgen::RgbaImage n = decodeLevel(image, level);
        // The starting values lie at or beyond what a decoded texel can reach: no length exceeds
        // the square root of 3, about 1.73, and z is at most 1.
        float minLength = 2.0f, maxLength = 0.0f, minZ = 1.0f;
        for (size_t i = 0; i < n.pixels.size(); i += 4) {
            // Maps bytes 0 to 255 onto -1 to 1; 128 becomes about 0.004, not exactly 0.
            const float x = n.pixels[i] / 127.5f - 1.0f, y = n.pixels[i + 1] / 127.5f - 1.0f;
            const float z = n.pixels[i + 2] / 127.5f - 1.0f;
            minLength = std::min(minLength, std::sqrt(x * x + y * y + z * z));
            maxLength = std::max(maxLength, std::sqrt(x * x + y * y + z * z));
            minZ = std::min(minZ, z);
        }
        SCOPED_TRACE("level " + std::to_string(level));
        // The margin of 0.15 leaves room for the rounding of BC1 endpoints and palette values, so
        // lengths are only close to 1.
        EXPECT_GT(minLength, 0.85f);
        EXPECT_LT(maxLength, 1.15f);
        EXPECT_GT(minZ, 0.3f);
    }
}

TEST(GameTextures, SmallestLevelIsTheAverageOfTheLargest)
{
    for (const char* name : {"tiles_diffuse.dds", "t_16_diffuse.dds"}) {
        const dds::DdsImage image = loadAsset(name);
        const texgen::RgbaImage top = decodeLevel(image, 0);
        // The last level is a single texel, so its first three bytes are the red, green and blue
        // to compare.
        const texgen::RgbaImage last = decodeLevel(image, image.levels.size() - 1);
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            // Starts at the channel and steps over whole texels. The stored bytes are averaged as
            // they are, with no sRGB conversion, because decodeBlocks returns them that way.
            for (size_t i = size_t(c); i < top.pixels.size(); i += 4) sum += top.pixels[i];
            // A tolerance of 8 is about one step of a 5-bit channel, 255 / 31.
            EXPECT_NEAR(last.pixels[size_t(c)], sum / double(top.width * top.height), 8.0) << name << " channel " << c;
        }
    }
}

}  // namespace
