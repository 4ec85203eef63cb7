#pragma once
// How a stored picture is shown: its display mode and its orientation, kept
// together in the picture's format value (FORMAT = mode + 8 * orientation),
// the pixel work that shows an orientation, and the EXIF orientation a
// camera writes, from which the import takes it.
#include "processing/raster.h"

namespace orv {

// Display modes of a shown picture, as stored in the low three bits of a
// picture's format value.
enum class TDisplayMode : int { Normal = 0, Grey = 1, Optimized = 2 };

// Orientations, as stored in the format value divided by 8. None, Right and
// Left are the preview's quarter turns; the others come from a camera's EXIF
// orientation (the EXIF value each stands for is named behind it).
enum class TTurn : int {
    None = 0,          // as stored (EXIF 1)
    Right = 1,         // a quarter turn clockwise (EXIF 6)
    Left = 2,          // a quarter turn counter-clockwise (EXIF 8)
    Half = 3,          // a half turn (EXIF 3)
    Mirrored = 4,      // left and right swapped (EXIF 2)
    Flipped = 5,       // top and bottom swapped (EXIF 4)
    RightMirrored = 6, // turned right, then left and right swapped (EXIF 5)
    LeftMirrored = 7,  // turned left, then left and right swapped (EXIF 7)
};
inline constexpr int kTurnCount = 8;

// Format value <-> display mode and orientation (out-of-range parts read as 0).
TDisplayMode DisplayModeOfFormat(int format);
TTurn TurnOfFormat(int format);
inline int FormatOf(TDisplayMode mode, TTurn turn) { return static_cast<int>(mode) + 8 * static_cast<int>(turn); }

// The orientation that shows a picture upright whose EXIF record names the
// orientation value exif (1 to 8); None for any other value.
TTurn TurnOfExifOrientation(int exif);

// Shows picture in the orientation (in place). 0, or 1 when a quarter turn
// cannot be made (the picture then stays as it was).
int ApplyTurn(Bitmap24& picture, TTurn turn);

} // namespace orv
