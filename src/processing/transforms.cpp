#include "processing/transforms.h"

#include "processing/opsupport.h"
#include "processing/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace orv {

using namespace ops;

namespace {

// A quarter turn of the picture and its masks; a failure on the way turns
// back what was turned already.
TOpResult QuarterTurn(TPixelImage& image, bool clockwise, const char* name) {
    return RunOp(name, [&] {
        CheckImage(image);
        auto turn = [clockwise](auto& r) { return clockwise ? RotateRight90(r) : RotateLeft90(r); };
        auto back = [clockwise](auto& r) { return clockwise ? RotateLeft90(r) : RotateRight90(r); };
        if (image.HasAlphaMask && turn(image.AlphaMask) != kPixelOk) Refuse("kein Speicher");
        if (image.HasSelection && turn(image.SelectionMask) != kPixelOk) {
            if (image.HasAlphaMask) back(image.AlphaMask);
            Refuse("kein Speicher");
        }
        if (turn(image.Picture) != kPixelOk) {
            if (image.HasAlphaMask) back(image.AlphaMask);
            if (image.HasSelection) back(image.SelectionMask);
            Refuse("kein Speicher");
        }
    });
}

// Reverses the order of the C-byte pixels of [begin, end).
template <int C>
void ReversePixels(std::uint8_t* begin, std::uint8_t* end) {
    for (std::uint8_t *a = begin, *b = end - C; a < b; a += C, b -= C)
        for (int c = 0; c < C; ++c) std::swap(a[c], b[c]);
}

template <int C>
void FlipRows(Raster<C>& r) {
    // Each row is mirrored into a spare row and copied back.
    std::vector<std::uint8_t> tmp(std::size_t(r.RowBytes()));
    const int W = r.Width;
    for (int y = 0; y < r.Height; ++y) {
        std::uint8_t* row = r.Row(y);
        for (int x = 0; x < W; ++x) std::memcpy(tmp.data() + std::size_t(x) * C, row + std::size_t(W - 1 - x) * C, C);
        std::memcpy(row, tmp.data(), tmp.size());
    }
}

template <int C>
void FlipColumns(Raster<C>& r) {
    const std::size_t bytes = std::size_t(r.RowBytes());
    std::vector<std::uint8_t> tmp(bytes);
    for (int y = 0, z = r.Height - 1; y < z; ++y, --z) {
        std::memcpy(tmp.data(), r.Row(y), bytes);
        std::memcpy(r.Row(y), r.Row(z), bytes);
        std::memcpy(r.Row(z), tmp.data(), bytes);
    }
}

template <int C>
void Turn180(Raster<C>& r) {
    ReversePixels<C>(r.Data.data(), r.Data.data() + r.Data.size());
}

// Applies f to the picture and every present mask.
template <class F>
void ForAllPlanes(TPixelImage& image, F f) {
    f(image.Picture);
    if (image.HasAlphaMask) f(image.AlphaMask);
    if (image.HasSelection) f(image.SelectionMask);
}

// What a target pixel whose source lies outside the picture gets.
struct TOutside {
    std::uint8_t Pixel[3]; // blue, green, red
    std::uint8_t Alpha;
};

TOutside OutsideFill(TColour fill, bool transparent) {
    if (transparent) return {{255, 255, 255}, 255};
    return {{std::uint8_t(fill >> 16), std::uint8_t(fill >> 8), std::uint8_t(fill)}, 0};
}

// The pixel whose square holds the point (fx, fy); false when it lies
// outside W x H. Inside, truncation is the floor.
inline bool ToPixel(double fx, double fy, int W, int H, int& sx, int& sy) {
    if (!(fx >= 0 && fx < W && fy >= 0 && fy < H)) return false;
    sx = int(fx), sy = int(fy);
    return true;
}

// Builds a width x height result where target (x, y) takes the source pixel
// map(x, y, sx, sy) names when it returns true, and `outside` otherwise (map
// returns false for a source outside the picture). With withAlpha the result
// has an alpha mask even when the source has none (the source then counts as
// opaque). Rows run in parallel; map is called for every target pixel on its
// own.
template <class Map>
TPixelImage Remap(const TPixelImage& src, int width, int height, bool withAlpha, const TOutside& outside, Map map) {
    TPixelImage result;
    result.Picture = Sized<3>(width, height, 255);
    result.HasAlphaMask = src.HasAlphaMask || withAlpha;
    if (result.HasAlphaMask) result.AlphaMask = Sized<1>(width, height, 0);
    result.HasSelection = src.HasSelection;
    if (src.HasSelection) result.SelectionMask = Sized<1>(width, height, 0);
    ParallelRows(height, width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* out = result.Picture.Row(y);
            std::uint8_t* alpha = result.HasAlphaMask ? result.AlphaMask.Row(y) : nullptr;
            std::uint8_t* sel = src.HasSelection ? result.SelectionMask.Row(y) : nullptr;
            for (int x = 0; x < width; ++x, out += 3) {
                int sx = 0, sy = 0;
                if (map(x, y, sx, sy)) {
                    std::memcpy(out, src.Picture.Row(sy) + std::size_t(sx) * 3, 3);
                    if (alpha) alpha[x] = src.HasAlphaMask ? src.AlphaMask.Row(sy)[sx] : 0;
                    if (sel) sel[x] = src.SelectionMask.Row(sy)[sx];
                } else {
                    std::memcpy(out, outside.Pixel, 3);
                    if (alpha) alpha[x] = outside.Alpha;
                    // the selection stays 0
                }
            }
        }
    });
    return result;
}

} // namespace

TOpResult RotateClockwise(TPixelImage& image) { return QuarterTurn(image, true, "RotateClockwise"); }
TOpResult RotateCounterClockwise(TPixelImage& image) { return QuarterTurn(image, false, "RotateCounterClockwise"); }

TOpResult Rotate180(TPixelImage& image) {
    return RunOp("Rotate180", [&] {
        CheckImage(image);
        ForAllPlanes(image, [](auto& r) { Turn180(r); });
    });
}

TOpResult FlipHorizontal(TPixelImage& image) {
    return RunOp("FlipHorizontal", [&] {
        CheckImage(image);
        ForAllPlanes(image, [](auto& r) { FlipRows(r); });
    });
}

TOpResult FlipVertical(TPixelImage& image) {
    return RunOp("FlipVertical", [&] {
        CheckImage(image);
        ForAllPlanes(image, [](auto& r) { FlipColumns(r); });
    });
}

TOpResult RotateByAngle(TPixelImage& image, double m) {
    return RunOp("RotateByAngle", [&] {
        CheckImage(image);
        if (!std::isfinite(m)) Refuse("Winkel ist keine Zahl");
        const int W = image.Width(), H = image.Height();
        const int cx = W / 2, cy = H / 2;
        // Size from the turned corners (rounded), as the editor always sized it.
        const double cn = std::cos(-m), sn = std::sin(-m);
        std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        for (int X : {-cx, W - cx})
            for (int Y : {-cy, H - cy}) {
                const std::int64_t x = cx + std::int64_t(std::nearbyint(X * cn - Y * sn));
                const std::int64_t y = cy + std::int64_t(std::nearbyint(X * sn + Y * cn));
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        const std::int64_t nw = maxX - minX, nh = maxY - minY;
        CheckResultSize(nw, nh);
        // Pixel centres are mapped about the centres of the two pictures; the
        // source pixel is the one whose square contains the mapped centre.
        const double c = std::cos(m), s = std::sin(m);
        const double halfW = W / 2.0, halfH = H / 2.0, halfNW = nw / 2.0, halfNH = nh / 2.0;
        image = Remap(image, int(nw), int(nh), true, OutsideFill(0, true), [&](int x, int y, int& sx, int& sy) {
            const double dx = x + 0.5 - halfNW, dy = y + 0.5 - halfNH;
            return ToPixel(dx * c - dy * s + halfW, dx * s + dy * c + halfH, W, H, sx, sy);
        });
    });
}

TOpResult Twirl(TPixelImage& image, double a, int radius, TColour fill, bool transparent) {
    return RunOp("Twirl", [&] {
        CheckImage(image);
        if (radius < 1) Refuse("Radius " + std::to_string(radius) + " kleiner als 1");
        if (!std::isfinite(a)) Refuse("Winkel ist keine Zahl");
        const int W = image.Width(), H = image.Height();
        const int cx = W / 2, cy = H / 2;
        const double R = radius;
        image = Remap(image, W, H, transparent, OutsideFill(fill, transparent), [&](int x, int y, int& sx, int& sy) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double t = r / R;
            if (t > 1) {
                sx = x, sy = y;
                return true;
            }
            const double phi = (1 - t) * a + std::atan2(dx, dy);
            return ToPixel(cx + RoundEven(r * std::sin(phi)), cy + RoundEven(r * std::cos(phi)), W, H, sx,
                           sy);
        });
    });
}

TOpResult Lincoln(TPixelImage& image, int centreX, int centreY, int angleStep, int radiusStep) {
    return RunOp("Lincoln", [&] {
        CheckImage(image);
        if (angleStep == 0 || radiusStep == 0) Refuse("Schrittweite 0");
        const int W = image.Width(), H = image.Height();
        const double d = angleStep, q = radiusStep;
        image = Remap(image, W, H, false, OutsideFill(0, false), [&](int x, int y, int& sx, int& sy) {
            const double dx = double(x) - centreX, dy = double(y) - centreY;
            const double r = RoundEven(std::sqrt(dx * dx + dy * dy));
            const double alpha = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
            const double rq = RoundEven(r / q) * q;
            const double psi = std::numbers::pi * (RoundEven(alpha / d) * d) / 180.0;
            sx = int(std::clamp(RoundEven(std::cos(psi) * rq) + centreX, 0.0, double(W - 1)));
            sy = int(std::clamp(RoundEven(std::sin(psi) * rq) + centreY, 0.0, double(H - 1)));
            return true;
        });
    });
}

TOpResult FishEye(TPixelImage& image, TColour fill, bool transparent) {
    return RunOp("FishEye", [&] {
        CheckImage(image);
        const int W = image.Width(), H = image.Height();
        const int R = std::min(W, H) / 2;
        if (R < 1) Refuse("Bild zu schmal für Fish-Eye");
        const int cx = W / 2, cy = H / 2;
        image = Remap(image, W, H, transparent, OutsideFill(fill, transparent), [&](int x, int y, int& sx, int& sy) {
            const double dx = x - cx, dy = y - cy;
            const double r = RoundEven(std::sqrt(dx * dx + dy * dy));
            const double alpha = std::atan2(dy, dx);
            const double g = r * r / R;
            return ToPixel(RoundEven(std::cos(alpha) * g) + cx, RoundEven(std::sin(alpha) * g) + cy, W, H, sx,
                           sy);
        });
    });
}

} // namespace orv
