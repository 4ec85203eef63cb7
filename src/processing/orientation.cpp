/*
 * Splits a picture's format value into display mode and turn, maps EXIF orientations to turns, and
 * carries a turn out on the pixels. ApplyTurn builds its cases from quarter rotations plus
 * in-place row and column swaps; only the rotations can fail, so they run first.
 */
#include "processing/orientation.h"

#include "processing/pixels.h"

#include <algorithm>

namespace orv {

namespace {

// Left and right swapped, row by row.
void MirrorRows(Bitmap24& picture) {
    for (int y = 0; y < picture.Height; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int a = 0, b = picture.Width - 1; a < b; ++a, --b) std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
    }
}

// Top and bottom swapped.
void FlipRows(Bitmap24& picture) {
    const std::size_t n = static_cast<std::size_t>(picture.RowBytes());
    for (int a = 0, b = picture.Height - 1; a < b; ++a, --b) std::swap_ranges(picture.Row(a), picture.Row(a) + n, picture.Row(b));
}

} // namespace

TDisplayMode DisplayModeOfFormat(int format) {
    // Format 17 gives mode 1 and turn 2, Grey and Left. A negative format leaves a negative or
    // zero remainder, and the range check turns a negative one into Normal.
    const int mode = format % 8;
    return (mode >= 0 && mode <= 2) ? static_cast<TDisplayMode>(mode) : TDisplayMode::Normal;
}

TTurn TurnOfFormat(int format) {
    const int turn = format / 8;
    return (turn >= 0 && turn < kTurnCount) ? static_cast<TTurn>(turn) : TTurn::None;
}

TTurn TurnOfExifOrientation(int exif) {
    switch (exif) {
    case 2: return TTurn::Mirrored;
    case 3: return TTurn::Half;
    case 4: return TTurn::Flipped;
    case 5: return TTurn::RightMirrored;
    case 6: return TTurn::Right;
    case 7: return TTurn::LeftMirrored;
    case 8: return TTurn::Left;
    default: return TTurn::None;
    }
}

int ApplyTurn(Bitmap24& picture, TTurn turn) {
    switch (turn) {
    case TTurn::None: return 0;
    case TTurn::Right: return RotateRight90(picture);
    case TTurn::Left: return RotateLeft90(picture);
    case TTurn::Half:
        MirrorRows(picture);
        FlipRows(picture);
        return 0;
    case TTurn::Mirrored: MirrorRows(picture); return 0;
    case TTurn::Flipped: FlipRows(picture); return 0;
    case TTurn::RightMirrored:
        // The rotation must come first: if it fails nothing has been mirrored yet, and mirroring
        // before turning right would give the LeftMirrored picture instead.
        if (RotateRight90(picture) != kPixelOk) return kPixelFailed;
        MirrorRows(picture);
        return 0;
    case TTurn::LeftMirrored:
        if (RotateLeft90(picture) != kPixelOk) return kPixelFailed;
        MirrorRows(picture);
        return 0;
    }
    return 0;
}

} // namespace orv
