#pragma once
// Drawing a picture onto a screen raster for the viewers: filled rectangles,
// the film-strip background, and scaled copies of a part of a picture.
//
// Shared rules: every routine clips what it draws to the target raster, so any
// position or size is accepted; an empty source or a target side of 0 draws
// nothing. Colours are 0xRRGGBB. No routine allocates per pixel.
#include "processing/raster.h"

#include <cstdint>

namespace orv {

// Fills columns x0 <= x < x1, rows y0 <= y < y1.
void FillRect(Bitmap24& target, int x0, int y0, int x1, int y1, std::uint32_t rgb);

// The film strip drawn behind the viewer's picture: the whole raster in
// `outer`, the band from (15, 15) to (W - 15, H - 15) in `band`, and 8-pixel
// sprocket holes in `outer` every 16 pixels from column 12 along the top
// (rows 17..27) and bottom (rows H - 28 .. H - 18) of the band.
void DrawFilmStrip(Bitmap24& target, std::uint32_t outer, std::uint32_t band);

// Part of a picture in source pixels.
struct TSourceRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Draws the source rectangle (clipped to the source) stretched to tw x th with
// its top-left corner at (tx, ty) of the target. Shrinking uses area
// averaging: every target pixel is the mean of the source area it covers,
// with partly covered source pixels weighted by their share, so thin lines
// and fine texture keep their brightness instead of flickering as they do
// under nearest-neighbour sampling. Enlarging (either side) samples the
// nearest source pixel: target column x takes source column
// X + Trunc(x * Width / tw), and likewise for rows. The same size copies.
void DrawScaled(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, TSourceRect part);

// A zoomed view of the whole source: the source enlarged or shrunk by zoom
// percent, of which the window starting at (zoomedX, zoomedY) in zoomed
// pixels and tw x th large is drawn at (tx, ty). Zoomed pixel (u, v) shows
// source pixel (Trunc(u * 100 / zoom), Trunc(v * 100 / zoom)); below 100 %
// each target pixel averages the source area it covers instead.
void DrawZoomedWindow(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, int zoom,
                      int zoomedX, int zoomedY);

} // namespace orv
