// libFuzzer harness for the WebP reader (libwebp): the RIFF header, the size
// check before decoding and alpha composed over white. Any input is decoded
// or refused with EPictureError, and a decoded picture has its header's size.
// A lossless stream of a few bytes may claim a picture of the full pixel
// limit; the harness decodes pictures up to 4 megapixels, so that such
// inputs (seconds each) do not eat the run.
#include "fuzzdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CheckHeaderAndDecode(orv::ReadWebpHeader, orv::DecodeWebp, std::span<const std::uint8_t>(data, size),
                               std::int64_t(4) << 20);
    return 0;
}
