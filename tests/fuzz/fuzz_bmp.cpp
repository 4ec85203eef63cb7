// libFuzzer harness for the BMP decoder: any input is decoded or refused with
// EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::Bitmap24 pic;
    try {
        orv::DecodeBmp(std::span<const std::uint8_t>(data, size), pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
