#pragma once
// Windows metafiles (WMF) and enhanced metafiles (EMF): their size from the
// header, and their drawing played back onto a white 24-bit picture.
//
// WMF: the placeable header's bounding box at 96 dots per inch; a file
// without one takes the window extent of its records as pixels (at most
// kMetafileSideWithoutSize on the longer side, scaled down to it).
// EMF: the frame rectangle of the header (hundredths of a millimetre) at 96
// dots per inch.
#include "imaging/picturecodecs.h"

namespace orv {

inline constexpr int kMetafileSideWithoutSize = 4096;

TPictureHeader ReadWmfHeader(std::span<const std::uint8_t> bytes);
void DecodeWmf(std::span<const std::uint8_t> bytes, Bitmap24& out);
TPictureHeader ReadEmfHeader(std::span<const std::uint8_t> bytes);
void DecodeEmf(std::span<const std::uint8_t> bytes, Bitmap24& out);

} // namespace orv
