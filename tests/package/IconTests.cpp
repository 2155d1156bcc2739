// The desktop icons: the committed files are the generator's output, and the picture is a tile with a sphere.
#include "GameIcon.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string committed(const char* name)
{
    std::ifstream file(std::filesystem::path(testPath("TALDOR_SOURCE_DIR")) / "assets/icons" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(GameIcon, RegeneratingGivesTheCommittedFiles)
{
    EXPECT_EQ(gameicon::svg(), committed("taldor.svg"));
    const std::vector<uint8_t> png = gameicon::png(256);
    EXPECT_EQ(std::string(png.begin(), png.end()), committed("taldor.png"));
    // A PNG of 256 x 256 pixels: the signature, then the header chunk's width and height.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 24), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST(GameIcon, TransparentCornersOpaqueTileAndAWarmSphere)
{
    constexpr int size = 64;
    const std::vector<uint8_t> pixels = gameicon::rgba(size);
    const auto at = [&](int x, int y) { return &pixels[(static_cast<std::size_t>(y) * size + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(size - 1, size - 1)[3], 0);
    EXPECT_EQ(at(size / 2, 4)[3], 255);  // the tile's top edge, between the corners
    const uint8_t* sphere = at(118 * size / 256, 140 * size / 256);
    EXPECT_EQ(sphere[3], 255);
    EXPECT_GT(sphere[0], sphere[2] + 80) << "orange, not the blue tile";
    const uint8_t* tile = at(30 * size / 256, 230 * size / 256);
    EXPECT_GT(tile[2], tile[0]) << "the dark blue tile";
}

}  // namespace
