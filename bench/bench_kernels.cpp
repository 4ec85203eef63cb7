// Pixel kernels and the texture vector on a 12-megapixel picture
// (4000 x 3000), reported in megapixels per second of the source picture.
#include "benchphoto.h"
#include "processing/pixels.h"
#include "processing/texture.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using orvbench::Photo;

// ScaleNearest from 12 MP to the size given by the arguments (the picture is
// restored outside the timed part of each iteration).
void BM_ScaleNearest(benchmark::State& state) {
    const auto w = static_cast<std::uint16_t>(state.range(0));
    const auto h = static_cast<std::uint16_t>(state.range(1));
    orv::Bitmap24 picture;
    for (auto _ : state) {
        state.PauseTiming();
        picture = Photo();
        state.ResumeTiming();
        benchmark::DoNotOptimize(orv::ScaleNearest(picture, w, h));
        benchmark::ClobberMemory();
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_ScaleNearest)
    ->Args({565, 423})    // preview
    ->Args({2000, 1500})  // half size
    ->Args({4000, 3000})  // same size
    ->Args({6000, 4500})  // enlarged
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each turn leaves a 12 MP picture, so the picture is turned again and again.
void BM_RotateRight90(benchmark::State& state) {
    orv::Bitmap24 picture = Photo();
    for (auto _ : state) {
        benchmark::DoNotOptimize(orv::RotateRight90(picture));
        benchmark::ClobberMemory();
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_RotateRight90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateLeft90(benchmark::State& state) {
    orv::Bitmap24 picture = Photo();
    for (auto _ : state) {
        benchmark::DoNotOptimize(orv::RotateLeft90(picture));
        benchmark::ClobberMemory();
    }
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_RotateLeft90)->Unit(benchmark::kMillisecond)->UseRealTime();

// The texture vector reads the picture once and leaves it unchanged.
void BM_ComputeTextureVector(benchmark::State& state) {
    const orv::Bitmap24& picture = Photo();
    for (auto _ : state) benchmark::DoNotOptimize(orv::ComputeTextureVector(picture));
    orvbench::SetPhotoRate(state);
}
BENCHMARK(BM_ComputeTextureVector)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
