#pragma once
// Shared pieces of the operation families: the all-or-nothing run with its
// refusal, the size limits of a result, row-parallel execution and the small
// drawing steps (fill, draw at a position) every family needs.
#include "processing/operations.h"
#include "processing/scratch.h"
#include "processing/viewscale.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <stdexcept>
#include <vector>

namespace orv::ops {

// Thrown inside a routine to refuse its input; the run logs it and leaves the
// image unchanged.
class ERefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[noreturn]] void Refuse(const std::string& reason);

// Runs body (which builds the result and swaps it in at its end) under the
// failure convention: Done when it ran through, Unchanged when it refused or
// failed (logged).
TOpResult RunOp(const char* name, const std::function<void()>& body);

// Refuses a result size outside 1..kMaxPictureSide per side or above
// kMaxPicturePixels (raster.h): no operation makes a picture the decoders
// would not read again.
void CheckResultSize(std::int64_t width, std::int64_t height);
// Refuses an empty picture and a present mask that does not match it.
void CheckImage(const TPixelImage& image);

// Round to nearest, ties to even (std::nearbyint in the default rounding
// mode). Below 2^51 in magnitude adding and subtracting 1.5 * 2^52 rounds the
// same way without a library call; per-pixel loops depend on that speed.
inline double RoundEven(double v) {
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    if (!(std::fabs(v) < 2251799813685248.0)) return std::nearbyint(v);
    // Without -ffast-math the compiler may not fold (v + k) - k into v.
    return (v + kShift) - kShift;
}

// Round to nearest, ties to even, saturated into int.
inline int RoundInt(double v) {
    const double r = RoundEven(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (r > 2147483647.0) return INT32_MAX;
    return static_cast<int>(r);
}

// Calls rowFn(y) for y in 0..height-1, split into contiguous bands over the
// cores (or SetOperationThreads' count) when the work is large enough (at
// least ~16 000 pixels per thread).
// rowFn must only write its own row of the result, so the outcome is the same
// as on one thread. A failure in any band is rethrown here.
void ParallelRows(int height, std::int64_t pixelsPerRow, const std::function<void(int y0, int y1)>& band,
                  int threads = 0);

// Fills a 24-bit raster with a colour value.
void FillColour(Bitmap24& raster, TColour colour);
// Fills the rectangle [x0, x1) x [y0, y1) of a mask, clipped to it (the
// picture's FillRect is in viewscale.h).
void FillRect(Bitmap8& raster, int x0, int y0, int x1, int y1, std::uint8_t value);
// Copies source with its top-left corner at (x, y), clipped to the target.
template <int C>
void DrawAt(Raster<C>& target, const Raster<C>& source, int x, int y);

// A new raster of the given size, every byte `fill`. Its memory is advised
// for huge pages before it is first written (fresh memory is costly to touch
// page by page).
template <int C>
Raster<C> Sized(int width, int height, std::uint8_t fill) {
    Raster<C> r;
    r.Width = width > 0 ? width : 0;
    r.Height = height > 0 ? height : 0;
    const std::size_t bytes = std::size_t(r.Width) * std::size_t(r.Height) * C;
    r.Data.reserve(bytes);
    AdviseHugePages(r.Data.data(), bytes);
    r.Data.assign(bytes, fill);
    return r;
}

} // namespace orv::ops
