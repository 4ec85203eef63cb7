#pragma once
// Small stand-alone pixel routines shared by the container, the viewers, the
// editor and the texture features. Every routine works in place on a plain
// raster (24-bit picture, 8-bit mask) row by row and keeps no state.
//
// Numeric conventions: "Trunc" discards the fraction (towards zero), ratios are
// computed in double precision, integer division truncates towards zero.
#include "processing/raster.h"

#include <cstdint>

namespace orv {

// Result codes of the scaler and the rotations.
inline constexpr int kPixelOk = 0;
inline constexpr int kPixelFailed = 1;

// Nearest-neighbour scaling: target row y takes source row Trunc(y * sh / dh),
// target column x source column Trunc(x * sw / dw) (ratios in double).
// 0 on success; 1 when the scale cannot be made (a zero target side, an empty
// source, no memory) - the raster is then left exactly as it was.
// The mask overload lets a container scale its masks the same way.
int ScaleNearest(Bitmap24& picture, std::uint16_t newWidth, std::uint16_t newHeight);
int ScaleNearest(Bitmap8& mask, std::uint16_t newWidth, std::uint16_t newHeight);
// The same scale of source written into target, which takes the new size;
// source stays as it is. target's storage is reused when it is large enough,
// so scaling picture after picture into one target allocates nothing. 0, or 1
// when the scale cannot be made (target then unchanged).
int ScaleNearestInto(const Bitmap24& source, Bitmap24& target, std::uint16_t newWidth, std::uint16_t newHeight);

// Quarter turns; width and height swap. 0, or 1 on failure (raster unchanged).
// Clockwise: target (x, y) = source (y, sh - 1 - x).
int RotateRight90(Bitmap24& picture);
int RotateRight90(Bitmap8& mask);
// Counter-clockwise: target (x, y) = source (sw - 1 - y, x).
int RotateLeft90(Bitmap24& picture);
int RotateLeft90(Bitmap8& mask);

// Every pixel becomes g, g, g with g = (blue + green + red) div 3. Returns 0.
int GreyAverage(Bitmap24& picture);

// The optimised display picture: the picture on a canvas 10 pixels wider and
// higher, filled with 0xFADEDA, with a 0x59322A shadow showing 10 pixels to
// the right of and below the picture.
void BuildOptimizedImage(Bitmap24& picture);

// Channel of a 24-bit pixel: red is byte 2, green byte 1, blue byte 0.
enum class TColorChannel { Red, Green, Blue };

// Every pixel's chosen channel byte is written to all three bytes. Returns 0.
int ChannelToGrey(Bitmap24& picture, TColorChannel channel);

// Reduces byte 0 of every pixel to `levels` steps: step = Trunc(256 / levels),
// v = step * (byte0 div step), written to all three bytes. Meant for pictures
// whose channels are already equal. A level count outside 1..256 (no usable
// step) leaves the picture unchanged. Returns 0.
int Posterize(Bitmap24& picture, int levels);

// Slideshow transition frames. Each builds one frame into `result` from the old
// and the new picture; `result` may be the same object as either input.
// Step / pattern 4 (or more) gives the new picture. Below that the frame starts
// as the old picture and parts of the new one are copied over it; parts that
// lie outside a smaller new picture keep the old content.
void BlindsFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int step, Bitmap24& result);
void CheckerFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int pattern, Bitmap24& result);
// Cross-fade: each byte becomes (a * new + (4 - a) * old) shr 2 with the step a
// taken into 0..4.
void FadeFrame(const Bitmap24& newPicture, const Bitmap24& oldPicture, int step, Bitmap24& result);

// Sizes of the scales built on ScaleNearest.
struct TPixelSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TPixelSize&, const TPixelSize&) = default;
};

// Proportional scale to a given width a: height = Trunc(sh * (a / sw)).
// To a given height b: width = Trunc(sw * (b / sh)). A computed side of 0 (a
// picture far thinner than it is long) becomes 1. An empty source gives 0 x 0.
TPixelSize ProportionalSizeToWidth(int sourceWidth, int sourceHeight, int width);
TPixelSize ProportionalSizeToHeight(int sourceWidth, int sourceHeight, int height);

// Snapshot thumbnail: the longer side becomes 200 (the width when the height is
// smaller than the width, else the height), the other side proportional,
// truncated, at least 1. An empty source gives 0 x 0.
TPixelSize SnapshotThumbnailSize(int sourceWidth, int sourceHeight);

// True when the size can be handed to ScaleNearest (both sides 1..65535).
bool FitsScaleNearest(TPixelSize size);

} // namespace orv
