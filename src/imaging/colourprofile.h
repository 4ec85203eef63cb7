#pragma once
// Embedded colour profiles: a decoder hands the ICC profile it found in a file
// and the decoded picture; the picture's pixels are converted to sRGB in place,
// the colour space the screen, the previews and the texture values assume.
// Pictures without a profile are taken as sRGB and stay as decoded.
#include "processing/raster.h"

#include <cstdint>
#include <span>

namespace orv {

// Converts picture (blue, green, red rows) from the colour space the ICC
// profile icc describes to sRGB. Nothing changes when icc is empty, is no RGB
// profile, cannot be read, or describes sRGB itself. Safe to call from several
// threads; the transforms of the last few profiles are kept, since a folder of
// one camera's pictures shares one profile.
void ConvertToSrgb(Bitmap24& picture, std::span<const std::uint8_t> icc);

} // namespace orv
