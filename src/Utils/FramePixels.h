// A frame's pixels on the host, as the device drew them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A frame copied back from the device: 4 bytes per pixel, rows rowPitch bytes apart (at least width * 4).
struct FramePixels {
    int32_t width = 0;
    int32_t height = 0;
    std::size_t rowPitch = 0;
    bool blueFirst = false;  // each pixel is B, G, R, A in memory (else R, G, B, A)
    std::vector<uint8_t> bytes;
};
