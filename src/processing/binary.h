#pragma once
// Morphology on black-and-white pictures. A pixel is black when its first
// byte is 0 and white when it is 255; any other value is neither, is never
// changed and never counts as a neighbour. Neighbours are the four direct
// ones; one outside the picture does not exist. Where a selection mask is
// present only pixels whose selection byte is not 0 change; neighbours are
// read regardless. Every operation except the shift reads the unchanged
// picture. The rules every operation follows are stated once in operations.h.
#include "processing/operations.h"

namespace orv {

enum class TShiftDirection { Left, Right, Down, Up };

// Moves everything (picture and present masks, ignoring the selection) by one
// pixel; the freed column or row is white in the picture and 255 in the masks.
TOpResult BinShift(TPixelImage& image, TShiftDirection direction);

// Every black pixel with exactly n (0..4) black neighbours becomes white.
TOpResult BinNeighbours(TPixelImage& image, int n);

// Dilation: every white pixel with a black neighbour becomes black.
TOpResult BinBlow(TPixelImage& image);

// Erosion: every black pixel with a white neighbour becomes white.
TOpResult BinShrink(TPixelImage& image);

// Boundary: black pixels without a white neighbour (interior) become white.
TOpResult BinEdgePixels(TPixelImage& image);

} // namespace orv
