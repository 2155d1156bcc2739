// Builds DDS headers for the formats our textures use; the level layout must be what the reader expects.
#include "DdsWriter.h"

#include "DdsLayout.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace dds {
namespace {

using namespace layout;

// The header fields that depend on the format, gathered before any byte is written. The
// initialiser lists below rely on the order of these members.
struct PixelFormatFields {
    uint32_t flags = 0;
    uint32_t fourCc = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t dxgiFormat = 0;
    uint32_t blockBytes = 0;  // 0 for 32-bit pixel formats
};

// The legacy header marks BC1 with alpha by a flag beside the same DXT1 code, and
// storageFromFourCc reads that flag to tell the two apart. sRGB formats reach the default case and
// throw.
PixelFormatFields legacyFields(uint32_t vkFormat)
{
    switch (vkFormat) {
    case format::bc1RgbUnorm: return {pfFourCc, fourCc('D', 'X', 'T', '1'), 0, {}, 0, 8};
    case format::bc1RgbaUnorm: return {pfFourCc | pfAlphaPixels, fourCc('D', 'X', 'T', '1'), 0, {}, 0, 8};
    case format::bc2Unorm: return {pfFourCc, fourCc('D', 'X', 'T', '3'), 0, {}, 0, 16};
    case format::bc3Unorm: return {pfFourCc, fourCc('D', 'X', 'T', '5'), 0, {}, 0, 16};
    case format::r8g8b8a8Unorm:
        return {pfRgb | pfAlphaPixels, 0, 32, {0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u}, 0, 0};
    case format::b8g8r8a8Unorm:
        return {pfRgb | pfAlphaPixels, 0, 32, {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}, 0, 0};
    default: throw std::invalid_argument("format " + std::to_string(vkFormat) + " has no legacy DDS header");
    }
}

// Starts from 16-byte blocks, so BC1 has to lower blockBytes to 8 and the 32-bit formats have to
// clear it. A new format that leaves it alone is sized and checked as 16 bytes per block.
PixelFormatFields dx10Fields(uint32_t vkFormat)
{
    PixelFormatFields fields{pfFourCc, fourCc('D', 'X', '1', '0'), 0, {}, 0, 16};
    switch (vkFormat) {
    case format::bc1RgbUnorm:
    case format::bc1RgbaUnorm:
        fields.dxgiFormat = dxgi::bc1Unorm;
        fields.blockBytes = 8;
        break;
    case format::bc1RgbSrgb:
    case format::bc1RgbaSrgb:
        fields.dxgiFormat = dxgi::bc1UnormSrgb;
        fields.blockBytes = 8;
        break;
    case format::bc2Unorm: fields.dxgiFormat = dxgi::bc2Unorm; break;
    case format::bc2Srgb: fields.dxgiFormat = dxgi::bc2UnormSrgb; break;
    case format::bc3Unorm: fields.dxgiFormat = dxgi::bc3Unorm; break;
    case format::bc3Srgb: fields.dxgiFormat = dxgi::bc3UnormSrgb; break;
    case format::r8g8b8a8Unorm:
        fields.dxgiFormat = dxgi::r8g8b8a8Unorm;
        fields.blockBytes = 0;
        break;
    case format::r8g8b8a8Srgb:
        fields.dxgiFormat = dxgi::r8g8b8a8UnormSrgb;
        fields.blockBytes = 0;
        break;
    case format::b8g8r8a8Unorm:
        fields.dxgiFormat = dxgi::b8g8r8a8Unorm;
        fields.blockBytes = 0;
        break;
    case format::b8g8r8a8Srgb:
        fields.dxgiFormat = dxgi::b8g8r8a8UnormSrgb;
        fields.blockBytes = 0;
        break;
    default: throw std::invalid_argument("format " + std::to_string(vkFormat) + " has no DX10 DDS header");
    }
    return fields;
}

// The counterpart of readU32, lowest byte first: 0x0000ff00 is stored as 00 ff 00 00. It
// overwrites and never grows out, so the vector must already reach past offset + 3.
void putU32(std::vector<uint8_t>& out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// Must agree with levelByteSize in the reader, or a file written here would be refused or cut up
// differently there. The plain formats written here all have 4 bytes per texel.
uint64_t expectedLevelSize(uint32_t blockBytes, uint32_t width, uint32_t height)
{
    if (blockBytes != 0) return uint64_t(std::max(1u, (width + 3) / 4)) * std::max(1u, (height + 3) / 4) * blockBytes;
    return uint64_t(width) * height * 4;
}

}  // namespace

std::vector<uint8_t> encodeDds(const DdsImage& image, DdsHeaderStyle style)
{
    // Choosing the fields first lets an unsupported format throw before the levels are looked at.
    const PixelFormatFields fields =
        style == DdsHeaderStyle::Legacy ? legacyFields(image.format) : dx10Fields(image.format);
    if (image.levels.empty()) throw std::invalid_argument("a DDS image needs at least one level");
    const uint32_t width = image.levels[0].width;
    const uint32_t height = image.levels[0].height;
    if (width == 0 || height == 0 || width > maxDimension || height > maxDimension)
        throw std::invalid_argument("DDS extent out of range");
    size_t offset = 0;
    for (size_t i = 0; i < image.levels.size(); ++i) {
        const DdsLevel& level = image.levels[i];
        // The order of these tests matters: i >= 32 comes first because shifting a 32-bit value
        // that far is undefined. An 8x4 BC1 chain passes with sizes 16, 8, 8, 8 at offsets 0, 16,
        // 24, 32.
        if (i >= 32 || level.width != std::max(1u, width >> i) || level.height != std::max(1u, height >> i) ||
            level.offset != offset || level.size != expectedLevelSize(fields.blockBytes, level.width, level.height))
            throw std::invalid_argument("DDS level " + std::to_string(i) + " does not continue the mip chain");
        offset += level.size;
    }
    // The header stores no level offsets, so the data must be exactly the levels end to end; a gap
    // or a tail could not be expressed. The chain above needs 40 bytes.
    if (offset != image.data.size()) throw std::invalid_argument("DDS data size does not match its levels");

    const bool mipmapped = image.levels.size() > 1;
    const size_t dataOffset = style == DdsHeaderStyle::Legacy ? legacyDataOffset : dx10DataOffset;
    // Zero filling gives each field not set below the value 0, so the reader finds no cube map or
    // volume bit in caps2.
    std::vector<uint8_t> out(dataOffset, 0);
    putU32(out, 0, magic);
    putU32(out, offSize, headerSize);
    // The flag has to fit the value stored in offPitchOrLinearSize: the whole top level for
    // blocks, one row for plain texels. parseDds refuses a non-zero value that does not match.
    const uint32_t sizeFlag = fields.blockBytes != 0 ? flagLinearSize : flagPitch;
    putU32(out, offFlags, flagCaps | flagHeight | flagWidth | flagPixelFormat | flagMipMapCount | sizeFlag);
    putU32(out, offHeight, height);
    putU32(out, offWidth, width);
    // The cast to 32 bits loses nothing: the largest block-compressed top level is 4096 * 4096 *
    // 16 = 2^28 bytes, the longest row 65536.
    putU32(out, offPitchOrLinearSize, uint32_t(fields.blockBytes != 0 ? image.levels[0].size : uint64_t(width) * 4));
    putU32(out, offMipMapCount, uint32_t(image.levels.size()));
    putU32(out, offPfSize, pixelFormatSize);
    putU32(out, offPfFlags, fields.flags);
    putU32(out, offPfFourCc, fields.fourCc);
    putU32(out, offPfRgbBitCount, fields.bitCount);
    putU32(out, offPfRMask, fields.masks[0]);
    putU32(out, offPfGMask, fields.masks[1]);
    putU32(out, offPfBMask, fields.masks[2]);
    putU32(out, offPfAMask, fields.masks[3]);
    // The complex and mipmap bits are set only for more than one level, whereas the mip count
    // field is flagged and written even when it is 1.
    putU32(out, offCaps, capsTexture | (mipmapped ? capsComplex | capsMipMap : 0));
    // There is room for these fields only in the DX10 style, where out was created with
    // dx10DataOffset bytes.
    if (style == DdsHeaderStyle::Dx10) {
        putU32(out, offDxgiFormat, fields.dxgiFormat);
        putU32(out, offResourceDimension, dimensionTexture2d);
        putU32(out, offMiscFlag, 0);
        putU32(out, offArraySize, 1);
    }
    // The data follows the header directly, at the offset where parseDds starts copying for the
    // same style.
    out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

bool writeBinaryFile(const std::string& path, std::span<const uint8_t> bytes)
{
    // Binary mode keeps bytes that look like line ends unchanged on Windows. Truncation happens on
    // opening, so an old file loses its content even if the write then fails.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace dds
