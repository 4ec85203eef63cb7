#pragma once
// Operations that move pixels: quarter turns, mirrorings, rotation by any
// angle and the three distortions. Present masks are moved with the same
// mapping as the picture. The rules every operation follows are stated once in
// operations.h.
#include "processing/operations.h"

namespace orv {

// Target (x, y) = source (y, H - 1 - x); the result is H wide and W high.
TOpResult RotateClockwise(TPixelImage& image);
// Target (x, y) = source (W - 1 - y, x).
TOpResult RotateCounterClockwise(TPixelImage& image);
// Target (x, y) = source (W - 1 - x, H - 1 - y).
TOpResult Rotate180(TPixelImage& image);
// Target (x, y) = source (W - 1 - x, y).
TOpResult FlipHorizontal(TPixelImage& image);
// Target (x, y) = source (x, H - 1 - y).
TOpResult FlipVertical(TPixelImage& image);

// Turns the picture by `radians` (positive: counter-clockwise on the screen).
// Size: the four corners, taken relative to (W div 2, H div 2), are turned and
// rounded; the new width and height are the spans of the turned corners. Each
// target pixel takes the source pixel under its centre (centres mapped about
// the two pictures' centres), so turns by multiples of 90 degrees are exact.
// Uncovered target pixels are white, transparent (alpha 255; the alpha mask is
// switched on first) and not selected.
TOpResult RotateByAngle(TPixelImage& image, double radians);

// Spiral around the centre (W div 2, H div 2): a pixel at distance r <= radius
// is taken from the angle turned by (1 - r / radius) * radians; farther pixels
// stay. A source outside the picture gives the fill colour (white with
// transparent, which also makes it transparent). A radius below 1 is refused.
TOpResult Twirl(TPixelImage& image, double radians, int radius, TColour fill, bool transparent);

// Rings and sectors around (centreX, centreY): every pixel takes the pixel at
// its radius rounded to a multiple of radiusStep and its angle rounded to a
// multiple of angleStep degrees, clamped into the picture. A step of 0 is
// refused.
TOpResult Lincoln(TPixelImage& image, int centreX, int centreY, int angleStep, int radiusStep);

// Magnifies the centre: a pixel at distance r takes the source at distance
// r * r / R in the same direction, R = min(W, H) div 2; outside sources as for
// Twirl. A picture one pixel wide or high is refused.
TOpResult FishEye(TPixelImage& image, TColour fill, bool transparent);

} // namespace orv
