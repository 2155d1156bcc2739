// Mip chain filtering and block compression for our generated textures (blocks compressed by stb_dxt).
#include "TextureEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>  // stb_dxt uses memcpy without including it
#include <stdexcept>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

namespace texgen {
namespace {

// Callers pass an image with at least one side above 1. Sides halve rounding down but stay at
// least 1, so 5x1 becomes 2x1 and samples columns 0 to 3 of the one row, which counts twice.
RgbaImage halve(const RgbaImage& src, MipFilter filter)
{
    RgbaImage dst(std::max(1u, src.width / 2), std::max(1u, src.height / 2));
    for (uint32_t y = 0; y < dst.height; ++y) {
        for (uint32_t x = 0; x < dst.width; ++x) {
            // Odd or unit sides reuse the last row or column instead of reading past it.
            const uint32_t x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
            const uint32_t y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
            const uint8_t* quad[4] = {src.at(x0, y0), src.at(x1, y0), src.at(x0, y1), src.at(x1, y1)};
            uint8_t* out = dst.at(x, y);
            // Adding 2 before dividing by 4 rounds to nearest instead of down: 0, 0, 1, 1 sums to
            // 2 and gives 1.
            for (int c = 0; c < 4; ++c) out[c] = uint8_t((quad[0][c] + quad[1][c] + quad[2][c] + quad[3][c] + 2) / 4);
            // The vector result replaces only R, G and B, so alpha keeps the byte average from
            // above.
            if (filter == MipFilter::NormalMap) {
                float v[3] = {0, 0, 0};
                for (const uint8_t* texel : quad)
                    for (int c = 0; c < 3; ++c) v[c] += texel[c] / 127.5f - 1.0f;
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // Opposing normals can cancel to almost zero length. Dividing would then give
                // meaningless values, so the byte average stays in place.
                if (length > 1e-6f) {
                    for (int c = 0; c < 3; ++c)
                        out[c] = uint8_t(std::clamp(std::lround(v[c] / length * 127.5f + 127.5f), 0l, 255l));
                }
            }
        }
    }
    return dst;
}

bool isBc1(uint32_t f)
{
    // The range test relies on the four BC1 format numbers being consecutive, 131 to 134.
    return f >= dds::format::bc1RgbUnorm && f <= dds::format::bc1RgbaSrgb;
}
bool isBc2(uint32_t f)
{
    return f == dds::format::bc2Unorm || f == dds::format::bc2Srgb;
}
bool isBc3(uint32_t f)
{
    return f == dds::format::bc3Unorm || f == dds::format::bc3Srgb;
}

// BC2 stores alpha explicitly, 4 bits per texel, first texel in the low nibble.
void encodeBc2Alpha(uint8_t* dest, const uint8_t* block)
{
    for (int i = 0; i < 16; i += 2) {
        // Scales 0..255 to 0..15 with rounding: 8 gives 247 / 255 = 0, 9 gives 262 / 255 = 1, and
        // 255 gives 15.
        const int lo = (block[i * 4 + 3] * 15 + 127) / 255;
        const int hi = (block[(i + 1) * 4 + 3] * 15 + 127) / 255;
        dest[i / 2] = uint8_t(lo | hi << 4);
    }
}

}  // namespace

std::vector<RgbaImage> buildMipChain(const RgbaImage& base, MipFilter filter)
{
    // The base stays at index 0 at full size, and each level is made from the one before it: 8x2,
    // 4x1, 2x1, 1x1.
    std::vector<RgbaImage> chain{base};
    while (chain.back().width > 1 || chain.back().height > 1) chain.push_back(halve(chain.back(), filter));
    return chain;
}

std::vector<uint8_t> encodeLevel(const RgbaImage& image, uint32_t vkFormat)
{
    using namespace dds::format;
    if (vkFormat == r8g8b8a8Unorm || vkFormat == r8g8b8a8Srgb) return image.pixels;
    if (vkFormat == b8g8r8a8Unorm || vkFormat == b8g8r8a8Srgb) {
        std::vector<uint8_t> out = image.pixels;
        for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
        return out;
    }
    // UNORM and sRGB variants encode to identical bytes, since no colour conversion happens here.
    const bool bc1 = isBc1(vkFormat), bc2 = isBc2(vkFormat), bc3 = isBc3(vkFormat);
    if (!bc1 && !bc2 && !bc3) throw std::invalid_argument("cannot encode format " + std::to_string(vkFormat));

    // BC1 holds 8 bytes of colour, while BC2 and BC3 put 8 bytes of alpha in front of them.
    const size_t blockBytes = bc1 ? 8 : 16;
    // Rounds up so that partial blocks count: a width of 5 needs 2 blocks, a width of 1 needs 1.
    const uint32_t blocksX = std::max(1u, (image.width + 3) / 4), blocksY = std::max(1u, (image.height + 3) / 4);
    std::vector<uint8_t> out(size_t(blocksX) * blocksY * blockBytes);
    uint8_t block[64];
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint8_t* texel =
                        image.at(std::min(bx * 4 + px, image.width - 1), std::min(by * 4 + py, image.height - 1));
                    std::copy(texel, texel + 4, block + static_cast<size_t>(py * 4 + px) * 4);
                }
            uint8_t* dest = &out[(size_t(by) * blocksX + bx) * blockBytes];
            if (bc2) {
                encodeBc2Alpha(dest, block);
                stb_compress_dxt_block(dest + 8, block, 0, STB_DXT_HIGHQUAL);
            } else {
                // With the alpha flag at 1 stb writes 16 bytes, alpha first; with 0 it writes 8
                // and ignores alpha. This must match blockBytes, or blocks would overlap or
                // overrun the buffer.
                stb_compress_dxt_block(dest, block, bc3 ? 1 : 0, STB_DXT_HIGHQUAL);
            }
        }
    }
    return out;
}

dds::DdsImage makeDdsImage(std::span<const RgbaImage> levels, uint32_t vkFormat)
{
    dds::DdsImage image;
    image.format = vkFormat;
    for (const RgbaImage& level : levels) {
        const std::vector<uint8_t> bytes = encodeLevel(level, vkFormat);
        // The data size is read before the insert below, so it is this level's starting offset.
        // BC1 levels of 4x4, 2x2 and 1x1 start at 0, 8 and 16.
        image.levels.push_back({level.width, level.height, image.data.size(), bytes.size()});
        image.data.insert(image.data.end(), bytes.begin(), bytes.end());
    }
    return image;
}

}  // namespace texgen
