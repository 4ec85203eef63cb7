// HEIF pictures through libheif: HEIC (HEVC-coded) and AVIF (AV1-coded),
// which share the container. The primary image is decoded with its rotation
// and mirroring applied, 8 bits a channel, alpha composed over white, an
// embedded ICC profile converted to sRGB (a colour description by code
// points, nclx, is left to the library's conversion to RGB). Further images of
// the file (bursts, depth maps, thumbnails) are not read.
#include "imaging/codecs/codecbytes.h"
#include "imaging/colourprofile.h"
#include "imaging/picturecodecs.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orv {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// The file read into a context, and its primary image with the picture's
// size after rotation, checked against the limits.
struct Primary {
    std::unique_ptr<heif_context, ContextFree> Context;
    std::unique_ptr<heif_image_handle, HandleFree> Handle;
    int Width = 0, Height = 0;
    bool Alpha = false;
};

[[noreturn]] void Fail(const char* format, const std::string& why) {
    throw EPictureError(std::string(format) + ": " + why);
}

void Check(const char* format, const heif_error& e, const char* what) {
    if (e.code == heif_error_Ok) return;
    Fail(format, std::string(what) + " (" + (e.message ? e.message : "unknown error") + ")");
}

Primary Open(std::span<const std::uint8_t> bytes, const char* format) {
    Primary p;
    p.Context.reset(heif_context_alloc());
    if (!p.Context) Fail(format, "out of memory");
    // Reading the file parses its boxes only; no pixel data is decoded yet.
    const heif_error read = heif_context_read_from_memory_without_copy(p.Context.get(), bytes.data(), bytes.size(), nullptr);
    // Beyond the library's own limit of size (larger than ours per side) the
    // picture is too large, not damaged.
    if (read.subcode == heif_suberror_Security_limit_exceeded)
        throw EPictureError(std::string(format) + ": the picture exceeds the limit of the HEIF library (" +
                                (read.message ? read.message : "") + ")",
                            EPictureError::TKind::TooLarge);
    Check(format, read, "the file is damaged or no HEIF file");
    heif_image_handle* h = nullptr;
    Check(format, heif_context_get_primary_image_handle(p.Context.get(), &h), "the file holds no primary image");
    p.Handle.reset(h);
    p.Width = heif_image_handle_get_width(h);
    p.Height = heif_image_handle_get_height(h);
    p.Alpha = heif_image_handle_has_alpha_channel(h) != 0;
    CheckPictureSize(p.Width, p.Height, format);
    // Nothing the library decodes for it (the coded image with its padding,
    // an alpha or depth image beside it) may be larger: a forged coded size
    // would otherwise take gigabytes before the conversion fails.
    heif_context_set_maximum_image_size_limit(p.Context.get(), std::max(p.Width, p.Height) + 64);
    return p;
}

TPictureHeader Header(const Primary& p) {
    const std::int64_t pixels = std::int64_t(p.Width) * p.Height;
    // The raster, the decoded colour planes (4:4:4 at most) and the
    // interleaved colours they are converted to.
    return {p.Width, p.Height, pixels * (3 + 3 + (p.Alpha ? 5 : 3))};
}

void Decode(std::span<const std::uint8_t> bytes, Bitmap24& out, const char* format) {
    const Primary p = Open(bytes, format);
    heif_image* decoded = nullptr;
    Check(format,
          heif_decode_image(p.Handle.get(), &decoded, heif_colorspace_RGB,
                            p.Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
          "the picture data cannot be decoded");
    const std::unique_ptr<heif_image, ImageFree> image(decoded);
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!rows || heif_image_get_width(decoded, heif_channel_interleaved) != p.Width ||
        heif_image_get_height(decoded, heif_channel_interleaved) != p.Height)
        Fail(format, "the decoded picture does not have the size its header gives");
    // Deeper pictures are converted to 8 bits a channel by the library.
    if (heif_image_get_bits_per_pixel(decoded, heif_channel_interleaved) != (p.Alpha ? 32 : 24) ||
        stride < p.Width * (p.Alpha ? 4 : 3))
        Fail(format, "the decoded picture is not in 8 bits a channel");
    PrepareRaster(out, p.Width, p.Height, false);
    for (int y = 0; y < p.Height; ++y) {
        const std::uint8_t* in = rows + std::size_t(y) * stride;
        std::uint8_t* o = out.Row(y);
        if (p.Alpha) {
            codec::ComposeRowOverWhite(in, true, p.Width, o);
            continue;
        }
        for (int x = 0; x < p.Width; ++x, in += 3, o += 3) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
        }
    }
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(p.Handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(p.Handle.get()));
        if (!icc.empty() && heif_image_handle_get_raw_color_profile(p.Handle.get(), icc.data()).code == heif_error_Ok)
            ConvertToSrgb(out, icc);
    }
}

// Every HEIF file begins with its file-type box.
bool StartsLikeHeif(std::span<const std::uint8_t> start) {
    return start.size() >= 8 && start[4] == 'f' && start[5] == 't' && start[6] == 'y' && start[7] == 'p';
}

} // namespace

TPictureHeader ReadHeifHeader(std::span<const std::uint8_t> bytes) { return Header(Open(bytes, "HEIF")); }
void DecodeHeif(std::span<const std::uint8_t> bytes, Bitmap24& out) { Decode(bytes, out, "HEIF"); }
TPictureHeader ReadAvifHeader(std::span<const std::uint8_t> bytes) { return Header(Open(bytes, "AVIF")); }
void DecodeAvif(std::span<const std::uint8_t> bytes, Bitmap24& out) { Decode(bytes, out, "AVIF"); }

extern const TPictureCodec kHeifCodec{PictureFormat::Heif, "HEIF", {"heic", "heif"}, {"hei"}, StartsLikeHeif,
                                      ReadHeifHeader, DecodeHeif};
extern const TPictureCodec kAvifCodec{PictureFormat::Avif, "AVIF", {"avif"}, {"avi"}, StartsLikeHeif,
                                      ReadAvifHeader, DecodeAvif};

} // namespace orv
