#pragma once
// The editor's histogram: counting a picture's levels in one pass and drawing
// one channel's bars into a raster (the window adds only the "kein Bild"
// text).
#include "processing/raster.h"

#include <array>
#include <cstdint>

namespace orv {

enum class THistogramChannel { Grey = 0, Red = 1, Green = 2, Blue = 3 };

struct THistogramCounts {
    // Indexed by THistogramChannel; grey is (blue + green + red) div 3.
    std::array<std::array<std::uint32_t, 256>, 4> Counts{};
    // Index of each array's largest entry (the first one on a tie).
    std::array<int, 4> Largest{};

    const std::array<std::uint32_t, 256>& Of(THistogramChannel c) const { return Counts[static_cast<int>(c)]; }
};

// Counts every pixel of the picture once. An empty picture gives all zeros.
THistogramCounts CountHistogram(const Bitmap24& picture);

// Background, axes and bars of one channel in a w x h target: filled with
// 0xFADEDA; a horizontal axis 20 pixels above the bottom from x = 20, a
// vertical axis at x = 24 from 16 above the bottom up to y = 10, ticks at a
// quarter, half and three quarters of the drawing width (w - 34); level i a
// bar from 24 + Trunc(i * (w - 34) / 256) to 24 + Trunc((i + 1) * (w - 34) /
// 256), count / largest count of (h - 30) high. A target too small for the
// axes (w < 35 or h < 31) gets only the background; levels narrower than a
// pixel share columns (the taller bar shows). A channel with no counts draws
// no bars.
void DrawHistogram(Bitmap24& target, const THistogramCounts& counts, THistogramChannel channel);

} // namespace orv
