// Reader for DDS texture files: header (with the DX10 extension), block-compressed and plain formats, mip levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dds {

// Vulkan format numbers the reader reports (plain values, so this library needs no Vulkan headers).
namespace format {
constexpr uint32_t undefined = 0;
constexpr uint32_t r8g8b8a8Unorm = 37;
constexpr uint32_t r8g8b8a8Srgb = 43;
constexpr uint32_t b8g8r8a8Unorm = 44;
constexpr uint32_t b8g8r8a8Srgb = 50;
constexpr uint32_t bc1RgbUnorm = 131;
constexpr uint32_t bc1RgbSrgb = 132;
constexpr uint32_t bc1RgbaUnorm = 133;
constexpr uint32_t bc1RgbaSrgb = 134;
constexpr uint32_t bc2Unorm = 135;
constexpr uint32_t bc2Srgb = 136;
constexpr uint32_t bc3Unorm = 137;
constexpr uint32_t bc3Srgb = 138;
constexpr uint32_t bc4Unorm = 139;
constexpr uint32_t bc5Unorm = 141;
constexpr uint32_t bc7Unorm = 145;
constexpr uint32_t bc7Srgb = 146;
}  // namespace format

// Largest accepted width or height in texels; anything larger is treated as corrupt.
constexpr uint32_t maxDimension = 16384;

// One mip level of layer 0, face 0: its extent and where its bytes lie in DdsImage::data.
struct DdsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t offset = 0;
    size_t size = 0;
};

// A parsed 2D texture. format holds the Vulkan format number of the stored data (for example 131 for BC1 RGB
// UNORM, 37 for R8G8B8A8_UNORM); plain formats the reader can size but cannot map (24-bit RGB, luminance,
// 16-bit packings) stay format::undefined (0).
struct DdsImage {
    uint32_t format = 0;
    std::vector<DdsLevel> levels;  // level 0 first; never empty in a parsed image
    std::vector<uint8_t> data;     // all level bytes of layer 0, face 0
};

// Parses a DDS file held in memory; std::nullopt for anything malformed, truncated or absurd. Never throws.
// Accepted: 2D textures only (no cube maps, volumes or arrays), 1..maxDimension texels per side, a mip count
// (absent or 0 means 1) of at most 1 + log2(max(width, height)), and at least as many bytes as the levels need
// (bytes after the last level are ignored). A pitch or linear-size field flagged as present must be 0 or match.
std::optional<DdsImage> parseDds(std::span<const uint8_t> bytes);

// Reads and parses a file (opened as every file the game reads is: never waiting, a regular file only);
// std::nullopt when it cannot be read or does not parse, with *refusal (when given) naming the file and why it
// could not be read. Never throws.
std::optional<DdsImage> loadDdsFile(const std::string& path, std::string* refusal = nullptr);

}  // namespace dds
