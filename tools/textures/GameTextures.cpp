// Procedural floor tiles, target panels and neutral maps. Only exactly rounded float operations (no sin, pow)
// feed the pixels, so a rebuild reproduces the committed files byte for byte.
#include "GameTextures.h"

#include "DdsWriter.h"
#include "TextureEncoding.h"

#include <algorithm>
#include <cmath>

namespace texgen {
namespace {

// Paints textures by evaluating colour functions at points in texel coordinates, with channels
// held as floats on a 0 to 255 scale. Hashed lattice noise supplies the grain and grime,
// supersample averages several points per texel into an image, and the panel's normal map is
// derived from the same function that colours it. makeFile then turns an image into mip levels and
// encodes them as DDS bytes under a file name. The two generate functions build their lists in
// memory, and writeGeneratedFiles puts such a list on disk.
struct Color {
    float r, g, b;
};

Color operator*(Color c, float s)
{
    return {c.r * s, c.g * s, c.b * s};
}
Color operator+(Color a, Color b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Color mix(Color a, Color b, float t)
{
    return a * (1.0f - t) + b * t;
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
// Ramps from 0 at e0 to 1 at e1 with zero slope at both ends. The edges must differ, since their
// difference is the divisor.
float smoothstep(float e0, float e1, float v)
{
    const float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

uint8_t toByte(float v)
{
    // lround returns long, so the bounds are long literals to let clamp deduce one type. Halves
    // round away from zero: 127.5 becomes 128.
    return uint8_t(std::clamp(std::lround(v), 0l, 255l));
}

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so the hash is the same on every platform. Changing
    // a constant or shift changes every noise pattern and slab tint.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float hash01(int x, int y, uint32_t seed)
{
    // Dropping 8 bits leaves 24, which a float holds exactly, so the result stays below 1: at most
    // 16777215 / 16777216.
    return float(hash3(uint32_t(x), uint32_t(y), seed) >> 8) / 16777216.0f;
}

// Value noise on a lattice that repeats every period cells, so textures tile without seams.
float periodicNoise(float x, float y, int period, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    // The second modulo brings negative cells into range: with period 4, cell -1 gives -1 + 4 = 3.
    const int x0 = ((int(fx) % period) + period) % period, y0 = ((int(fy) % period) + period) % period;
    const int x1 = (x0 + 1) % period, y1 = (y0 + 1) % period;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float top = hash01(x0, y0, seed) * (1.0f - sx) + hash01(x1, y0, seed) * sx;
    const float bottom = hash01(x0, y1, seed) * (1.0f - sx) + hash01(x1, y1, seed) * sx;
    return top * (1.0f - sy) + bottom * sy;
}

// Sum of octaves in [0, 1]; x and y are in cells of the first octave.
float fbm(float x, float y, int period, int octaves, uint32_t seed)
{
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += periodicNoise(x, y, period, seed + uint32_t(i)) * amplitude;
        norm += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles along with the coordinates, so each octave repeats over the same
        // distance as the first.
        period *= 2;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes restores the full range; three octaves add up to 0.5 +
    // 0.25 + 0.125 = 0.875.
    return sum / norm;
}

// Evaluates shade at n x n points inside each texel and stores the average colour (alpha 255).
template <typename Shade>
RgbaImage supersample(uint32_t size, int n, Shade shade)
{
    RgbaImage image(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            Color sum{0, 0, 0};
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    sum = sum + shade(float(x) + (float(i) + 0.5f) / float(n), float(y) + (float(j) + 0.5f) / float(n));
            sum = sum * (1.0f / float(n * n));
            uint8_t* out = image.at(x, y);
            out[0] = toByte(sum.r);
            out[1] = toByte(sum.g);
            out[2] = toByte(sum.b);
            out[3] = 255;
        }
    return image;
}

// Floor tiles: a checker of sandstone and terracotta slabs with bevelled edges, mortar joints, and slate
// diamonds where four slabs meet. Light falls from the top left.
Color floorTile(float x, float y)
{
    constexpr float size = 512.0f, tile = 128.0f, joint = 3.0f, bevel = 8.0f, diamond = 15.0f;
    const Color mortar{82, 77, 70}, sandstone{204, 180, 140}, terracotta{172, 100, 72}, slate{58, 70, 82};

    // 512 / 128 gives four slabs per side; the even count lets the checker carry on across the
    // texture's edge.
    const int tx = int(x / tile), ty = int(y / tile);
    const float lx = x - float(tx) * tile, ly = y - float(ty) * tile;
    const float grain = fbm(x / 8.0f, y / 8.0f, int(size / 8.0f), 3, 11);
    const float mottling = fbm(x / 48.0f, y / 48.0f, int(size / 48.0f) + 1, 4, 23);

    // Distance to the nearest slab corner, in the rotated (diamond) metric.
    const float cx = std::min(lx, tile - lx), cy = std::min(ly, tile - ly);
    // Adding the two axis distances makes lines of equal distance diagonal, which gives the
    // diamond shape. At lx = 5, ly = 122 the sum is 5 + 6 = 11, below 12.5 where the rim starts,
    // so the point is plain slate.
    const float diamondDistance = cx + cy;
    if (diamondDistance < diamond) {
        const float rim = smoothstep(diamond - 2.5f, diamond - 1.0f, diamondDistance);
        const Color stone = slate * (0.85f + 0.3f * grain);
        return mix(stone, mortar * 0.8f, rim);
    }
    const float edge = std::min(std::min(lx, tile - lx), std::min(ly, tile - ly));
    const float diamondGap = diamondDistance - diamond;
    // Mortar fills the straight joints and a 1.5 wide band around each diamond. Points past this
    // line belong to a slab.
    if (edge < joint || diamondGap < 1.5f) return mortar * (0.8f + 0.4f * grain);

    const bool sand = ((tx + ty) & 1) == 0;
    // Hashing the slab's indices rather than the point gives a whole slab one tint, between 0.94
    // and 1.06 times its base colour.
    const float jitter = hash01(tx, ty, 7) - 0.5f;
    Color slab = sand ? sandstone : terracotta;
    slab = slab * (1.0f + 0.12f * jitter) * (0.82f + 0.3f * mottling) * (0.94f + 0.12f * grain);

    // Bevel: faces towards the top left catch the light, the others fall into shade.
    const float inset = std::min(edge - joint, diamondGap - 1.5f);
    const float ramp = 1.0f - smoothstep(0.0f, bevel, inset);
    // True when the nearest side is the left or top one; ties count as lit. At the slab's edge the
    // light factor is 1.22 on lit sides and 0.68 on the others.
    const bool litSide = std::min(lx, ly) <= std::min(tile - lx, tile - ly);
    const float light = litSide ? 1.0f + 0.22f * ramp : 1.0f - 0.32f * ramp;
    // Cells are half a texel wide, so with 2 x 2 sampling each sample draws its own speck, and
    // about 1.5% of them are darkened.
    const float speck = hash01(int(x * 2.0f), int(y * 2.0f), 91) > 0.985f ? 0.8f : 1.0f;
    return slab * (light * speck);
}

// Target panel: height in panel units (frame 1, recess 0) and paint colour at a point of the 256x256 panel.
struct PanelSample {
    Color color;
    float height;
};

// Layers are applied in order, later ones replacing colour and height: painted recess, frame,
// rivets, hazard bands, bullseye. Heights run from -0.35 in the groove to 1.6 on top of a rivet,
// and targetPanelNormals relies on that range.
PanelSample targetPanel(float x, float y)
{
    constexpr float size = 256.0f, frame = 20.0f, frameBevel = 6.0f, outerBevel = 3.0f;
    const Color steel{150, 156, 164}, paint{62, 78, 98}, rivetColor{190, 194, 198};
    const Color hazardYellow{226, 172, 36}, hazardBlack{34, 32, 30}, red{200, 38, 32}, white{232, 228, 218};

    const float edge = std::min(std::min(x, size - x), std::min(y, size - y));
    // Noise cells 64 texels wide and 2 high stretch the grain into horizontal streaks.
    const float brushed = fbm(x / 64.0f, y / 2.0f, 4, 3, 5);
    const float grime = fbm(x / 32.0f, y / 32.0f, 8, 4, 17);
    PanelSample s{paint * (0.9f + 0.15f * grime), 0.0f};

    if (edge < frame + frameBevel) {
        const float inner = 1.0f - smoothstep(frame, frame + frameBevel, edge);
        const float outer = 0.6f + 0.4f * smoothstep(0.0f, outerBevel, edge);
        s.height = inner * outer;
        s.color = mix(s.color, steel * (0.85f + 0.25f * brushed), inner);
    }

    // Rivets along the frame: four corners and four edge midpoints.
    const float rivetCentres[3] = {10.0f, 128.0f, 246.0f};
    for (float rx : rivetCentres)
        for (float ry : rivetCentres) {
            // The middle of the 3 x 3 grid is the bullseye, not the frame. Exact comparison works
            // because the values are copied from the array.
            if (rx == 128.0f && ry == 128.0f) continue;
            const float dx = x - rx, dy = y - ry, r2 = dx * dx + dy * dy;
            if (r2 < 25.0f) {
                // Height of a hemisphere of radius 5, scaled to 1. At r2 = 9 it is sqrt(0.64) =
                // 0.8, giving a height of 1.48.
                const float dome = std::sqrt(1.0f - r2 / 25.0f);
                s.height = 1.0f + 0.6f * dome;
                s.color = rivetColor * (0.7f + 0.3f * dome);
            }
        }

    // Hazard bands above and below the target rings, painted on with a slight lip.
    const bool inBandY = (y >= 34.0f && y < 54.0f) || (y >= 202.0f && y < 222.0f);
    if (inBandY && x >= 34.0f && x < 222.0f) {
        const bool yellow = (int((x + y) / 12.0f) & 1) == 0;
        s.color = (yellow ? hazardYellow : hazardBlack) * (0.88f + 0.12f * grime);
        s.height = 0.06f;
    }

    // Bullseye: alternating red and white rings with engraved joints and a deep outer groove.
    const float dx = x - 128.0f, dy = y - 128.0f, r = std::sqrt(dx * dx + dy * dy);
    if (r < 62.0f) {
        if (r >= 58.0f) {
            s.color = paint * 0.45f;
            s.height = -0.35f;
        } else {
            // Four rings of 14.5 reach exactly 58, where the groove starts. At r = 20 the index is
            // 1, so white, and the nearest joint is 5.5 away, which gives the flat height 0.1.
            const int ring = int(r / 14.5f);
            s.color = ((ring & 1) == 0 ? red : white) * (0.9f + 0.1f * grime);
            const float toJoint = std::min(r - float(ring) * 14.5f, float(ring + 1) * 14.5f - r);
            s.height = 0.1f - 0.2f * (1.0f - smoothstep(0.0f, 1.2f, toJoint));
        }
    }
    return s;
}

RgbaImage targetPanelDiffuse()
{
    return supersample(256, 3, [](float x, float y) { return targetPanel(x, y).color; });
}

// Tangent-space normals from the panel's height, green pointing up the image; alpha keeps the height.
RgbaImage targetPanelNormals()
{
    constexpr uint32_t size = 256;
    constexpr int n = 3;
    std::vector<float> height(static_cast<size_t>(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    sum += targetPanel(float(x) + (float(i) + 0.5f) / n, float(y) + (float(j) + 0.5f) / n).height;
            // Averages the same 3 x 3 points as the diffuse image, so relief and paint line up.
            height[y * size + x] = sum / float(n * n);
        }
    // Coordinates wrap at the borders. Callers pass x + size - 1 for the left neighbour, as x - 1
    // would underflow at 0 in unsigned arithmetic.
    const auto h = [&](uint32_t x, uint32_t y) { return height[(y % size) * size + (x % size)]; };
    constexpr float strength = 3.0f;
    RgbaImage image(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (h(x + 1, y) - h(x + size - 1, y)) * 0.5f * strength;
            const float dRow = (h(x, y + 1) - h(x, y + size - 1)) * 0.5f * strength;
            // A normal leans against the slope, hence -dx. Rows count downwards while green points
            // up, so the two sign changes cancel for ny. Flat areas encode as 128, 128, 255, the
            // same values as the neutral normal map.
            const float nx = -dx, ny = dRow, nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            uint8_t* out = image.at(x, y);
            out[0] = toByte(nx / length * 127.5f + 127.5f);
            out[1] = toByte(ny / length * 127.5f + 127.5f);
            out[2] = toByte(nz / length * 127.5f + 127.5f);
            // Maps the panel's height range of -0.35 to 1.6, a span of 1.95, onto 0 to 255; the
            // recess at height 0 is stored as 46. A taller rivet or deeper groove would be clipped
            // unless these constants change too.
            out[3] = toByte((h(x, y) + 0.35f) / 1.95f * 255.0f);
        }
    return image;
}

RgbaImage solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    RgbaImage image(width, height);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
        image.pixels[i + 3] = a;
    }
    return image;
}

GeneratedFile makeFile(std::string name, const RgbaImage& base, MipFilter filter, uint32_t format,
                       dds::DdsHeaderStyle style, bool fullChain = true)
{
    std::vector<RgbaImage> levels = buildMipChain(base, filter);
    // Keeps the base level alone, for the single-level seeds.
    if (!fullChain) levels.resize(1);
    return {std::move(name), dds::encodeDds(makeDdsImage(levels, format), style)};
}

// A small gradient with varying alpha, so seeds exercise non-uniform blocks.
RgbaImage gradient(uint32_t width, uint32_t height)
{
    RgbaImage image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.at(x, y);
            // max keeps the divisor at 1 for a one-texel-wide image.
            p[0] = uint8_t(x * 255 / std::max(1u, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1u, height - 1));
            p[2] = uint8_t((x + y) * 37);
            // Alpha falls by 16 per column, reaching 15 at x = 15; a 17th column would wrap round
            // to 255.
            p[3] = uint8_t(255 - x * 16);
        }
    return image;
}

}  // namespace

std::vector<GeneratedFile> generateGameTextures()
{
    using dds::DdsHeaderStyle;
    namespace fmt = dds::format;
    std::vector<GeneratedFile> files;
    files.push_back(makeFile("tiles_diffuse.dds", supersample(512, 2, floorTile), MipFilter::Color, fmt::bc1RgbUnorm,
                             DdsHeaderStyle::Legacy));
    files.push_back(
        makeFile("t_16_diffuse.dds", targetPanelDiffuse(), MipFilter::Color, fmt::bc1RgbaUnorm, DdsHeaderStyle::Dx10));
    files.push_back(
        makeFile("t_16_normal.dds", targetPanelNormals(), MipFilter::NormalMap, fmt::bc3Unorm, DdsHeaderStyle::Legacy));
    files.push_back(makeFile("neutral_normal_map.dds", solid(4, 4, 128, 128, 255, 255), MipFilter::NormalMap,
                             fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy));
    files.push_back(makeFile("neutral_light_map.dds", solid(4, 4, 255, 255, 255, 255), MipFilter::Color, fmt::bc3Unorm,
                             DdsHeaderStyle::Dx10));
    return files;
}

std::vector<GeneratedFile> generateFuzzSeeds()
{
    using dds::DdsHeaderStyle;
    namespace fmt = dds::format;
    // The 1 x 1 and 5 x 3 sizes do not fill whole 4 x 4 compression blocks, so they exercise
    // partial ones.
    return {
        makeFile("bc1_1x1_legacy.dds", gradient(1, 1), MipFilter::Color, fmt::bc1RgbUnorm, DdsHeaderStyle::Legacy),
        makeFile("bc1a_8x8_legacy.dds", gradient(8, 8), MipFilter::Color, fmt::bc1RgbaUnorm, DdsHeaderStyle::Legacy),
        makeFile("bc1_16x4_dx10_srgb.dds", gradient(16, 4), MipFilter::Color, fmt::bc1RgbaSrgb, DdsHeaderStyle::Dx10),
        makeFile("bc2_8x4_dx10.dds", gradient(8, 4), MipFilter::Color, fmt::bc2Unorm, DdsHeaderStyle::Dx10),
        makeFile("bc2_4x4_legacy_single.dds", gradient(4, 4), MipFilter::Color, fmt::bc2Unorm, DdsHeaderStyle::Legacy,
                 false),
        makeFile("bc3_5x3_legacy_single.dds", gradient(5, 3), MipFilter::Color, fmt::bc3Unorm, DdsHeaderStyle::Legacy,
                 false),
        makeFile("bc3_8x8_dx10_srgb.dds", gradient(8, 8), MipFilter::Color, fmt::bc3Srgb, DdsHeaderStyle::Dx10),
        makeFile("rgba_2x2_legacy.dds", gradient(2, 2), MipFilter::Color, fmt::r8g8b8a8Unorm, DdsHeaderStyle::Legacy),
        makeFile("bgra_4x2_legacy.dds", gradient(4, 2), MipFilter::Color, fmt::b8g8r8a8Unorm, DdsHeaderStyle::Legacy),
        makeFile("rgba_3x2_dx10_srgb.dds", gradient(3, 2), MipFilter::Color, fmt::r8g8b8a8Srgb, DdsHeaderStyle::Dx10),
    };
}

bool writeGeneratedFiles(const std::vector<GeneratedFile>& files, const std::string& directory)
{
    // Stops at the first failure and leaves the files already written in place.
    for (const auto& [name, bytes] : files)
        if (!dds::writeBinaryFile(directory + "/" + name, bytes)) return false;
    return true;
}

}  // namespace texgen
