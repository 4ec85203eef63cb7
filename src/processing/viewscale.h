#pragma once
// Drawing a picture onto a screen raster for the viewers and the editor:
// filled rectangles, the film-strip background, scaled copies of a part of a
// picture, and the one zoom renderer with its zoom steps and the mapping
// between view and picture points.
//
// Shared rules: every routine clips what it draws to the target raster, so any
// position or size is accepted; an empty source or a target side of 0 draws
// nothing. Colours are TColour values 0x00BBGGRR (blue goes to byte 0, red to
// byte 2, as everywhere in the processing code). No routine allocates per
// pixel.
#include "processing/raster.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

using TColour = std::uint32_t; // 0x00BBGGRR

// Fills columns x0 <= x < x1, rows y0 <= y < y1.
void FillRect(Bitmap24& target, int x0, int y0, int x1, int y1, TColour colour);

// The film strip drawn behind the viewer's picture: the whole raster in
// `outer`, the band from (15, 15) to (W - 15, H - 15) in `band`, and 8-pixel
// sprocket holes in `outer` every 16 pixels from column 12 along the top
// (rows 17..27) and bottom (rows H - 28 .. H - 18) of the band.
void DrawFilmStrip(Bitmap24& target, TColour outer, TColour band);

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
// With `only` (in target pixels), just the target pixels inside it are
// drawn, each exactly as the whole drawing would make it, at a cost that
// follows the part drawn: a small change need not scale the whole picture.
void DrawScaled(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, TSourceRect part,
                const TSourceRect* only = nullptr);

// --- Zoomed views ------------------------------------------------------------
//
// A zoomed view shows the picture at Zoom percent. Along each side, view
// pixel v shows picture pixel Scroll + Floor((v - Offset) * 100 / Zoom): the
// scroll offset is the picture pixel at the view's first column, the offset
// the view column where the picture starts (it is above 0 when the zoomed
// picture is smaller than the view and is centred). At or above 100 % a view
// pixel shows that picture pixel (nearest); below, it shows the mean of the
// picture pixels up to the next view pixel's (a box filter, so photographs do
// not alias). View pixels beyond the picture show the background colour.

struct TZoomView {
    int Zoom = 100;               // percent, at least 1
    int ScrollX = 0, ScrollY = 0; // picture pixel at the first view column / row
    int OffsetX = 0, OffsetY = 0; // view column / row where the picture starts
};

struct TPixelPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPixelPoint&, const TPixelPoint&) = default;
};

// The view of a pictureW x pictureH picture in a viewW x viewH view: along a
// side where the zoomed picture is smaller than the view it is centred
// (scroll 0), otherwise the scroll offset is kept within the picture so that
// the view never runs past its right or bottom edge.
TZoomView FitZoomView(int pictureW, int pictureH, int viewW, int viewH, int zoom, int scrollX, int scrollY);
// The zoomed length of a picture side: the view pixels that show it.
int ZoomedSide(int side, int zoom);
// The largest scroll offset of a side that keeps the view filled (0 when the
// zoomed side fits into the view).
int MaxScroll(int side, int viewSide, int zoom);

// The picture point under view point (vx, vy) - it may lie outside the
// picture - and the first view point that shows picture point (px, py). The
// two are inverses: at or above 100 % PictureToView then ViewToPicture gives
// the picture point back, at or below 100 % ViewToPicture then PictureToView
// gives the view point back.
TPixelPoint ViewToPicture(const TZoomView& view, int vx, int vy);
TPixelPoint PictureToView(const TZoomView& view, int px, int py);

// Renders the w x h view of the picture into caller-owned rows: row y starts
// at dst + y * stride and holds w pixels of four bytes, blue, green, red,
// 255 (QImage::Format_RGB32 and Format_ARGB32 on a little-endian machine).
// Through per-column and per-row index tables; no zoomed copy of the picture
// is ever built. An empty picture gives the background everywhere.
void RenderZoomed(const Bitmap24& picture, const TZoomView& view, std::uint8_t* dst, std::ptrdiff_t stride, int w,
                  int h, TColour background);

// A zoomed view of the whole source for the full-screen viewer: the source
// enlarged or shrunk by zoom percent, of which the window starting at
// (zoomedX, zoomedY) in zoomed pixels and tw x th large is drawn at (tx, ty)
// of the target, by the same renderer.
void DrawZoomedWindow(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, int zoom,
                      int zoomedX, int zoomedY);

// The editor's zoom steps in percent, and the step after and before a zoom:
// with i the first step at least `zoom`, the step i + 1 and i - 1, kept within
// the table (so from 1600 % in and from 2 % out stay where they are).
inline constexpr std::array<int, 19> kEditorZoomSteps{2,   5,   10,  25,  33,  50,  75,  100, 125, 150,
                                                       200, 250, 300, 350, 400, 500, 600, 800, 1600};
int NextZoomStep(int zoom);
int PreviousZoomStep(int zoom);
// Spacing of ruler ticks and grid lines in picture pixels at a zoom: 150 up to
// 5 %, 50 up to 10 %, 25 up to 50 %, 10 up to 150 %, 5 up to 350 %, 2 up to
// 600 %, 1 above.
int RulerStep(int zoom);

} // namespace orv
