// PPM output of the screenshot: exact header, gap-free rows whatever the row pitch, B/R order.
#include "PpmWriter.h"

#include "MemoryType.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Checks the PPM writer from its header text and its choice of blue-first formats to whole files
// written from images in memory. The file tests build their source with paddedImage, write it into
// the fixture's temporary directory and compare sizes or bytes on disk. Padding is filled with
// 0xEE, a value that no pixel byte takes at the sizes used here, so padding that leaked into a
// file would be seen.
class PpmWriterTest : public testing::Test {
protected:
    // Must stay declared before directory: members are initialised in declaration order, and
    // directory takes its path from this one.
    test_support::TemporaryDirectory temporary_;
    const std::filesystem::path directory = temporary_.path();

    static std::vector<uint8_t> readFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        // Stream buffer iterators copy raw bytes, whitespace included; a file that cannot be
        // opened gives an empty vector.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

TEST(PpmHeaderTest, HeaderHasNoCommentsOrPadding)
{
    EXPECT_EQ(ppmHeader(800, 600), "P6\n800\n600\n255\n");
    // Three bytes for the magic line and four for each of 800, 600 and 255 with their line feeds:
    // 3 + 3 * 4 = 15.
    EXPECT_EQ(ppmHeader(800, 600).size(), 15u);
    EXPECT_EQ(ppmHeader(1, 1234), "P6\n1\n1234\n255\n");
}

TEST(PpmHeaderTest, OnlyTheThreeBgraFormatsStoreBlueFirst)
{
    const std::vector<std::pair<VkFormat, bool>> cases = {
        {VK_FORMAT_B8G8R8A8_SRGB, true},  {VK_FORMAT_B8G8R8A8_UNORM, true},  {VK_FORMAT_B8G8R8A8_SNORM, true},
        {VK_FORMAT_R8G8B8A8_SRGB, false}, {VK_FORMAT_R8G8B8A8_UNORM, false}, {VK_FORMAT_A8B8G8R8_UNORM_PACK32, false},
        {VK_FORMAT_B8G8R8A8_UINT, false}, {VK_FORMAT_UNDEFINED, false},
    };
    for (const auto& [format, expected] : cases) EXPECT_EQ(storesBlueFirst(format), expected) << format;
}

// Builds rows of width pixels (bytes x, y, 100 + x, 200) followed by padding bytes of 0xEE.
std::vector<uint8_t> paddedImage(int32_t width, int32_t height, size_t rowPitch)
{
    std::vector<uint8_t> image(rowPitch * static_cast<size_t>(height), 0xEE);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Rows start rowPitch bytes apart, not width * 4: with a pitch of 32, pixel (2, 1)
            // starts at byte 1 * 32 + 2 * 4 = 40.
            uint8_t* pixel = image.data() + static_cast<size_t>(y) * rowPitch + static_cast<size_t>(x) * 4;
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            // Offset by 100 from the first byte, so that exchanging the two always shows.
            pixel[2] = static_cast<uint8_t>(100 + x);
            pixel[3] = 200;
        }
    }
    return image;
}

TEST_F(PpmWriterTest, RowPitchLargerThanRowLeavesNoGapsAndSwapsOnRequest)
{
    const int32_t width = 5;
    const int32_t height = 3;
    // A row of 5 pixels takes 20 bytes, so the pitches leave 0, 12 and 44 bytes of padding per
    // row.
    for (size_t rowPitch : {size_t{20}, size_t{32}, size_t{64}}) {
        for (bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pitch " << rowPitch << " swap " << swap);
            const std::vector<uint8_t> image = paddedImage(width, height, rowPitch);
            const auto path = directory / "shot.ppm";
            ASSERT_EQ(writePpmFile(path.string(), image.data(), width, height, rowPitch, swap), "");

            const std::vector<uint8_t> file = readFile(path);
            const std::string header = ppmHeader(width, height);
            // 5 * 3 pixels of three bytes make 45 after the header. The check is fatal because the
            // pointer arithmetic below relies on that size.
            ASSERT_EQ(file.size(), header.size() + width * height * 3);
            EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<long>(header.size())), header);
            const uint8_t* pixels = file.data() + header.size();
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // In the file the rows adjoin with three bytes per pixel: pixel (2, 1) lies 21
                    // bytes after the header whatever the source pitch was.
                    const uint8_t* p = pixels + (y * width + x) * 3;
                    const uint8_t first = static_cast<uint8_t>(x);
                    const uint8_t third = static_cast<uint8_t>(100 + x);
                    EXPECT_EQ(p[0], swap ? third : first) << x << "," << y;
                    EXPECT_EQ(p[1], y) << x << "," << y;
                    EXPECT_EQ(p[2], swap ? first : third) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PpmWriterTest, ExistingFileIsReplacedAndMissingDirectoryIsNamedAsTheReason)
{
    const auto path = directory / "shot.ppm";
    {
        std::ofstream old(path, std::ios::binary);
        // Far longer than the new file, so a tail left from the old contents would show in the
        // size below. The enclosing block closes the stream before the writer opens the same path.
        old << std::string(10'000, 'x');
    }
    const std::vector<uint8_t> image = paddedImage(2, 2, 8);
    ASSERT_EQ(writePpmFile(path.string(), image.data(), 2, 2, 8, false), "");
    // Four pixels of three bytes each make the 12.
    EXPECT_EQ(std::filesystem::file_size(path), ppmHeader(2, 2).size() + 12);

    const auto unreachable = directory / "no_such_directory" / "shot.ppm";
    EXPECT_EQ(writePpmFile(unreachable.string(), image.data(), 2, 2, 8, false), "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(unreachable));
}

}  // namespace
