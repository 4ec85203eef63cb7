#pragma once
// The editor's magnifier: the part of the composite around a point, enlarged
// into a square panel image.
#include "processing/raster.h"

namespace orv {

// Fills the target with 0xFADEDA; with r = (the target's smaller side) - 10
// and z the zoom in percent, takes the square of half-size Trunc(r / (z /
// 100)) (at least 1) around (x, y) of the picture, moved inward so it stays
// inside, and draws it stretched into an r x r square centred in the target,
// framed in black. A picture narrower or lower than the square gives what it
// has of it (the square is cut to the picture). Nothing but the background
// for r <= 0, a zoom <= 0 or an empty picture.
void DrawMagnifier(Bitmap24& target, const Bitmap24& picture, int x, int y, int zoomPercent);

} // namespace orv
