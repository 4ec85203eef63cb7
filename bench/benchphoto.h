#pragma once
// The picture the pixel benchmarks run on: 12 megapixels (4000 x 3000) of
// smooth gradients with noise, so that no kernel gets a flat picture for
// free; and the rate counter in megapixels of that picture per second.
#include "processing/pixelimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace orvbench {

inline constexpr int kPhotoWidth = 4000;
inline constexpr int kPhotoHeight = 3000;
inline constexpr double kPhotoMegapixels = kPhotoWidth * static_cast<double>(kPhotoHeight) / 1e6;

inline const orv::Bitmap24& Photo() {
    static const orv::Bitmap24 picture = [] {
        orv::Bitmap24 b;
        b.SetSize(kPhotoWidth, kPhotoHeight);
        std::mt19937 rng(42);
        for (int y = 0; y < kPhotoHeight; ++y) {
            std::uint8_t* p = b.Row(y);
            for (int x = 0; x < kPhotoWidth; ++x, p += 3) {
                const unsigned noise = rng() & 15u;
                p[0] = static_cast<std::uint8_t>((x * 255 / kPhotoWidth + noise) & 255);
                p[1] = static_cast<std::uint8_t>((y * 255 / kPhotoHeight + noise) & 255);
                p[2] = static_cast<std::uint8_t>(((x + y) * 127 / kPhotoWidth + noise) & 255);
            }
        }
        return b;
    }();
    return picture;
}

// Megapixels of the photo per second, over the benchmark's iterations.
inline void SetPhotoRate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(kPhotoMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace orvbench
