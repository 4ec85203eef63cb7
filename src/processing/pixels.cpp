/*
 * Scales, rotates, recolours and blends plain rasters and computes target sizes for scaling.
 * In-place scaling and rotation share templates for picture and mask; they build the result in a
 * scratch buffer while reading the raster, and copy it back last. For steps that combine two
 * pictures, the transition frames call StartFromOld, which gives result the old picture and keeps
 * the new one readable even when it is the same object. The size functions return plain sizes that
 * FitsScaleNearest can test before they are narrowed to 16 bits.
 */
#include "processing/pixels.h"

#include "app/failure.h"
#include "processing/scratch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace orv {

namespace {

// Converts a non-negative real to int by truncation, saturating instead of
// overflowing (a cast of an out-of-range double is undefined).
int TruncClamped(double v) {
    // Written as a negation so that NaN also ends here and gives 0.
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// Fills out (dw x dh packed rows of C bytes) from raster by the nearest-
// neighbour rule. raster must not be empty and out must not overlap it.
template <int C>
void SampleNearestRows(const Raster<C>& raster, int dw, int dh, std::uint8_t* out) {
    const int sw = raster.Width;
    const int sh = raster.Height;
    const double rw = static_cast<double>(sw) / dw;
    const double rh = static_cast<double>(sh) / dh;

    // Byte offset of the source pixel of every target column.
    std::vector<std::size_t> sourceOffset(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        // The clamp keeps a product rounded up in double inside the raster. Enlarging 4 columns to
        // 8 gives ratio 0.5 and source columns 0, 0, 1, 1, 2, 2, 3, 3; shrinking 10 to 3 gives 0,
        // 3, 6.
        const int sx = std::min(static_cast<int>(x * rw), sw - 1);
        sourceOffset[static_cast<std::size_t>(x)] = static_cast<std::size_t>(sx) * C;
    }

    const std::size_t rowBytes = static_cast<std::size_t>(dw) * C;
    const std::size_t* offsets = sourceOffset.data();
    // No source row is -1, so the first target row is always sampled and the copy from the row
    // above never reads before out. Source rows do not decrease with y, so remembering just the
    // last one is enough.
    int previousSourceRow = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = std::min(static_cast<int>(y * rh), sh - 1);
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * rowBytes;
        if (sy == previousSourceRow) {
            // Enlarging repeats rows: the previous target row is the same.
            std::memcpy(dst, dst - rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t* src = raster.Row(sy);
        previousSourceRow = sy;
        if (dw == sw) {
            // The column ratio is exactly 1: the row is copied as it is.
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        for (int x = 0; x < dw; ++x, dst += C) {
            const std::uint8_t* s = src + offsets[x];
            if constexpr (C == 3) {
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
            } else {
                for (int c = 0; c < C; ++c) dst[c] = s[c];
            }
        }
    }
}

template <int C>
int ScaleNearestT(Raster<C>& raster, std::uint16_t newWidth, std::uint16_t newHeight) {
    return Silently(kPixelFailed, [&]() -> int {
        if (newWidth == 0 || newHeight == 0 || raster.Empty()) return kPixelFailed;
        const int dw = newWidth;
        const int dh = newHeight;
        // The source is read until the last target row is done, so the result needs its own
        // memory; a failed allocation here leaves raster untouched.
        ScratchBuffer scaled(static_cast<std::size_t>(dw) * C * static_cast<std::size_t>(dh));
        SampleNearestRows(raster, dw, dh, scaled.Data());
        CopyBackScratch(raster, dw, dh, scaled);
        return kPixelOk;
    });
}

// Quarter turn built tile by tile, so that the column-wise reads of the source
// stay in the cache. Clockwise: target (x, y) = source (y, sh - 1 - x);
// counter-clockwise: target (x, y) = source (sw - 1 - y, x).
template <int C, bool Clockwise>
int RotateT(Raster<C>& raster) {
    return Silently(kPixelFailed, [&]() -> int {
        const int sw = raster.Width;
        const int sh = raster.Height;
        if (raster.Empty()) {
            // Nothing to move; only the sides swap.
            raster.SetSize(sh, sw);
            return kPixelOk;
        }
        const int tw = sh;
        const int th = sw;
        const std::size_t targetRowBytes = static_cast<std::size_t>(tw) * C;
        ScratchBuffer turned(targetRowBytes * static_cast<std::size_t>(th));
        const std::ptrdiff_t sourceRowBytes = raster.RowBytes();
        constexpr int kTile = 64;
        for (int by = 0; by < th; by += kTile) {
            const int yEnd = std::min(by + kTile, th);
            for (int bx = 0; bx < tw; bx += kTile) {
                const int xEnd = std::min(bx + kTile, tw);
                for (int y = by; y < yEnd; ++y) {
                    std::uint8_t* dst = turned.Data() + static_cast<std::size_t>(y) * targetRowBytes +
                                        static_cast<std::size_t>(bx) * C;
                    const std::uint8_t* src;
                    std::ptrdiff_t step;
                    if constexpr (Clockwise) {
                        // Walking right along target row y means climbing source column y from the
                        // bottom. For a 3 x 2 source, target (0, 0) is source (0, 1) and target
                        // (1, 0) is source (0, 0).
                        src = raster.Row(sh - 1 - bx) + static_cast<std::ptrdiff_t>(y) * C;
                        step = -sourceRowBytes;
                    } else {
                        // Here target row y reads source column sw - 1 - y downwards, so target
                        // (0, 0) is the top right source pixel.
                        src = raster.Row(bx) + static_cast<std::ptrdiff_t>(sw - 1 - y) * C;
                        step = sourceRowBytes;
                    }
                    for (int x = bx; x < xEnd; ++x, dst += C, src += step) {
                        if constexpr (C == 3) {
                            dst[0] = src[0];
                            dst[1] = src[1];
                            dst[2] = src[2];
                        } else {
                            for (int c = 0; c < C; ++c) dst[c] = src[c];
                        }
                    }
                }
            }
        }
        CopyBackScratch(raster, tw, th, turned);
        return kPixelOk;
    });
}

void FillRow(std::uint8_t* p, int pixels, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    for (int x = 0; x < pixels; ++x, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

// Copies the rectangle [x0, x1) x [y0, y1) of `from` into the same place of
// `into`, clipped to both rasters.
void CopyRect(const Bitmap24& from, Bitmap24& into, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, from.Width, into.Width});
    y1 = std::min({y1, from.Height, into.Height});
    // An empty overlap must leave here, before the width becomes an unsigned byte count. The row
    // copies also need from and into to be different rasters, which StartFromOld provides for the
    // frames.
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int y = y0; y < y1; ++y)
        std::memcpy(into.Row(y) + static_cast<std::size_t>(x0) * 3, from.Row(y) + static_cast<std::size_t>(x0) * 3,
                    bytes);
}

// Sets result to the old picture's size and content. When result is the new
// picture itself, the new picture is first saved into `keep` and `source` is
// pointed at the saved copy.
void StartFromOld(const Bitmap24*& newPicture, const Bitmap24& oldPicture, Bitmap24& result, Bitmap24& keep) {
    // The new picture has to be saved before the old one is copied over it. The pointer then leads
    // into the caller's keep, which must live as long as the pointer is used.
    if (newPicture == &result) {
        keep = *newPicture;
        newPicture = &keep;
    }
    if (&oldPicture != &result) result = oldPicture;
}

} // namespace

int ScaleNearest(Bitmap24& picture, std::uint16_t newWidth, std::uint16_t newHeight) {
    return ScaleNearestT(picture, newWidth, newHeight);
}
int ScaleNearest(Bitmap8& mask, std::uint16_t newWidth, std::uint16_t newHeight) {
    return ScaleNearestT(mask, newWidth, newHeight);
}

int ScaleNearestInto(const Bitmap24& source, Bitmap24& target, std::uint16_t newWidth, std::uint16_t newHeight) {
    // Sampling must not write over its own source, so a shared raster takes the path through the
    // scratch buffer.
    if (&source == &target) return ScaleNearest(target, newWidth, newHeight);
    return Silently(kPixelFailed, [&]() -> int {
        if (newWidth == 0 || newHeight == 0 || source.Empty()) return kPixelFailed;
        // resize, not assign: a target of the same or a larger size keeps its
        // storage and is overwritten without being filled first.
        target.Data.resize(static_cast<std::size_t>(newWidth) * newHeight * 3);
        target.Width = newWidth;
        target.Height = newHeight;
        SampleNearestRows(source, newWidth, newHeight, target.Data.data());
        return kPixelOk;
    });
}

int RotateRight90(Bitmap24& picture) { return RotateT<3, true>(picture); }
int RotateRight90(Bitmap8& mask) { return RotateT<1, true>(mask); }
int RotateLeft90(Bitmap24& picture) { return RotateT<3, false>(picture); }
int RotateLeft90(Bitmap8& mask) { return RotateT<1, false>(mask); }

int GreyAverage(Bitmap24& picture) {
    for (int y = 0; y < picture.Height; ++y) {
        std::uint8_t* p = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x, p += 3) {
            const auto g = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = g;
        }
    }
    return 0;
}

void BuildOptimizedImage(Bitmap24& picture) {
    constexpr int kShadow = 10;
    const int w = picture.Width;
    const int h = picture.Height;
    Bitmap24 canvas;
    canvas.SetSize(w + kShadow, h + kShadow);
    const int cw = canvas.Width;
    for (int y = 0; y < canvas.Height; ++y) {
        std::uint8_t* row = canvas.Row(y);
        // The picture covers [0, w) of its rows; the shadow covers x >= 10 of
        // the rows y >= 10; the background shows everywhere else.
        const int pictureEnd = y < h ? w : 0;
        // With a 100 x 50 picture the canvas is 110 x 60. Row 5 is picture then 10 background
        // pixels, row 20 is picture then 10 shadow pixels, and row 55 is 10 background pixels then
        // 100 shadow pixels. The value cw means no shadow in this row.
        const int shadowStart = y >= kShadow ? std::max(pictureEnd, kShadow) : cw;
        if (pictureEnd > 0) std::memcpy(row, picture.Row(y), static_cast<std::size_t>(w) * 3);
        FillRow(row + static_cast<std::size_t>(pictureEnd) * 3, std::min(shadowStart, cw) - pictureEnd, 0xFA, 0xDE,
                0xDA);
        if (shadowStart < cw)
            FillRow(row + static_cast<std::size_t>(shadowStart) * 3, cw - shadowStart, 0x59, 0x32, 0x2A);
    }
    picture = std::move(canvas);
}

int ChannelToGrey(Bitmap24& picture, TColorChannel channel) {
    const int index = channel == TColorChannel::Red ? 2 : channel == TColorChannel::Green ? 1 : 0;
    for (int y = 0; y < picture.Height; ++y) {
        std::uint8_t* p = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x, p += 3) {
            const std::uint8_t v = p[index];
            p[0] = p[1] = p[2] = v;
        }
    }
    return 0;
}

int Posterize(Bitmap24& picture, int levels) {
    if (levels < 1 || levels > 256) return 0; // no step: 256 div levels would be 0
    const int step = 256 / levels;
    std::uint8_t level[256];
    // The product is never above v, so it fits a byte. Four levels give step 64, and 200 becomes
    // 64 * 3 = 192; one level gives step 256 and turns every value into 0.
    for (int v = 0; v < 256; ++v) level[v] = static_cast<std::uint8_t>(step * (v / step));
    for (int y = 0; y < picture.Height; ++y) {
        std::uint8_t* p = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x, p += 3) {
            const std::uint8_t v = level[p[0]];
            p[0] = p[1] = p[2] = v;
        }
    }
    return 0;
}

void BlindsFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int step, Bitmap24& result) {
    if (step >= 4) {
        if (&result != &newPicture) result = newPicture;
        return;
    }
    const Bitmap24* source = &newPicture;
    Bitmap24 keep;
    StartFromOld(source, oldPicture, result, keep);
    // Kept as a fraction so that 80 strips span any height: 200 rows give 2.5, with strip 0 on
    // rows 0 to 1 and strip 1 on rows 2 to 4. A strip ends where the next begins, by the same
    // expression.
    const double h = result.Height / 80.0;
    for (int i = 0; i < 80; ++i) {
        const int m = i % 4;
        // Each step below 4 copies the first strip of every group of four; steps 2 and 3 each add
        // a different one. When old and result are the same raster, strips copied by earlier calls
        // stay.
        if (m == 0 || (step == 2 && m == 1) || (step == 3 && m == 2))
            CopyRect(*source, result, 0, TruncClamped(i * h), result.Width - 1, TruncClamped((i + 1) * h));
    }
}

void CheckerFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int pattern, Bitmap24& result) {
    if (pattern >= 4) {
        if (&result != &newPicture) result = newPicture;
        return;
    }
    const Bitmap24* source = &newPicture;
    Bitmap24 keep;
    StartFromOld(source, oldPicture, result, keep);
    const double w = result.Width / 28.0;
    const double h = result.Height / 21.0;
    for (int i = 0; i < 21; ++i) {
        for (int j = 0; j < 28; ++j) {
            const int k = i * j;
            // From 1 to 3 each pattern includes the cells of the one before: k = 2 arrives with
            // pattern 2, k = 1 with pattern 3, and k = 3 keeps the old picture throughout. A
            // pattern below 1 copies nothing.
            if ((pattern == 1 && k % 4 == 0) || (pattern == 2 && k % 2 == 0) || (pattern == 3 && k % 4 != 3))
                CopyRect(*source, result, TruncClamped(j * w), TruncClamped(i * h), TruncClamped((j + 1) * w),
                         TruncClamped((i + 1) * h));
        }
    }
}

void FadeFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int step, Bitmap24& result) {
    const int a = std::clamp(step, 0, 4);
    const Bitmap24* source = &newPicture;
    Bitmap24 keep;
    StartFromOld(source, oldPicture, result, keep);
    const int w = std::min(result.Width, source->Width);
    const int h = std::min(result.Height, source->Height);
    const int bytes = w * 3;
    const unsigned na = static_cast<unsigned>(a);
    const unsigned oa = static_cast<unsigned>(4 - a);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = result.Row(y);
        const std::uint8_t* n = source->Row(y);
        // The weights add up to 4, so the sum is at most 1020 and the shift brings it back into a
        // byte. With step 1, new 200 and old 100 give (200 + 300) >> 2 = 125. r holds the old byte
        // until this write.
        for (int i = 0; i < bytes; ++i) r[i] = static_cast<std::uint8_t>((na * n[i] + oa * r[i]) >> 2);
    }
}

TPixelSize ProportionalSizeToWidth(int sourceWidth, int sourceHeight, int width) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0) return {};
    // The ratio is taken in double, as integer division would give 0 when shrinking. 400 x 300 to
    // width 200 gives 150; 10000 x 10 gives 0.2, truncated to 0 and raised to 1.
    const double height = sourceHeight * (static_cast<double>(width) / sourceWidth);
    return {width, std::max(1, TruncClamped(height))};
}

TPixelSize ProportionalSizeToHeight(int sourceWidth, int sourceHeight, int height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || height <= 0) return {};
    const double width = sourceWidth * (static_cast<double>(height) / sourceHeight);
    return {std::max(1, TruncClamped(width)), height};
}

TPixelSize SnapshotThumbnailSize(int sourceWidth, int sourceHeight) {
    constexpr int kSide = 200;
    // A square goes to the height branch, so its height is exactly 200; 800 x 400 goes by width
    // and gives 200 x 100.
    if (sourceHeight < sourceWidth) return ProportionalSizeToWidth(sourceWidth, sourceHeight, kSide);
    return ProportionalSizeToHeight(sourceWidth, sourceHeight, kSide);
}

bool FitsScaleNearest(TPixelSize size) {
    // ScaleNearest takes 16-bit sides, so 65536 would be narrowed to 0 and 65537 to 1.
    return size.Width >= 1 && size.Width <= 65535 && size.Height >= 1 && size.Height <= 65535;
}

} // namespace orv
