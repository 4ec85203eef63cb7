#pragma once
// Paint Shop Pro pictures (PSP 5 and later): the raster layers composed over
// white, with their opacity and transparency masks. Channels of 8 bits,
// uncompressed, run-length or LZ77 (zlib) compressed; RGB, greyscale and
// 256-colour pictures. Other depths and JPEG-compressed files are refused.
#include "imaging/picturecodecs.h"

namespace orv {

TPictureHeader ReadPspHeader(std::span<const std::uint8_t> bytes);
void DecodePsp(std::span<const std::uint8_t> bytes, Bitmap24& out);

} // namespace orv
