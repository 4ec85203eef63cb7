/*
 * Builds small pictures with even or reproducible random content and reads and writes single
 * pixels for the operation tests.
 */
#pragma once
// Small pictures for the operation tests.
#include "processing/operations.h"

#include <array>
#include <cstdint>
#include <random>

namespace orvtest {

using Bgr = std::array<int, 3>;

// Pixels are three bytes side by side, blue first. Coordinates are not checked, so callers must
// stay inside the picture.
inline Bgr PixelAt(const orv::Bitmap24& b, int x, int y) {
    const std::uint8_t* p = b.Row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

inline void PutPixel(orv::Bitmap24& b, int x, int y, Bgr v) {
    std::uint8_t* p = b.Row(y) + x * 3;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(v[c]);
}

inline int MaskAt(const orv::Bitmap8& m, int x, int y) { return m.Row(y)[x]; }

// Random picture (and, when asked, random masks) of the given size.
inline orv::TPixelImage RandomImage(int w, int h, unsigned seed, bool alpha = false, bool selection = false) {
    orv::TPixelImage im;
    im.Picture.SetSize(w, h);
    std::mt19937 rng(seed);
    for (auto& v : im.Picture.Data) v = static_cast<std::uint8_t>(rng());
    if (alpha) {
        im.SetAlphaMask(true);
        for (auto& v : im.AlphaMask.Data) v = static_cast<std::uint8_t>(rng());
    }
    if (selection) {
        im.SetSelectionMask(true);
        for (auto& v : im.SelectionMask.Data) v = static_cast<std::uint8_t>(rng());
    }
    return im;
}

inline orv::TPixelImage UniformImage(int w, int h, Bgr v) {
    orv::TPixelImage im;
    im.Picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) PutPixel(im.Picture, x, y, v);
    return im;
}

// Runs the registry's operation `code` with the given parameter values.
inline orv::TOpResult Apply(orv::TPixelImage& im, const char* code, std::initializer_list<double> values = {}) {
    const orv::TOperation* op = orv::FindOperation(code);
    // An unknown code gives the same result as refused arguments. The values are passed on as they
    // are, without filling in defaults for missing ones.
    if (!op) return orv::TOpResult::Unchanged;
    orv::TOpArgs args;
    args.Values.assign(values.begin(), values.end());
    return orv::ApplyOperation(*op, im, args);
}

} // namespace orvtest
