#pragma once
// Drawing a line into a picture (the line tool of the work image). The rules
// every operation follows are stated once in operations.h.
#include "processing/operations.h"

namespace orv {

// Draws a line from (x1, y1) to (x2, y2) with a round pen `penWidth` pixels
// wide in the colour; both end points are painted, the parts outside the
// picture are clipped and the masks are not touched.
TOpResult PaintLine(TPixelImage& image, int x1, int y1, int x2, int y2, TColour colour, int penWidth);

} // namespace orv
