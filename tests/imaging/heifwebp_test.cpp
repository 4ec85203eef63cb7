// HEIC, AVIF and WebP pictures: the fixtures of tests/data/pictures decoded
// against the picture they were made from and against the libraries' own
// command-line decoders, transparency on white, and the refusal of damaged
// and oversized files before any pixel memory is taken.
#include "fixtures.h"
#include "imaging/picturecodecs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace orv;
using namespace imgtest;

namespace {

// The HEIC fixtures are coded at 10 bits a channel, the AVIF one at 8.
struct Fixture {
    const char* file;
    PictureFormat format;
    bool halfTransparent; // the right half at alpha 127
    const char* tool;     // the library's own decoder, writing PNG
};

const Fixture kFixtures[] = {
    {"rgb.heic", PictureFormat::Heif, false, "heif-convert"},
    {"rgba.heic", PictureFormat::Heif, true, "heif-convert"},
    {"rgb.avif", PictureFormat::Avif, false, "heif-convert"},
    {"rgb.webp", PictureFormat::Webp, false, "dwebp"},
    {"rgba.webp", PictureFormat::Webp, true, "dwebp"},
};

// The expected colour of the picture the fixtures were made from (see the
// README there): red at the top to blue at the bottom, a green square at
// 5..14; on a half-transparent right half each channel halfway to white.
void Expected(int x, int y, bool halfTransparent, std::uint8_t* bgr) {
    const double t = y / 29.0;
    int r = int(255 * (1 - t) + 0.5), g = 0, b = int(255 * t + 0.5);
    if (x >= 5 && x <= 14 && y >= 5 && y <= 14) r = 0, g = 200, b = 0;
    if (halfTransparent && x >= 20) r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;
    bgr[0] = std::uint8_t(b), bgr[1] = std::uint8_t(g), bgr[2] = std::uint8_t(r);
}

Bitmap24 Decoded(const Fixture& f) {
    Bitmap24 out;
    DecodePicture(f.format, Bytes(FixtureFile(f.file)), out);
    return out;
}

// Replaces the 32-bit big-endian words that follow every occurrence of tag
// (skipping skip bytes after it) with the values given.
QByteArray Patched(QByteArray b, const QByteArray& tag, int skip, std::initializer_list<std::uint32_t> words) {
    for (qsizetype at = b.indexOf(tag); at >= 0; at = b.indexOf(tag, at + 1)) {
        qsizetype p = at + tag.size() + skip;
        for (std::uint32_t w : words)
            for (int i = 3; i >= 0; --i) b[p++] = char((w >> (8 * i)) & 0xFF);
    }
    return b;
}

std::string Refusal(PictureFormat format, const QByteArray& bytes) {
    Bitmap24 out;
    try {
        DecodePicture(format, Bytes(bytes), out);
    } catch (const EPictureError& e) {
        EXPECT_TRUE(out.Empty()) << "a refused header must leave the raster alone";
        return e.what();
    }
    return "decoded";
}

} // namespace

TEST(HeifWebpFiles, TheTableFindsThemByExtensionPrefixAndSignature) {
    const struct {
        const char* path;
        PictureFormat format;
        const char* prefix;
    } cases[] = {{"/a/Foto.HEIC", PictureFormat::Heif, "hei"},
                 {"/a/b.heif", PictureFormat::Heif, "hei"},
                 {"/a/b.avif", PictureFormat::Avif, "avi"},
                 {"/a/b.webp", PictureFormat::Webp, "web"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PictureFormatFromPath(QString::fromLatin1(c.path)), c.format);
        EXPECT_EQ(StoredPicturePrefix(QString::fromLatin1(c.path)), QByteArray(c.prefix) + "|");
        EXPECT_EQ(PictureFormatFromPrefix(QString::fromLatin1(c.prefix)), c.format);
        EXPECT_TRUE(HasPictureDecoder(c.format));
    }
    for (const Fixture& f : kFixtures) {
        const QByteArray b = FixtureFile(f.file);
        EXPECT_TRUE(StartsLikePicture(f.format, Bytes(b).first(kSignatureBytes))) << f.file;
        EXPECT_FALSE(StartsLikePicture(f.format, Bytes(FixtureFile("rgb8.psd")).first(kSignatureBytes))) << f.file;
    }
}

TEST(HeifWebpFiles, DecodeToTheirPictureWithTransparencyOnWhite) {
    // Lossy coding with halved chroma blurs colours at the square's edges and
    // shifts saturated reds and blues elsewhere (WebP's most, at quality 90):
    // pixels two away from an edge stay within 40 steps of what was coded,
    // far below what a swapped channel or a shifted row would give.
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const Bitmap24 pic = Decoded(f);
        ASSERT_EQ(pic.Width, 40);
        ASSERT_EQ(pic.Height, 30);
        const TPictureHeader h = ReadPictureHeader(f.format, Bytes(FixtureFile(f.file)));
        EXPECT_EQ(h.Width, 40);
        EXPECT_EQ(h.Height, 30);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool nearEdge = (std::abs(x - 5) < 2 || std::abs(x - 14) < 2 || std::abs(x - 20) < 2) ||
                                      (std::abs(y - 5) < 2 || std::abs(y - 14) < 2);
                if (nearEdge) continue;
                std::uint8_t want[3];
                Expected(x, y, f.halfTransparent, want);
                for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(pic.Row(y)[3 * x + i] - want[i]));
            }
        EXPECT_LE(worst, 40);
    }
}

TEST(HeifWebpFiles, MatchTheLibrariesOwnDecoders) {
    // heif-convert and dwebp decode with the same libraries; their PNG,
    // flattened on white by our PNG reader, differs by rounding at most
    // (tolerance 2 steps).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int compared = 0;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const QString png = dir.filePath(QString::fromLatin1(f.file) + ".png");
        const QStringList args = QString::fromLatin1(f.tool) == "dwebp"
                                     ? QStringList{FixturePath(f.file), "-o", png}
                                     : QStringList{FixturePath(f.file), png};
        if (imgtest::Run(QString::fromLatin1(f.tool), args) != 0) continue;
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Bitmap24 reference;
        DecodePicture(PictureFormat::Png, Bytes(file.readAll()), reference);
        EXPECT_LE(MaxDiff(Decoded(f), reference), 2);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "neither heif-convert (libheif-examples) nor dwebp (webp) is installed";
}

TEST(HeifWebpFiles, DamagedAndOversizedFilesAreRefusedWithTheirReason) {
    const QByteArray heic = FixtureFile("rgb.heic");
    // One byte changed in the item locations: the alpha's coded stream then
    // declares 24681 x 27759 pixels, which took 4 GB before being refused.
    QByteArray heicForged = FixtureFile("rgba.heic");
    heicForged[196] = 7;
    const QByteArray webp = FixtureFile("rgba.webp"); // lossless: its size sits in the VP8L header
    QByteArray webpHuge = webp;
    // VP8L: 14 bits width - 1, 14 bits height - 1, alpha, version; 16384 x 16384.
    const std::uint32_t bits = 16383u | (16383u << 14) | (1u << 28);
    for (int i = 0; i < 4; ++i) webpHuge[21 + i] = char((bits >> (8 * i)) & 0xFF);
    const struct {
        const char* what;
        PictureFormat format;
        QByteArray bytes;
        const char* reason;
        bool inHeader = true; // refused by the header check already
    } cases[] = {
        {"HEIC 20000 x 20000", PictureFormat::Heif, Patched(heic, "ispe", 4, {20000, 20000}), "exceeds the limit"},
        {"HEIC 70000 x 70000", PictureFormat::Heif, Patched(heic, "ispe", 4, {70000, 70000}), "exceeds the limit"},
        {"HEIC coding a larger alpha", PictureFormat::Heif, heicForged, "exceeds the maximum image size", false},
        {"HEIC without boxes", PictureFormat::Heif, heic.left(24) + QByteArray(64, 'x'), "HEIF: the file is damaged"},
        {"AVIF given a WebP", PictureFormat::Avif, webp, "AVIF: the file is damaged"},
        {"WebP 16384 x 16384", PictureFormat::Webp, webpHuge, "exceeds the limit"},
        {"WebP header cut", PictureFormat::Webp, webp.left(20), "WebP: the file ends before"},
        {"WebP given a HEIC", PictureFormat::Webp, heic, "WebP: the file is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Refusal(c.format, c.bytes).find(c.reason), std::string::npos) << Refusal(c.format, c.bytes);
        if (c.inHeader) EXPECT_THROW(ReadPictureHeader(c.format, Bytes(c.bytes)), EPictureError);
        // Beyond the limits a picture is refused as too large, not as damaged.
        if (std::string(c.reason) == "exceeds the limit") {
            try {
                ReadPictureHeader(c.format, Bytes(c.bytes));
                ADD_FAILURE() << "header accepted";
            } catch (const EPictureError& e) {
                EXPECT_EQ(e.Kind(), EPictureError::TKind::TooLarge);
            }
        }
    }
}

// A HEIC whose "iden" item refers to an image that is missing (a fuzzing
// find): libheif aborts on its own assertion while decoding. Only the helper
// program dies of it; the picture is refused here with that reason.
TEST(HeifWebpFiles, CallerSurvivesTheDecoderCrashing) {
    const QByteArray file = FixtureFile("crashing-iden.heic");
    ASSERT_FALSE(file.isEmpty());
    Bitmap24 pic;
    try {
        DecodePicture(PictureFormat::Heif, Bytes(file), pic);
        ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
        EXPECT_EQ(e.Kind(), EPictureError::TKind::ProgramFailed);
        EXPECT_NE(std::string(e.what()).find("abgestürzt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(pic.Empty());
}
