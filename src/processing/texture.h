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

// The pair counts of a picture gathered band by band, while a decoder writes
// its rows: pairs never span two rows, so counting each row once, in any
// order and any grouping, gives exactly the counts of the whole picture.
// Counting a band just decoded reads it from the cache instead of walking
// the finished 36 MB raster a second time.
class TTexturePairCounter {
public:
    TTexturePairCounter() { Reset(); }
    // Starts a new picture.
    void Reset();
    // Counts `rows` rows of `width` pixels (24-bit, packed without padding)
    // starting at `first`.
    void AddRows(const std::uint8_t* first, int width, int rows);
    // The counts of every row added since Reset.
    TTextureCounts Counts();

private:
    void Flush();
    // 32-bit counters keep the working set in the first-level cache; they
    // are added into the 64-bit totals before they could overflow. Three
    // colour sources in one table: every pixel gets a 6-bit code (red level
    // << 4 | green level << 2 | blue level), a pair of codes indexes one of
    // 4096 counters, and the three 4 x 4 matrices are sums over it at the end.
    // Two sets, for the pairs ending on odd and on even columns: neighbours
    // of a smooth area hit the same cell, and one set would make every
    // increment wait for the one before.
    std::uint32_t grey_[2][256];
    std::uint32_t colour_[2][4096];
    std::uint64_t greyTotal_[256];
    std::uint64_t colourTotal_[4096];
    std::uint64_t pending_ = 0; // pairs in the 32-bit counters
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
