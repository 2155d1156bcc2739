// The game's desktop icon, drawn from one description into a scalable SVG and a square PNG: the player's sphere
// lit from the upper left, three targets around it, on a dark rounded tile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gameicon {

// The icon as SVG text on a 256 x 256 canvas.
std::string svg();

// The same icon rasterised at size x size pixels (4 x 4 samples per pixel), as RGBA rows top to bottom.
std::vector<uint8_t> rgba(int size);

// rgba(size) as a PNG file's bytes.
std::vector<uint8_t> png(int size);

}  // namespace gameicon
