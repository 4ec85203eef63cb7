// PNG through libpng. Errors come back through our error callback, which
// long-jumps to the frame that called setjmp; as with JPEG, the frames a jump
// can cross hold no C++ objects (buffers are owned by the callers).
#include "app/failure.h"
#include "imaging/codecs/codecbytes.h"
#include "imaging/colourprofile.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <png.h>

namespace orv {

namespace {

// One job is handed to libpng as both its error pointer and its I/O pointer, so it must outlive
// the png structure. Reading uses data, size and pos; writing uses sink. The pointers are
// borrowed, because a long jump would skip the destructor of any buffer owned in a crossed frame.
struct PngJob {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Never exceeds size: OrvPngRead advances it only after checking the remaining length, so size
    // - pos cannot wrap.
    std::size_t pos = 0;
    int width = 0, height = 0, channels = 0, passes = 1;
    std::uint64_t fileRowBytes = 0; // one row as stored, before the conversions
    Bitmap24* out = nullptr;
    std::uint8_t* rgba = nullptr; // 4-channel rows: one row, or all rows when interlaced
    std::vector<std::uint8_t>* sink = nullptr; // writer output
    char error[256] = {};
};

// libpng requires that this callback not return. The message is copied into the job first, cut to
// 255 characters, so the caller can put it in an exception once the jump has landed.
extern "C" void OrvPngError(png_structp png, png_const_charp msg) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", msg);
    png_longjmp(png, 1);
}
extern "C" void OrvPngWarning(png_structp, png_const_charp) {} // warnings are dropped

extern "C" void OrvPngRead(png_structp png, png_bytep dst, png_size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (n > job->size - job->pos) png_error(png, "file is truncated");
    std::memcpy(dst, job->data + job->pos, n);
    job->pos += n;
}

// Has libpng convert every colour type to 8-bit BGR or BGRA rows: a 16-bit grey file ends with 3
// channels, a palette with tRNS with 4. Returns false with job.error set on failure.
bool ParsePngHeader(png_structp png, png_infop info, PngJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &job, OrvPngRead);
    // Larger sides already fail inside png_read_info, which keeps the later casts to int in range.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Taken before the conversions change the layout, and rounded up to whole bytes: 10 pixels of
    // 1-bit grey give (10 + 7) / 8 = 2.
    job.fileRowBytes = (std::uint64_t(w) * png_get_channels(png, info) * std::uint64_t(depth) + 7) / 8;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    job.passes = png_set_interlace_handling(png);
    // Must follow all the conversion requests; only then do the channel count and depth below
    // describe the converted rows.
    png_read_update_info(png, info);
    job.width = int(w);
    job.height = int(h);
    job.channels = png_get_channels(png, info);
    // The row buffers are sized for exactly these layouts, so any other would overrun them. The
    // error jumps back to the setjmp above and returns false.
    if ((job.channels != 3 && job.channels != 4) || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected row layout after conversion");
    return true;
}

// Alpha over white: transparency is dropped, white shows through.
void CompositeRow(const std::uint8_t* s, std::uint8_t* d, int w) {
    // Adding 127 rounds to nearest. A sample of 100 at alpha 128 gives (12800 + 32385 + 127) / 255
    // = 177; alpha 0 gives 255 and alpha 255 keeps the sample.
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
        const unsigned a = s[3], inv = 255 - a;
        d[0] = std::uint8_t((s[0] * a + 255 * inv + 127) / 255);
        d[1] = std::uint8_t((s[1] * a + 255 * inv + 127) / 255);
        d[2] = std::uint8_t((s[2] * a + 255 * inv + 127) / 255);
    }
}

bool ReadPngPixels(png_structp png, png_infop info, PngJob& job) {
    // Set again here because the jump target made in ParsePngHeader died when that function
    // returned.
    if (setjmp(png_jmpbuf(png))) return false;
    Bitmap24& out = *job.out;
    const std::size_t rowBytes = std::size_t(job.width) * 4;
    // Each interlace pass adds pixels to the row it is given, so earlier passes must still be
    // there. Three-channel rows keep them in the output itself; four-channel rows need a full RGBA
    // picture, composed only after the last pass.
    const bool wholeBuffer = job.channels == 4 && job.passes > 1;
    for (int pass = 0; pass < job.passes; ++pass) {
        for (int y = 0; y < job.height; ++y) {
            if (job.channels == 3) {
                png_read_row(png, out.Row(y), nullptr);
            } else if (wholeBuffer) {
                png_read_row(png, job.rgba + rowBytes * y, nullptr);
            } else {
                png_read_row(png, job.rgba, nullptr);
                CompositeRow(job.rgba, out.Row(y), job.width);
            }
        }
    }
    if (wholeBuffer)
        for (int y = 0; y < job.height; ++y) CompositeRow(job.rgba + rowBytes * y, out.Row(y), job.width);
    // Reads on through the end chunk, so a file cut off after its pixels is still refused.
    png_read_end(png, info);
    return true;
}

// Lives in the callers of the setjmp functions, outside any jump, so its destructor runs on return
// and on exceptions alike.
struct ReadGuard {
    png_structp png;
    png_infop info;
    ~ReadGuard() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

} // namespace

namespace {

using codec::Be32;

// Bytes of compressed pixel data the file holds: the IDAT chunks, each
// counted only as far as the file reaches.
std::uint64_t IdatBytes(std::span<const std::uint8_t> f) {
    std::uint64_t sum = 0;
    std::size_t at = 8;
    while (at + 8 <= f.size()) {
        const std::uint64_t length = Be32(f.data() + at);
        const std::size_t room = f.size() - (at + 8);
        const std::uint8_t* type = f.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) sum += std::min<std::uint64_t>(length, room);
        // A chunk is 8 bytes of length and type, the data and a 4-byte checksum. Stopping when
        // data and checksum don't fit keeps the position within the file; 100 data bytes advance
        // it by 112.
        if (std::memcmp(type, "IEND", 4) == 0 || length + 4 > room) break;
        at += 8 + std::size_t(length) + 4;
    }
    return sum;
}

// Opens bytes, reads the header and applies the limits; the structures stay
// ready for the pixels.
TPictureHeader OpenPng(std::span<const std::uint8_t> bytes, PngJob& job, ReadGuard& guard) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw EPictureError("PNG: not a PNG file (signature missing)");
    job.data = bytes.data();
    job.size = bytes.size();
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OrvPngError, OrvPngWarning);
    if (!guard.png) throw std::bad_alloc();
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) throw std::bad_alloc();
    if (!ParsePngHeader(guard.png, guard.info, job)) throw EPictureError(std::string("PNG: ") + job.error);
    CheckPictureSize(job.width, job.height, "PNG");
    // Deflate turns a byte into at most 1032 (two bits for a run of 258).
    // Every row carries one filter byte; interlaced files carry more.
    CheckCompressedSize("PNG", IdatBytes(bytes), std::uint64_t(job.height) * (job.fileRowBytes + 1), 1032, job.width,
                        job.height);
    TPictureHeader h{job.width, job.height, std::int64_t(job.width) * job.height * 3};
    // Must match the rgba buffer DecodePng allocates. A 100 x 50 picture with alpha counts 15000 +
    // 400 bytes, or 15000 + 20000 when interlaced.
    if (job.channels == 4) h.DecodeBytes += std::int64_t(job.width) * 4 * (job.passes > 1 ? job.height : 1);
    return h;
}

} // namespace

// Goes through the same OpenPng as DecodePng, so both apply the same limits; no pixels are read.
TPictureHeader ReadPngHeader(std::span<const std::uint8_t> bytes) {
    PngJob job;
    ReadGuard guard{nullptr, nullptr};
    return OpenPng(bytes, job, guard);
}

void DecodePng(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    PngJob job;
    ReadGuard guard{nullptr, nullptr};
    OpenPng(bytes, job, guard);
    png_structp png = guard.png;

    PrepareRaster(out, job.width, job.height, false);
    std::vector<std::uint8_t> rgba;
    if (job.channels == 4) rgba.resize(std::size_t(job.width) * 4 * (job.passes > 1 ? job.height : 1));
    job.out = &out;
    job.rgba = rgba.data();
    if (!ReadPngPixels(png, guard.info, job)) throw EPictureError(std::string("PNG: ") + job.error);
    // The iCCP chunk, decompressed and checked by libpng; it lives with info.
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // Runs after composition, so the profile is applied to colours already blended with white, and
    // before the guard frees the profile's memory.
    if (png_get_iCCP(png, guard.info, &name, &compression, &profile, &length) == PNG_INFO_iCCP)
        ConvertToSrgb(out, {profile, length});
}

namespace {

extern "C" void OrvPngWrite(png_structp png, png_bytep src, png_size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // No exception may pass through the library's C frames: a failure is
    // turned into the library's own error (a long jump) outside the body.
    const bool failed = static_cast<bool>(orv::Captured([&] { job->sink->insert(job->sink->end(), src, src + n); }));
    // The result was reduced to a bool above, so this jump crosses no live C++ object.
    if (failed) png_error(png, "out of memory");
}
extern "C" void OrvPngFlush(png_structp) {}

bool WritePng(png_structp png, png_infop info, PngJob& job, const Bitmap24& pic, int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &job, OrvPngWrite, OrvPngFlush);
    png_set_IHDR(png, info, png_uint_32(pic.Width), png_uint_32(pic.Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // The stored rows are BGR; libpng swaps them to the RGB order declared in the header.
    png_set_bgr(png);
    for (int y = 0; y < pic.Height; ++y) png_write_row(png, pic.Row(y));
    png_write_end(png, nullptr);
    return true;
}

struct WriteGuard {
    png_structp png;
    png_infop info;
    // No null check on png: EncodePng throws before building the guard when creation fails.
    ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

} // namespace

QByteArray EncodePng(const Bitmap24& pic, int level) {
    if (pic.Empty()) throw EPictureError("cannot write an empty picture");
    if (level < 0 || level > 9) throw EPictureError("PNG: compression level " + std::to_string(level) + " outside 0..9");
    PngJob job;
    std::vector<std::uint8_t> sink;
    // Only a starting size, one byte a pixel plus 1024; OrvPngWrite grows the vector when the
    // output is larger.
    sink.reserve(std::size_t(pic.Width) * pic.Height + 1024);
    job.sink = &sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OrvPngError, OrvPngWarning);
    if (!png) throw std::bad_alloc();
    WriteGuard guard{png, nullptr};
    guard.info = png_create_info_struct(png);
    if (!guard.info) throw std::bad_alloc();
    if (!WritePng(png, guard.info, job, pic, level)) throw EPictureError(std::string("PNG: ") + job.error);
    return QByteArray(reinterpret_cast<const char*>(sink.data()), qsizetype(sink.size()));
}

// A const object at namespace scope has internal linkage by default; extern makes it visible to
// other source files.
extern const TPictureCodec kPngCodec{
    PictureFormat::Png, "PNG", {"png"}, {"png"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}); },
    ReadPngHeader, DecodePng, [](const Bitmap24& pic, int level) { return EncodePng(pic, level); }, 7};

} // namespace orv
