// libFuzzer harness for the camera RAW decoder: LibRaw's identification of
// the file from memory, the limits checked before unpacking, and the
// unpacking and development of what passes, and the embedded preview's
// extraction for file cells. Any input is decoded or refused
// with EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    try {
        orv::DecodeRaw(std::span<const std::uint8_t>(data, size), pic);
    } catch (const orv::EPictureError&) {
    }
    try {
        orv::DecodeRawPreview(std::span<const std::uint8_t>(data, size), 64, pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
