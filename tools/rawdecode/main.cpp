// orv-rawdecode: develops a camera RAW file with LibRaw and decodes a HEIF
// file with libheif, outside the archive program. The file is standard input
// (mapped, so that only the parts the library reads are read); a picture goes
// into the memory file the caller gives as descriptor 3, the answer
// (imaging/codecs/rawreply.h) to standard output. The caller checks every
// size of the answer against its own limits and runs this program within time
// and memory limits, so a file that makes either library crash or run away
// costs only this process.
//
//   orv-rawdecode info            sizes, orientation and embedded preview
//   orv-rawdecode develop [SIDE]  the picture: camera white balance, sRGB, 8
//                                 bits, turned as the camera was held; with
//                                 SIDE also the preview as "preview" gives it
//   orv-rawdecode preview SIDE    the embedded JPEG preview when its longer
//                                 side is at least SIDE, else an empty payload
//   orv-rawdecode heif-info       the HEIF file's primary image: its size
//   orv-rawdecode heif-decode     that image: 8 bits, turned and mirrored as
//                                 stored, alpha over white, and its ICC profile
#include "imaging/codecs/rawreply.h"

#include <libheif/heif.h>
#include <dlfcn.h>
#include <libraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orv::rawreply;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// The file: mapped when standard input is a file (the picture's own file or
// a memory file), else read from the pipe.
struct Input {
    unsigned char* Data = nullptr;
    std::size_t Size = 0;
    std::vector<unsigned char> Read;
};

void ReadInput(Input& in) {
    struct stat st{};
    if (fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Private: LibRaw's writes (if any) never reach the caller's file.
        void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, 0, 0);
        if (p == MAP_FAILED) Fail("the file cannot be mapped");
        in.Data = static_cast<unsigned char*>(p);
        in.Size = std::size_t(st.st_size);
        return;
    }
    unsigned char block[1 << 16];
    for (;;) {
        const ssize_t n = read(0, block, sizeof block);
        if (n == 0) break;
        if (n < 0) Fail("the file cannot be read from standard input");
        in.Read.insert(in.Read.end(), block, block + n);
    }
    in.Data = in.Read.data();
    in.Size = in.Read.size();
}

void WriteAll(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n <= 0) std::exit(3); // the reader is gone
        p += n;
        size -= std::size_t(n);
    }
}

// The caller's memory file for a picture of bytes bytes, mapped for writing.
unsigned char* PictureMemory(std::uint64_t bytes) {
    struct stat st{};
    if (fstat(3, &st) != 0 || !S_ISREG(st.st_mode))
        Fail("no memory file for the picture was given (descriptor 3)");
    if (std::uint64_t(st.st_size) < bytes) Fail("the picture is larger than the memory file given for it");
    void* p = mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, 3, 0);
    if (p == MAP_FAILED) Fail("the memory file for the picture cannot be mapped");
    return static_cast<unsigned char*>(p);
}

void PutU32(std::uint32_t v) {
    const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    WriteAll(b, 4);
}

void Reply(Kind kind, const Sizes& s, std::uint32_t width, std::uint32_t height, const void* payload,
           std::uint64_t length) {
    WriteAll(kMagic, sizeof kMagic);
    for (std::uint32_t v : {std::uint32_t(kind), s.RawWidth, s.RawHeight, s.Width, s.Height, s.Flip, s.PreviewWidth,
                            s.PreviewHeight, s.PreviewIsJpeg, width, height})
        PutU32(v);
    PutU32(std::uint32_t(length));
    PutU32(std::uint32_t(length >> 32));
    if (length) WriteAll(payload, length);
}

// ---- HEIF (HEIC and AVIF): the primary image only; further images of the
// file (bursts, depth maps, thumbnails) are not read.
//
// libheif is loaded only for the HEIF modes: with its codecs (HEVC and AV1
// decoders and encoders) it would otherwise be loaded by every start for a
// camera RAW file, and take longer than extracting a RAW file's preview. Its
// functions are pointers of the same names in this namespace, which the
// calls below find before the library's declarations.
namespace heif {

#define ORV_HEIF_FUNCTIONS(X)                                                                                         \
    X(heif_context_alloc) X(heif_context_free) X(heif_context_read_from_memory_without_copy)                        \
    X(heif_context_get_primary_image_handle) X(heif_context_set_maximum_image_size_limit) X(heif_decode_image)     \
    X(heif_image_handle_release) X(heif_image_handle_get_width) X(heif_image_handle_get_height)                   \
    X(heif_image_handle_has_alpha_channel) X(heif_image_handle_get_color_profile_type)                            \
    X(heif_image_handle_get_raw_color_profile_size) X(heif_image_handle_get_raw_color_profile)                   \
    X(heif_image_release) X(heif_image_get_plane_readonly) X(heif_image_get_width) X(heif_image_get_height)        \
    X(heif_image_get_bits_per_pixel)
#define ORV_HEIF_POINTER(name) decltype(&::name) name = nullptr;
ORV_HEIF_FUNCTIONS(ORV_HEIF_POINTER)
#undef ORV_HEIF_POINTER

// The library of the major version this program was built with.
void Load() {
    void* library = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) Fail(std::string("libheif cannot be loaded (") + dlerror() + ")");
#define ORV_HEIF_LOOKUP(name)                                                                                         \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                                   \
    if (!name) Fail("libheif lacks " #name);
    ORV_HEIF_FUNCTIONS(ORV_HEIF_LOOKUP)
#undef ORV_HEIF_LOOKUP
}

struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

void HeifCheck(const heif_error& e, const char* what) {
    if (e.code != heif_error_Ok) Fail(std::string(what) + " (" + (e.message ? e.message : "unknown error") + ")");
}

int Main(const std::string& mode, const Input& bytes) {
    Load();
    const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context) Fail("out of memory");
    // Reading the file parses its boxes only; no pixel data is decoded yet.
    const heif_error read = heif_context_read_from_memory_without_copy(context.get(), bytes.Data, bytes.Size, nullptr);
    // Beyond the library's own limit of size the picture is too large, not
    // damaged.
    if (read.subcode == heif_suberror_Security_limit_exceeded) {
        std::fprintf(stderr, "the picture exceeds the limit of the HEIF library (%s)\n", read.message ? read.message : "");
        std::exit(kExitTooLarge);
    }
    HeifCheck(read, "the file is damaged or no HEIF file");
    heif_image_handle* h = nullptr;
    HeifCheck(heif_context_get_primary_image_handle(context.get(), &h), "the file holds no primary image");
    const std::unique_ptr<heif_image_handle, HeifHandleFree> handle(h);
    Sizes s;
    const int width = heif_image_handle_get_width(h), height = heif_image_handle_get_height(h);
    if (width <= 0 || height <= 0) Fail("the primary image has no size");
    s.Width = std::uint32_t(width);
    s.Height = std::uint32_t(height);
    if (mode == kModeHeifInfo) {
        Reply(Kind::HeifInfo, s, 0, 0, nullptr, 0);
        return 0;
    }
    // The caller has checked the size. Nothing the library decodes for it (the
    // coded image with its padding, an alpha or depth image beside it) may be
    // larger: a forged coded size would otherwise take gigabytes before the
    // conversion fails.
    heif_context_set_maximum_image_size_limit(context.get(), std::max(width, height) + 64);
    const bool alpha = heif_image_handle_has_alpha_channel(h) != 0;
    heif_image* decoded = nullptr;
    HeifCheck(heif_decode_image(h, &decoded, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
              "the picture data cannot be decoded");
    const std::unique_ptr<heif_image, HeifImageFree> image(decoded);
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!rows || heif_image_get_width(decoded, heif_channel_interleaved) != width ||
        heif_image_get_height(decoded, heif_channel_interleaved) != height)
        Fail("the decoded picture does not have the size its header gives");
    // Deeper pictures are converted to 8 bits a channel by the library.
    const int channels = alpha ? 4 : 3;
    if (heif_image_get_bits_per_pixel(decoded, heif_channel_interleaved) != channels * 8 || stride < width * channels)
        Fail("the decoded picture is not in 8 bits a channel");
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(h);
    std::size_t iccBytes = 0;
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC)
        iccBytes = heif_image_handle_get_raw_color_profile_size(h);
    if (iccBytes > kMaxProfileBytes) iccBytes = 0; // a profile that long is no profile: the colours as they are
    std::vector<unsigned char> icc(iccBytes);
    if (!icc.empty() && heif_image_handle_get_raw_color_profile(h, icc.data()).code != heif_error_Ok) icc.clear();
    unsigned char* o = PictureMemory(std::uint64_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows + std::size_t(y) * stride;
        // Blue, green, red; with alpha over white: c * a + 255 * (255 - a), rounded.
        if (!alpha)
            for (int x = 0; x < width; ++x, in += 3, o += 3) o[0] = in[2], o[1] = in[1], o[2] = in[0];
        else
            for (int x = 0; x < width; ++x, in += 4, o += 3)
                for (int c = 0; c < 3; ++c) o[2 - c] = std::uint8_t((in[c] * in[3] + 255 * (255 - in[3]) + 127) / 255);
    }
    Reply(Kind::HeifPicture, s, s.Width, s.Height, icc.data(), icc.size());
    return 0;
}

} // namespace heif

// The embedded JPEG preview when its longer side reaches side (LibRaw's
// copy, kept until the end); empty for none (or one that cannot be read).
std::span<const unsigned char> JpegPreview(LibRaw& raw, int side, std::size_t fileBytes, const bool& dataError) {
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    if (std::max<int>(t.twidth, t.theight) < side || t.tlength > fileBytes || raw.unpack_thumb() != LIBRAW_SUCCESS ||
        dataError || t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb)
        return {};
    return {reinterpret_cast<const unsigned char*>(t.thumb), t.tlength};
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool heifMode = mode == kModeHeifInfo || mode == kModeHeifPicture;
    if (mode != kModeInfo && mode != kModePicture && !(mode == kModePreview && argc > 2) && !heifMode) {
        std::fprintf(stderr, "usage: orv-rawdecode info | develop [SIDE] | preview SIDE | heif-info | heif-decode"
                             "  (the file on standard input, the picture into descriptor 3)\n");
        return 2;
    }
    Input bytes;
    ReadInput(bytes);
    if (heifMode) return heif::Main(mode, bytes);
    auto raw = std::make_unique<LibRaw>();
    // A read beyond the end of the data (a file cut off) is noted instead of
    // printed, and refuses the picture after unpacking.
    bool dataError = false;
    raw->set_dataerror_handler([](void* flag, const char*, int) { *static_cast<bool*>(flag) = true; }, &dataError);
    const int opened = raw->open_buffer(bytes.Data, bytes.Size);
    if (opened == LIBRAW_FILE_UNSUPPORTED) Fail("not a camera RAW file this program can read");
    if (opened != LIBRAW_SUCCESS) Fail(std::string("the file cannot be read (") + libraw_strerror(opened) + ")");

    const libraw_image_sizes_t& is = raw->imgdata.sizes;
    const libraw_thumbnail_t& t = raw->imgdata.thumbnail;
    Sizes s;
    s.RawWidth = is.raw_width;
    s.RawHeight = is.raw_height;
    s.Width = is.width;
    s.Height = is.height;
    s.Flip = std::uint32_t(is.flip);
    s.PreviewWidth = t.twidth;
    s.PreviewHeight = t.theight;
    s.PreviewIsJpeg = t.tformat == LIBRAW_THUMBNAIL_JPEG;

    if (mode == kModeInfo) {
        Reply(Kind::Info, s, 0, 0, nullptr, 0);
        return 0;
    }
    // The preview asked for (alone or beside the picture) is taken before the
    // raw data is unpacked.
    const int side = argc > 2 ? std::atoi(argv[2]) : 0;
    const bool openError = dataError;
    const std::span<const unsigned char> preview =
        side > 0 ? JpegPreview(*raw, side, bytes.Size, dataError) : std::span<const unsigned char>();
    const auto previewSize = [&](std::uint32_t v) { return preview.empty() ? 0 : v; };
    if (mode == kModePreview) {
        Reply(Kind::Preview, s, previewSize(t.twidth), previewSize(t.theight), preview.data(), preview.size());
        return 0;
    }

    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 8;
    dataError = openError; // a damaged preview does not refuse the picture
    int result = raw->unpack();
    if (result == LIBRAW_IO_ERROR || dataError) Fail("the raw data is damaged or cut off");
    if (result != LIBRAW_SUCCESS) Fail(std::string("the raw data cannot be unpacked (") + libraw_strerror(result) + ")");
    result = raw->dcraw_process();
    if (result != LIBRAW_SUCCESS) Fail(std::string("the picture cannot be developed (") + libraw_strerror(result) + ")");
    int width = 0, height = 0, colors = 0, bps = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bps);
    if (width <= 0 || height <= 0 || bps != 8 || (colors != 3 && colors != 1))
        Fail("the developed picture has an unexpected layout");
    const std::size_t pixels = std::size_t(width) * height;
    // Written straight into the caller's memory in its order, blue, green, red.
    unsigned char* out = PictureMemory(pixels * 3);
    result = raw->copy_mem_image(out, width * colors, 1);
    if (result != LIBRAW_SUCCESS) Fail(std::string("the picture cannot be developed (") + libraw_strerror(result) + ")");
    // A grey picture spread to three channels in place, from the end.
    if (colors == 1)
        for (std::size_t i = pixels; i-- > 0;) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = out[i];
    Reply(Kind::Picture, s, std::uint32_t(width), std::uint32_t(height), preview.data(), preview.size());
    return 0;
}
