// libFuzzer harness for what this program itself reads of an EPS file: the
// DOS-binary header, the bounding box and the TIFF preview that serves while
// Ghostscript is missing. Ghostscript is not run (it is a program of its own,
// started with -dSAFER and limits): ORV_GHOSTSCRIPT names none. Any input is
// read or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool noGhostscript = [] { return qputenv("ORV_GHOSTSCRIPT", "/nonexistent/gs"); }();
    (void)noGhostscript;
    const std::span<const std::uint8_t> bytes(data, size);
    static orv::Bitmap24 pic;
    try {
        orv::ReadEpsHeader(bytes);
        orv::DecodeEps(bytes, pic);
    } catch (const orv::EPictureError&) {
    }
    return 0;
}
