// libFuzzer harness for the HEIF reader (HEIC and AVIF through libheif): the
// container's boxes, the size check before decoding and the conversion of
// the decoded planes. Any input is decoded or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    try {
        orv::DecodeHeif(std::span<const std::uint8_t>(data, size), pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
