// Fractal value noise and the noise texture's pixels: a direct reference and a tabulated production path.
#include "Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr float texelToNoise = 0.015625f;  // 64 texels per lattice unit at the first octave
constexpr float octaveCount = 3.0f;
constexpr float persistence = 0.25f;

float octaveFrequency(int octave)
{
    return static_cast<float>(std::pow(2.0, octave));
}

float octaveAmplitude(float weight, int octave)
{
    return static_cast<float>(std::pow(static_cast<double>(weight), octave));
}

// The sample coordinate of a channel, written exactly as noisePixelDirect computes it.
float channelCoordinate(uint32_t texel, int channel)
{
    const float base = static_cast<float>(texel) * texelToNoise;
    if (channel == 0) return base + 0.05f;
    if (channel == 1) return base;
    return base - 0.05f;
}

}  // namespace

float latticeNoise(int32_t ix, int32_t iy)
{
    // Unsigned arithmetic gives the wrap-around of 32-bit signed integers without undefined behaviour.
    uint32_t n = static_cast<uint32_t>(ix) + static_cast<uint32_t>(iy) * 57u;
    n = (n << 13) ^ n;
    const uint32_t v = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return 1.0f - static_cast<float>(v) * 9.313226e-10f;
}

float smoothedLatticeNoise(float x, float y)
{
    const auto cell = [](float coordinate) { return static_cast<int32_t>(coordinate); };
    const int32_t x0 = cell(x), xm = cell(x - 1.0f), xp = cell(x + 1.0f);
    const int32_t y0 = cell(y), ym = cell(y - 1.0f), yp = cell(y + 1.0f);
    const float corners = latticeNoise(xm, yp) + latticeNoise(xm, ym) + latticeNoise(xp, ym) + latticeNoise(xp, yp);
    const float sides = latticeNoise(x0, yp) + latticeNoise(x0, ym) + latticeNoise(xp, y0) + latticeNoise(xm, y0);
    return corners * 0.0625f + sides * 0.125f + latticeNoise(x0, y0) * 0.25f;
}

float fractalValueNoise(float x, float y, float octaves, float persistenceWeight)
{
    float total = 0.0f;
    for (int i = 0; static_cast<float>(i) < octaves; ++i) {
        const float frequency = octaveFrequency(i);
        const float amplitude = octaveAmplitude(persistenceWeight, i);
        const float X = frequency * x;
        const float Y = frequency * y;
        // Truncation toward zero: negative coordinates keep cell 0 with a negative fraction.
        const int32_t ix = static_cast<int32_t>(X);
        const int32_t iy = static_cast<int32_t>(Y);
        const float fx = X - static_cast<float>(ix);
        const float fy = Y - static_cast<float>(iy);
        const float s00 = smoothedLatticeNoise(static_cast<float>(ix), static_cast<float>(iy));
        const float s10 = smoothedLatticeNoise(static_cast<float>(ix + 1), static_cast<float>(iy));
        const float s01 = smoothedLatticeNoise(static_cast<float>(ix), static_cast<float>(iy + 1));
        const float s11 = smoothedLatticeNoise(static_cast<float>(ix + 1), static_cast<float>(iy + 1));
        const float value = (s10 * fx + s00 * (1.0f - fx)) * (1.0f - fy) + (s11 * fx + s01 * (1.0f - fx)) * fy;
        total += value * amplitude;
    }
    return total;
}

uint8_t quantiseNoise(float noise)
{
    const float steps = std::round(noise * 255.0f * 0.015625f);
    return static_cast<uint8_t>(static_cast<int32_t>(steps * 64.0f) & 0xff);
}

NoisePixel noisePixelDirect(uint32_t column, uint32_t row)
{
    const float x = static_cast<float>(column) * texelToNoise;
    const float y = static_cast<float>(row) * texelToNoise;
    return {quantiseNoise(fractalValueNoise(x + 0.05f, y + 0.05f, octaveCount, persistence)),
            quantiseNoise(fractalValueNoise(x, y, octaveCount, persistence)),
            quantiseNoise(fractalValueNoise(x - 0.05f, y - 0.05f, octaveCount, persistence)), 255};
}

namespace {

constexpr int channels = 3;
constexpr int octaves = 3;  // the integers i with i < octaveCount
constexpr int samplesPerTexel = channels * octaves;

// Where one texel coordinate falls in the lattice, per channel and octave: cell and fraction.
// Runs work(first, last) over [0, count) in bands side by side, one per core up to eight, each of at least
// minimumBand items; the calling thread takes the first band. The bands' results do not depend on how the range
// is cut, so the bytes are the same on every machine.
void forEachBand(size_t count, size_t minimumBand, const std::function<void(size_t, size_t)>& work)
{
    const size_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const size_t bands = std::max<size_t>(1, std::min(cores, count / std::max<size_t>(1, minimumBand)));
    const size_t bandSize = (count + bands - 1) / bands;
    std::vector<std::thread> helpers;
    for (size_t band = 1; band < bands; ++band) {
        const size_t first = band * bandSize;
        const size_t last = std::min(count, first + bandSize);
        if (first < last) helpers.emplace_back(work, first, last);
    }
    work(0, std::min(count, bandSize));
    for (std::thread& helper : helpers) helper.join();
}

struct AxisSample {
    int32_t cell;
    float fraction;
    float complement;  // 1 - fraction
};

// Cells and fractions depend on one axis only, so they are computed once per column and once per row.
std::vector<AxisSample> axisSamples(uint32_t count)
{
    std::vector<AxisSample> samples(static_cast<size_t>(count) * samplesPerTexel);
    for (uint32_t t = 0; t < count; ++t) {
        for (int channel = 0; channel < channels; ++channel) {
            const float coordinate = channelCoordinate(t, channel);
            for (int octave = 0; octave < octaves; ++octave) {
                const float scaled = octaveFrequency(octave) * coordinate;
                const int32_t cell = static_cast<int32_t>(scaled);
                const float fraction = scaled - static_cast<float>(cell);
                samples[static_cast<size_t>(t) * samplesPerTexel + static_cast<size_t>(channel * octaves + octave)] = {
                    cell, fraction, 1.0f - fraction};
            }
        }
    }
    return samples;
}

// smoothedLatticeNoise at every integer point of a rectangle, each evaluated once.
class SmoothedNoiseTable {
public:
    SmoothedNoiseTable(const std::vector<AxisSample>& columns, const std::vector<AxisSample>& rows)
        : xFirst(minCell(columns)), yFirst(minCell(rows)),
          stride(static_cast<size_t>(maxCell(columns) + 1 - xFirst + 1)),
          values(stride * static_cast<size_t>(maxCell(rows) + 1 - yFirst + 1))
    {
        const size_t rowCount = values.size() / stride;
        forEachBand(rowCount, 16, [this](size_t firstRow, size_t lastRow) {
            for (size_t j = firstRow; j < lastRow; ++j) {
                for (size_t i = 0; i < stride; ++i) {
                    values[j * stride + i] = smoothedLatticeNoise(static_cast<float>(xFirst + static_cast<int32_t>(i)),
                                                                  static_cast<float>(yFirst + static_cast<int32_t>(j)));
                }
            }
        });
    }

    // The table row of lattice row iy, indexed by lattice column ix directly.
    const float* row(int32_t iy) const { return values.data() + (iy - yFirst) * stride - xFirst; }

private:
    static int32_t minCell(const std::vector<AxisSample>& samples)
    {
        int32_t cell = 0;
        for (const AxisSample& s : samples) cell = std::min(cell, s.cell);
        return cell;
    }
    static int32_t maxCell(const std::vector<AxisSample>& samples)
    {
        int32_t cell = 0;
        for (const AxisSample& s : samples) cell = std::max(cell, s.cell);
        return cell;
    }

    int32_t xFirst;
    int32_t yFirst;
    size_t stride;
    std::vector<float> values;
};

}  // namespace

void fillNoisePixels(uint32_t width, uint32_t height, uint8_t* rgba)
{
    if (width == 0 || height == 0) return;
    const std::vector<AxisSample> columns = axisSamples(width);
    const std::vector<AxisSample> rows = axisSamples(height);
    const SmoothedNoiseTable table(columns, rows);
    std::array<float, octaves> amplitudes;
    for (int octave = 0; octave < octaves; ++octave) amplitudes[octave] = octaveAmplitude(persistence, octave);

    // Rows are independent of each other: they are filled side by side.
    forEachBand(height, 64, [&](size_t firstRow, size_t lastRow) {
        for (size_t r = firstRow; r < lastRow; ++r) {
            const AxisSample* rowSamples = &rows[static_cast<size_t>(r) * samplesPerTexel];
            std::array<const float*, samplesPerTexel> lower, upper;
            for (int k = 0; k < samplesPerTexel; ++k) {
                lower[k] = table.row(rowSamples[k].cell);
                upper[k] = table.row(rowSamples[k].cell + 1);
            }
            uint8_t* out = rgba + static_cast<size_t>(r) * width * 4;
            for (uint32_t c = 0; c < width; ++c, out += 4) {
                const AxisSample* columnSamples = &columns[static_cast<size_t>(c) * samplesPerTexel];
                for (int channel = 0; channel < channels; ++channel) {
                    // Same operations in the same order as fractalValueNoise, so the bytes match it exactly.
                    float total = 0.0f;
                    for (int octave = 0; octave < octaves; ++octave) {
                        const int k = channel * octaves + octave;
                        const AxisSample& sx = columnSamples[k];
                        const AxisSample& sy = rowSamples[k];
                        const float s00 = lower[k][sx.cell];
                        const float s10 = lower[k][sx.cell + 1];
                        const float s01 = upper[k][sx.cell];
                        const float s11 = upper[k][sx.cell + 1];
                        const float value = (s10 * sx.fraction + s00 * sx.complement) * sy.complement +
                                            (s11 * sx.fraction + s01 * sx.complement) * sy.fraction;
                        total += value * amplitudes[octave];
                    }
                    out[channel] = quantiseNoise(total);
                }
                out[3] = 255;
            }
        }
    });
}
