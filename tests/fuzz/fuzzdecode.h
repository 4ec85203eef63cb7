#pragma once
// Shared by the harnesses of one picture reader: an input is decoded or
// refused with EPictureError, and a decoded picture has the size its header
// gives.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

#include <span>

namespace fuzz {

inline void CheckHeaderAndDecode(orv::TPictureHeader (*header)(std::span<const std::uint8_t>),
                                 void (*decode)(std::span<const std::uint8_t>, orv::Bitmap24&),
                                 std::span<const std::uint8_t> bytes) {
    // One raster for the whole run, as the import reuses its storage.
    static orv::Bitmap24 pic;
    orv::TPictureHeader h;
    try {
        h = header(bytes);
    } catch (const orv::EPictureError&) {
        return;
    }
    try {
        decode(bytes, pic);
    } catch (const orv::EPictureError&) {
        return;
    }
    Check(pic.Width == h.Width && pic.Height == h.Height);
}

} // namespace fuzz
