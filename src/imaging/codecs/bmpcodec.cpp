// Windows bitmap reader and writer. The decoder: 1, 4, 8, 16, 24 and 32 bits per pixel, rows bottom
// up or top down, RLE8 and RLE4, bit-field masks; core (OS/2 1.x) and info
// headers up to version 5. An alpha channel is not used: transparency of the
// file is not kept, as with every other format.
#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <cstring>
#include <string>

namespace orv {

namespace {

using codec::Le16;
using codec::Le32;

// Turns bitmap bytes into a 24-bit raster and back. ReadBmpHeader and DecodeBmp both begin with
// ReadHeader, which checks the fields and throws, then CheckPixelData; after these two the
// uncompressed row loops index the file without checks of their own. DecodeBmp next loads the
// palette and picks the run-length or the uncompressed decoder, with Header carrying the facts
// between the steps. EncodeBmp shares none of this and writes one form: 24 bits, uncompressed,
// bottom up.
[[noreturn]] void Fail(const std::string& why) { throw EPictureError("BMP: " + why); }

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Filled for v up to 2^bits - 1; wider channels leave it zero and are shifted down in Get
    // instead.
    std::array<std::uint8_t, 256> lut{}; // for channels of up to 8 bits

    explicit Channel(std::uint32_t m) : mask(m) {
        // A file may leave one mask zero as long as not all are; bits stays 0 then and Get returns
        // 0 for that channel.
        if (m == 0) return;
        shift = std::countr_zero(m);
        // Width from the lowest to the highest set bit: 0x07E0 has 5 trailing and 21 leading
        // zeros, so shift is 5 and bits is 32 - 21 - 5 = 6.
        bits = std::min(32 - std::countl_zero(m) - shift, 32);
        if (bits <= 8) {
            const std::uint32_t max = (1u << bits) - 1;
            // Scales to the full 0..255 range with rounding, which a plain shift would not reach:
            // for 5 bits, 31 gives 7920 / 31 = 255 and 16 gives 4095 / 31 = 132.
            for (std::uint32_t v = 0; v <= max; ++v) lut[v] = std::uint8_t((v * 255 + max / 2) / max);
        }
    }
    std::uint8_t Get(std::uint32_t px) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (px & mask) >> shift;
        // Channels wider than 8 bits keep their top 8: a 10-bit 1023 is shifted by 2 to 255.
        return bits <= 8 ? lut[v & 0xFF] : std::uint8_t(v >> (bits - 8));
    }
};

struct Header {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = 0;
    // Stay zero for palette depths and 24 bits, where the decoder does not consult them.
    std::uint32_t masks[3] = {0, 0, 0}; // red, green, blue
    std::size_t paletteOffset = 0;
    int paletteEntrySize = 4;
    // 0 means the full palette of the colour depth.
    std::uint32_t colorsUsed = 0;
    std::size_t dataOffset = 0;
};

// Values of the header's compression field; one not listed here ends in the default branch of
// ReadHeader.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Reads and validates the file and info headers. On return the palette offset does not exceed the
// data offset, and the data offset lies inside the file; ReadPalette and the decoders subtract
// these values unsigned and rely on that order.
Header ReadHeader(std::span<const std::uint8_t> f) {
    const std::size_t n = f.size();
    const std::uint8_t* p = f.data();
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, so the core fields
    // can be read without another check.
    if (n < 26) Fail("file too short for a bitmap header (" + std::to_string(n) + " bytes)");
    if (p[0] != 'B' || p[1] != 'M') Fail("not a Windows bitmap (no BM signature)");
    Header h;
    h.dataOffset = Le32(p + 10);
    const std::uint32_t hdrSize = Le32(p + 14);
    if (hdrSize != 12 && (hdrSize < 40 || hdrSize > 124)) Fail("unsupported header size " + std::to_string(hdrSize));
    if (14 + std::size_t(hdrSize) > n) Fail("file is truncated inside the header");
    // 64 bits, so that negating the most negative 32-bit height below cannot overflow.
    std::int64_t w, hh;
    // The core header has 16-bit unsigned sizes, no compression field and palette entries without
    // a fourth byte; compression keeps its default, kRgb.
    if (hdrSize == 12) {
        w = Le16(p + 18);
        hh = Le16(p + 20);
        h.bpp = Le16(p + 24);
        h.paletteEntrySize = 3;
    } else {
        w = std::int32_t(Le32(p + 18));
        hh = std::int32_t(Le32(p + 22));
        h.bpp = Le16(p + 28);
        h.compression = Le32(p + 30);
        h.colorsUsed = Le32(p + 46);
        // In the 64-byte OS/2 header the values 3 and 4 have other meanings, so 3 must be refused
        // before the switch takes it for bit fields.
        if (hdrSize == 64 && (h.compression == 3 || h.compression == 4))
            Fail("OS/2 Huffman or RLE24 compression is not supported");
    }
    if (hh < 0) {
        h.topDown = true;
        hh = -hh;
    }
    CheckPictureSize(w, hh, "BMP");
    h.width = int(w);
    h.height = int(hh);

    std::size_t afterHeader = 14 + hdrSize;
    switch (h.compression) {
    case kRgb:
        if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
            Fail("unsupported colour depth of " + std::to_string(h.bpp) + " bits");
        // Without masks in the file, 16 bits mean 5 bits per channel with the top bit unused.
        if (h.bpp == 16) {
            h.masks[0] = 0x7C00;
            h.masks[1] = 0x03E0;
            h.masks[2] = 0x001F;
        } else if (h.bpp == 32) {
            h.masks[0] = 0x00FF0000;
            h.masks[1] = 0x0000FF00;
            h.masks[2] = 0x000000FF;
        }
        break;
    case kRle8:
        if (h.bpp != 8) Fail("RLE8 compression needs 8 bits per pixel");
        break;
    case kRle4:
        if (h.bpp != 4) Fail("RLE4 compression needs 4 bits per pixel");
        break;
    case kBitfields:
    case kAlphaBitfields: {
        if (h.bpp != 16 && h.bpp != 32) Fail("bit-field masks need 16 or 32 bits per pixel");
        // Version 2+ headers carry the masks; a plain info header is followed by them.
        std::size_t at = 14 + 40;
        // Masks that follow a 40-byte header push the palette start back by three or four 32-bit
        // values; in longer headers they are already part of hdrSize.
        if (hdrSize == 40) afterHeader += h.compression == kAlphaBitfields ? 16 : 12;
        if (at + 12 > n) Fail("file is truncated inside the colour masks");
        for (int i = 0; i < 3; ++i) h.masks[i] = Le32(p + at + 4 * i);
        if ((h.masks[0] | h.masks[1] | h.masks[2]) == 0) Fail("all colour masks are zero");
        break;
    }
    default:
        Fail("unsupported compression " + std::to_string(h.compression));
    }
    h.paletteOffset = afterHeader;
    if (h.dataOffset < afterHeader || h.dataOffset >= n)
        Fail("pixel data offset " + std::to_string(h.dataOffset) + " lies outside the file");
    return h;
}

using Palette = std::array<std::array<std::uint8_t, 3>, 256>; // blue, green, red

Palette ReadPalette(std::span<const std::uint8_t> f, const Header& h) {
    Palette pal{}; // entries the file lacks are black
    if (h.bpp > 8) return pal;
    std::size_t count = std::size_t(1) << h.bpp;
    // A larger count than the depth allows is ignored, which keeps the index within the 256
    // entries.
    if (h.colorsUsed != 0 && h.colorsUsed < count) count = h.colorsUsed;
    // The palette sits between the header and the pixel data.
    const std::size_t room = (h.dataOffset - h.paletteOffset) / h.paletteEntrySize;
    // Palettes cut short by the pixel data are accepted: with 30 bytes between header and data,
    // 4-byte entries give 7 colours and the rest stay black.
    count = std::min(count, room);
    const std::uint8_t* p = f.data() + h.paletteOffset;
    for (std::size_t i = 0; i < count; ++i, p += h.paletteEntrySize) pal[i] = {p[0], p[1], p[2]};
    return pal;
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
// bytes. The 64-bit arithmetic keeps wide rows from overflowing.
std::uint64_t Stride(const Header& h) { return ((std::uint64_t(h.width) * h.bpp + 31) / 32) * 4; }

// Uncompressed pixel data must be there in full. Run-length data has no such
// bound: two bytes may end the picture, the rest staying white.
void CheckPixelData(std::span<const std::uint8_t> f, const Header& h) {
    if (h.compression == kRle8 || h.compression == kRle4) return;
    const std::uint64_t lastRow = (std::uint64_t(h.width) * h.bpp + 7) / 8; // final padding may be missing
    // Full strides for all rows but the last: 5 x 2 pixels at 24 bits need 16 + 15 = 31 bytes.
    const std::uint64_t need = Stride(h) * (h.height - 1) + lastRow;
    const std::uint64_t have = f.size() - h.dataOffset;
    if (need > have)
        Fail("file is truncated: " + std::to_string(need) + " bytes of pixel data expected, " +
             std::to_string(have) + " present");
}

void DecodeUncompressed(std::span<const std::uint8_t> f, const Header& h, const Palette& pal, Bitmap24& out) {
    const std::uint64_t stride = Stride(h);
    PrepareRaster(out, h.width, h.height, false);
    const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]);
    // The usual byte layout can be copied directly, skipping three mask lookups per pixel.
    const bool plain32 = h.bpp == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    const int w = h.width;
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* s = f.data() + h.dataOffset + stride * y;
        std::uint8_t* d = out.Row(h.topDown ? y : h.height - 1 - y);
        switch (h.bpp) {
        case 1:
            for (int x = 0; x < w; ++x, d += 3) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the second byte.
                const auto& c = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
                d[0] = c[0], d[1] = c[1], d[2] = c[2];
            }
            break;
        case 4:
            for (int x = 0; x < w; ++x, d += 3) {
                const auto& c = pal[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
                d[0] = c[0], d[1] = c[1], d[2] = c[2];
            }
            break;
        case 8:
            for (int x = 0; x < w; ++x, d += 3) {
                const auto& c = pal[s[x]];
                d[0] = c[0], d[1] = c[1], d[2] = c[2];
            }
            break;
        case 16:
            for (int x = 0; x < w; ++x, d += 3, s += 2) {
                const std::uint32_t px = Le16(s);
                d[0] = b.Get(px), d[1] = g.Get(px), d[2] = r.Get(px);
            }
            break;
        case 24:
            // File and raster both store blue, green, red, so the row is copied as it stands,
            // without its padding.
            std::memcpy(d, s, std::size_t(w) * 3);
            break;
        case 32:
            if (plain32) {
                for (int x = 0; x < w; ++x, d += 3, s += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2];
            } else {
                for (int x = 0; x < w; ++x, d += 3, s += 4) {
                    const std::uint32_t px = Le32(s);
                    d[0] = b.Get(px), d[1] = g.Get(px), d[2] = r.Get(px);
                }
            }
            break;
        }
    }
}

// Run-length data (always written bottom up). Pixels the data skips stay white.
void DecodeRle(std::span<const std::uint8_t> f, const Header& h, const Palette& pal, Bitmap24& out) {
    const bool rle4 = h.compression == kRle4;
    const std::uint8_t* p = f.data() + h.dataOffset;
    const std::size_t n = f.size() - h.dataOffset;
    std::size_t i = 0;
    int x = 0, y = 0; // y counts rows in file order
    PrepareRaster(out, h.width, h.height, true);
    auto row = [&](int fileRow) { return out.Row(h.topDown ? fileRow : h.height - 1 - fileRow); };
    auto put = [&](std::uint8_t* d, int index) {
        const auto& c = pal[index];
        d[3 * x] = c[0], d[3 * x + 1] = c[1], d[3 * x + 2] = c[2];
    };
    // Each code is followed by a new test of y, so row() gets a valid row even after a delta past
    // the last one. Data may end without an end-of-bitmap code once the last row has its
    // end-of-line code.
    while (y < h.height) {
        if (i + 2 > n) Fail("file is truncated inside the run-length data (row " + std::to_string(y) + ")");
        const std::uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) { // encoded run
            std::uint8_t* d = row(y);
            // A run past the right edge is cut off, not continued on the next row. In RLE4 the two
            // halves alternate: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
            for (int k = 0; k < count && x < h.width; ++k, ++x)
                put(d, rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            if (i + 2 > n) Fail("file is truncated inside the run-length data");
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else { // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (i + bytes > n) Fail("file is truncated inside the run-length data");
            std::uint8_t* d = row(y);
            for (int k = 0; k < value && x < h.width; ++k, ++x)
                put(d, rle4 ? ((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k]);
            // Skips all bytes of the run, even if pixels were cut off at the edge: 5 RLE4 pixels
            // take 3 bytes and advance by 4.
            i += (bytes + 1) & ~std::size_t(1);
        }
    }
}

} // namespace

TPictureHeader ReadBmpHeader(std::span<const std::uint8_t> bytes) {
    const Header h = ReadHeader(bytes);
    // Makes a truncated uncompressed file fail here already, before a raster is prepared.
    CheckPixelData(bytes, h);
    return {h.width, h.height, std::int64_t(h.width) * h.height * 3};
}

void DecodeBmp(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Header h = ReadHeader(bytes);
    CheckPixelData(bytes, h);
    const Palette pal = ReadPalette(bytes, h);
    if (h.compression == kRle8 || h.compression == kRle4)
        DecodeRle(bytes, h, pal, out);
    else
        DecodeUncompressed(bytes, h, pal, out);
}

QByteArray EncodeBmp(const Bitmap24& pic, int bitsPerPixel) {
    // Must come first: the row copies below rely on a raster that matches Width and Height.
    codec::CheckWritable(pic);
    if (bitsPerPixel != 24)
        throw EPictureError("BMP: only 24 bits per pixel can be written, not " + std::to_string(bitsPerPixel));
    const std::size_t stride = (static_cast<std::size_t>(pic.Width) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = stride * pic.Height;
    const std::size_t total = 54 + pixelBytes;
    // File size and pixel size are stored as 32-bit fields, which a larger total would wrap.
    if (total > std::numeric_limits<std::uint32_t>::max()) throw EPictureError("BMP: picture too large");
    // Zero filling also supplies the row padding and the header fields not set below, such as the
    // reserved and palette counts.
    QByteArray b(qsizetype(total), '\0');
    b[0] = 'B';
    b[1] = 'M';
    codec::PutLe32(b, 2, std::uint32_t(total));
    codec::PutLe32(b, 10, 54);
    codec::PutLe32(b, 14, 40);
    codec::PutLe32(b, 18, std::uint32_t(pic.Width));
    codec::PutLe32(b, 22, std::uint32_t(pic.Height)); // positive: rows bottom to top
    codec::PutLe16(b, 26, 1);
    codec::PutLe16(b, 28, 24);
    codec::PutLe32(b, 30, 0); // BI_RGB
    codec::PutLe32(b, 34, std::uint32_t(pixelBytes));
    // Pixels per metre: 96 / 0.0254 = 3779.5, rounded up.
    codec::PutLe32(b, 38, 3780); // 96 dpi
    codec::PutLe32(b, 42, 3780);
    char* dst = b.data() + 54;
    const std::size_t rowBytes = static_cast<std::size_t>(pic.RowBytes());
    // Starts with the bottom row to match the positive height; dst moves by the padded stride
    // while only the pixel bytes are copied.
    for (int y = pic.Height - 1; y >= 0; --y, dst += stride) std::memcpy(dst, pic.Row(y), rowBytes);
    return b;
}

// A const object at namespace scope is local to its file by default; extern makes it visible to
// the others. Detection looks at the two signature bytes alone and leaves the rest to ReadHeader.
extern const TPictureCodec kBmpCodec{
    PictureFormat::Bmp, "BMP", {"bmp"}, {"bmp", "dib"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {'B', 'M'}); },
    ReadBmpHeader, DecodeBmp,
    [](const Bitmap24& pic, int bits) { return EncodeBmp(pic, bits); }, 24};

} // namespace orv
