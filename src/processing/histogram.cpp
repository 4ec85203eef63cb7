/*
 * Counts how often each level occurs per channel and draws one channel as bars. CountHistogram
 * fills the four count arrays and, after them, the index of each one's peak; DrawHistogram relies
 * on that index to scale its bars, so counts filled in elsewhere need a matching Largest. Drawing
 * never looks at the picture itself.
 */
#include "processing/histogram.h"

#include "processing/viewscale.h"

#include <algorithm>

namespace orv {

THistogramCounts CountHistogram(const Bitmap24& picture) {
    THistogramCounts h;
    // Grey is counted by the sum of the three bytes and folded into levels
    // afterwards, which spares a division per pixel. Two sets of counters
    // for even and odd pixels keep runs of equal values from waiting on the
    // same counter.
    std::array<std::array<std::uint32_t, 256>, 6> chan{};
    // Three bytes add up to at most 3 * 255 = 765, hence 766 entries.
    std::array<std::array<std::uint32_t, 766>, 2> sums{};
    if (!picture.Empty()) {
        const std::size_t pixels = static_cast<std::size_t>(picture.Width) * picture.Height;
        // The data is walked as one run of 3 bytes per pixel in the order blue, green, red, which
        // requires rows without padding.
        const std::uint8_t* p = picture.Data.data();
        std::size_t i = 0;
        for (; i + 1 < pixels; i += 2, p += 6) {
            ++chan[0][p[0]];
            ++chan[1][p[1]];
            ++chan[2][p[2]];
            ++sums[0][p[0] + p[1] + p[2]];
            ++chan[3][p[3]];
            ++chan[4][p[4]];
            ++chan[5][p[5]];
            ++sums[1][p[3] + p[4] + p[5]];
        }
        // With an odd number of pixels one is left over, and p already points at it.
        if (i < pixels) {
            ++chan[0][p[0]];
            ++chan[1][p[1]];
            ++chan[2][p[2]];
            ++sums[0][p[0] + p[1] + p[2]];
        }
    }
    auto& grey = h.Counts[static_cast<int>(THistogramChannel::Grey)];
    for (int v = 0; v < 256; ++v) {
        h.Counts[static_cast<int>(THistogramChannel::Blue)][v] = chan[0][v] + chan[3][v];
        h.Counts[static_cast<int>(THistogramChannel::Green)][v] = chan[1][v] + chan[4][v];
        h.Counts[static_cast<int>(THistogramChannel::Red)][v] = chan[2][v] + chan[5][v];
    }
    // Integer division folds three sums into each level: 0 to 2 go to level 0, while only 765
    // reaches 255.
    for (int s = 0; s < 766; ++s) grey[s / 3] += sums[0][s] + sums[1][s];
    for (int c = 0; c < 4; ++c)
        h.Largest[c] = static_cast<int>(std::max_element(h.Counts[c].begin(), h.Counts[c].end()) - h.Counts[c].begin());
    return h;
}

void DrawHistogram(Bitmap24& target, const THistogramCounts& counts, THistogramChannel channel) {
    const int w = target.Width, h = target.Height;
    FillRect(target, 0, 0, w, h, 0xFADEDA);
    // 34 is 24 on the left plus 10 on the right, 30 is 20 below plus 10 above. The tallest bar
    // therefore ends at y = (h - 20) - (h - 30) = 10, level with the top of the vertical axis.
    const int drawW = w - 34, drawH = h - 30;
    if (drawW < 1 || drawH < 1) return;
    const int axisY = h - 20;
    FillRect(target, 20, axisY, w, axisY + 1, 0);
    FillRect(target, 24, 10, 25, h - 16 + 1, 0);
    for (int q = 1; q <= 3; ++q) {
        const int x = 24 + drawW * q / 4;
        FillRect(target, x, axisY, x + 1, axisY + 4, 0);
    }
    const int c = static_cast<int>(channel);
    const auto& count = counts.Counts[c];
    const double largest = count[counts.Largest[c]];
    // Without counts the division below would be 0 / 0.
    if (largest <= 0) return;
    // Indexed by THistogramChannel; a colour value carries red in its lowest byte.
    static constexpr TColour kBarColour[] = {0x000000, 0x0000FF, 0x008000, 0xFF0000};
    for (int i = 0; i < 256; ++i) {
        // At drawW = 100, levels 0, 1 and 2 all start at column 24, and the max below still gives
        // each a width of 1. The 64-bit product cannot overflow on wide targets.
        const int x0 = 24 + static_cast<int>(static_cast<std::int64_t>(i) * drawW / 256);
        const int x1 = std::max(x0 + 1, 24 + static_cast<int>(static_cast<std::int64_t>(i + 1) * drawW / 256));
        const int bar = static_cast<int>(count[i] / largest * drawH);
        if (bar > 0) FillRect(target, x0, axisY - bar, x1, axisY, kBarColour[c]);
    }
}

} // namespace orv
