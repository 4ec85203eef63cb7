// The registry's image operations on a 12-megapixel picture (4000 x 3000),
// run exactly as the editor and orvctl edit run them (ApplyOperation). The
// peers' figures come from bench/operations_vs_peers.sh.
#include "benchphoto.h"
#include "processing/operations.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The benchmarks' photo as the editor holds it.
const orv::TPixelImage& Photo() {
    static const orv::TPixelImage image = [] {
        orv::TPixelImage im;
        im.Picture = orvbench::Photo();
        return im;
    }();
    return image;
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
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_Operation)->DenseRange(0, int(std::size(kCases)) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
