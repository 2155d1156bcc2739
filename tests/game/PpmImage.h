// Test support: binary PPM frames as the game writes them, read back for pixel comparisons.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PpmImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, R, G, B per pixel

    bool empty() const { return pixels.empty(); }
    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The image of a "P6" file with maximum value 255; empty when the file is missing or malformed.
PpmImage readPpm(const std::filesystem::path& path);

// How far two frames of equal size lie apart per channel.
struct ImageDifference {
    int maxChannelDifference = 0;    // largest |a - b| over every channel of every pixel
    size_t pixelsOverTolerance = 0;  // pixels with any channel differing by more than the tolerance
};
ImageDifference compareImages(const PpmImage& a, const PpmImage& b, int tolerance);
// The same over the rectangle [x0, x1) x [y0, y1) only.
ImageDifference compareRegions(const PpmImage& a, const PpmImage& b, int tolerance, int x0, int y0, int x1, int y1);

// Mean R, G, B (0-255) over the pixels of the rectangle [x0, x1) x [y0, y1).
struct MeanColour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double brightness() const { return (r + g + b) / 3.0; }
};
MeanColour meanColour(const PpmImage& image, int x0, int y0, int x1, int y1);

// Pixels of the rectangle whose colour is within tolerance of (r, g, b) on every channel.
size_t countPixelsNear(const PpmImage& image, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance);
