// Binary PPM output of a mapped 4-byte-per-pixel image, as the headless screenshot writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "P6\n<width>\n<height>\n255\n": no comment line, no padding.
std::string ppmHeader(int32_t width, int32_t height);

// Writes header and pixels to path through a temporary file renamed at the end (CheckedFileWriter), so that
// the name never holds a partial image. pixels points at the first row; rows start rowPitch bytes apart (at
// least width * 4); each pixel's fourth byte is dropped and, when swapRedBlue is set, its first and third
// bytes change places. Returns "" when the whole file was written, otherwise the reason it was not.
std::string writePpmFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, size_t rowPitch,
                         bool swapRedBlue);
