// One description of the icon's shapes and gradients; the SVG states it, the rasteriser evaluates the same
// gradients (interpolated in sRGB, as SVG does) so that both files show one picture.
#include "GameIcon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace gameicon {
namespace {

// Side of the square drawing space in which all shapes are given. The SVG header in svg() spells
// out 256 as text and must change along with it.
constexpr double canvas = 256.0;

// Channels run from 0 to 255 and are kept as doubles, so interpolation and averaging round only
// when pixels are written.
struct Colour {
    double r, g, b;
};

// Offsets run from 0 to 1 and must ascend within a list, because gradient() takes the first stop
// at or beyond t.
struct Stop {
    double offset;
    Colour colour;
};

// A shaded ball: a radial gradient whose centre lies up and left of the circle's, reaching past its rim.
struct Ball {
    // The gradient follows from the circle: the ball at (118, 140) with radius 66 has its gradient
    // centred at (94.9, 116.9) with radius 89.1. The lower right rim lies about 1.495 radii from
    // that centre, beyond the gradient's 1.35, so it takes the last stop's colour.
    double x, y, radius;
    std::array<Stop, 3> stops;
    double gradientX() const { return x - 0.35 * radius; }
    double gradientY() const { return y - 0.35 * radius; }
    double gradientRadius() const { return 1.35 * radius; }
};

// Empty margin around the tile, which therefore spans 8 to 248 on both axes.
constexpr double tileInset = 8.0;
constexpr double tileCorner = 44.0;
constexpr std::array<Stop, 2> tileStops = {{{0.0, {0x2a, 0x3f, 0x62}}, {1.0, {0x0b, 0x11, 0x1e}}}};

// Drawn in this order: the targets behind, the player's sphere in front.
const std::array<Ball, 4> balls = {{
    {58.0, 70.0, 20.0, {{{0.0, {0xff, 0xb3, 0xb3}}, {0.45, {0xe0, 0x3a, 0x3a}}, {1.0, {0x5a, 0x0c, 0x0c}}}}},
    {202.0, 84.0, 16.0, {{{0.0, {0xff, 0xb3, 0xb3}}, {0.45, {0xe0, 0x3a, 0x3a}}, {1.0, {0x5a, 0x0c, 0x0c}}}}},
    {196.0, 196.0, 22.0, {{{0.0, {0xff, 0xb3, 0xb3}}, {0.45, {0xe0, 0x3a, 0x3a}}, {1.0, {0x5a, 0x0c, 0x0c}}}}},
    {118.0, 140.0, 66.0, {{{0.0, {0xff, 0xf4, 0xd6}}, {0.45, {0xf0, 0xa8, 0x30}}, {1.0, {0x6e, 0x33, 0x06}}}}},
}};

// Finds the pair of stops around t and blends them linearly. Halfway down the tile, t = 0.5 gives
// red 42 + (11 - 42) * 0.5 = 26.5.
template <std::size_t N>
Colour gradient(const std::array<Stop, N>& stops, double t)
{
    // Beyond either end the end colour continues, as SVG gradients do by default; ball points
    // outside the gradient's radius depend on this.
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < N; ++i) {
        if (t <= stops[i].offset) {
            const double span = stops[i].offset - stops[i - 1].offset;
            // Two stops at one offset have no span, so the later colour is taken and a division by
            // zero avoided.
            const double f = span > 0.0 ? (t - stops[i - 1].offset) / span : 1.0;
            const Colour& a = stops[i - 1].colour;
            const Colour& b = stops[i].colour;
            return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
        }
    }
    // Covers a list whose last offset lies below 1.
    return stops[N - 1].colour;
}

// Measures how far the point lies outside the inner square from 52 to 204, whose corners are the
// centres of the rounding arcs. At (10, 10) both distances are 42, and 3528 exceeds 44 * 44 =
// 1936, so the point is cut off; at (8, 128) they are 44 and 0, which is just inside.
bool insideTile(double x, double y)
{
    const double low = tileInset + tileCorner;
    const double high = canvas - tileInset - tileCorner;
    const double dx = std::max({low - x, 0.0, x - high});
    const double dy = std::max({low - y, 0.0, y - high});
    if (x < tileInset || x > canvas - tileInset || y < tileInset || y > canvas - tileInset) return false;
    return dx * dx + dy * dy <= tileCorner * tileCorner;
}

// The colour at a point of the canvas, and whether the icon covers it at all.
bool sample(double x, double y, Colour& colour)
{
    if (!insideTile(x, y)) return false;
    // Runs from 0 at the tile's top edge to 1 at its bottom edge, matching the linear gradient in
    // the SVG.
    colour = gradient(tileStops, (y - tileInset) / (canvas - 2.0 * tileInset));
    for (const Ball& ball : balls) {
        // A later ball overwrites an earlier one, so the array order gives the same overlap as the
        // order of the circles in the SVG.
        if (std::hypot(x - ball.x, y - ball.y) <= ball.radius) {
            colour =
                gradient(ball.stops, std::hypot(x - ball.gradientX(), y - ball.gradientY()) / ball.gradientRadius());
        }
    }
    return true;
}

// Expects channels from 0 to 255, which take two digits each; with the hash sign and the
// terminator that fills the 8 characters exactly. Fractions are cut off, which loses nothing for
// the whole-numbered stop colours.
std::string hex(const Colour& colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(colour.r), static_cast<unsigned>(colour.g),
                  static_cast<unsigned>(colour.b));
    return text;
}

// %g drops trailing zeros and keeps up to six significant digits, so 8.0 becomes 8 and 94.9 stays
// as it is.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

template <std::size_t N>
std::string stopsText(const std::array<Stop, N>& stops)
{
    std::string text;
    for (const Stop& stop : stops) {
        text += "      <stop offset=\"" + number(stop.offset) + "\" stop-color=\"" + hex(stop.colour) + "\"/>\n";
    }
    return text;
}

}  // namespace

// Builds the text from the same constants that sample() evaluates, so a changed shape or stop
// reaches both pictures. Gradients are defined first, then the shapes refer to them by id.
std::string svg()
{
    // userSpaceOnUse puts the gradient coordinates in canvas units rather than fractions of the
    // shape, as sample() computes them. Equal x values make the tile's gradient vertical.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
        number(tileInset) + "\" x2=\"0\" y2=\"" + number(canvas - tileInset) + "\">\n" + stopsText(tileStops) +
        "    </linearGradient>\n";
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Ball& ball = balls[i];
        text += "    <radialGradient id=\"ball" + std::to_string(i) + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" +
                number(ball.gradientX()) + "\" cy=\"" + number(ball.gradientY()) + "\" r=\"" +
                number(ball.gradientRadius()) + "\">\n" + stopsText(ball.stops) + "    </radialGradient>\n";
    }
    text += "  </defs>\n  <rect x=\"" + number(tileInset) + "\" y=\"" + number(tileInset) + "\" width=\"" +
            number(canvas - 2.0 * tileInset) + "\" height=\"" + number(canvas - 2.0 * tileInset) + "\" rx=\"" +
            number(tileCorner) + "\" fill=\"url(#tile)\"/>\n";
    // The index must match the id written in the loop above, so circle 3 is filled from ball3. SVG
    // paints in document order, which leaves the last ball in front.
    for (std::size_t i = 0; i < balls.size(); ++i) {
        text += "  <circle cx=\"" + number(balls[i].x) + "\" cy=\"" + number(balls[i].y) + "\" r=\"" +
                number(balls[i].radius) + "\" fill=\"url(#ball" + std::to_string(i) + ")\"/>\n";
    }
    return text + "</svg>\n";
}

// Averages a 4x4 grid of samples for each pixel. The result holds four bytes a pixel, row by row
// from the top, with colour not multiplied by alpha; size must not be negative, and 0 gives an
// empty result.
std::vector<uint8_t> rgba(int size)
{
    constexpr int samples = 4;
    // Canvas units per pixel: a size of 32 gives 8, so the whole icon fits at any size.
    const double scale = canvas / size;
    // Pixels that no sample covers keep these zeros and stay fully transparent.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums over the samples, so that the rim blends into transparency without a dark fringe.
            double r = 0.0, g = 0.0, b = 0.0, covered = 0.0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    Colour colour{};
                    // Samples sit at the centres of the sub-cells: with size 256, pixel 0 is
                    // sampled at 0.125, 0.375, 0.625 and 0.875 on each axis.
                    if (sample((x + (sx + 0.5) / samples) * scale, (y + (sy + 0.5) / samples) * scale, colour)) {
                        r += colour.r;
                        g += colour.g;
                        b += colour.b;
                        covered += 1.0;
                    }
                }
            }
            uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + x) * 4];
            // Guards the divisions below, as a pixel outside the tile has no covered samples.
            if (covered > 0.0) {
                // Colour is divided by the covered samples alone and alpha by all 16. With 4
                // covered samples of red 200, red is 800 / 4 = 200 and alpha 255 * 4 / 16 = 63.75,
                // rounded to 64.
                pixel[0] = static_cast<uint8_t>(std::lround(r / covered));
                pixel[1] = static_cast<uint8_t>(std::lround(g / covered));
                pixel[2] = static_cast<uint8_t>(std::lround(b / covered));
                pixel[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (samples * samples)));
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> png(int size)
{
    const std::vector<uint8_t> pixels = rgba(size);
    std::vector<uint8_t> bytes;
    // The encoder hands its output to the callback, which appends it to the vector passed as
    // context. PNG stores colour not multiplied by alpha, the form rgba() returns, and the last
    // argument is the length of a row in bytes.
    stbi_write_png_to_func(
        [](void* context, void* data, int count) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
        },
        &bytes, size, size, 4, pixels.data(), size * 4);
    return bytes;
}

}  // namespace gameicon
