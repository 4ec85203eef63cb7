// libFuzzer harness for Windows icons: the directory and entry checks and
// Qt's icon reader behind them. Any input is decoded or refused with
// EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::Bitmap24 pic; // reused, as the import reuses its raster
    try {
        orv::DecodeIco(std::span<const std::uint8_t>(data, size), pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
