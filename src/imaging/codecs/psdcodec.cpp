// Photoshop documents (.psd, and .pdd of the same layout): the merged picture
// every document carries after its layers, which is all that is shown. Raw
// and PackBits-compressed data; bitmap, grey, duotone (its grey values),
// indexed, RGB, CMYK and Lab at 1 (bitmap), 8 or 16 bits a sample. Layers,
// masks and colour profiles are not read.
//
// Transparency: the first channel beyond the colours is the picture's alpha.
// When the layer count is negative the document says that the merged colours
// are already blended with white (Photoshop writes them so); they are kept
// as they are when every pixel bears that out (no colour darker than the
// white its transparency lets through). Otherwise, as other writers leave
// them, they are composed over white here. An indexed document's transparent colour
// (its resource 1047) becomes white.
#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace orv {

namespace {

using codec::Be16;
using codec::Be32;

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("PSD: " + why); }

enum Mode : int { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8, kLab = 9 };

struct Document {
    int channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    int colourChannels = 0; // channels that make the colour
    bool alpha = false;     // one more channel holds the transparency
    bool blendedWithWhite = false;
    const std::uint8_t* palette = nullptr; // 768 bytes for indexed: all reds, all greens, all blues
    int transparentIndex = -1;
    bool packBits = false;
    std::size_t rowBytes = 0;
    // Where each row of each channel used starts, and its stored length
    // (channel c's row y at [c * height + y]).
    std::vector<std::size_t> rowAt;
    std::vector<std::uint32_t> rowLength;
};

// Reads a section's 32-bit length at `at`, returns its content's span and
// moves `at` past it.
std::span<const std::uint8_t> Section(std::span<const std::uint8_t> f, std::size_t& at, const char* what) {
    if (f.size() - at < 4) Fail(std::string("the file ends before its ") + what);
    const std::uint32_t n = Be32(f.data() + at);
    at += 4;
    if (n > f.size() - at) Fail(std::string("the ") + what + " reaches past the end of the file");
    const std::span<const std::uint8_t> s = f.subspan(at, n);
    at += n;
    return s;
}

// The index of the transparent colour in the image resources, -1 when none.
int TransparentIndex(std::span<const std::uint8_t> r) {
    std::size_t at = 0;
    while (at + 12 <= r.size() && std::equal(r.data() + at, r.data() + at + 4, "8BIM")) {
        const std::uint16_t id = Be16(r.data() + at + 4);
        std::size_t p = at + 6;
        p += (std::size_t(r[p]) + 2) & ~std::size_t(1); // Pascal name, padded to an even length
        if (r.size() < p + 4) break;
        const std::uint32_t n = Be32(r.data() + p);
        p += 4;
        if (n > r.size() - p) break;
        if (id == 1047 && n >= 2) return Be16(r.data() + p);
        at = p + ((std::size_t(n) + 1) & ~std::size_t(1));
    }
    return -1;
}

Document ReadDocument(std::span<const std::uint8_t> f) {
    if (f.size() < 26 || !std::equal(f.data(), f.data() + 4, "8BPS")) Fail("not a Photoshop document (no 8BPS signature)");
    const std::uint8_t* p = f.data();
    if (Be16(p + 4) != 1) Fail("version " + std::to_string(Be16(p + 4)) + " (large document format) is not supported");
    Document d;
    d.channels = Be16(p + 12);
    const std::int64_t height = Be32(p + 14), width = Be32(p + 18);
    d.depth = Be16(p + 22);
    d.mode = Be16(p + 24);
    if (d.channels < 1 || d.channels > 56) Fail(std::to_string(d.channels) + " channels");
    CheckPictureSize(width, height, "PSD");
    d.width = int(width);
    d.height = int(height);
    switch (d.mode) {
    case kBitmap: d.colourChannels = 1; break;
    case kGrey:
    case kDuotone:
    case kIndexed: d.colourChannels = 1; break;
    case kRgb:
    case kLab: d.colourChannels = 3; break;
    case kCmyk: d.colourChannels = 4; break;
    default: Fail("colour mode " + std::to_string(d.mode) + " is not supported");
    }
    if (d.mode == kBitmap ? d.depth != 1 : (d.depth != 8 && d.depth != 16))
        Fail(std::to_string(d.depth) + " bits a sample are not supported in colour mode " + std::to_string(d.mode));
    if (d.channels < d.colourChannels) Fail("colour mode " + std::to_string(d.mode) + " with only " +
                                             std::to_string(d.channels) + " channels");
    d.alpha = d.channels > d.colourChannels && d.mode != kBitmap && d.mode != kIndexed;

    std::size_t at = 26;
    const std::span<const std::uint8_t> colours = Section(f, at, "colour table");
    if (d.mode == kIndexed) {
        if (colours.size() < 768) Fail("the colour table of an indexed document is missing");
        d.palette = colours.data();
    }
    const std::span<const std::uint8_t> resources = Section(f, at, "image resources");
    if (d.mode == kIndexed) d.transparentIndex = TransparentIndex(resources);
    const std::span<const std::uint8_t> layers = Section(f, at, "layer section");
    // A negative layer count: the merged picture's transparency is in its
    // first extra channel, and its colours are blended with white.
    if (layers.size() >= 6 && Be32(layers.data()) >= 2) d.blendedWithWhite = std::int16_t(Be16(layers.data() + 4)) < 0;

    if (f.size() - at < 2) Fail("the file ends before the merged picture");
    const std::uint16_t compression = Be16(f.data() + at);
    at += 2;
    if (compression > 1)
        Fail(compression <= 3 ? "the merged picture is ZIP-compressed, which is not supported"
                              : "unknown compression " + std::to_string(compression));
    d.packBits = compression == 1;
    d.rowBytes = d.depth == 1 ? (std::size_t(d.width) + 7) / 8 : std::size_t(d.width) * (d.depth / 8);
    const int used = d.colourChannels + (d.alpha ? 1 : 0);
    const std::uint64_t need = std::uint64_t(d.rowBytes) * d.height * used;
    const std::size_t rows = std::size_t(used) * d.height;
    d.rowAt.resize(rows);
    d.rowLength.resize(rows);
    if (!d.packBits) {
        if (f.size() - at < need) {
            CheckCompressedSize("PSD", f.size() - at, need, 1, width, height); // far too short: forged
            Fail("the merged picture is cut off");
        }
        for (std::size_t i = 0; i < rows; ++i) {
            d.rowAt[i] = at + i * d.rowBytes;
            d.rowLength[i] = std::uint32_t(d.rowBytes);
        }
        return d;
    }
    // PackBits: a 16-bit length for every row of every channel, then the rows.
    const std::uint64_t table = 2 * std::uint64_t(d.channels) * d.height;
    if (table > f.size() - at) Fail("the row lengths of the merged picture are cut off");
    std::size_t data = at + std::size_t(table);
    std::uint64_t have = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        d.rowAt[i] = data;
        d.rowLength[i] = Be16(f.data() + at + 2 * i);
        data += d.rowLength[i];
        have += d.rowLength[i];
    }
    if (data > f.size()) Fail("the merged picture is cut off");
    // Two bytes of PackBits give at most 128.
    CheckCompressedSize("PSD", have, need, 64, width, height);
    return d;
}

TPictureHeader Header(const Document& d) {
    const std::int64_t pixels = std::int64_t(d.width) * d.height;
    const std::int64_t rowTables = std::int64_t(d.rowAt.size()) * std::int64_t(sizeof(std::size_t) + 4);
    return {d.width, d.height, pixels * (d.alpha && d.blendedWithWhite ? 4 : 3) + std::int64_t(d.rowBytes) * 5 + rowTables};
}

// Unpacks one stored row into dst (rowBytes long).
void UnpackRow(std::span<const std::uint8_t> f, const Document& d, std::size_t index, std::uint8_t* dst) {
    const std::uint8_t* s = f.data() + d.rowAt[index];
    if (!d.packBits) {
        std::memcpy(dst, s, d.rowBytes);
        return;
    }
    const std::uint8_t* end = s + d.rowLength[index];
    std::size_t o = 0;
    while (o < d.rowBytes && s < end) {
        const int n = std::int8_t(*s++);
        if (n >= 0) {
            const std::size_t k = std::size_t(n) + 1;
            if (k > std::size_t(end - s) || k > d.rowBytes - o) Fail("a compressed row is damaged");
            std::memcpy(dst + o, s, k);
            s += k;
            o += k;
        } else if (n != -128) {
            const std::size_t k = std::size_t(1 - n);
            if (s == end || k > d.rowBytes - o) Fail("a compressed row is damaged");
            std::memset(dst + o, *s++, k);
            o += k;
        }
    }
    if (o < d.rowBytes) Fail("a compressed row is shorter than the picture is wide");
}

// The 8-bit value of sample x of an unpacked row.
inline int Sample(const std::uint8_t* row, int x, int depth) {
    if (depth == 8) return row[x];
    return (Be16(row + 2 * x) + 128) / 257;
}

std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// CIE L*a*b* (D65 white) to sRGB.
void LabToRgb(double L, double a, double b, std::uint8_t* bgr) {
    const auto f = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double fy = (L + 16) / 116;
    const double X = 0.95047 * f(fy + a / 500), Y = f(fy), Z = 1.08883 * f(fy - b / 200);
    const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                           0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    for (int i = 0; i < 3; ++i) {
        const double c = std::clamp(lin[i], 0.0, 1.0);
        const double g = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        bgr[2 - i] = Clamp8(g * 255);
    }
}

void ComposeOverWhite(std::uint8_t* bgr, int a) {
    const int white = 255 * (255 - a);
    for (int i = 0; i < 3; ++i) bgr[i] = std::uint8_t((bgr[i] * a + white + 127) / 255);
}

void DecodeRows(std::span<const std::uint8_t> f, const Document& d, Bitmap24& out) {
    const int used = d.colourChannels + (d.alpha ? 1 : 0);
    // Colours said to be blended are checked to be so; the alpha is kept
    // meanwhile to compose them after all when they are not.
    std::vector<std::uint8_t> alpha(d.alpha && d.blendedWithWhite ? std::size_t(d.width) * d.height : 0);
    bool blended = true;
    std::vector<std::uint8_t> buffer(d.rowBytes * std::size_t(used));
    std::array<const std::uint8_t*, 5> ch{};
    for (int c = 0; c < used; ++c) ch[std::size_t(c)] = buffer.data() + std::size_t(c) * d.rowBytes;
    const int w = d.width, depth = d.depth;
    for (int y = 0; y < d.height; ++y) {
        for (int c = 0; c < used; ++c)
            UnpackRow(f, d, std::size_t(c) * d.height + y, buffer.data() + std::size_t(c) * d.rowBytes);
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < w; ++x, o += 3) {
            switch (d.mode) {
            case kBitmap: o[0] = o[1] = o[2] = (ch[0][x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255; break;
            case kGrey:
            case kDuotone: o[0] = o[1] = o[2] = std::uint8_t(Sample(ch[0], x, depth)); break;
            case kIndexed: {
                const int i = ch[0][x];
                if (i == d.transparentIndex) {
                    o[0] = o[1] = o[2] = 255;
                } else {
                    o[0] = d.palette[512 + i];
                    o[1] = d.palette[256 + i];
                    o[2] = d.palette[i];
                }
                break;
            }
            case kRgb:
                o[0] = std::uint8_t(Sample(ch[2], x, depth));
                o[1] = std::uint8_t(Sample(ch[1], x, depth));
                o[2] = std::uint8_t(Sample(ch[0], x, depth));
                break;
            case kCmyk: { // stored as 255 less the ink
                const int k = Sample(ch[3], x, depth);
                o[0] = std::uint8_t((Sample(ch[2], x, depth) * k + 127) / 255);
                o[1] = std::uint8_t((Sample(ch[1], x, depth) * k + 127) / 255);
                o[2] = std::uint8_t((Sample(ch[0], x, depth) * k + 127) / 255);
                break;
            }
            case kLab: {
                const double full = depth == 8 ? 255.0 : 65535.0;
                const auto raw = [&](int c) { return depth == 8 ? ch[std::size_t(c)][x] : Be16(ch[std::size_t(c)] + 2 * x); };
                LabToRgb(raw(0) * 100 / full, raw(1) * 255 / full - 128, raw(2) * 255 / full - 128, o);
                break;
            }
            }
            if (!d.alpha) continue;
            const std::uint8_t a = std::uint8_t(Sample(ch[std::size_t(d.colourChannels)], x, depth));
            if (!d.blendedWithWhite) {
                ComposeOverWhite(o, a);
            } else {
                alpha[std::size_t(y) * w + x] = a;
                // Blended with white, no colour is darker than the white let through.
                blended = blended && o[0] + a >= 254 && o[1] + a >= 254 && o[2] + a >= 254;
            }
        }
    }
    if (d.alpha && d.blendedWithWhite && !blended)
        for (std::size_t i = 0; i < alpha.size(); ++i) ComposeOverWhite(out.Data.data() + 3 * i, alpha[i]);
}

} // namespace

TPictureHeader ReadPsdHeader(std::span<const std::uint8_t> bytes) { return Header(ReadDocument(bytes)); }

void DecodePsd(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Document d = ReadDocument(bytes);
    PrepareRaster(out, d.width, d.height, false);
    DecodeRows(bytes, d, out);
}

extern const TPictureCodec kPsdCodec{
    PictureFormat::Psd, "PSD", {"psd", "pdd"}, {"psd", "pdd"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {'8', 'B', 'P', 'S', 0, 1}); },
    ReadPsdHeader, DecodePsd};

} // namespace orv
