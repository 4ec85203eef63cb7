// Camera RAW files (DNG and the makers' own formats), developed by LibRaw as
// its own dcraw_emu does with the camera's white balance: sRGB, 8 bits, the
// camera's orientation applied. The file is identified from memory first;
// the picture's size, the raw data the file must be able to hold and the
// working memory are checked before any pixel is unpacked.
#include "imaging/picturecodecs.h"
#include "processing/orientation.h"

#include <libraw.h>

#include <algorithm>
#include <memory>
#include <string>

namespace orv {

namespace {

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("RAW: " + why); }

// A losslessly compressed sample of 16 bits takes at least one bit (the
// shortest Huffman code); twice that ratio leaves room for the makers' tricks.
constexpr std::uint64_t kRawBestRatio = 32;

// LibRaw's object is large (its tables of the file's directories and its
// memory manager): each thread keeps one and recycles it between files
// instead of setting one up for each.
LibRaw& ThreadLibRaw() {
    thread_local std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
    return *raw;
}

struct Opened {
    LibRaw& raw = ThreadLibRaw();
    bool dataError = false;
    TPictureHeader header;
    ~Opened() { raw.recycle(); } // frees the file's memory and readies the object for the next
};

std::string LibRawReason(int code) { return libraw_strerror(code); }

// Identifies the file and applies the limits; the pixels are not unpacked.
void Open(std::span<const std::uint8_t> bytes, Opened& o) {
    LibRaw& raw = o.raw;
    // A read beyond the end of the data (a file cut off) is noted instead of
    // printed, and refuses the picture after unpacking.
    raw.set_dataerror_handler([](void* flag, const char*, int) { *static_cast<bool*>(flag) = true; }, &o.dataError);
    const int opened = raw.open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (opened != LIBRAW_SUCCESS) {
        if (opened == LIBRAW_FILE_UNSUPPORTED) Fail("not a camera RAW file this program can read");
        Fail("the file cannot be read (" + LibRawReason(opened) + ")");
    }
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    if (s.raw_width == 0 || s.raw_height == 0) Fail("the file holds no raw picture");
    std::int64_t width = s.width, height = s.height;
    if (s.flip & 4) std::swap(width, height);
    CheckPictureSize(width, height, "RAW");
    const std::int64_t rawPixels = std::int64_t(s.raw_width) * s.raw_height;
    CheckPictureSize(s.raw_width, s.raw_height, "RAW");
    CheckCompressedSize("RAW", bytes.size(), std::uint64_t(rawPixels) * 2, kRawBestRatio, s.raw_width, s.raw_height);
    // The unpacked raw samples (2 bytes), the developed picture (four 16-bit
    // channels) and its 8-bit copy, besides the raster.
    const std::int64_t pixels = width * height;
    const std::int64_t work = rawPixels * 2 + pixels * 8 + pixels * 3;
    CheckDecodeWork("RAW", work);
    o.header = {int(width), int(height), work + pixels * 3};
}

} // namespace

TPictureHeader ReadRawHeader(std::span<const std::uint8_t> bytes) {
    Opened o;
    Open(bytes, o);
    return o.header;
}

void DecodeRaw(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    Opened o;
    Open(bytes, o);
    LibRaw& raw = o.raw;
    libraw_output_params_t& params = raw.imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 8;
    int result = raw.unpack();
    if (result == LIBRAW_IO_ERROR || o.dataError) Fail("the raw data is damaged or cut off");
    if (result != LIBRAW_SUCCESS) Fail("the raw data cannot be unpacked (" + LibRawReason(result) + ")");
    result = raw.dcraw_process();
    if (result != LIBRAW_SUCCESS) Fail("the picture cannot be developed (" + LibRawReason(result) + ")");
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw.dcraw_make_mem_image(&result), &LibRaw::dcraw_clear_mem);
    if (!image) Fail("the picture cannot be developed (" + LibRawReason(result) + ")");
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        Fail("the developed picture has an unexpected layout");
    CheckPictureSize(image->width, image->height, "RAW");
    const int colors = image->colors;
    const std::size_t stride = std::size_t(image->width) * colors;
    if (image->data_size < stride * image->height) Fail("the developed picture is incomplete");
    PrepareRaster(out, image->width, image->height, false);
    for (int y = 0; y < image->height; ++y) {
        const std::uint8_t* s = image->data + std::size_t(y) * stride;
        std::uint8_t* d = out.Row(y);
        for (int x = 0; x < image->width; ++x, s += colors, d += 3) {
            d[0] = s[colors - 1]; // blue (or grey)
            d[1] = s[colors / 2];
            d[2] = s[0];
        }
    }
}

bool DecodeRawPreview(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out) {
    Opened o;
    Open(bytes, o);
    LibRaw& raw = o.raw;
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    if (std::max(t.twidth, t.theight) < minLongSide || t.tlength > bytes.size()) return false;
    if (raw.unpack_thumb() != LIBRAW_SUCCESS || o.dataError || t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb)
        return false;
    Bitmap24 preview;
    DecodeJpegReduced({reinterpret_cast<const std::uint8_t*>(t.thumb), t.tlength}, minLongSide, preview);
    // The preview is stored as the sensor lies; the camera's orientation
    // turns it as the full decode turns the picture.
    const int flip = raw.imgdata.sizes.flip;
    const TTurn turn = flip == 3 ? TTurn::Half : flip == 5 ? TTurn::Left : flip == 6 ? TTurn::Right : TTurn::None;
    if (ApplyTurn(preview, turn) != 0) return false;
    out = std::move(preview);
    return true;
}

// Extensions (of the commonest makers' formats; LibRaw reads them all by
// content) and stored prefixes: the extension's first three letters.
extern const TPictureCodec kRawCodec{
    PictureFormat::Raw, "RAW",
    {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "rw2", "raf", "pef", "srw", "rwl", "3fr",
     "erf", "mrw", "x3f", "iiq"},
    {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "rw2", "raf", "pef", "srw", "rwl", "3fr",
     "erf", "mrw", "x3f", "iiq"},
    nullptr, ReadRawHeader, DecodeRaw};

} // namespace orv
