// Windows icons, decoded by Qt's own icon reader (QImageReader). An icon file
// holds several pictures of one symbol; the largest one is taken (the one of
// more colours among equal sizes), 32-bit and PNG-compressed entries
// included, and composed over white. The directory and each entry's own
// header are read here first, so that the size and the data an entry claims
// are checked before Qt takes any memory for it.
#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <string>

namespace orv {

namespace {

using codec::Be32;
using codec::Le16;
using codec::Le32;

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("ICO: " + why); }

constexpr std::size_t kDirectoryEntry = 16;
constexpr int kMaxEntries = 4096; // far beyond any real icon; bounds the directory walk

struct Entry {
    int index = 0;
    std::int64_t width = 0, height = 0;
    int bitCount = 0;
};

bool IsPng(const std::uint8_t* p, std::size_t n) {
    return codec::StartsWith({p, n}, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
}

// The size of one entry from its own data (a PNG's IHDR or the bitmap's info
// header, whose height counts the colour and the mask rows), checked against
// the limits and against the data the entry has.
Entry ReadEntry(std::span<const std::uint8_t> f, int index) {
    const std::uint8_t* d = f.data() + 6 + std::size_t(index) * kDirectoryEntry;
    const std::uint32_t size = Le32(d + 8), offset = Le32(d + 12);
    if (offset >= f.size() || size > f.size() - offset)
        Fail("entry " + std::to_string(index) + " lies outside the file (the file is damaged or cut off)");
    const std::uint8_t* p = f.data() + offset;
    Entry e;
    e.index = index;
    if (IsPng(p, size)) {
        if (size < 33) Fail("PNG entry " + std::to_string(index) + " is cut off");
        e.width = Be32(p + 16);
        e.height = Be32(p + 20);
        e.bitCount = p[24] * (p[25] == 6 ? 4 : p[25] == 2 ? 3 : p[25] == 4 ? 2 : 1);
        CheckPictureSize(e.width, e.height, "ICO");
        CheckCompressedSize("ICO", size, std::uint64_t(e.width) * e.height * 4, 1032, e.width, e.height);
        return e;
    }
    if (size < 40 || Le32(p) < 40) Fail("entry " + std::to_string(index) + " has no bitmap header");
    e.width = std::int32_t(Le32(p + 4));
    e.height = std::int32_t(Le32(p + 8)) / 2;
    e.bitCount = Le16(p + 14);
    CheckPictureSize(e.width, e.height, "ICO");
    if (e.bitCount != 1 && e.bitCount != 4 && e.bitCount != 8 && e.bitCount != 16 && e.bitCount != 24 &&
        e.bitCount != 32)
        Fail("entry " + std::to_string(index) + " has " + std::to_string(e.bitCount) + " bits per pixel");
    // Colour rows and the 1-bit mask rows, each padded to 4 bytes, uncompressed.
    const std::uint64_t colourRow = (std::uint64_t(e.width) * e.bitCount + 31) / 32 * 4;
    const std::uint64_t maskRow = (std::uint64_t(e.width) + 31) / 32 * 4;
    CheckCompressedSize("ICO", size, (colourRow + maskRow) * e.height, 1, e.width, e.height);
    return e;
}

Entry LargestEntry(std::span<const std::uint8_t> f) {
    if (f.size() < 6 || Le16(f.data()) != 0 || (Le16(f.data() + 2) != 1 && Le16(f.data() + 2) != 2))
        Fail("not a Windows icon (no icon directory)");
    const int count = Le16(f.data() + 4);
    if (count == 0) Fail("the icon holds no picture");
    if (count > kMaxEntries || 6 + std::size_t(count) * kDirectoryEntry > f.size())
        Fail("the icon directory is cut off");
    Entry best;
    for (int i = 0; i < count; ++i) {
        const Entry e = ReadEntry(f, i);
        if (i == 0 || e.width * e.height > best.width * best.height ||
            (e.width * e.height == best.width * best.height && e.bitCount > best.bitCount))
            best = e;
    }
    return best;
}

TPictureHeader Header(const Entry& e) {
    // The raster, Qt's picture of 4 bytes a pixel and its conversion to ARGB.
    const std::int64_t pixels = e.width * e.height;
    return {int(e.width), int(e.height), pixels * (3 + 4 + 4)};
}

} // namespace

TPictureHeader ReadIcoHeader(std::span<const std::uint8_t> bytes) { return Header(LargestEntry(bytes)); }

void DecodeIco(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Entry e = LargestEntry(bytes);
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAllocationLimit(int(Header(e).DecodeBytes >> 20) + 1);
    if (!reader.jumpToImage(e.index)) Fail("entry " + std::to_string(e.index) + " cannot be reached");
    QImage image = reader.read();
    if (image.isNull()) Fail(reader.errorString().toStdString());
    if (image.width() != e.width || image.height() != e.height)
        Fail("entry " + std::to_string(e.index) + " decodes to another size than it declares");
    image.convertTo(QImage::Format_ARGB32);
    PrepareRaster(out, image.width(), image.height(), false);
    for (int y = 0; y < image.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* d = out.Row(y);
        for (int x = 0; x < image.width(); ++x, d += 3) {
            const QRgb px = s[x];
            const int a = qAlpha(px), white = 255 * (255 - a);
            d[0] = std::uint8_t((qBlue(px) * a + white + 127) / 255);
            d[1] = std::uint8_t((qGreen(px) * a + white + 127) / 255);
            d[2] = std::uint8_t((qRed(px) * a + white + 127) / 255);
        }
    }
}

extern const TPictureCodec kIcoCodec{
    PictureFormat::Ico, "ICO", {"ico"}, {"ico"},
    [](std::span<const std::uint8_t> start) {
        return codec::StartsWith(start, {0, 0, 1, 0}) || codec::StartsWith(start, {0, 0, 2, 0});
    },
    ReadIcoHeader, DecodeIco};

} // namespace orv
