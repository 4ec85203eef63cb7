#pragma once
// Shared by the harnesses of one picture reader: an input is decoded or
// refused with EPictureError, and a decoded picture has the size its header
// gives. maxPixels (0: none) leaves pictures whose header claims more pixels
// undecoded: for formats where a few bytes may rightly claim a picture of
// the decoders' full limit (a lossless stream of one colour), whose decode
// takes seconds and would stall the run on the same path again and again.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

#include <cstdint>
#include <span>

namespace fuzz {

inline void CheckHeaderAndDecode(orv::TPictureHeader (*header)(std::span<const std::uint8_t>),
                                 void (*decode)(std::span<const std::uint8_t>, orv::Bitmap24&),
                                 std::span<const std::uint8_t> bytes, std::int64_t maxPixels = 0) {
    // One raster for the whole run, as the import reuses its storage.
    static orv::Bitmap24 pic;
    orv::TPictureHeader h;
    try {
        h = header(bytes);
    } catch (const orv::EPictureError&) {
        return;
    }
    if (maxPixels > 0 && std::int64_t(h.Width) * h.Height > maxPixels) return;
    try {
        decode(bytes, pic);
    } catch (const orv::EPictureError&) {
        return;
    }
    Check(pic.Width == h.Width && pic.Height == h.Height);
}

} // namespace fuzz
