// DDS reader: formats, extents and level sizes of files from our writer, and rejection of damaged files.
#include "DdsLayout.h"
#include "DdsReader.h"
#include "DdsWriter.h"
#include "TemporaryDirectory.h"
#include "TextureEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>

namespace {

using dds::DdsHeaderStyle;
namespace fmt = dds::format;
namespace layout = dds::layout;

// The bytes depend only on their index and wrap at 256, so two calls with the same size give equal
// images. The tests rely on this when they build the same source twice.
texgen::RgbaImage pattern(uint32_t width, uint32_t height)
{
    texgen::RgbaImage image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7 + i / 5);
    return image;
}

// A file as our texture generator writes it: patterned pixels, optionally the full chain, the given header.
std::vector<uint8_t> makeFile(uint32_t width, uint32_t height, uint32_t format, DdsHeaderStyle style,
                              bool fullChain = true)
{
    auto levels = texgen::buildMipChain(pattern(width, height), texgen::MipFilter::Color);
    // The chain is cut after it is built, so level 0 is the same with and without the smaller
    // levels.
    if (!fullChain) levels.resize(1);
    return dds::encodeDds(texgen::makeDdsImage(levels, format), style);
}

// Works out a level's size without asking the reader, so the two can be compared. The range checks
// need the BC1, BC2 and BC3 constants to stay in ascending, contiguous order. A 5x3 BC3 level
// takes 2 * 1 blocks of 16 bytes, which is 32; formats outside the block range count 4 bytes per
// pixel.
uint64_t expectedSize(uint32_t format, uint32_t w, uint32_t h)
{
    const bool bc1 = format >= fmt::bc1RgbUnorm && format <= fmt::bc1RgbaSrgb;
    const bool block = format >= fmt::bc1RgbUnorm && format <= fmt::bc3Srgb;
    if (!block) return uint64_t(w) * h * 4;
    return uint64_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) * (bc1 ? 8 : 16);
}

// Overwrites four bytes in little-endian order, the byte order of DDS fields. The vector is not
// grown, so offset + 4 must not exceed its size.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

struct FormatCase {
    const char* name;
    uint32_t width, height;
    uint32_t writtenFormat;
    DdsHeaderStyle style;
    bool fullChain;
    // Differs from writtenFormat for BC1 with a Dx10 header: DXGI has one BC1 format per colour
    // space and cannot tell RGB from RGBA, so bc1RgbUnorm comes back as bc1RgbaUnorm.
    uint32_t expectedFormat;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class DdsFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(DdsFormatTest, ReportsFormatExtentsAndLevelBytes)
{
    const FormatCase& c = GetParam();
    const auto source = texgen::buildMipChain(pattern(c.width, c.height), texgen::MipFilter::Color);
    std::vector<texgen::RgbaImage> levels = source;
    if (!c.fullChain) levels.resize(1);
    const dds::DdsImage written = texgen::makeDdsImage(levels, c.writtenFormat);
    const auto parsed = dds::parseDds(dds::encodeDds(written, c.style));
    // Has to be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());

    EXPECT_EQ(parsed->format, c.expectedFormat);
    // A full chain halves the longer side down to 1, so its length is that side's bit width: 512
    // has bit width 10, giving the levels 512, 256 and so on to 1.
    const size_t expectedLevels = c.fullChain ? size_t(std::bit_width(std::max(c.width, c.height))) : 1;
    ASSERT_EQ(parsed->levels.size(), expectedLevels);
    // Offsets count from the start of the pixel data, not of the file, and the levels must follow
    // each other without padding.
    size_t offset = 0;
    for (size_t i = 0; i < parsed->levels.size(); ++i) {
        const dds::DdsLevel& level = parsed->levels[i];
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(level.width, std::max(1u, c.width >> i));
        EXPECT_EQ(level.height, std::max(1u, c.height >> i));
        EXPECT_EQ(level.size, expectedSize(c.expectedFormat, level.width, level.height));
        EXPECT_EQ(level.offset, offset);
        offset += level.size;
    }
    // Checked in both directions: a full chain must end at 1x1 and a single level must not. A 1x1
    // case with fullChain set to false would therefore fail here.
    EXPECT_EQ(parsed->levels.back().width == 1 && parsed->levels.back().height == 1, c.fullChain);
    EXPECT_EQ(parsed->data, written.data);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The 5x3, 7x5 and 3x2 cases cover sides that are not powers of two; 7x5 shrinks
// to 3x2 and then 1x1, with each side rounded down.
INSTANTIATE_TEST_SUITE_P(
    WrittenFiles, DdsFormatTest,
    testing::Values(
        FormatCase{"Bc1_1x1_Legacy", 1, 1, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy, true, fmt::bc1RgbUnorm},
        FormatCase{"Bc1_1x1_Dx10", 1, 1, fmt::bc1RgbUnorm, DdsHeaderStyle::Dx10, true, fmt::bc1RgbaUnorm},
        FormatCase{"Bc1_256x64_Legacy", 256, 64, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy, true, fmt::bc1RgbUnorm},
        FormatCase{"Bc1Alpha_256x64_Legacy", 256, 64, fmt::bc1RgbaUnorm, DdsHeaderStyle::Legacy, true,
                   fmt::bc1RgbaUnorm},
        FormatCase{"Bc1Srgb_256x64_Dx10", 256, 64, fmt::bc1RgbSrgb, DdsHeaderStyle::Dx10, true, fmt::bc1RgbaSrgb},
        FormatCase{"Bc2_256x64_Legacy", 256, 64, fmt::bc2Unorm, DdsHeaderStyle::Legacy, true, fmt::bc2Unorm},
        FormatCase{"Bc2Srgb_512x256_Dx10", 512, 256, fmt::bc2Srgb, DdsHeaderStyle::Dx10, true, fmt::bc2Srgb},
        FormatCase{"Bc3_512x256_Legacy", 512, 256, fmt::bc3Unorm, DdsHeaderStyle::Legacy, true, fmt::bc3Unorm},
        FormatCase{"Bc3_512x256_Dx10", 512, 256, fmt::bc3Unorm, DdsHeaderStyle::Dx10, true, fmt::bc3Unorm},
        FormatCase{"Bc3Srgb_1x1_Dx10", 1, 1, fmt::bc3Srgb, DdsHeaderStyle::Dx10, true, fmt::bc3Srgb},
        FormatCase{"Bc1_512x256_SingleLevel", 512, 256, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy, false,
                   fmt::bc1RgbUnorm},
        FormatCase{"Bc3_5x3_SingleLevel", 5, 3, fmt::bc3Unorm, DdsHeaderStyle::Dx10, false, fmt::bc3Unorm},
        FormatCase{"Bc1_7x5_OddChain", 7, 5, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy, true, fmt::bc1RgbUnorm},
        FormatCase{"Rgba8_16x8_Legacy", 16, 8, fmt::r8g8b8a8Unorm, DdsHeaderStyle::Legacy, true, fmt::r8g8b8a8Unorm},
        FormatCase{"Bgra8_16x8_Legacy", 16, 8, fmt::b8g8r8a8Unorm, DdsHeaderStyle::Legacy, true, fmt::b8g8r8a8Unorm},
        FormatCase{"Rgba8Srgb_3x2_Dx10", 3, 2, fmt::r8g8b8a8Srgb, DdsHeaderStyle::Dx10, true, fmt::r8g8b8a8Srgb},
        FormatCase{"Bgra8Srgb_4x4_Dx10", 4, 4, fmt::b8g8r8a8Srgb, DdsHeaderStyle::Dx10, false, fmt::b8g8r8a8Srgb}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(DdsReader, LevelTwoOf512x256Bc1Is128x64In4096Bytes)
{
    const auto parsed = dds::parseDds(makeFile(512, 256, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy));
    ASSERT_TRUE(parsed.has_value());
    ASSERT_GE(parsed->levels.size(), 3u);
    EXPECT_EQ(parsed->levels[2].width, 128u);
    EXPECT_EQ(parsed->levels[2].height, 64u);
    // 128 / 4 = 32 blocks across, 64 / 4 = 16 down and 8 bytes each give 4096.
    EXPECT_EQ(parsed->levels[2].size, 4096u);
}

TEST(DdsReader, TrailingBytesAndUnsetSizeFieldsAreAccepted)
{
    std::vector<uint8_t> bytes = makeFile(64, 32, fmt::bc3Unorm, DdsHeaderStyle::Legacy);
    const auto reference = dds::parseDds(bytes);
    ASSERT_TRUE(reference.has_value());

    // Zero stands for a size that was not filled in and is accepted, while the wrong non-zero
    // value in the LinearSizeMismatch case is rejected.
    putU32(bytes, layout::offPitchOrLinearSize, 0);
    bytes.insert(bytes.end(), 100, 0xab);
    const auto parsed = dds::parseDds(bytes);
    ASSERT_TRUE(parsed.has_value());
    // Equality with the reference also shows that the 100 appended bytes do not end up in the
    // parsed data.
    EXPECT_EQ(parsed->data, reference->data);

    // Without the mip-count flag the count field is not trusted: one level.
    putU32(bytes, layout::offFlags, layout::flagCaps | layout::flagWidth | layout::flagHeight);
    // Only the flags changed: the data of all 7 levels of the 64x32 chain is still there, so the
    // single level comes from the missing flag and not from a lack of bytes.
    const auto single = dds::parseDds(bytes);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->levels.size(), 1u);
}

TEST(DdsReader, RecognisesPlainFormatsItCannotMap)
{
    // A 24-bit RGB file is sized correctly but has no Vulkan format to report.
    std::vector<uint8_t> bytes = makeFile(4, 2, fmt::r8g8b8a8Unorm, DdsHeaderStyle::Legacy, false);
    // The file holds 4 * 2 * 4 = 32 bytes of pixels, and 24 bits per pixel need only 24, so the
    // smaller format still fits. The remaining 8 count as trailing bytes.
    putU32(bytes, layout::offPfRgbBitCount, 24);
    putU32(bytes, layout::offPfAMask, 0);
    // One row is now 4 pixels of 3 bytes. The row size has to follow the new bit count, or the
    // field would contradict the format.
    putU32(bytes, layout::offPitchOrLinearSize, 12);
    const auto parsed = dds::parseDds(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->format, fmt::undefined);
    EXPECT_EQ(parsed->levels[0].size, 24u);
}

// One way to damage a valid file. The function edits the bytes in place and may also resize them;
// std::function lets plain lambdas and the closures from setField share one table.
struct CorruptionCase {
    const char* name;
    DdsHeaderStyle style;
    // False leaves only level 0 in the file, for cases that need the data to run short.
    bool fullChain;
    std::function<void(std::vector<uint8_t>&)> damage;
};

void PrintTo(const CorruptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class DdsCorruptionTest : public testing::TestWithParam<CorruptionCase> {};

TEST_P(DdsCorruptionTest, IsRejected)
{
    const CorruptionCase& c = GetParam();
    // The numbers in the table below depend on this file. A 64x32 BC1 chain has 7 levels, and
    // level 0 takes 16 * 8 * 8 = 1024 bytes.
    std::vector<uint8_t> bytes = makeFile(64, 32, fmt::bc1RgbUnorm, c.style, c.fullChain);
    // Without this check a broken makeFile would let each case pass for the wrong reason.
    ASSERT_TRUE(dds::parseDds(bytes).has_value()) << "the undamaged file must parse";
    c.damage(bytes);
    EXPECT_FALSE(dds::parseDds(bytes).has_value());
}

// The closure captures both values by copy because it runs long after this call has returned.
auto setField(size_t offset, uint32_t value)
{
    return [offset, value](std::vector<uint8_t>& bytes) { putU32(bytes, offset, value); };
}

// A case should break one rule only. Where a change would also upset another check, the lambda
// adjusts the other fields or the length, so that the rejection points to the rule in the case's
// name.
INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, DdsCorruptionTest,
    testing::Values(
        CorruptionCase{"WrongMagic", DdsHeaderStyle::Legacy, true, setField(0, 0x20534443)},
        CorruptionCase{"HeaderSize120", DdsHeaderStyle::Legacy, true, setField(layout::offSize, 120)},
        CorruptionCase{"PixelFormatSize0", DdsHeaderStyle::Legacy, true, setField(layout::offPfSize, 0)},
        CorruptionCase{"WidthZero", DdsHeaderStyle::Legacy, true, setField(layout::offWidth, 0)},
        CorruptionCase{"HeightZero", DdsHeaderStyle::Dx10, true, setField(layout::offHeight, 0)},
        CorruptionCase{"WidthAbsurd", DdsHeaderStyle::Legacy, true, setField(layout::offWidth, 0xffffffffu)},
        CorruptionCase{"MipCountAboveLog2", DdsHeaderStyle::Legacy, true,
                       [](std::vector<uint8_t>& b) {
                           // The longer side, 64, allows at most 7 levels, so 8 is the smallest
                           // count that is too high.
                           putU32(b, layout::offMipMapCount, 8);
                           b.resize(b.size() + 4096);  // enough bytes, so only the count is at fault
                       }},
        CorruptionCase{"MipCountHuge", DdsHeaderStyle::Dx10, true, setField(layout::offMipMapCount, 0xffffffffu)},
        CorruptionCase{"MipCountBeyondBytes", DdsHeaderStyle::Legacy, false,
                       [](std::vector<uint8_t>& b) {
                           // Replaces the whole flags field. The mip-count flag must be set, since
                           // without it the reader falls back to one level and the count below
                           // would have no effect.
                           putU32(b, layout::offFlags, layout::flagMipMapCount | layout::flagLinearSize);
                           // Seven levels are legal for 64x32, but this file carries only the 1024
                           // bytes of level 0.
                           putU32(b, layout::offMipMapCount, 7);
                       }},
        CorruptionCase{"DimensionsBeyondBytes", DdsHeaderStyle::Legacy, false,
                       [](std::vector<uint8_t>& b) {
                           // 4096x32 needs 1024 * 8 blocks of 8 bytes, 65536 in all, against the
                           // 1024 present.
                           putU32(b, layout::offWidth, 4096);
                           // Cleared so that the old size value cannot be the reason for the
                           // rejection.
                           putU32(b, layout::offPitchOrLinearSize, 0);
                       }},
        CorruptionCase{"LinearSizeMismatch", DdsHeaderStyle::Legacy, true,
                       setField(layout::offPitchOrLinearSize, 12345)},
        CorruptionCase{"CubeMap", DdsHeaderStyle::Legacy, true, setField(layout::offCaps2, 0xfe00)},
        CorruptionCase{"Volume", DdsHeaderStyle::Legacy, true, setField(layout::offCaps2, layout::caps2Volume)},
        CorruptionCase{"DepthFour", DdsHeaderStyle::Legacy, true,
                       [](std::vector<uint8_t>& b) {
                           // The depth is given together with its flag, and the mip-count flag
                           // stays set because this assignment replaces all flags.
                           putU32(b, layout::offFlags, layout::flagDepth | layout::flagMipMapCount);
                           putU32(b, layout::offDepth, 4);
                       }},
        CorruptionCase{"UnknownFourCc", DdsHeaderStyle::Legacy, true,
                       setField(layout::offPfFourCc, layout::fourCc('A', 'B', 'C', 'D'))},
        CorruptionCase{"NoPixelFormatFlags", DdsHeaderStyle::Legacy, true, setField(layout::offPfFlags, 0)},
        CorruptionCase{"Dx10HeaderMissing", DdsHeaderStyle::Legacy, false,
                       [](std::vector<uint8_t>& b) {
                           putU32(b, layout::offPfFourCc, layout::fourCc('D', 'X', '1', '0'));
                           // Leaves 8 bytes behind the legacy header, too few for the 20-byte DX10
                           // header that the code above announces.
                           b.resize(layout::legacyDataOffset + 8);
                       }},
        CorruptionCase{"Dx10UnknownFormat", DdsHeaderStyle::Dx10, true, setField(layout::offDxgiFormat, 2)},
        CorruptionCase{"Dx10Texture1d", DdsHeaderStyle::Dx10, true, setField(layout::offResourceDimension, 2)},
        CorruptionCase{"Dx10CubeFlag", DdsHeaderStyle::Dx10, true,
                       setField(layout::offMiscFlag, layout::miscTextureCube)},
        CorruptionCase{"Dx10ArrayOfTwo", DdsHeaderStyle::Dx10, true, setField(layout::offArraySize, 2)},
        CorruptionCase{"Dx10ArrayOfZero", DdsHeaderStyle::Dx10, true, setField(layout::offArraySize, 0)},
        CorruptionCase{"RgbBitCount33", DdsHeaderStyle::Legacy, true,
                       [](std::vector<uint8_t>& b) {
                           // Switches the pixel format from a four-character code to plain RGB, so
                           // that the bit count is the field that describes it.
                           putU32(b, layout::offPfFlags, layout::pfRgb);
                           putU32(b, layout::offPfRgbBitCount, 33);
                       }}),
    [](const testing::TestParamInfo<CorruptionCase>& info) { return std::string(info.param.name); });

TEST(DdsReader, DimensionLimitIsExact)
{
    // A height of 4 is a single row of blocks, which keeps the file small even at the largest
    // width.
    std::vector<uint8_t> bytes = makeFile(dds::maxDimension, 4, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy, false);
    ASSERT_TRUE(dds::parseDds(bytes).has_value());
    putU32(bytes, layout::offWidth, dds::maxDimension + 1);
    // With the size field cleared and the data extended below, neither a size mismatch nor missing
    // bytes can explain the rejection; only the limit remains.
    putU32(bytes, layout::offPitchOrLinearSize, 0);
    bytes.resize(bytes.size() + 8);  // the one more block column a wider level would need
    EXPECT_FALSE(dds::parseDds(bytes).has_value());
}

TEST(DdsReader, EveryTruncationIsRejected)
{
    for (const DdsHeaderStyle style : {DdsHeaderStyle::Legacy, DdsHeaderStyle::Dx10}) {
        const std::vector<uint8_t> bytes = makeFile(16, 8, fmt::bc3Unorm, style);
        ASSERT_TRUE(dds::parseDds(bytes).has_value());
        // Runs from an empty input to one byte short, so the cuts fall in the magic, the headers
        // and each level. The 16x8 BC3 chain has 8 + 2 + 1 + 1 + 1 = 13 blocks, and the longest
        // cut removes just the last byte of the 1x1 level.
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_FALSE(dds::parseDds(std::span(bytes.data(), length)).has_value()) << "length " << length;
    }
}

TEST(DdsReader, LoadsFilesAndRejectsMissingOnes)
{
    const test_support::TemporaryDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
    const std::string path = (directory / "texture.dds").string();
    const std::vector<uint8_t> bytes = makeFile(32, 32, fmt::bc2Unorm, DdsHeaderStyle::Dx10);
    ASSERT_TRUE(dds::writeBinaryFile(path, bytes));

    const auto loaded = dds::loadDdsFile(path);
    const auto parsed = dds::parseDds(bytes);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->data, parsed->data);
    // 32x32 halves through 16, 8, 4 and 2 to 1, which makes six levels.
    EXPECT_EQ(loaded->levels.size(), 6u);
    EXPECT_FALSE(dds::loadDdsFile((directory / "missing.dds").string()).has_value());
    EXPECT_FALSE(dds::loadDdsFile(directory.string()).has_value()) << "a directory is not a file";
}

TEST(DdsWriter, RefusesWhatTheHeaderCannotSay)
{
    const dds::DdsImage srgb =
        texgen::makeDdsImage(texgen::buildMipChain(pattern(8, 8), texgen::MipFilter::Color), fmt::bc1RgbSrgb);
    // The legacy BC1 code has no way to mark sRGB, so the writer must throw instead of dropping
    // that information. The next line shows that the image itself is fine with the other header.
    EXPECT_THROW(dds::encodeDds(srgb, DdsHeaderStyle::Legacy), std::invalid_argument);
    EXPECT_NO_THROW(dds::encodeDds(srgb, DdsHeaderStyle::Dx10));

    dds::DdsImage gap = srgb;
    // Removes the 4x4 level, so 8x8 is followed directly by 2x2. The copy comes from an image that
    // was just accepted with this header, so the gap is the only difference.
    gap.levels.erase(gap.levels.begin() + 1);
    EXPECT_THROW(dds::encodeDds(gap, DdsHeaderStyle::Dx10), std::invalid_argument);

    dds::DdsImage bc7 = srgb;
    // Only the format value changes; the levels and bytes are still those of the accepted image.
    bc7.format = fmt::bc7Unorm;
    EXPECT_THROW(dds::encodeDds(bc7, DdsHeaderStyle::Dx10), std::invalid_argument);
}

}  // namespace
