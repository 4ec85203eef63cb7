/*
 * Recolours pictures by point functions, a lookup table and 3 x 3 kernels. PointFilter works in
 * place, because a pixel depends on itself alone, whereas Blur and DetectEdges use NeighbourPass,
 * which reads one raster and writes another. Both routes blend by the selection through Mix;
 * Binarize and AdjustBrightness write directly to the picture. The public operations run inside
 * RunOp and call CheckImage before they touch the pixels.
 */
#include "processing/filters.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <array>
#include <string>

namespace orv {

using namespace ops;

namespace {

// Mixes the filtered value n into v by the selection byte s; `base` is 255 for
// the point filters and the blur, 256 for the edge detectors. A fully
// selected pixel takes n exactly.
template <int Base>
inline std::uint8_t Mix(int v, int n, int s) {
    // The formula alone would not reach n: with base 255 and n = 255 it gives 255 * 255 shr 8 =
    // 254, and with base 256 a share of v would remain.
    if (s == 255) return static_cast<std::uint8_t>(n);
    // With base 255 the weights add up to 255 but are divided by 256, so partly selected pixels
    // darken slightly even where nothing changes: v = n = 200 and s = 128 give 199. Base 256 gives
    // 200.
    return static_cast<std::uint8_t>(((Base - s) * v + s * n) >> 8);
}

// Applies a per-pixel function fn(const uint8_t* in, uint8_t out[3]) to every
// pixel, mixed by the selection where one is present.
template <class Fn>
void PointFilter(TPixelImage& image, Fn fn) {
    const bool sel = image.HasSelection;
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* p = image.Picture.Row(y);
        const std::uint8_t* s = sel ? image.SelectionMask.Row(y) : nullptr;
        for (int x = 0; x < image.Width(); ++x, p += 3) {
            // The result goes to a separate buffer because fn may need all three input channels
            // for each output, and the mixing below still needs the old values.
            std::uint8_t n[3];
            fn(p, n);
            if (!sel) {
                p[0] = n[0], p[1] = n[1], p[2] = n[2];
            } else if (s[x] != 0) {
                for (int c = 0; c < 3; ++c) p[c] = Mix<255>(p[c], n[c], s[x]);
            }
        }
    }
}

// One pass of a 3 x 3 filter from src into dst, rows in parallel. kernel(up,
// mid, down, l, r) returns the filtered value of the channel byte at mid[0],
// where l and r are the byte offsets of the left and right neighbours (0 at
// the picture's edges: neighbours are clamped into the picture).
template <int Base, class Kernel>
void NeighbourPass(const Bitmap24& src, Bitmap24& dst, const Bitmap8* selection, Kernel kernel) {
    const int W = src.Width, H = src.Height;
    const std::size_t rowBytes = std::size_t(W) * 3;
    // The row ranges are worked on in parallel. They write their own rows of dst and read src, so
    // src and dst must be different rasters and the kernel must not change shared state.
    ParallelRows(H, W, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // At the top and bottom edge the row itself stands in for the missing one; with H = 1
            // all three pointers are the same row.
            const std::uint8_t* up = src.Row(std::max(y - 1, 0));
            const std::uint8_t* mid = src.Row(y);
            const std::uint8_t* down = src.Row(std::min(y + 1, H - 1));
            std::uint8_t* out = dst.Row(y);
            // Edge columns have their outer neighbour clamped to themselves.
            auto at = [&](std::size_t i, int l, int r) {
                out[i] = static_cast<std::uint8_t>(kernel(up + i, mid + i, down + i, l, r));
            };
            // A single column has no neighbour on either side, so both offsets are 0. From W = 2
            // on, the first and last pixel are distinct; at W = 2 the middle loop does not run.
            if (W == 1) {
                for (std::size_t i = 0; i < 3; ++i) at(i, 0, 0);
            } else {
                for (std::size_t i = 0; i < 3; ++i) at(i, 0, 3);
                for (std::size_t i = 3; i + 3 < rowBytes; ++i) at(i, -3, 3);
                for (std::size_t i = rowBytes - 3; i < rowBytes; ++i) at(i, -3, 0);
            }
            // The whole row is filtered first and then mixed with mid, which is still unfiltered.
            // In later Blur passes mid is the result of the pass before.
            if (!selection) continue;
            const std::uint8_t* s = selection->Row(y);
            for (int x = 0; x < W; ++x) {
                const std::size_t o = std::size_t(x) * 3;
                for (int c = 0; c < 3; ++c)
                    out[o + c] = s[x] == 0 ? mid[o + c] : Mix<Base>(mid[o + c], out[o + c], s[x]);
            }
        }
    });
}

template <class Kernel>
void EdgePass(TPixelImage& image, Kernel kernel) {
    Bitmap24 result = Sized<3>(image.Width(), image.Height(), 0);
    NeighbourPass<256>(image.Picture, result, image.HasSelection ? &image.SelectionMask : nullptr, kernel);
    image.Picture = std::move(result);
}

} // namespace

TOpResult Invert(TPixelImage& image) {
    return RunOp("Invert", [&] {
        CheckImage(image);
        if (!image.HasSelection) {
            for (std::uint8_t& b : image.Picture.Data) b = static_cast<std::uint8_t>(255 - b);
            return;
        }
        PointFilter(image, [](const std::uint8_t* p, std::uint8_t* n) {
            for (int c = 0; c < 3; ++c) n[c] = static_cast<std::uint8_t>(255 - p[c]);
        });
    });
}

TOpResult GreyWeighted(TPixelImage& image, int weightRed, int weightGreen, int weightBlue) {
    return RunOp("GreyWeighted", [&] {
        CheckImage(image);
        // Summed in 64 bits so that large weights cannot overflow. Negative weights are accepted,
        // and the clamp below catches results outside 0..255.
        const std::int64_t sum = std::int64_t(weightRed) + weightGreen + weightBlue;
        if (sum == 0) Refuse("Summe der Gewichte ist 0");
        const double wr = weightRed, wg = weightGreen, wb = weightBlue, total = double(sum);
        PointFilter(image, [&](const std::uint8_t* p, std::uint8_t* n) {
            // Pixels are stored blue, green, red, so p[2] is red. With weights 30, 59, 11 pure
            // green gives 255 * 59 / 100 = 150.45, thus 150.
            const int g = std::clamp(RoundInt((wr * p[2] + wg * p[1] + wb * p[0]) / total), 0, 255);
            n[0] = n[1] = n[2] = static_cast<std::uint8_t>(g);
        });
    });
}

TOpResult Blur(TPixelImage& image, int passes) {
    return RunOp("Blur", [&] {
        CheckImage(image);
        if (passes < 0) Refuse("negative Anzahl Durchgänge");
        if (passes == 0) return;
        const Bitmap8* sel = image.HasSelection ? &image.SelectionMask : nullptr;
        Bitmap24 a = image.Picture;
        Bitmap24 b = Sized<3>(image.Width(), image.Height(), 0);
        // After each swap a holds the newest result and b is free to be overwritten, so a is the
        // final picture for any number of passes.
        for (int i = 0; i < passes; ++i) {
            NeighbourPass<255>(a, b, sel, [](const std::uint8_t* u, const std::uint8_t* m, const std::uint8_t* d,
                                             int l, int r) {
                // The weights add up to 16, so even areas keep their value. A single 255 on black
                // becomes 63 in the centre, 31 beside it and 15 at the corners.
                return (u[l] + 2 * u[0] + u[r] + 2 * m[l] + 4 * m[0] + 2 * m[r] + d[l] + 2 * d[0] + d[r]) >> 4;
            });
            std::swap(a, b);
        }
        image.Picture = std::move(a);
    });
}

TOpResult Binarize(TPixelImage& image) {
    return RunOp("Binarize", [&] {
        CheckImage(image);
        for (int y = 0; y < image.Height(); ++y) {
            std::uint8_t* p = image.Picture.Row(y);
            // The first byte, blue, decides alone: 128 gives black, 129 white, and a pure red
            // pixel turns black.
            for (int x = 0; x < image.Width(); ++x, p += 3) p[0] = p[1] = p[2] = p[0] > 128 ? 255 : 0;
        }
    });
}

TOpResult DetectEdges(TPixelImage& image, TEdgeOperator op) {
    return RunOp("DetectEdges", [&] {
        CheckImage(image);
        using P = const std::uint8_t*;
        switch (op) {
        case TEdgeOperator::Sobel:
            EdgePass(image, [](P u, P m, P d, int l, int r) {
                // No absolute value is taken, so edges show where the left or upper side is
                // brighter. A vertical step from 33 down to 0 gives 4 * 33 = 132 and passes, 32
                // gives 128 and does not; the reverse step is negative.
                const int gx = u[l] + 2 * m[l] + d[l] - u[r] - 2 * m[r] - d[r];
                const int gy = u[l] + 2 * u[0] + u[r] - d[l] - 2 * d[0] - d[r];
                return gx > 128 || gy > 128 ? 255 : 0;
            });
            break;
        case TEdgeOperator::Prewitt:
            EdgePass(image, [](P u, P m, P d, int l, int r) {
                const int gx = u[l] + m[l] + d[l] - u[r] - m[r] - d[r];
                const int gy = u[l] + u[0] + u[r] - d[l] - d[0] - d[r];
                return gx > 128 || gy > 128 ? 255 : 0;
            });
            break;
        case TEdgeOperator::Cross:
            EdgePass(image, [](P, P m, P d, int, int r) {
                // Compares the diagonals of the 2 x 2 block to the right and below. In the bottom
                // right corner clamping makes both differences 0, so that pixel is black.
                return m[0] - d[r] > 64 || m[r] - d[0] > 64 ? 255 : 0;
            });
            break;
        case TEdgeOperator::Laplace:
            EdgePass(image, [](P u, P m, P d, int l, int r) {
                // Marks pixels brighter than their surroundings: 109 among neighbours of 100 gives
                // 36 and passes, 108 gives 32 and does not.
                return 4 * m[0] - u[0] - m[l] - m[r] - d[0] >= 33 ? 255 : 0;
            });
            break;
        }
    });
}

TOpResult AdjustBrightness(TPixelImage& image, int offset) {
    return RunOp("AdjustBrightness", [&] {
        CheckImage(image);
        // Limited first so that v + offset cannot overflow; beyond 255 either way the picture is
        // already all white or all black.
        offset = std::clamp(offset, -255, 255);
        std::array<std::uint8_t, 256> lut{};
        for (int v = 0; v < 256; ++v) lut[std::size_t(v)] = static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
        for (auto& b : image.Picture.Data) b = lut[b];
    });
}

// The weights need not add up to 100, since GreyWeighted divides by their sum: variant 2 has 134
// and variant 3 has 106. Variant 0 and unknown numbers share the default.
TGreyWeights GreyVariantWeights(int variant) {
    switch (variant) {
    case 1: return {80, 15, 5};
    case 2: return {40, 34, 60};
    case 3: return {43, 33, 30};
    default: return {30, 59, 11};
    }
}

} // namespace orv
