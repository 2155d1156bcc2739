// Straightforward BC1/BC2/BC3 decoding following the block definitions (4-colour and 3-colour BC1 modes).
#include "BlockDecoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace texgen::testing {
namespace {

// Each channel's top bits are repeated below it, so zero stays 0 and the maximum reaches 255: red
// 31 gives 248 | 7 = 255.
std::array<uint8_t, 3> expand565(uint16_t c)
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2)};
}

// Writes 16 RGBA texels; forceFourColour is set for BC2/BC3, whose colour part never uses the 3-colour mode.
void decodeColor(const uint8_t* block, bool forceFourColour, uint8_t* out)
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    const auto e0 = expand565(c0), e1 = expand565(c1);
    std::array<std::array<uint8_t, 4>, 4> palette{};
    for (int c = 0; c < 3; ++c) {
        palette[0][c] = e0[c];
        palette[1][c] = e1[c];
        // For BC1 the order of the raw 16-bit endpoints selects the mode. Equal endpoints also
        // take the 3-colour branch, where index 3 is transparent black.
        if (forceFourColour || c0 > c1) {
            palette[2][c] = uint8_t((2 * e0[c] + e1[c]) / 3);
            palette[3][c] = uint8_t((e0[c] + 2 * e1[c]) / 3);
        } else {
            palette[2][c] = uint8_t((e0[c] + e1[c]) / 2);
            palette[3][c] = 0;
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = (forceFourColour || c0 > c1) ? 255 : 0;
    const uint32_t indices =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    // Two bits per texel, with texel 0 in the lowest bits and the texels in row order.
    for (int i = 0; i < 16; ++i) std::copy_n(palette[(indices >> (2 * i)) & 3].begin(), 4, out + i * 4);
}

// Writes only the fourth byte of each texel, so it has to run after decodeColor, which writes all
// four.
void decodeBc3Alpha(const uint8_t* block, uint8_t* out)
{
    const int a0 = block[0], a1 = block[1];
    int palette[8] = {a0, a1};
    // With a0 > a1 this fills entries 2 to 7; otherwise it stops at entry 5 and the fixed values 0
    // and 255 take the last two. For a0 = 0 and a1 = 255, entry 2 is (4 * 0 + 255) / 5 = 51.
    for (int i = 1; i < 7; ++i) {
        if (a0 > a1)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        else if (i < 5)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    }
    if (a0 <= a1) {
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i * 4 + 3] = uint8_t(palette[(bits >> (3 * i)) & 7]);
}

}  // namespace

RgbaImage decodeBlocks(std::span<const uint8_t> bytes, uint32_t width, uint32_t height, uint32_t vkFormat)
{
    const bool bc1 = vkFormat >= 131 && vkFormat <= 134, bc2 = vkFormat == 135 || vkFormat == 136;
    const bool bc3 = vkFormat == 137 || vkFormat == 138;
    if (!bc1 && !bc2 && !bc3) throw std::invalid_argument("not a BC1/BC2/BC3 format");
    const size_t blockBytes = bc1 ? 8 : 16;
    // Partial blocks count as whole ones: a width of 5 gives (5 + 3) / 4 = 2 blocks.
    const uint32_t blocksX = std::max(1u, (width + 3) / 4), blocksY = std::max(1u, (height + 3) / 4);
    if (bytes.size() < size_t(blocksX) * blocksY * blockBytes) throw std::invalid_argument("too few bytes");
    RgbaImage image(width, height);
    uint8_t texels[64];
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = &bytes[(size_t(by) * blocksX + bx) * blockBytes];
            // BC2 and BC3 keep alpha in the first 8 bytes and colour in the last 8.
            decodeColor(bc1 ? block : block + 8, !bc1, texels);
            // Even texels use the low nibble, and the factor 17 stretches 15 to 255.
            if (bc2)
                for (int i = 0; i < 16; ++i) texels[i * 4 + 3] = uint8_t(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
            if (bc3) decodeBc3Alpha(block, texels);
            // Texels beyond the image edge are dropped, so a 1x1 level keeps one of its 16.
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t px = 0; px < 4; ++px)
                    if (bx * 4 + px < width && by * 4 + py < height)
                        std::copy_n(texels + (py * 4 + px) * 4, 4, image.at(bx * 4 + px, by * 4 + py));
        }
    return image;
}

}  // namespace texgen::testing
