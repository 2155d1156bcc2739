// Noise texture: lattice hash, quantisation with wrap-around, sample pixels, and the fast fill against the formula.
#include "Noise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(LatticeNoise, KnownValuesAndRange)
{
    // 1 - 1376312589 * 2^-30 for the origin.
    EXPECT_NEAR(latticeNoise(0, 0), -0.28179f, 5e-6f);
    EXPECT_FLOAT_EQ(latticeNoise(0, 0), 1.0f - 1376312589.0f * 9.313226e-10f);
    // The hash wraps in 32 bits instead of overflowing; results stay in (-1, 1].
    for (int32_t ix : {-2147483647 - 1, -70000, -1, 0, 1, 57, 65, 2147483647}) {
        for (int32_t iy : {-2147483647 - 1, -1, 0, 1, 99999, 2147483647}) {
            const float value = latticeNoise(ix, iy);
            EXPECT_GT(value, -1.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
    // n = ix + 57 iy: points with the same n hash alike.
    EXPECT_EQ(latticeNoise(57, 0), latticeNoise(0, 1));
}

TEST(LatticeNoise, SmoothedNoiseAveragesTheNeighbourhood)
{
    const float expected =
        (latticeNoise(2, 4) + latticeNoise(2, 2) + latticeNoise(4, 2) + latticeNoise(4, 4)) * 0.0625f +
        (latticeNoise(3, 4) + latticeNoise(3, 2) + latticeNoise(4, 3) + latticeNoise(2, 3)) * 0.125f +
        latticeNoise(3, 3) * 0.25f;
    EXPECT_EQ(smoothedLatticeNoise(3.0f, 3.0f), expected);
    EXPECT_EQ(smoothedLatticeNoise(3.7f, 3.2f), expected);
    // Near zero the +-1 is applied before truncation: x = -0.5 gives cells -1 (of -1.5), 0 and 0 (of 0.5).
    const float nearZero =
        (latticeNoise(-1, 1) + latticeNoise(-1, -1) + latticeNoise(0, -1) + latticeNoise(0, 1)) * 0.0625f +
        (latticeNoise(0, 1) + latticeNoise(0, -1) + latticeNoise(0, 0) + latticeNoise(-1, 0)) * 0.125f +
        latticeNoise(0, 0) * 0.25f;
    EXPECT_EQ(smoothedLatticeNoise(-0.5f, 0.0f), nearZero);
}

TEST(FractalValueNoise, SingleOctaveInterpolatesTheSmoothedLattice)
{
    // At a lattice point one octave gives the smoothed value itself.
    EXPECT_EQ(fractalValueNoise(2.0f, 5.0f, 1.0f, 0.5f), smoothedLatticeNoise(2.0f, 5.0f));
    // Halfway along x: the mean of the two neighbours.
    const float halfway = smoothedLatticeNoise(3.0f, 1.0f) * 0.5f + smoothedLatticeNoise(2.0f, 1.0f) * 0.5f;
    EXPECT_EQ(fractalValueNoise(2.5f, 1.0f, 1.0f, 0.5f), halfway);
    // Zero octaves sum nothing; 2.5 octaves run i = 0, 1, 2.
    EXPECT_EQ(fractalValueNoise(1.3f, 2.7f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(fractalValueNoise(1.3f, 2.7f, 2.5f, 0.5f), fractalValueNoise(1.3f, 2.7f, 3.0f, 0.5f));
    // Negative coordinates keep cell 0 and extrapolate with a negative fraction.
    const float s00 = smoothedLatticeNoise(0, 0), s10 = smoothedLatticeNoise(1, 0);
    const float s01 = smoothedLatticeNoise(0, 1), s11 = smoothedLatticeNoise(1, 1);
    const float fx = -0.25f, fy = -0.5f;
    const float extrapolated = (s10 * fx + s00 * (1.0f - fx)) * (1.0f - fy) + (s11 * fx + s01 * (1.0f - fx)) * fy;
    EXPECT_EQ(fractalValueNoise(-0.25f, -0.5f, 1.0f, 0.5f), extrapolated);
}

TEST(NoisePixels, QuantisationStepsAndWrapAround)
{
    struct Case {
        float noise;
        uint8_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.1f, 0},
        {0.15f, 64},
        {0.5f, 128},
        {0.75f, 192},
        {1.0f, 0},                 // 3.98 steps round to 4: 256 wraps to 0
        {-0.2f, 192},              // -1 step: -64 wraps to 192
        {-0.7f, 64},               // -3 steps: -192 wraps to 64
        {-1.0f, 0},                // -4 steps: -256
        {0.125490203499794f, 64},  // exactly half a step rounds away from zero
        {-0.125490203499794f, 192},
        {0.1254901885986328f, 0},  // the float just below half a step
    };
    for (const Case& c : cases) EXPECT_EQ(quantiseNoise(c.noise), c.expected) << "noise " << c.noise;
}

TEST(NoisePixels, SamplePixelsFromTheFormula)
{
    // Expected bytes worked out independently from the formula in single precision.
    struct Case {
        uint32_t column, row;
        NoisePixel expected;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 255}},       // blue samples (-0.05, -0.05): cell 0, negative fractions
        {494, 0, {192, 0, 0, 255}},   // red alone crosses below -half a step
        {800, 0, {64, 64, 64, 255}},  // -3 steps wrap to 64
        {144, 960, {128, 128, 128, 255}}, {1023, 1023, {128, 128, 128, 255}},  // -2 steps wrap to 128
    };
    for (const Case& c : cases) {
        const NoisePixel p = noisePixelDirect(c.column, c.row);
        EXPECT_EQ(p.r, c.expected.r) << c.column << ", " << c.row;
        EXPECT_EQ(p.g, c.expected.g) << c.column << ", " << c.row;
        EXPECT_EQ(p.b, c.expected.b) << c.column << ", " << c.row;
        EXPECT_EQ(p.a, 255) << c.column << ", " << c.row;
    }
    EXPECT_NEAR(fractalValueNoise(0.0f, 0.0f, 3.0f, 0.25f), 0.00975164f, 1e-7f);
    EXPECT_NEAR(fractalValueNoise(-0.05f, -0.05f, 3.0f, 0.25f), 0.00598286f, 1e-7f);
    EXPECT_NEAR(fractalValueNoise(12.5f + 0.05f, 0.05f, 3.0f, 0.25f), -0.677252769f, 1e-6f);  // red of (800, 0)
}

class NoiseFill : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

// The tabulated fill reproduces every byte of the per-pixel formula.
TEST_P(NoiseFill, MatchesTheDirectFormulaByteForByte)
{
    const auto [width, height] = GetParam();
    std::vector<uint8_t> fast(static_cast<size_t>(width) * height * 4, 0xAB);
    fillNoisePixels(width, height, fast.data());
    size_t mismatches = 0;
    bool allQuantised = true;
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            const NoisePixel p = noisePixelDirect(c, r);
            const uint8_t* q = &fast[(static_cast<size_t>(r) * width + c) * 4];
            const uint8_t expected[4] = {p.r, p.g, p.b, p.a};
            if (std::memcmp(q, expected, 4) != 0 && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << c << ", " << r << ": " << int(q[0]) << " " << int(q[1]) << " " << int(q[2])
                              << " " << int(q[3]) << " instead of " << int(p.r) << " " << int(p.g) << " " << int(p.b)
                              << " " << int(p.a);
            }
            allQuantised = allQuantised && q[0] % 64 == 0 && q[1] % 64 == 0 && q[2] % 64 == 0 && q[3] == 255;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(allQuantised);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoiseFill,
                         testing::Values(std::pair<uint32_t, uint32_t>{1024, 1024}, std::pair<uint32_t, uint32_t>{1, 1},
                                         std::pair<uint32_t, uint32_t>{3, 700}, std::pair<uint32_t, uint32_t>{1500, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(NoiseFillEdges, EmptyImageWritesNothing)
{
    uint8_t sentinel = 7;
    fillNoisePixels(0, 16, &sentinel);
    fillNoisePixels(16, 0, &sentinel);
    EXPECT_EQ(sentinel, 7);
}
