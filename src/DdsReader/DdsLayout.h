// Byte layout and flag values of the DDS container, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dds::layout {

constexpr uint32_t magic = 0x20534444;  // "DDS " read as a little-endian word
constexpr uint32_t headerSize = 124;
constexpr uint32_t pixelFormatSize = 32;
constexpr size_t dx10HeaderSize = 20;
constexpr size_t legacyDataOffset = 4 + headerSize;
constexpr size_t dx10DataOffset = legacyDataOffset + dx10HeaderSize;

// Byte offsets from the start of the file (the magic occupies bytes 0..3).
constexpr size_t offSize = 4;
constexpr size_t offFlags = 8;
constexpr size_t offHeight = 12;
constexpr size_t offWidth = 16;
constexpr size_t offPitchOrLinearSize = 20;
constexpr size_t offDepth = 24;
constexpr size_t offMipMapCount = 28;
constexpr size_t offPfSize = 76;
constexpr size_t offPfFlags = 80;
constexpr size_t offPfFourCc = 84;
constexpr size_t offPfRgbBitCount = 88;
constexpr size_t offPfRMask = 92;
constexpr size_t offPfGMask = 96;
constexpr size_t offPfBMask = 100;
constexpr size_t offPfAMask = 104;
constexpr size_t offCaps = 108;
constexpr size_t offCaps2 = 112;
constexpr size_t offDxgiFormat = 128;
constexpr size_t offResourceDimension = 132;
constexpr size_t offMiscFlag = 136;
constexpr size_t offArraySize = 140;

// Header flags.
constexpr uint32_t flagCaps = 0x1;
constexpr uint32_t flagHeight = 0x2;
constexpr uint32_t flagWidth = 0x4;
constexpr uint32_t flagPitch = 0x8;
constexpr uint32_t flagPixelFormat = 0x1000;
constexpr uint32_t flagMipMapCount = 0x20000;
constexpr uint32_t flagLinearSize = 0x80000;
constexpr uint32_t flagDepth = 0x800000;

// Pixel format flags.
constexpr uint32_t pfAlphaPixels = 0x1;
constexpr uint32_t pfAlpha = 0x2;
constexpr uint32_t pfFourCc = 0x4;
constexpr uint32_t pfRgb = 0x40;
constexpr uint32_t pfYuv = 0x200;
constexpr uint32_t pfLuminance = 0x20000;

// Caps words.
constexpr uint32_t capsComplex = 0x8;
constexpr uint32_t capsTexture = 0x1000;
constexpr uint32_t capsMipMap = 0x400000;
constexpr uint32_t caps2CubeMap = 0x200;
constexpr uint32_t caps2Volume = 0x200000;

// DX10 extension header values.
constexpr uint32_t dimensionTexture2d = 3;
constexpr uint32_t miscTextureCube = 0x4;

constexpr uint32_t fourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// DXGI format numbers the reader and writer know.
namespace dxgi {
constexpr uint32_t r8g8b8a8Unorm = 28;
constexpr uint32_t r8g8b8a8UnormSrgb = 29;
constexpr uint32_t bc1Unorm = 71;
constexpr uint32_t bc1UnormSrgb = 72;
constexpr uint32_t bc2Unorm = 74;
constexpr uint32_t bc2UnormSrgb = 75;
constexpr uint32_t bc3Unorm = 77;
constexpr uint32_t bc3UnormSrgb = 78;
constexpr uint32_t bc4Unorm = 80;
constexpr uint32_t bc5Unorm = 83;
constexpr uint32_t b8g8r8a8Unorm = 87;
constexpr uint32_t b8g8r8a8UnormSrgb = 91;
constexpr uint32_t bc7Unorm = 98;
constexpr uint32_t bc7UnormSrgb = 99;
}  // namespace dxgi

}  // namespace dds::layout
