#pragma once
// Point and neighbourhood filters. They keep the picture's size and never
// touch its masks; the rules every operation follows are stated once in
// operations.h. Where a selection mask is present, the filtered value n of a
// channel is mixed with the unfiltered value v by the selection byte s:
// s = 0 gives v, s = 255 gives n, and in between
//   ((255 - s) * v + s * n) shr 8   for Invert, GreyWeighted and Blur,
//   ((256 - s) * v + s * n) shr 8   for the edge detectors.
// Binarize and AdjustBrightness ignore the selection.
#include "processing/operations.h"

namespace orv {

// n = 255 - v for every channel.
TOpResult Invert(TPixelImage& image);

// g = Round((wr * red + wg * green + wb * blue) / (wr + wg + wb)), clamped to
// 0..255, written to all three channels. A weight sum of 0 is refused.
TOpResult GreyWeighted(TPixelImage& image, int weightRed, int weightGreen, int weightBlue);

// `passes` times the 1-2-1 smoothing (TL + 2 TC + TR + 2 ML + 4 C + 2 MR + BL
// + 2 BC + BR) shr 4, each pass reading the result of the one before.
TOpResult Blur(TPixelImage& image, int passes);

// Every pixel whose first byte exceeds 128 becomes white, every other black.
TOpResult Binarize(TPixelImage& image);

// Edge detectors: each channel becomes 255 where its one-sided test passes,
// else 0.
enum class TEdgeOperator {
    Sobel,   // Gx = TL + 2 ML + BL - TR - 2 MR - BR, Gy = TL + 2 TC + TR - BL - 2 BC - BR; Gx or Gy > 128
    Prewitt, // Gx = TL + ML + BL - TR - MR - BR, Gy = TL + TC + TR - BL - BC - BR; Gx or Gy > 128
    Cross,   // C - BR > 64 or MR - BC > 64
    Laplace, // 4 C - TC - ML - MR - BC >= 33
};
TOpResult DetectEdges(TPixelImage& image, TEdgeOperator op);

// Every channel becomes max(0, min(255, v + offset)).
TOpResult AdjustBrightness(TPixelImage& image, int offset);

// Weights (red, green, blue) of the grey variants 0..3 of the colour mode "grey".
struct TGreyWeights {
    int Red, Green, Blue;
};
TGreyWeights GreyVariantWeights(int variant);

} // namespace orv
