// Fractal value noise and the pixels of the room's noise texture (CPU only; the upload lives elsewhere).
#pragma once

#include <cstdint>

// Hash of an integer lattice point to a value in (-1, 1]; wrapping 32-bit arithmetic.
float latticeNoise(int32_t ix, int32_t iy);

// 3x3 weighted average of latticeNoise around (trunc(x), trunc(y)); the +-1 is added before truncation.
float smoothedLatticeNoise(float x, float y);

// Sum over octaves i < octaves of bilinear smoothed noise at frequency 2^i, weighted persistence^i.
float fractalValueNoise(float x, float y, float octaves, float persistence);

// One texel of the noise texture, computed straight from the formula: RGBA, alpha always 255,
// colour bytes multiples of 64. Column c and row r of a texture 64 texels per noise unit.
struct NoisePixel {
    uint8_t r, g, b, a;
};
NoisePixel noisePixelDirect(uint32_t column, uint32_t row);

// The noise value quantised to a step of 64; values outside 0..255 wrap modulo 256 (256 -> 0, -64 -> 192).
uint8_t quantiseNoise(float noise);

// Fills width*height*4 bytes (rows top to bottom, RGBA) with exactly the bytes of noisePixelDirect,
// reusing the lattice values shared by neighbouring texels. The caller owns the storage.
void fillNoisePixels(uint32_t width, uint32_t height, uint8_t* rgba);
