// Parses DDS files from untrusted bytes: every size is checked against the input before anything is copied.
#include "DdsReader.h"

#include "FileAccess.h"

#include "DdsLayout.h"

#include <algorithm>
#include <bit>
#include <fstream>

namespace dds {
namespace {

using namespace layout;

// How the texels of one format are stored: either 4x4 blocks of blockBytes, or rows of bitsPerPixel.
struct StorageInfo {
    uint32_t format = format::undefined;
    uint32_t blockBytes = 0;  // 0 for formats stored per pixel
    uint32_t bitsPerPixel = 0;
};

// Assembles the value from single bytes, lowest first, so neither host byte order nor alignment
// matters: 00 01 00 00 reads as 256. There is no bounds check, so the caller must already know
// that offset + 3 lies inside bytes; parseDds does so with its two size checks.
uint32_t readU32(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Maps a legacy four-character code to block storage. BC1 and BC4 take 8 bytes per 4x4 block and
// the others 16, and the level sizes and offsets all follow from that number. An unknown code
// gives std::nullopt, which makes parseDds refuse the file.
std::optional<StorageInfo> storageFromFourCc(uint32_t code, uint32_t pixelFormatFlags)
{
    if (code == fourCc('D', 'X', 'T', '1')) {
        // Legacy DXT1 only promises punch-through alpha when the writer says so.
        const bool alpha = (pixelFormatFlags & pfAlphaPixels) != 0;
        return StorageInfo{alpha ? format::bc1RgbaUnorm : format::bc1RgbUnorm, 8, 0};
    }
    if (code == fourCc('D', 'X', 'T', '3')) return StorageInfo{format::bc2Unorm, 16, 0};
    if (code == fourCc('D', 'X', 'T', '5')) return StorageInfo{format::bc3Unorm, 16, 0};
    if (code == fourCc('A', 'T', 'I', '1') || code == fourCc('B', 'C', '4', 'U'))
        return StorageInfo{format::bc4Unorm, 8, 0};
    if (code == fourCc('A', 'T', 'I', '2') || code == fourCc('B', 'C', '5', 'U'))
        return StorageInfo{format::bc5Unorm, 16, 0};
    return std::nullopt;
}

// Unlike the FourCC path, this one can tell sRGB from UNORM. DXGI has one BC1 format for both
// alpha variants, so BC1 is reported here as RGBA.
std::optional<StorageInfo> storageFromDxgi(uint32_t dxgiFormat)
{
    switch (dxgiFormat) {
    case dxgi::bc1Unorm: return StorageInfo{format::bc1RgbaUnorm, 8, 0};
    case dxgi::bc1UnormSrgb: return StorageInfo{format::bc1RgbaSrgb, 8, 0};
    case dxgi::bc2Unorm: return StorageInfo{format::bc2Unorm, 16, 0};
    case dxgi::bc2UnormSrgb: return StorageInfo{format::bc2Srgb, 16, 0};
    case dxgi::bc3Unorm: return StorageInfo{format::bc3Unorm, 16, 0};
    case dxgi::bc3UnormSrgb: return StorageInfo{format::bc3Srgb, 16, 0};
    case dxgi::bc4Unorm: return StorageInfo{format::bc4Unorm, 8, 0};
    case dxgi::bc5Unorm: return StorageInfo{format::bc5Unorm, 16, 0};
    case dxgi::bc7Unorm: return StorageInfo{format::bc7Unorm, 16, 0};
    case dxgi::bc7UnormSrgb: return StorageInfo{format::bc7Srgb, 16, 0};
    case dxgi::r8g8b8a8Unorm: return StorageInfo{format::r8g8b8a8Unorm, 0, 32};
    case dxgi::r8g8b8a8UnormSrgb: return StorageInfo{format::r8g8b8a8Srgb, 0, 32};
    case dxgi::b8g8r8a8Unorm: return StorageInfo{format::b8g8r8a8Unorm, 0, 32};
    case dxgi::b8g8r8a8UnormSrgb: return StorageInfo{format::b8g8r8a8Srgb, 0, 32};
    default: return std::nullopt;
    }
}

// Only an unusual bit count is refused. A usual one with unrecognised masks still returns storage,
// with format::undefined, so the file parses and its levels are sized while the caller sees that
// the texels have no mapped format.
std::optional<StorageInfo> storageFromMasks(std::span<const uint8_t> bytes, uint32_t pixelFormatFlags)
{
    const uint32_t bitCount = readU32(bytes, offPfRgbBitCount);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return std::nullopt;
    StorageInfo info{format::undefined, 0, bitCount};
    // The masks are compared for 32-bit RGB data alone; 8, 16 and 24-bit data and 32-bit luminance
    // keep format::undefined.
    if (bitCount == 32 && (pixelFormatFlags & pfRgb) != 0) {
        const uint32_t r = readU32(bytes, offPfRMask);
        const uint32_t g = readU32(bytes, offPfGMask);
        const uint32_t b = readU32(bytes, offPfBMask);
        // A missing alpha mask means the fourth byte is padding; the byte order is what the format names.
        if (r == 0x000000ffu && g == 0x0000ff00u && b == 0x00ff0000u) info.format = format::r8g8b8a8Unorm;
        if (r == 0x00ff0000u && g == 0x0000ff00u && b == 0x000000ffu) info.format = format::b8g8r8a8Unorm;
    }
    return info;
}

// Bytes of one tightly packed level. A 5x3 BC1 level has 2x1 blocks, so 16 bytes; a 3x2 level of
// 24 bits per pixel has rows of (72 + 7) / 8 = 9 bytes, so 18. Rows are rounded up to whole bytes
// and not padded further. The parameters are 64 bits wide so that the products do not wrap.
uint64_t levelByteSize(const StorageInfo& storage, uint64_t width, uint64_t height)
{
    if (storage.blockBytes != 0)
        return std::max<uint64_t>(1, (width + 3) / 4) * std::max<uint64_t>(1, (height + 3) / 4) * storage.blockBytes;
    return (width * storage.bitsPerPixel + 7) / 8 * height;
}

}  // namespace

std::optional<DdsImage> parseDds(std::span<const uint8_t> bytes)
{
    // The header reads up to the DX10 branch rely on this check, because readU32 does not test its
    // offset.
    if (bytes.size() < legacyDataOffset) return std::nullopt;
    if (readU32(bytes, 0) != magic) return std::nullopt;
    if (readU32(bytes, offSize) != headerSize || readU32(bytes, offPfSize) != pixelFormatSize) return std::nullopt;

    const uint32_t flags = readU32(bytes, offFlags);
    const uint32_t width = readU32(bytes, offWidth);
    const uint32_t height = readU32(bytes, offHeight);
    if (width == 0 || height == 0 || width > maxDimension || height > maxDimension) return std::nullopt;

    const uint32_t caps2 = readU32(bytes, offCaps2);
    // The loop over the levels sizes one flat image per level, so cube maps and volumes would be
    // cut up wrongly.
    if ((caps2 & (caps2CubeMap | caps2Volume)) != 0) return std::nullopt;
    // A depth of 0 or 1 still describes a flat texture, and the field counts only when its flag is
    // set.
    if ((flags & flagDepth) != 0 && readU32(bytes, offDepth) > 1) return std::nullopt;

    const uint32_t pixelFormatFlags = readU32(bytes, offPfFlags);
    std::optional<StorageInfo> storage;
    size_t dataOffset = legacyDataOffset;
    // The FourCC flag is looked at first, so a header that also sets the RGB flag is still read by
    // its code.
    if ((pixelFormatFlags & pfFourCc) != 0) {
        const uint32_t code = readU32(bytes, offPfFourCc);
        if (code == fourCc('D', 'X', '1', '0')) {
            // The extension lies behind the legacy header, so the first size check does not cover
            // it. This one also keeps the subtraction of dataOffset in the level loop from
            // wrapping.
            if (bytes.size() < dx10DataOffset) return std::nullopt;
            if (readU32(bytes, offResourceDimension) != dimensionTexture2d) return std::nullopt;
            if ((readU32(bytes, offMiscFlag) & miscTextureCube) != 0) return std::nullopt;
            if (readU32(bytes, offArraySize) != 1) return std::nullopt;
            storage = storageFromDxgi(readU32(bytes, offDxgiFormat));
            dataOffset = dx10DataOffset;
        } else {
            storage = storageFromFourCc(code, pixelFormatFlags);
        }
    } else if ((pixelFormatFlags & (pfRgb | pfLuminance | pfAlpha | pfYuv)) != 0) {
        storage = storageFromMasks(bytes, pixelFormatFlags);
    }
    // Reached without storage for an unknown code, DXGI format or bit count, and also when none of
    // the tested pixel format flags is set.
    if (!storage) return std::nullopt;

    uint32_t levelCount = 1;
    if ((flags & flagMipMapCount) != 0) levelCount = std::max<uint32_t>(1, readU32(bytes, offMipMapCount));
    // The bit width of the longer side is the length of a full chain: 256x64 has bit width 9, for
    // the levels 256, 128 and so on down to 1.
    if (levelCount > uint32_t(std::bit_width(std::max(width, height)))) return std::nullopt;

    // Writers often leave the field 0; a non-zero value that disagrees with the extent means a damaged header.
    if ((flags & (flagPitch | flagLinearSize)) != 0) {
        const uint32_t stated = readU32(bytes, offPitchOrLinearSize);
        // Block formats state the size of the whole top level, plain ones the size of a single
        // row: 256x256 BC1 expects 64 * 64 * 8 = 32768, 32-bit texels at the same width expect
        // 1024.
        const uint64_t expected = storage->blockBytes != 0 ? levelByteSize(*storage, width, height)
                                                           : (uint64_t(width) * storage->bitsPerPixel + 7) / 8;
        if (stated != 0 && stated != expected) return std::nullopt;
    }

    // Extents are at most maxDimension, so a level is below 2^31 bytes and the sum of at most 15 of them cannot
    // overflow 64 bits; it is compared with the input length before anything is allocated.
    DdsImage image;
    image.format = storage->format;
    image.levels.reserve(levelCount);
    uint64_t total = 0;
    for (uint32_t i = 0; i < levelCount; ++i) {
        DdsLevel level;
        // The shorter side stays at 1 while the longer one goes on halving: 8x2, 4x1, 2x1, 1x1.
        level.width = std::max<uint32_t>(1, width >> i);
        level.height = std::max<uint32_t>(1, height >> i);
        const uint64_t size = levelByteSize(*storage, level.width, level.height);
        // Offsets count from the start of image.data, not of the file, so the running total is
        // stored before this level is added to it.
        level.offset = size_t(total);
        level.size = size_t(size);
        total += size;
        if (total > bytes.size() - dataOffset) return std::nullopt;
        image.levels.push_back(level);
    }
    image.data.assign(bytes.begin() + std::ptrdiff_t(dataOffset), bytes.begin() + std::ptrdiff_t(dataOffset + total));
    return image;
}

// This function does not write to refusal itself but hands it to readWholeFile. A file that was
// read but does not parse therefore gives std::nullopt with no reason added here.
std::optional<DdsImage> loadDdsFile(const std::string& path, std::string* refusal)
{
    // The largest acceptable file (16384 x 16384 RGBA8 with its chain) is below this; larger files are refused
    // before any allocation.
    constexpr std::uint64_t maxFileSize = std::uint64_t(3) << 30;
    // Turns exceptions such as a failed allocation into std::nullopt, which keeps the promise that
    // loading never throws.
    try {
        const std::optional<std::string> bytes = readWholeFile(path, "The texture file", maxFileSize, refusal);
        if (!bytes) return std::nullopt;
        return parseDds(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace dds
