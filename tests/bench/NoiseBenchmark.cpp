// The room's 1024x1024 noise texture: per-pixel formula against the tabulated fill, single-threaded.
#include "Noise.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t size = 1024;

void directFormula(benchmark::State& state)
{
    // The 4 MiB buffer is allocated once, before the timed loop, so neither benchmark pays for
    // allocation while it is measured.
    std::vector<uint8_t> rgba(size * size * 4);
    for (auto _ : state) {
        for (uint32_t r = 0; r < size; ++r) {
            for (uint32_t c = 0; c < size; ++c) {
                const NoisePixel p = noisePixelDirect(c, r);
                uint8_t* out = &rgba[(r * size + c) * 4];
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
                out[3] = p.a;
            }
        }
        // Nothing reads the pixels, so these two calls make the buffer count as used and its
        // writes as observed; without them the compiler could drop the fill.
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

void tabulatedFill(benchmark::State& state)
{
    std::vector<uint8_t> rgba(size * size * 4);
    for (auto _ : state) {
        fillNoisePixels(size, size, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    // One item is one pixel, as in directFormula, so the two items-per-second figures compare
    // directly.
    state.SetItemsProcessed(state.iterations() * size * size);
}

}  // namespace

BENCHMARK(directFormula)->Unit(benchmark::kMillisecond);
BENCHMARK(tabulatedFill)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
