#pragma once
// Texture vector of a picture: grey-level co-occurrence statistics of
// horizontally adjacent pixel pairs, eight values for each of four sources:
//
//   values  1- 8  grey average (b + g + r) div 3 at 16 levels (level = grey shr 4)
//   values  9-16  red channel at 4 levels (red shr 6)
//   values 17-24  green channel at 4 levels
//   values 25-32  blue channel at 4 levels
//
// Per source, with p(i, j) the normalised N x N pair matrix and d = i - j:
// index of the largest cell, contrast, third moment, inverse difference,
// absolute difference, homogeneity, entropy and energy, each in single
// precision, times 16384 and truncated, then scaled by a fixed table. Stored
// vectors are compared with new ones, so every value must come out exactly the
// same on every run and every machine.
#include "processing/raster.h"

#include <array>
#include <cstdint>

namespace orv {

using TTextureVector = std::array<std::int32_t, 32>;

// Pair counts of one picture: cell a * N + b counts the pairs whose left pixel
// has level a and right pixel level b.
struct TTextureCounts {
    std::array<std::uint64_t, 256> Grey{}; // 16 x 16
    std::array<std::uint64_t, 16> Red{};   // 4 x 4
    std::array<std::uint64_t, 16> Green{};
    std::array<std::uint64_t, 16> Blue{};
};

// Counts the pairs of all four sources in one pass over the picture.
TTextureCounts CountTexturePairs(const Bitmap24& picture);

// The 32 values from the counts. The pair matrix holds single-precision counts,
// so a cell that would count beyond 2^24 stays at 2^24. Throws
// std::domain_error when there are no pairs (the normalisation would divide by
// zero).
TTextureVector TextureVectorFromCounts(const TTextureCounts& counts);

// CountTexturePairs followed by TextureVectorFromCounts. Throws
// std::domain_error for an empty picture or one only one pixel wide.
TTextureVector ComputeTextureVector(const Bitmap24& picture);

} // namespace orv
