// libFuzzer harness for the Paint Shop Pro reader: any input is decoded or
// refused with EPictureError, and a decoded picture has the size its header
// gives.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

namespace {

void Try(orv::TPictureHeader (*header)(std::span<const std::uint8_t>),
         void (*decode)(std::span<const std::uint8_t>, orv::Bitmap24&), std::span<const std::uint8_t> bytes) {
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
    fuzz::Check(pic.Width == h.Width && pic.Height == h.Height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Try(orv::ReadPspHeader, orv::DecodePsp, bytes);
    return 0;
}
