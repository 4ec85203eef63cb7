/*
 * Draws an enlarged, black-framed cut-out of a picture, centred in the target. The source square
 * is sized from the zoom, cut to the picture and shifted inside it before it is stretched.
 */
#include "processing/magnifier.h"

#include "processing/viewscale.h"

#include <algorithm>

namespace orv {

void DrawMagnifier(Bitmap24& target, const Bitmap24& picture, int x, int y, int zoomPercent) {
    FillRect(target, 0, 0, target.Width, target.Height, 0xFADEDA);
    const int r = std::min(target.Width, target.Height) - 10;
    if (r <= 0 || zoomPercent <= 0 || picture.Empty()) return;
    // For r = 200 and 400 percent, half is 50 and the source square 100 pixels wide.
    const int half = std::max(1, static_cast<int>(static_cast<double>(r) * 100 / zoomPercent));
    // The square's side, cut to the picture, and moved inward.
    const int sideW = static_cast<int>(std::min<long long>(2LL * half, picture.Width));
    const int sideH = static_cast<int>(std::min<long long>(2LL * half, picture.Height));
    // Since sideW never exceeds the width, the clamp bounds are in order. Near an edge the point
    // is no longer in the middle: x = 10 with half = 50 gives left = 0, not -40.
    const int left = std::clamp(x - half, 0, picture.Width - sideW);
    const int top = std::clamp(y - half, 0, picture.Height - sideH);
    const int tx = (target.Width - r) / 2, ty = (target.Height - r) / 2;
    DrawScaled(target, tx, ty, r, r, picture, {left, top, sideW, sideH});
    FillRect(target, tx - 1, ty - 1, tx + r + 1, ty, 0);
    FillRect(target, tx - 1, ty + r, tx + r + 1, ty + r + 1, 0);
    FillRect(target, tx - 1, ty, tx, ty + r, 0);
    FillRect(target, tx + r, ty, tx + r + 1, ty + r, 0);
}

} // namespace orv
