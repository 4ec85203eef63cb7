#pragma once
// Frames and shadows around a picture. The rules every operation follows
// (in place, all or nothing, masks follow the picture, refused input) are
// stated once in operations.h.
#include "processing/operations.h"

namespace orv {

// Direction of a shadow: where it lies relative to the picture.
enum TShadowDirection : int {
    kShadowUpLeft = 1,    // "links oben"
    kShadowUpRight = 2,   // "rechts oben"
    kShadowDownLeft = 3,  // "links unten"
    kShadowDownRight = 4, // "rechts unten"
};

// A border of `width` pixels in the colour on every side; the picture grows by
// 2 * width each way. Present masks grow with it: the border is opaque and not
// selected. A negative width is refused.
TOpResult FrameSimple(TPixelImage& image, int width, TColour colour);

// Four independent margins in the colour; the masks grow as for FrameSimple.
TOpResult EnlargeCanvas(TPixelImage& image, int top, int bottom, int left, int right, TColour colour);

// Fades the picture's outer `width` pixels into the colour (transparent false)
// or into transparency (true: only the alpha mask changes, switched on first if
// absent, and an existing transparency is never lowered). The size stays; the
// edge factor of band pixel k (1..width, outermost first) is (k * 100) div
// width. Nothing happens unless width is below both sides.
TOpResult FrameSoft(TPixelImage& image, int width, TColour colour, bool transparent);

// A hard shadow of `width` pixels in shadowColour on a canvas of
// backgroundColour, (W + width) x (H + width). With transparent the two corner
// squares neither picture nor shadow covers become transparent (the alpha mask
// is switched on first if absent).
TOpResult FrameShadow(TPixelImage& image, int width, TColour shadowColour, TColour backgroundColour, int direction,
                      bool transparent);

// As FrameShadow with the shadow's edges faded into the background colour (or,
// with transparent, into transparency). The two uncovered corner squares stay
// white.
TOpResult FrameSoftShadow(TPixelImage& image, int width, TColour shadowColour, TColour backgroundColour,
                          int direction, bool transparent);

// The fade of FrameSoft on plain rasters (used by the soft shadow for its
// shadow raster and its alpha plane). Nothing unless width < both sides.
void SoftEdgeColour(Bitmap24& raster, int width, TColour colour);
void SoftEdgeAlpha(Bitmap8& alpha, int width);

} // namespace orv
