// WebP pictures through libwebp: lossy and lossless still pictures, alpha
// composed over white. Animations are refused (their first frame would need
// the demuxer and its own limits). An embedded colour profile (the ICCP
// chunk of an extended file) is converted to sRGB.
#include "imaging/codecs/codecbytes.h"
#include "imaging/colourprofile.h"
#include "imaging/picturecodecs.h"

#include <webp/decode.h>

#include <string>
#include <vector>

namespace orv {

namespace {

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("WebP: " + why); }

WebPBitstreamFeatures Features(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures f;
    switch (WebPGetFeatures(bytes.data(), bytes.size(), &f)) {
    case VP8_STATUS_OK: break;
    case VP8_STATUS_NOT_ENOUGH_DATA: Fail("the file ends before its header is complete");
    case VP8_STATUS_UNSUPPORTED_FEATURE: Fail("the file uses a feature this reader does not support");
    default: Fail("the file is damaged or no WebP file");
    }
    if (f.has_animation) Fail("animated pictures cannot be read");
    CheckPictureSize(f.width, f.height, "WebP");
    return f;
}

// The ICC profile of the file's ICCP chunk, among its first chunks; empty
// when it has none or the chunk does not fit in the file.
std::span<const std::uint8_t> IccProfile(std::span<const std::uint8_t> bytes) {
    std::size_t at = 12; // past "RIFF", the file size and "WEBP"
    for (int chunk = 0; chunk < 64 && at <= bytes.size() && bytes.size() - at >= 8; ++chunk) {
        const std::uint8_t* c = bytes.data() + at;
        const std::size_t size = std::size_t(c[4]) | std::size_t(c[5]) << 8 | std::size_t(c[6]) << 16 |
                                 std::size_t(c[7]) << 24;
        if (size > bytes.size() - at - 8) return {};
        if (c[0] == 'I' && c[1] == 'C' && c[2] == 'C' && c[3] == 'P') return bytes.subspan(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

TPictureHeader ReadWebpHeader(std::span<const std::uint8_t> bytes) {
    const WebPBitstreamFeatures f = Features(bytes);
    const std::int64_t pixels = std::int64_t(f.width) * f.height;
    // The raster, plus the colours with alpha before they are composed.
    return {f.width, f.height, pixels * 3 + (f.has_alpha ? pixels * 4 : 0)};
}

void DecodeWebp(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const WebPBitstreamFeatures f = Features(bytes);
    PrepareRaster(out, f.width, f.height, false);
    if (!f.has_alpha) {
        if (!WebPDecodeBGRInto(bytes.data(), bytes.size(), out.Data.data(), out.Data.size(), out.RowBytes()))
            Fail("the picture data is damaged");
        ConvertToSrgb(out, IccProfile(bytes));
        return;
    }
    std::vector<std::uint8_t> bgra(std::size_t(f.width) * f.height * 4);
    if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), bgra.data(), bgra.size(), f.width * 4))
        Fail("the picture data is damaged");
    for (int y = 0; y < f.height; ++y)
        codec::ComposeRowOverWhite(bgra.data() + std::size_t(y) * f.width * 4, false, f.width, out.Row(y));
    ConvertToSrgb(out, IccProfile(bytes));
}

extern const TPictureCodec kWebpCodec{
    PictureFormat::Webp, "WebP", {"webp"}, {"web"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {'R', 'I', 'F', 'F'}); },
    ReadWebpHeader, DecodeWebp};

} // namespace orv
