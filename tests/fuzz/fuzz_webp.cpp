// libFuzzer harness for the WebP reader (libwebp): the RIFF header, the size
// check before decoding and alpha composed over white. Any input is decoded
// or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    try {
        orv::DecodeWebp(std::span<const std::uint8_t>(data, size), pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
