// The registry's image operations on a 12-megapixel picture (4000 x 3000),
// run exactly as the editor and orvctl edit run them (ApplyOperation). The
// peers' figures come from bench/operations_vs_peers.sh.
#include "processing/operations.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;

// A photo-like picture: smooth gradients with noise.
const orv::TPixelImage& Photo() {
    static const orv::TPixelImage picture = [] {
        orv::TPixelImage im;
        im.Picture.SetSize(kWidth, kHeight);
        std::mt19937 rng(42);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* p = im.Picture.Row(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                const unsigned noise = rng() & 15u;
                p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + noise) & 255);
                p[1] = static_cast<std::uint8_t>((y * 255 / kHeight + noise) & 255);
                p[2] = static_cast<std::uint8_t>(((x + y) * 127 / kWidth + noise) & 255);
            }
        }
        return im;
    }();
    return picture;
}

struct TCase {
    const char* Code;
    std::vector<double> Values;
};

// The operations with a peer first (see operations_vs_peers.sh), then the rest
// of the costly ones.
const TCase kCases[] = {
    {"ROT_90", {}},
    {"FLIP_H", {}},
    {"INVERT", {}},
    {"ROT_BEL", {0.52359877559829882}},       // 30 degrees
    {"WEICH_LEICHT", {}},                      // one 1-2-1 pass
    {"KANTE_SOBEL", {}},
    {"TRANS_TWIST", {90, 2000, 0xFFFFFF, 0}}, // radius: half the longer side
    {"TRANS_FISHEYE", {0xFFFFFF, 0}},
    {"ROT_180", {}},
    {"FLIP_V", {}},
    {"GRAUSTUFEN", {30, 59, 11}},
    {"WEICH_STARK", {}},
    {"KANTE_LAPLACE", {}},
    {"TRANS_LINCOLN", {2000, 1500, 10, 20}},
    {"RAHM_SOFTSCHLAG", {40, 0, 0xFFFFFF, 4, 0}},
    {"BIN_RANDPIXEL", {}},
};

void BM_Operation(benchmark::State& state) {
    const TCase& c = kCases[state.range(0)];
    const orv::TOperation* op = orv::FindOperation(c.Code);
    orv::TOpArgs args;
    args.Values = c.Values;
    state.SetLabel(c.Code);
    orv::TPixelImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image = Photo();
        state.ResumeTiming();
        benchmark::DoNotOptimize(orv::ApplyOperation(*op, image, args));
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(kMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Operation)->DenseRange(0, int(std::size(kCases)) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
