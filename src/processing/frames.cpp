/*
 * Puts margins and shadows around a picture or fades its edges. EnlargeCanvas, FrameShadow and
 * FrameSoftShadow build a larger image, paint it from back to front and move it over the input as
 * the last step; FrameSoft keeps the size and changes the colours or the alpha mask. In alpha
 * masks 0 is opaque and 255 transparent, and in selection masks the new area gets 0. The shadow
 * frames depend on CheckShadow running before ShadowPlaces and on the size check before any raster
 * is created.
 */
#include "processing/frames.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <string>

namespace orv {

using namespace ops;

namespace {

struct TPoint {
    int X = 0, Y = 0;
};

// Top-left corners of picture and shadow on the enlarged canvas.
void ShadowPlaces(int direction, int w, TPoint& picture, TPoint& shadow) {
    // The canvas is w larger in each dimension, and the shadow lies w away from the picture in the
    // named direction. With w = 10 and up-left, the shadow starts at (0, 0) and the picture at
    // (10, 10).
    switch (direction) {
    case kShadowUpLeft: picture = {w, w}; shadow = {0, 0}; break;
    case kShadowUpRight: picture = {0, w}; shadow = {w, 0}; break;
    case kShadowDownLeft: picture = {w, 0}; shadow = {0, w}; break;
    default: picture = {0, 0}; shadow = {w, w}; break;
    }
}

void CheckShadow(int width, int direction) {
    if (width < 0) Refuse("Schattenbreite " + std::to_string(width) + " negativ");
    // The directions are treated as one unbroken range from kShadowUpLeft to kShadowDownRight.
    // ShadowPlaces relies on this test, as its default branch would place an unknown direction
    // like down-right.
    if (direction < kShadowUpLeft || direction > kShadowDownRight)
        Refuse("Schattenrichtung " + std::to_string(direction) + " unbekannt");
}

// A mask of the new size filled with `fill`, the old mask drawn at `at`.
Bitmap8 GrownMask(const Bitmap8& old, int width, int height, std::uint8_t fill, TPoint at) {
    Bitmap8 grown = Sized<1>(width, height, fill);
    DrawAt(grown, old, at.X, at.Y);
    return grown;
}

// Blends one pixel's channels towards the colour: (v * f + (100 - f) * c) div 100.
inline void BlendTowards(std::uint8_t* p, int f, const int c[3]) {
    // f = 100 leaves the value exactly as it is and f = 0 gives the colour; v = 200, f = 25 and c
    // = 0 give 50.
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((p[i] * f + (100 - f) * c[i]) / 100);
}

} // namespace

TOpResult EnlargeCanvas(TPixelImage& image, int top, int bottom, int left, int right, TColour colour) {
    return RunOp("EnlargeCanvas", [&] {
        CheckImage(image);
        if (top < 0 || bottom < 0 || left < 0 || right < 0) Refuse("negativer Rand");
        // Added in 64 bits so that huge margins reach CheckResultSize as true sums; the casts to
        // int follow after it.
        const std::int64_t w = std::int64_t(image.Width()) + left + right;
        const std::int64_t h = std::int64_t(image.Height()) + top + bottom;
        CheckResultSize(w, h);
        TPixelImage result;
        result.Picture = Sized<3>(int(w), int(h), 255);
        FillColour(result.Picture, colour);
        DrawAt(result.Picture, image.Picture, left, top);
        // The new margin is opaque and not selected.
        result.HasAlphaMask = image.HasAlphaMask;
        if (image.HasAlphaMask) result.AlphaMask = GrownMask(image.AlphaMask, int(w), int(h), 0, {left, top});
        result.HasSelection = image.HasSelection;
        if (image.HasSelection) result.SelectionMask = GrownMask(image.SelectionMask, int(w), int(h), 0, {left, top});
        image = std::move(result);
    });
}

TOpResult FrameSimple(TPixelImage& image, int width, TColour colour) {
    // Returns before the image is checked. A negative width goes on to EnlargeCanvas and is
    // refused there.
    if (width == 0) return TOpResult::Done; // nothing to add
    return EnlargeCanvas(image, width, width, width, width, colour);
}

void SoftEdgeColour(Bitmap24& raster, int w, TColour colour) {
    const int W = raster.Width, H = raster.Height;
    // The band must be narrower than both sides, which keeps the rows H - k and the columns W - k
    // inside the raster; w <= 0 would make factor divide by zero. Opposite bands may still overlap
    // once w exceeds half a side.
    if (!(w < W && w < H) || w <= 0) return;
    // A colour has red in its lowest byte while pixels start with blue, so the order is reversed:
    // 0x0000FF becomes 0, 0, 255, pure red.
    const int c[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
    // Band pixel k (1..w, outermost first) keeps (k * 100) div w percent of
    // its own value; the outermost ring takes the most of the colour.
    auto factor = [w](int k) { return k * 100 / w; };
    // All top rows first, then all bottom rows (where the bands overlap the
    // order matters because every blend truncates).
    for (bool top : {true, false})
        for (int k = 1; k <= w; ++k) {
            std::uint8_t* p = raster.Row(top ? k - 1 : H - k);
            const int f = factor(k);
            for (int x = 0; x < W; ++x, p += 3) BlendTowards(p, f, c);
        }
    // The columns work on rows that are already blended, so corners are blended twice: with w = 4
    // and colour 0, a corner value of 200 goes to 50 and then to 12.
    for (int y = 0; y < H; ++y) {
        std::uint8_t* row = raster.Row(y);
        for (int k = 1; k <= w; ++k) {
            const int f = factor(k);
            BlendTowards(row + std::size_t(k - 1) * 3, f, c);
            BlendTowards(row + std::size_t(W - k) * 3, f, c);
        }
    }
}

void SoftEdgeAlpha(Bitmap8& alpha, int w) {
    const int W = alpha.Width, H = alpha.Height;
    if (!(w < W && w < H) || w <= 0) return;
    // Rows: the outermost row fully transparent, fading inwards; a value
    // already more transparent is kept.
    auto raiseRow = [&](int row, int value) {
        std::uint8_t* p = alpha.Row(row);
        for (int x = 0; x < W; ++x) p[x] = static_cast<std::uint8_t>(std::max<int>(p[x], value));
    };
    // For w = 4 the top rows get at least 255, 192, 128 and 64.
    for (int y = 0; y < w; ++y) raiseRow(y, 255 - static_cast<int>(y * (255.0 / w)));
    // The step here is 256.0 / w instead of 255.0 / w, so the bottom rows get at least 255, 191,
    // 127 and 63. Sharing one formula between the two loops would change the output.
    for (int i = 0; i < w; ++i) raiseRow(H - 1 - i, 255 - static_cast<int>(i * (256.0 / w)));
    // Columns: blend towards 255 by (a * r + (256 - r) * 255) shr 8, which
    // never lowers a.
    for (int y = 0; y < H; ++y) {
        std::uint8_t* p = alpha.Row(y);
        for (int i = 0; i < w; ++i) {
            // r is the share of the old value in 256ths. For w = 4 and an opaque a = 0, the
            // columns get 255, 191, 127 and 63; in the corners a has already been raised by the
            // rows.
            const int r = static_cast<int>(i * (256.0 / w));
            for (int x : {i, W - 1 - i}) p[x] = static_cast<std::uint8_t>((p[x] * r + (256 - r) * 255) >> 8);
        }
    }
}

TOpResult FrameSoft(TPixelImage& image, int width, TColour colour, bool transparent) {
    return RunOp("FrameSoft", [&] {
        CheckImage(image);
        if (width < 0) Refuse("Rahmenbreite " + std::to_string(width) + " negativ");
        if (!(width < image.Width() && width < image.Height())) return; // wider than the picture: nothing
        if (!transparent) {
            SoftEdgeColour(image.Picture, width, colour);
            return;
        }
        // Without a mask the fade starts from a fully opaque one. With width 0 SoftEdgeAlpha
        // changes nothing, but the image still receives that mask.
        Bitmap8 alpha = image.HasAlphaMask ? image.AlphaMask : Sized<1>(image.Width(), image.Height(), 0);
        SoftEdgeAlpha(alpha, width);
        image.AlphaMask = std::move(alpha);
        image.HasAlphaMask = true;
    });
}

TOpResult FrameShadow(TPixelImage& image, int width, TColour shadowColour, TColour backgroundColour, int direction,
                      bool transparent) {
    return RunOp("FrameShadow", [&] {
        CheckImage(image);
        CheckShadow(width, direction);
        const int W = image.Width(), H = image.Height(), w = width;
        // The canvas grows by w once per dimension, not on both sides, because picture and shadow
        // overlap except for a strip of width w.
        CheckResultSize(std::int64_t(W) + w, std::int64_t(H) + w);
        TPoint pic, shadow;
        ShadowPlaces(direction, w, pic, shadow);
        TPixelImage result;
        result.Picture = Sized<3>(W + w, H + w, 255);
        // The order of these three steps matters: the background fills everything, the shadow
        // covers part of it, and the picture hides the shadow where they overlap.
        FillColour(result.Picture, backgroundColour);
        FillRect(result.Picture, shadow.X, shadow.Y, shadow.X + W, shadow.Y + H, shadowColour);
        DrawAt(result.Picture, image.Picture, pic.X, pic.Y);
        if (image.HasSelection) {
            result.SelectionMask = GrownMask(image.SelectionMask, W + w, H + w, 0, pic);
            result.HasSelection = true;
        }
        if (image.HasAlphaMask || transparent) {
            // Starts opaque, which is right for background and shadow. Without transparent, just
            // the picture's own mask is drawn into it.
            result.AlphaMask = Sized<1>(W + w, H + w, 0);
            if (transparent) {
                // The two corner squares neither picture nor shadow covers.
                if (direction == kShadowUpLeft || direction == kShadowDownRight) {
                    FillRect(result.AlphaMask, W, 0, W + w, w, 255);
                    FillRect(result.AlphaMask, 0, H, w, H + w, 255);
                } else {
                    FillRect(result.AlphaMask, 0, 0, w, w, 255);
                    FillRect(result.AlphaMask, W, H, W + w, H + w, 255);
                }
            }
            if (image.HasAlphaMask)
                DrawAt(result.AlphaMask, image.AlphaMask, pic.X, pic.Y);
            else
                FillRect(result.AlphaMask, pic.X, pic.Y, pic.X + W, pic.Y + H, 0);
            result.HasAlphaMask = true;
        }
        image = std::move(result);
    });
}

TOpResult FrameSoftShadow(TPixelImage& image, int width, TColour shadowColour, TColour backgroundColour,
                          int direction, bool transparent) {
    return RunOp("FrameSoftShadow", [&] {
        CheckImage(image);
        CheckShadow(width, direction);
        const int W = image.Width(), H = image.Height(), w = width;
        CheckResultSize(std::int64_t(W) + w, std::int64_t(H) + w);
        TPoint pic, shadow;
        ShadowPlaces(direction, w, pic, shadow);
        // The canvas is left white where neither shadow nor picture lies.
        TPixelImage result;
        result.Picture = Sized<3>(W + w, H + w, 255);
        // The shadow gets a raster of its own in the picture's size, so that its edges can be
        // faded before it is placed on the canvas.
        Bitmap24 shadowRaster = Sized<3>(W, H, 255);
        FillColour(shadowRaster, shadowColour);
        // The solid variant fades the colour towards the background; the transparent one keeps the
        // full shadow colour and fades the alpha mask instead. When w reaches the width or height
        // of the picture, both fades do nothing and the shadow keeps hard edges.
        if (!transparent) SoftEdgeColour(shadowRaster, w, backgroundColour);
        if (transparent) {
            // Opaque shadow colours, fading into transparency at its edges.
            result.AlphaMask = Sized<1>(W + w, H + w, 255);
            Bitmap8 shadowAlpha = Sized<1>(W, H, 0);
            SoftEdgeAlpha(shadowAlpha, w);
            // The shadow's alpha goes in before the picture's. In the other order the shadow's
            // values would overwrite those of the picture where the two overlap.
            DrawAt(result.AlphaMask, shadowAlpha, shadow.X, shadow.Y);
            if (image.HasAlphaMask)
                DrawAt(result.AlphaMask, image.AlphaMask, pic.X, pic.Y);
            else
                FillRect(result.AlphaMask, pic.X, pic.Y, pic.X + W, pic.Y + H, 0);
            result.HasAlphaMask = true;
        } else if (image.HasAlphaMask) {
            result.AlphaMask = GrownMask(image.AlphaMask, W + w, H + w, 0, pic);
            result.HasAlphaMask = true;
        }
        // The picture is drawn after the shadow for the same reason as in the mask: it has to
        // cover the overlap.
        DrawAt(result.Picture, shadowRaster, shadow.X, shadow.Y);
        DrawAt(result.Picture, image.Picture, pic.X, pic.Y);
        if (image.HasSelection) {
            result.SelectionMask = GrownMask(image.SelectionMask, W + w, H + w, 0, pic);
            result.HasSelection = true;
        }
        // The input's picture and masks are read up to this point, so the replacement has to come
        // last.
        image = std::move(result);
    });
}

} // namespace orv
