// Decompression bombs: files whose header declares a huge picture that their
// data cannot fill, or that is beyond the pixel limit. Each is decoded in a
// child process whose address space is capped a little above what the test
// already uses: a decoder that takes memory for the declared size fails
// there with "out of memory" instead of refusing the file with its reason.
#include "fixtures.h"
#include "imaging/picturecodecs.h"

#include <QByteArray>
#include <cstdio>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace imgtest;

namespace {

constexpr std::int64_t kMiB = 1 << 20;

std::string DecodeUnderCap(PictureFormat format, const QByteArray& bytes, std::int64_t capBytes) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(capBytes);
        std::string result;
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) {
            result = "no cap";
        } else {
            try {
                Bitmap24 out;
                DecodePicture(format, {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())},
                              out);
                result = "ok " + std::to_string(out.Width) + " x " + std::to_string(out.Height);
            } catch (const EPictureError& e) {
                result = std::string("refused: ") + e.what();
            } catch (const std::bad_alloc&) {
                result = "out of memory";
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "crashed: " + result;
    return result;
}

QByteArray Be16(int v) {
    const char b[2] = {char(v >> 8), char(v & 0xFF)};
    return QByteArray(b, 2);
}

// A grey PNG of one bit per pixel, all black: deflate packs its 50 MB of rows
// at 20000 x 20000 into about 50 KB.
QByteArray BlackPng(int w, int h) {
    PngSpec s;
    s.width = w, s.height = h, s.colorType = 0, s.bitDepth = 1;
    s.rows.assign(std::size_t((w + 7) / 8) * h, 0);
    return WritePngBytes(s);
}

// A small JPEG whose frame header declares w x h.
QByteArray JpegDeclaring(int w, int h) {
    QByteArray b = EncodeJpeg(Pattern(64, 48), 90);
    const qsizetype sof = b.indexOf(QByteArray("\xFF\xC0", 2));
    b.replace(sof + 5, 2, Be16(h));
    b.replace(sof + 7, 2, Be16(w));
    return b;
}

// A small progressive CMYK JPEG whose frame header declares w x h, with
// comment segments enough for one bit per block.
QByteArray ProgressiveCmykDeclaring(int w, int h) {
    JpegSpec s;
    s.width = 64, s.height = 48, s.components = 4, s.inSpace = 4 /* JCS_CMYK */, s.progressive = true;
    s.samples.assign(std::size_t(64) * 48 * 4, 0x40);
    QByteArray b = WriteJpegBytes(s);
    const qsizetype sof = b.indexOf(QByteArray("\xFF\xC2", 2));
    b.replace(sof + 5, 2, Be16(h));
    b.replace(sof + 7, 2, Be16(w));
    const qsizetype needed = qsizetype((w + 7) / 8) * ((h + 7) / 8) / 8;
    QByteArray comments;
    while (comments.size() < needed) comments += QByteArray("\xFF\xFE", 2) + Be16(65000) + QByteArray(64998, ' ');
    return b.insert(2, comments);
}

// The system's own small TIFF with width and height tags set to w x h.
QByteArray TiffDeclaring(int w, int h) {
    QByteArray b = EncodeTiff(Pattern(64, 48));
    const qsizetype ifd = qsizetype(std::uint8_t(b[4])) | qsizetype(std::uint8_t(b[5])) << 8 |
                          qsizetype(std::uint8_t(b[6])) << 16 | qsizetype(std::uint8_t(b[7])) << 24;
    // Entries 1 and 2 (after the subfile type) are width and height, SHORT values in place.
    b[ifd + 2 + 12 + 8] = char(w & 0xFF), b[ifd + 2 + 12 + 9] = char(w >> 8);
    b[ifd + 2 + 24 + 8] = char(h & 0xFF), b[ifd + 2 + 24 + 9] = char(h >> 8);
    return b;
}

// A little-endian TIFF of one strip holding the whole w x h picture of
// `samples` 8-bit samples per pixel, with 16 bytes of strip data.
QByteArray TiffOneStrip(int w, int h, int samples, int compression) {
    auto le16 = [](int v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8 & 0xFF)};
        return QByteArray(b, 2);
    };
    auto le32 = [&](int v) { return le16(v & 0xFFFF) + le16(v >> 16 & 0xFFFF); };
    struct Entry {
        int tag, type, value; // type 3 SHORT, 4 LONG; one value each
    } entries[] = {{256, 3, w}, {257, 3, h}, {258, 3, 8}, {259, 3, compression}, {262, 3, 2},
                   {273, 4, 0}, {277, 3, samples}, {278, 3, h}, {279, 4, 16}};
    const int n = int(std::size(entries));
    const int dataAt = 8 + 2 + n * 12 + 4;
    QByteArray b = QByteArray("II*\0", 4) + le32(8) + le16(n);
    for (Entry e : entries) {
        if (e.tag == 273) e.value = dataAt;
        b += le16(e.tag) + le16(e.type) + le32(1) + (e.type == 3 ? le16(e.value) + le16(0) : le32(e.value));
    }
    return b + le32(0) + QByteArray(16, '\x55');
}

QByteArray BmpDeclaring(int w, int h) {
    BmpSpec s;
    s.width = w, s.height = h, s.bpp = 24;
    s.pixels.assign(16, 0x7F);
    return WriteBmpBytes(s);
}

} // namespace

TEST(DecompressionBombs, AreRefusedBeforeTheirMemoryIsTaken) {
    const QByteArray png400 = BlackPng(20000, 20000);
    const QByteArray png144 = BlackPng(12000, 12000);
    ASSERT_LT(png400.size(), 100 * 1024);
    ASSERT_GT(png144.size(), 12 * 1024);
    struct Case {
        const char* name;
        PictureFormat format;
        QByteArray bytes;
        const char* reason; // part of the refusal the child reports
    } cases[] = {
        // Valid, but 400 megapixels.
        {"PNG of 400 megapixels", PictureFormat::Png, png400, "PNG: picture of 20000 x 20000 pixels exceeds the limit"},
        // Within the pixel limit, but cut: the rows left cannot fill it.
        {"PNG of 144 megapixels cut to 6 KB", PictureFormat::Png, png144.left(6 * 1024),
         "compressed data cannot hold a picture of 12000 x 12000 pixels"},
        {"JPEG of 1.5 KB declaring 12000 x 12000", PictureFormat::Jpeg, JpegDeclaring(12000, 12000),
         "compressed data cannot hold a picture of 12000 x 12000 pixels"},
        // Data enough, but its coefficients alone would take 1.2 GB.
        {"progressive CMYK JPEG declaring 12000 x 12500", PictureFormat::Jpeg, ProgressiveCmykDeclaring(12000, 12500),
         "JPEG: the picture needs more than 1024 MB of working memory"},
        {"TIFF of 9 KB declaring 20000 x 7000", PictureFormat::Tiff, TiffDeclaring(20000, 7000),
         "compressed data cannot hold a picture of 20000 x 7000 pixels"},
        // A few pixels, but 8000 samples each in one strip of the whole
        // height: libtiff's strip buffer alone would take 1 GB.
        {"JPEG-compressed TIFF of 4 x 65000 with 8000 samples per pixel", PictureFormat::Tiff,
         TiffOneStrip(4, 65000, 8000, 7), "TIFF: the picture needs more than 1024 MB of working memory"},
        {"TIFF in an unknown compression scheme", PictureFormat::Tiff, TiffOneStrip(2, 65000, 3, 17481),
         "TIFF: compression scheme 17481 is not supported"},
        {"BMP of 16 pixel bytes declaring 12000 x 12000", PictureFormat::Bmp, BmpDeclaring(12000, 12000),
         "BMP: file is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = DecodeUnderCap(c.format, c.bytes, 64 * kMiB);
        EXPECT_TRUE(got.starts_with("refused: ")) << got;
        EXPECT_NE(got.find(c.reason), std::string::npos) << got;
        // The header alone gives the same refusal.
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
                                                 std::size_t(c.bytes.size()));
        EXPECT_THROW(ReadPictureHeader(c.format, span), EPictureError);
    }
}

TEST(DecompressionBombs, ADecodeTakesLittleMoreThanItsRaster) {
    // 3000 x 2000: an 18 MB raster, decoded under a cap of 18 + 40 MB; its
    // header promises at least the raster.
    struct Case {
        PictureFormat format;
        QByteArray bytes;
    } cases[] = {
        {PictureFormat::Jpeg, EncodeJpeg(Pattern(3000, 2000), 90)},
        {PictureFormat::Png, EncodePng(Pattern(3000, 2000), 1)},
        {PictureFormat::Tiff, EncodeTiff(Pattern(3000, 2000))},
        {PictureFormat::Bmp, EncodeBmp(Pattern(3000, 2000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PictureFormatName(c.format));
        EXPECT_EQ(DecodeUnderCap(c.format, c.bytes, 58 * kMiB), "ok 3000 x 2000");
        const TPictureHeader h = ReadPictureHeader(
            c.format, {reinterpret_cast<const std::uint8_t*>(c.bytes.constData()), std::size_t(c.bytes.size())});
        EXPECT_EQ(h.Width, 3000);
        EXPECT_EQ(h.Height, 2000);
        EXPECT_GE(h.DecodeBytes, 3000 * 2000 * 3);
    }
}
