// Test support: binary PPM frames as the game writes them, read back for pixel comparisons.
#include "PpmImage.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

// Reads binary PPM frames into memory and measures how far two of them lie apart, or what colour a
// rectangle of one holds. readPpm turns each failure it detects into an empty image, so callers
// test empty() before they touch pixels. compareImages settles differing sizes itself and passes
// equal ones to compareRegions as one full-frame rectangle. The rectangle functions walk half-open
// ranges through PpmImage::at, which does no range check, so the rectangle must lie inside each
// image passed.
PpmImage readPpm(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    // Extraction skips any whitespace between the fields, but a # comment among the numbers fails
    // the integer read and gives an empty image.
    if (!(file >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
        height <= 0) {
        return {};
    }
    file.get();  // the single line feed after the maximum value
    PpmImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    // Fewer bytes than the header promises fail the read; bytes after the last pixel go unnoticed.
    if (!file.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()))) {
        return {};
    }
    return image;
}

ImageDifference compareRegions(const PpmImage& a, const PpmImage& b, int tolerance, int x0, int y0, int x1, int y1)
{
    ImageDifference difference;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int largest = 0;
            for (int channel = 0; channel < 3; ++channel) {
                largest = std::max(largest, std::abs(int(a.at(x, y)[channel]) - int(b.at(x, y)[channel])));
            }
            difference.maxChannelDifference = std::max(difference.maxChannelDifference, largest);
            // A difference equal to the tolerance still passes, and a pixel counts once however
            // many channels exceed it.
            if (largest > tolerance) ++difference.pixelsOverTolerance;
        }
    }
    return difference;
}

ImageDifference compareImages(const PpmImage& a, const PpmImage& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height) {
        // Differing sizes count as wholly different: 800 x 600 against 400 x 300 reports 480000
        // pixels.
        return {255, static_cast<size_t>(std::max(a.width * a.height, b.width * b.height))};
    }
    return compareRegions(a, b, tolerance, 0, 0, a.width, a.height);
}

MeanColour meanColour(const PpmImage& image, int x0, int y0, int x1, int y1)
{
    MeanColour mean;
    size_t count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.at(x, y);
            mean.r += p[0];
            mean.g += p[1];
            mean.b += p[2];
            ++count;
        }
    }
    // An empty rectangle keeps the mean at zero instead of dividing by zero.
    if (count > 0) {
        mean.r /= double(count);
        mean.g /= double(count);
        mean.b /= double(count);
    }
    return mean;
}

size_t countPixelsNear(const PpmImage& image, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance)
{
    size_t count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.at(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}
