// TIFF reader and the writer of the system's own layout. Reading goes through libtiff's RGBA interface (strips and tiles, every
// photometric interpretation libtiff converts). The file is read from memory;
// messages of libtiff are collected per handle instead of going to stderr.
#include "imaging/codecs/codecbytes.h"
#include "imaging/colourprofile.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace orv {

namespace {

struct MemFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::string error; // first error message of libtiff
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    const std::size_t take = std::min<std::size_t>(std::size_t(n), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, take);
    f->pos += take;
    return tsize_t(take);
}
tsize_t MemWrite(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->pos;
    else if (whence == SEEK_END) base = f->size;
    const std::uint64_t target = base + off; // off is unsigned; libtiff passes absolute offsets
    f->pos = std::size_t(std::min<std::uint64_t>(target, f->size));
    return toff_t(target);
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int MemMap(thandle_t h, tdata_t* base, toff_t* size) {
    auto* f = static_cast<MemFile*>(h);
    *base = const_cast<std::uint8_t*>(f->data);
    *size = f->size;
    return 1;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

int CollectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* f = static_cast<MemFile*>(user);
    if (f->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        f->error = (module && *module ? std::string(module) + ": " : std::string()) + text;
    }
    return 1; // handled: nothing reaches the global handler
}
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

[[noreturn]] void Fail(const MemFile& f, const char* what) {
    throw EPictureError(std::string("TIFF: ") + what + (f.error.empty() ? std::string() : " (" + f.error + ")"));
}

// Premultiplied ABGR from libtiff over white: colour + (255 - alpha).
void PutRow(const std::uint32_t* s, std::uint8_t* d, int w) {
    for (int x = 0; x < w; ++x, d += 3) {
        const std::uint32_t p = s[x];
        const unsigned white = 255 - TIFFGetA(p);
        d[0] = std::uint8_t(std::min(255u, TIFFGetB(p) + white));
        d[1] = std::uint8_t(std::min(255u, TIFFGetG(p) + white));
        d[2] = std::uint8_t(std::min(255u, TIFFGetR(p) + white));
    }
}

struct RGBAEnd {
    TIFFRGBAImage* img;
    ~RGBAEnd() { TIFFRGBAImageEnd(img); }
};

} // namespace

namespace {

// Largest expansion of one compressed byte per scheme; 0 where no bound
// is known (the pixel limit alone applies).
std::uint64_t MaxExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;               // two bytes repeat one up to 128 times
    case COMPRESSION_LZW: return 3641;                  // a code of 9 bits or more, a string of at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;              // two bits for a run of 258
    }
    return 0;
}

// Bytes of strip or tile data the file holds, each counted as far as the
// file reaches.
std::uint64_t StoredStripBytes(TIFF* tif, std::uint64_t fileSize) {
    const std::uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = TIFFGetStrileOffset(tif, i);
        if (at < fileSize) sum += std::min(TIFFGetStrileByteCount(tif, i), fileSize - at);
    }
    return sum;
}

// Bytes the strips or tiles give once decompressed.
std::uint64_t DecodedStripBytes(TIFF* tif, std::uint32_t h) {
    if (TIFFIsTiled(tif)) return std::uint64_t(TIFFNumberOfTiles(tif)) * TIFFTileSize64(tif);
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    return TIFFScanlineSize64(tif) * h * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
}

// The buffer libtiff's RGBA reader takes for the decoded data: one strip or
// tile, one per sample for separate planes. Many samples per pixel or one
// strip of the whole height make it larger than the picture itself.
std::int64_t StrileBufferBytes(TIFF* tif) {
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t one = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    return std::int64_t(std::min<std::uint64_t>(one * (planar == PLANARCONFIG_SEPARATE ? samples : 1),
                                                std::uint64_t(1) << 62));
}

// Rows read at a time. Top-left files are read a band of strips or tiles at
// a time; other orientations in one piece, so that libtiff can turn them
// round.
std::uint32_t BandRows(TIFF* tif, std::uint32_t w, std::uint32_t h) {
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT) return h;
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, h);
    // About 16 MB of RGBA per band, in whole strips or tiles.
    const std::uint32_t rowsWanted = std::max<std::uint32_t>(1, (16u << 20) / (w * 4u));
    return std::min(h, std::max(unit, rowsWanted / unit * unit));
}

struct OpenedTiff {
    MemFile file;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts;
    std::unique_ptr<TIFF, TiffCloser> tif;
    std::uint32_t width = 0, height = 0, band = 0;
};

// Opens bytes and applies the limits to the first directory.
TPictureHeader OpenTiff(std::span<const std::uint8_t> bytes, OpenedTiff& t) {
    t.file.data = bytes.data();
    t.file.size = bytes.size();
    if (bytes.size() < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
        throw EPictureError("TIFF: not a TIFF file (byte-order mark missing)");
    t.opts.reset(TIFFOpenOptionsAlloc());
    if (!t.opts) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(t.opts.get(), CollectError, &t.file);
    TIFFOpenOptionsSetWarningHandlerExtR(t.opts.get(), DropWarning, &t.file);
    t.tif.reset(TIFFClientOpenExt("picture", "r", &t.file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, t.opts.get()));
    if (!t.tif) Fail(t.file, "cannot open the file");
    TIFF* tif = t.tif.get();
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    CheckPictureSize(t.width, t.height, "TIFF");
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Refused before libtiff takes a strip buffer for data it cannot decode.
    if (!TIFFIsCODECConfigured(compression))
        throw EPictureError("TIFF: compression scheme " + std::to_string(compression) + " is not supported");
    if (const std::uint64_t ratio = MaxExpansion(compression))
        CheckCompressedSize("TIFF", StoredStripBytes(tif, bytes.size()), DecodedStripBytes(tif, t.height), ratio,
                            t.width, t.height);
    t.band = BandRows(tif, t.width, t.height);
    const std::int64_t strile = StrileBufferBytes(tif);
    CheckDecodeWork("TIFF", strile);
    // The raster, one band of RGBA and the decoded strip or tile libtiff reads it through.
    const std::int64_t pixels = std::int64_t(t.width) * t.height;
    const std::int64_t band = std::int64_t(t.width) * t.band;
    return {int(t.width), int(t.height), pixels * 3 + band * 4 + strile};
}

} // namespace

TPictureHeader ReadTiffHeader(std::span<const std::uint8_t> bytes) {
    OpenedTiff t;
    return OpenTiff(bytes, t);
}

void DecodeTiff(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    OpenedTiff t;
    OpenTiff(bytes, t);
    TIFF* tif = t.tif.get();
    const std::uint32_t w = t.width, h = t.height, band = t.band;

    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif, emsg)) throw EPictureError(std::string("TIFF: ") + emsg);
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 1, emsg)) throw EPictureError(std::string("TIFF: ") + emsg);
    RGBAEnd end{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;

    std::vector<std::uint32_t> raster(std::size_t(w) * band);
    PrepareRaster(out, int(w), int(h), false);
    for (std::uint32_t y = 0; y < h; y += band) {
        const std::uint32_t rows = std::min(band, h - y);
        img.row_offset = int(y);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), w, rows)) Fail(t.file, "cannot read the pixel data");
        for (std::uint32_t r = 0; r < rows; ++r) PutRow(raster.data() + std::size_t(r) * w, out.Row(int(y + r)), int(w));
    }
    // The profile's bytes belong to the open file.
    std::uint32_t length = 0;
    const std::uint8_t* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) && profile) ConvertToSrgb(out, {profile, length});
}

QByteArray EncodeTiff(const Bitmap24& pic) {
    codec::CheckWritable(pic);
    if (pic.Width > 0xFFFF || pic.Height > 0xFFFF)
        throw EPictureError("TIFF: sides above 65535 pixels cannot be written");
    const std::uint64_t pixelBytes = std::uint64_t(pic.Width) * pic.Height * 3;
    const std::uint64_t ifdOffset = 40 + pixelBytes;
    const std::uint64_t total = ifdOffset + 2 + 15 * 12 + 4;
    if (total > std::numeric_limits<std::uint32_t>::max()) throw EPictureError("TIFF: picture too large");
    QByteArray b(qsizetype(total), '\0');
    // Header; the IFD offset at 4 is stored once the IFD is in place.
    b[0] = 'I';
    b[1] = 'I';
    codec::PutLe16(b, 2, 42);
    codec::PutLe32(b, 8, 877);
    codec::PutLe32(b, 12, 10);
    codec::PutLe32(b, 16, 877);
    codec::PutLe32(b, 20, 10);
    codec::PutLe16(b, 24, 8);
    codec::PutLe16(b, 26, 8);
    codec::PutLe16(b, 28, 8);
    std::memcpy(b.data() + 30, "Pelorantix", 10);
    // Pixels: rows top to bottom, red, green, blue, no padding.
    auto* dst = reinterpret_cast<std::uint8_t*>(b.data()) + 40;
    for (int y = 0; y < pic.Height; ++y) {
        const std::uint8_t* src = pic.Row(y);
        for (int x = 0; x < pic.Width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2 };
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Entry entries[15] = {
        {254, kLong, 1, 0},
        {256, kShort, 1, std::uint32_t(pic.Width)},
        {257, kShort, 1, std::uint32_t(pic.Height)},
        {258, kShort, 3, 24},
        {259, kShort, 1, 1},
        {262, kShort, 1, 2},
        {273, kLong, 1, 40},
        {277, kShort, 1, 3},
        {278, kLong, 1, std::uint32_t(pic.Height)},
        {279, kLong, 1, std::uint32_t(pixelBytes)},
        {282, kRational, 1, 8},
        {283, kRational, 1, 16},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
        {305, kAscii, 10, 30},
    };
    std::size_t at = std::size_t(ifdOffset);
    codec::PutLe16(b, at, 15);
    at += 2;
    for (const Entry& e : entries) {
        codec::PutLe16(b, at, e.tag);
        codec::PutLe16(b, at + 2, e.type);
        codec::PutLe32(b, at + 4, e.count);
        // A SHORT value sits in the first two bytes of the field, the rest zero.
        if (e.type == kShort && e.count == 1)
            codec::PutLe16(b, at + 8, std::uint16_t(e.value));
        else
            codec::PutLe32(b, at + 8, e.value);
        at += 12;
    }
    codec::PutLe32(b, at, 0); // no next IFD
    codec::PutLe32(b, 4, std::uint32_t(ifdOffset));
    return b;
}

extern const TPictureCodec kTiffCodec{
    PictureFormat::Tiff, "TIFF", {"tif", "tiff"}, {"tif"},
    [](std::span<const std::uint8_t> start) { // classic and BigTIFF, either byte order
        return codec::StartsWith(start, {'I', 'I', 42, 0}) || codec::StartsWith(start, {'M', 'M', 0, 42}) ||
               codec::StartsWith(start, {'I', 'I', 43, 0}) || codec::StartsWith(start, {'M', 'M', 0, 43});
    },
    ReadTiffHeader, DecodeTiff, [](const Bitmap24& pic, int) { return EncodeTiff(pic); }, 0};

} // namespace orv
