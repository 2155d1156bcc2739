// Turns RGBA8 pixels into DDS-ready images: box-filtered mip chains and BC1/BC2/BC3 block compression.
#pragma once

#include "DdsReader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace texgen {

// Uncompressed pixels, 4 bytes (R, G, B, A) per texel, rows from top to bottom.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}
    uint8_t* at(uint32_t x, uint32_t y) { return &pixels[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Colour averages bytes; NormalMap averages the decoded unit vectors and renormalises them, so that distant
// levels of a bumpy map stay unit length.
enum class MipFilter { Color, NormalMap };

// The base image and every 2x2 box-filtered level below it, down to 1x1 (a side of 1 stays 1).
std::vector<RgbaImage> buildMipChain(const RgbaImage& base, MipFilter filter);

// Stores one level in the given Vulkan format: BC1 (131..134), BC2 (135, 136), BC3 (137, 138) through 4x4 blocks
// (edges replicated into partial blocks), R8G8B8A8 (37, 43) as is, B8G8R8A8 (44, 50) swizzled.
// Throws std::invalid_argument for any other format.
std::vector<uint8_t> encodeLevel(const RgbaImage& image, uint32_t vkFormat);

// Encodes every level and lays them out one after another as the DDS writer expects.
dds::DdsImage makeDdsImage(std::span<const RgbaImage> levels, uint32_t vkFormat);

}  // namespace texgen
