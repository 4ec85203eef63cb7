#pragma once
// A picture with its two optional masks as one plain value: what every image
// operation works on. The image container is one; the work image's layers and
// the undo list's snapshots hold them as values.
#include "processing/raster.h"

namespace orv {

struct TPixelImage {
    Bitmap24 Picture;      // blue, green, red; rows top to bottom
    Bitmap8 AlphaMask;     // 0 opaque .. 255 transparent; 0 x 0 while off
    bool HasAlphaMask = false;
    Bitmap8 SelectionMask; // 0 unselected .. 255 selected; 0 x 0 while off
    bool HasSelection = false;

    int Width() const { return Picture.Width; }
    int Height() const { return Picture.Height; }

    // on: the mask takes the picture's size, every value 0; off: emptied.
    void SetAlphaMask(bool on) {
        if (on)
            AlphaMask.SetSize(Picture.Width, Picture.Height, 0);
        else
            AlphaMask.Clear();
        HasAlphaMask = on;
    }
    // on: the mask takes the picture's size, every value 255; off: emptied.
    void SetSelectionMask(bool on) {
        if (on)
            SelectionMask.SetSize(Picture.Width, Picture.Height, 255);
        else
            SelectionMask.Clear();
        HasSelection = on;
    }

    friend bool operator==(const TPixelImage& a, const TPixelImage& b) {
        return a.Picture == b.Picture && a.HasAlphaMask == b.HasAlphaMask && a.AlphaMask == b.AlphaMask &&
               a.HasSelection == b.HasSelection && a.SelectionMask == b.SelectionMask;
    }
};

} // namespace orv
