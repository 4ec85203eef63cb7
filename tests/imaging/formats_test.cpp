// The formats read by other means than the picture libraries: Windows icons
// through Qt, Photoshop documents by the own decoder and Encapsulated
// PostScript through Ghostscript. Pixels are checked against values known
// from the fixture's making and, where ImageMagick is installed, against its
// decoding of the same file.
#include "fixtures.h"
#include "app/childprocess.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace orv;
using namespace imgtest;

namespace {

// The reason a decoder gives for refusing bytes; empty when it does not.
std::string Refusal(PictureFormat f, const QByteArray& b) {
    try {
        Decode(f, b);
    } catch (const EPictureError& e) {
        return e.what();
    }
    return {};
}

std::array<int, 3> Rgb(const Bitmap24& pic, int x, int y) {
    const std::uint8_t* p = pic.Row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

} // namespace

// --- Windows icons --------------------------------------------------------

// Entries: 16 x 16, 48 x 48 and 32 x 32 of 32 bits (the largest is not the
// first), and 16 x 16 beside a PNG-compressed 256 x 256. The 48er shows a red
// left half and a half-transparent blue upper right quarter on a transparent
// rest; the PNG a green disc on transparency.
TEST(IcoFiles, TheLargestEntryIsComposedOverWhite) {
    struct Case {
        const char* file;
        int size;
        struct Probe {
            int x, y;
            std::array<int, 3> rgb;
        } probes[3];
    } cases[] = {
        {"three_sizes.ico", 48, {{5, 40, {255, 0, 0}}, {40, 5, {127, 127, 255}}, {40, 40, {255, 255, 255}}}},
        {"png_entry.ico", 256, {{128, 128, {0, 128, 0}}, {2, 2, {255, 255, 255}}, {128, 30, {0, 128, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = FixtureFile(c.file);
        const TPictureHeader h = ReadPictureHeader(PictureFormat::Ico, Bytes(bytes));
        EXPECT_EQ(h.Width, c.size);
        EXPECT_EQ(h.Height, c.size);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Ico, bytes));
        ASSERT_EQ(got.Width, c.size);
        ASSERT_EQ(got.Height, c.size);
        for (const auto& p : c.probes)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(Rgb(got, p.x, p.y)[i], p.rgb[i], 1) << p.x << "," << p.y;
        // ImageMagick numbers the entries as the file does (the largest is
        // the second in both); flattened on white it gives the same picture.
        const Bitmap24 reference = ImageMagickDecoding(FixturePath(c.file) + QStringLiteral("[1]"));
        if (reference.Empty()) continue;
        EXPECT_LE(MaxDiff(got, reference), 1);
    }
}

namespace {

void PutLe(QByteArray& b, qsizetype at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = char(v >> (8 * i));
}

// An icon of one entry holding data (a bitmap info header or a PNG).
QByteArray IconOf(const QByteArray& data) {
    QByteArray b(22, '\0');
    PutLe(b, 2, 1, 2);
    PutLe(b, 4, 1, 2);
    PutLe(b, 14, std::uint32_t(data.size()), 4);
    PutLe(b, 18, 22, 4);
    return b + data;
}

// A bitmap info header as an icon entry has it (height counting the mask rows).
QByteArray EntryHeader(std::int32_t width, std::int32_t height, int bits, int pixelBytes) {
    QByteArray h(40 + pixelBytes, '\0');
    PutLe(h, 0, 40, 4);
    PutLe(h, 4, std::uint32_t(width), 4);
    PutLe(h, 8, std::uint32_t(height * 2), 4);
    PutLe(h, 12, 1, 2);
    PutLe(h, 14, std::uint32_t(bits), 2);
    return h;
}

QByteArray PngDeclaring(std::uint32_t width, std::uint32_t height) {
    PngSpec grey;
    grey.width = grey.height = 1;
    grey.rows = {0x80};
    QByteArray png = WritePngBytes(grey);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    return png;
}

} // namespace

TEST(IcoFiles, DamagedAndForgedIconsAreRefusedWithTheirReason) {
    QByteArray outside = IconOf(EntryHeader(16, 16, 32, 16 * 16 * 4 + 64));
    PutLe(outside, 18, 1 << 20, 4);
    QByteArray cutDirectory = IconOf({});
    PutLe(cutDirectory, 4, 9, 2);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"two bytes", QByteArray(2, '\0'), "no icon directory"},
        {"no entries", QByteArray("\0\0\1\0\0\0", 6), "holds no picture"},
        {"a directory cut off", cutDirectory, "directory is cut off"},
        {"an entry outside the file", outside, "outside the file"},
        {"7 bits per pixel", IconOf(EntryHeader(4, 4, 7, 64)), "bits per pixel"},
        {"70000 pixels wide", IconOf(EntryHeader(70000, 4, 32, 64)), "exceeds the limit"},
        {"a bitmap of 8000 x 8000 in 1 KB", IconOf(EntryHeader(8000, 8000, 32, 1000)), "cannot hold a picture"},
        {"a PNG declaring 20000 x 20000", IconOf(PngDeclaring(20000, 20000)), "exceeds the limit"},
        {"a PNG of 100 bytes declaring 8000 x 8000", IconOf(PngDeclaring(8000, 8000)), "cannot hold a picture"},
        {"a PNG entry whose data is damaged", IconOf(PngDeclaring(2, 2)), "ICO: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = Refusal(PictureFormat::Ico, c.bytes);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// --- Photoshop documents ------------------------------------------------

namespace {

using Samples = std::vector<std::uint8_t>;

Samples Wide(std::initializer_list<std::uint16_t> values) { // 16-bit samples, big-endian
    Samples s;
    for (std::uint16_t v : values) s.insert(s.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    return s;
}

Samples ColourTable(std::initializer_list<std::array<std::uint8_t, 3>> colours) {
    Samples t(768, 0);
    int i = 0;
    for (const auto& c : colours) {
        t[i] = c[0], t[256 + i] = c[1], t[512 + i] = c[2];
        ++i;
    }
    return t;
}

} // namespace

// Every colour mode and depth, raw and PackBits, from documents built field
// by field; each row of the expected picture is red, green, blue per pixel.
TEST(PsdFiles, EveryColourModeAndDepthDecodes) {
    enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8, kLab = 9 };
    struct Case {
        const char* what;
        PsdSpec spec;
        std::vector<std::array<int, 3>> expected; // one row
        int tolerance = 0;
    } cases[] = {
        {"bitmap, 1 = black", {.width = 10, .height = 1, .depth = 1, .mode = kBitmap, .channels = {{0b10100000, 0b01000000}}},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
          {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}},
        {"grey, PackBits", {.width = 5, .height = 1, .mode = kGrey, .channels = {{7, 7, 7, 7, 200}}, .packBits = true},
         {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {200, 200, 200}}},
        {"duotone as its grey values", {.width = 2, .height = 1, .mode = kDuotone, .channels = {{0, 90}}},
         {{0, 0, 0}, {90, 90, 90}}},
        {"16-bit grey with alpha over white",
         {.width = 3, .height = 1, .depth = 16, .mode = kGrey, .channels = {Wide({0x8000, 0x8000, 0}), Wide({0, 0xFFFF, 0x8000})}},
         {{255, 255, 255}, {128, 128, 128}, {127, 127, 127}}},
        {"indexed with a transparent colour",
         {.width = 3, .height = 1, .mode = kIndexed, .channels = {{0, 1, 2}},
          .colourTable = ColourTable({{10, 20, 30}, {200, 0, 100}, {1, 2, 3}}), .transparentIndex = 2},
         {{10, 20, 30}, {200, 0, 100}, {255, 255, 255}}},
        {"RGB with alpha, colours already blended with white",
         {.width = 2, .height = 1, .mode = kRgb, .channels = {{255, 100}, {128, 100}, {128, 100}, {128, 255}},
          .packBits = true, .layerCount = -1},
         {{255, 128, 128}, {100, 100, 100}}},
        {"RGB with alpha said to be blended but darker than that, composed here",
         {.width = 2, .height = 1, .mode = kRgb, .channels = {{255, 0}, {0, 0}, {0, 0}, {128, 0}}, .layerCount = -1},
         {{255, 127, 127}, {255, 255, 255}}},
        {"RGB with alpha and layers, composed here",
         {.width = 2, .height = 1, .mode = kRgb, .channels = {{255, 0}, {0, 0}, {0, 255}, {128, 0}}, .layerCount = 1},
         {{255, 127, 127}, {255, 255, 255}}},
        {"16-bit RGB, PackBits",
         {.width = 2, .height = 1, .depth = 16, .mode = kRgb,
          .channels = {Wide({0xFFFF, 0x0101}), Wide({0, 0x8080}), Wide({0x1234, 0xFFFF})}, .packBits = true},
         {{255, 0, 18}, {1, 128, 255}}},
        {"CMYK, stored as 255 less the ink",
         {.width = 3, .height = 1, .mode = kCmyk, .channels = {{255, 0, 255}, {255, 255, 127}, {255, 255, 255}, {255, 255, 128}}},
         {{255, 255, 255}, {0, 255, 255}, {128, 64, 128}}},
        {"Lab: white, black, red",
         {.width = 3, .height = 1, .mode = kLab, .channels = {{255, 0, 136}, {128, 128, 208}, {128, 128, 195}}},
         {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}, 4},
        {"16-bit Lab, PackBits",
         {.width = 2, .height = 1, .depth = 16, .mode = kLab,
          .channels = {Wide({0xFFFF, 0x884B}), Wide({0x8080, 0xD0E7}), Wide({0x8080, 0xC3F6})}, .packBits = true},
         {{255, 255, 255}, {255, 0, 0}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = WritePsdBytes(c.spec);
        const TPictureHeader h = ReadPictureHeader(PictureFormat::Psd, Bytes(bytes));
        EXPECT_EQ(h.Width, c.spec.width);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Psd, bytes));
        ASSERT_EQ(got.Width, int(c.expected.size()));
        ASSERT_EQ(got.Height, 1);
        for (int x = 0; x < got.Width; ++x)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Rgb(got, x, 0)[i], c.expected[std::size_t(x)][i], c.tolerance) << "pixel " << x;
    }
}

// Documents ImageMagick wrote (RLE and raw, 8 and 16 bits, grey, RGB, CMYK,
// with and without alpha) and the hand-made indexed one, against values known
// from the source picture (a red-to-blue gradient from top to bottom with a
// green square; with alpha, its right half at alpha 127) and against
// ImageMagick's own decoding where it is installed. For the documents with
// alpha ImageMagick is no reference: it writes its colours unblended under a
// negative layer count and its reader then "unblends" them once more.
TEST(PsdFiles, DocumentsOfAnotherWriterMatchItsDecoding) {
    struct Case {
        const char* file;
        bool colour;
        bool halfTransparentRight;
    } cases[] = {
        {"rgb8.psd", true, false},  {"rgb8_raw.psd", true, false}, {"rgb16.psd", true, false},
        {"gray8.psd", false, false}, {"gray16.psd", false, false}, {"cmyk8.psd", true, false},
        {"rgba8.psd", true, true},  {"cmyka8.psd", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Psd, FixtureFile(c.file)));
        ASSERT_EQ(got.Width, 40);
        ASSERT_EQ(got.Height, 30);
        if (c.colour) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(Rgb(got, 10, 10)[i], (std::array{0, 200, 0})[i], 2);
            const std::array<int, 3> topRight = c.halfTransparentRight ? std::array{255, 128, 128} : std::array{255, 0, 0};
            const std::array<int, 3> bottomRight = c.halfTransparentRight ? std::array{128, 128, 255} : std::array{0, 0, 255};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(Rgb(got, 30, 0)[i], topRight[i], 2);
                EXPECT_NEAR(Rgb(got, 38, 29)[i], bottomRight[i], 2);
            }
        }
        if (c.halfTransparentRight) continue;
        const Bitmap24 reference = ImageMagickDecoding(FixturePath(c.file) + QStringLiteral("[0]"));
        if (!reference.Empty()) {
            EXPECT_LE(MaxDiff(got, reference), 1);
        }
    }
    // ImageMagick's own indexed documents are broken; this one is built here.
    orvtest::TempHome home;
    const PsdSpec indexed{.width = 4, .height = 2, .mode = 2, .channels = {{0, 1, 2, 3, 3, 2, 1, 0}}, .packBits = true,
                          .colourTable = ColourTable({{10, 20, 30}, {200, 0, 100}, {1, 2, 3}, {255, 255, 0}})};
    const QString path = home.File("indexed.psd");
    orvtest::WriteFileBytes(path, WritePsdBytes(indexed));
    const Bitmap24 got = Decode(PictureFormat::Psd, WritePsdBytes(indexed));
    EXPECT_EQ(Rgb(got, 3, 0), (std::array{255, 255, 0}));
    const Bitmap24 reference = ImageMagickDecoding(path + QStringLiteral("[0]"));
    if (!reference.Empty()) {
        EXPECT_EQ(MaxDiff(got, reference), 0);
    }
}

TEST(PsdFiles, DamagedForgedAndUnsupportedDocumentsAreRefusedWithTheirReason) {
    const PsdSpec rgb{.width = 4, .height = 2, .mode = 3, .channels = {Samples(8, 10), Samples(8, 20), Samples(8, 30)},
                      .packBits = true};
    const QByteArray good = WritePsdBytes(rgb);
    const auto with = [&](qsizetype at, std::initializer_list<std::uint8_t> bytes, QByteArray b) {
        for (std::uint8_t v : bytes) b[at++] = char(v);
        return b;
    };
    const auto sized = [&](std::uint32_t w, std::uint32_t h, bool packBits) {
        QByteArray b = WritePsdBytes({.width = 4, .height = 2, .mode = 3,
                                      .channels = {Samples(8, 1), Samples(8, 2), Samples(8, 3)}, .packBits = packBits});
        return with(14, {std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h),
                         std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)}, b);
    };
    const qsizetype compression = 26 + 4 + 4 + 4; // after three empty sections
    // The first row's data: a literal of 128 bytes claimed in a row of 4.
    QByteArray damagedRow = good;
    damagedRow[compression + 2 + 2 * 6] = char(0x7F);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"no signature", "8BPX" + good.mid(4), "no 8BPS signature"},
        {"the large document format", with(4, {0, 2}, good), "version 2"},
        {"no channels", with(12, {0, 0}, good), "0 channels"},
        {"32 bits a sample", with(22, {0, 32}, good), "32 bits a sample"},
        {"multichannel", with(24, {0, 7}, good), "colour mode 7"},
        {"RGB of two channels", WritePsdBytes({.width = 4, .height = 2, .mode = 3, .channels = {Samples(8), Samples(8)}}),
         "only 2 channels"},
        {"indexed without its colours", WritePsdBytes({.width = 4, .height = 2, .mode = 2, .channels = {Samples(8)}}),
         "colour table"},
        {"ZIP-compressed", with(compression, {0, 2}, good), "ZIP-compressed"},
        {"cut in the header", good.left(20), "no 8BPS signature"},
        {"cut in the row lengths", good.left(compression + 5), "row lengths"},
        {"cut in the rows", good.left(good.size() - 2), "cut off"},
        {"raw rows a few bytes short",
         WritePsdBytes({.width = 4, .height = 2, .mode = 1, .channels = {Samples(8, 9)}}).chopped(3), "cut off"},
        {"a damaged row", damagedRow, "damaged"},
        {"60000 x 60000", sized(60000, 60000, true), "exceeds the limit"},
        {"PackBits of no bytes declaring 12000 x 12000",
         sized(12000, 12000, true).left(compression + 2) + QByteArray(2 * 3 * 12000, '\0'), "cannot hold a picture"},
        {"raw data of a few bytes declaring 3000 x 2000", sized(3000, 2000, false), "cannot hold a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = Refusal(PictureFormat::Psd, c.bytes);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// --- Encapsulated PostScript ----------------------------------------------

namespace {

bool HaveGhostscript() { return !FindProgram(QStringLiteral("gs")).isEmpty(); }

// Red left half, blue right half of a 40 x 20 box at (10, 20); it prints to
// standard output on the way.
QByteArray Eps(const char* boundingBox, const char* trailer = "") {
    return QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ") + boundingBox +
           "\n%%EndComments\n"
           "(gedruckt) print flush (noch mehr) =\n"
           "1 0 0 setrgbcolor 10 20 20 20 rectfill\n"
           "0 0 1 setrgbcolor 30 20 20 20 rectfill\n"
           "showpage\n" +
           trailer + "%%EOF\n";
}

// A DOS-binary EPS: its header, the PostScript and a TIFF preview.
QByteArray DosEps(const QByteArray& ps, const QByteArray& tiff) {
    QByteArray b(30, '\0');
    const auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = char(0xC5), b[1] = char(0xD0), b[2] = char(0xD3), b[3] = char(0xC6);
    put(4, 30);
    put(8, std::uint32_t(ps.size()));
    put(20, tiff.isEmpty() ? 0 : std::uint32_t(30 + ps.size()));
    put(24, std::uint32_t(tiff.size()));
    b[28] = b[29] = char(0xFF); // no checksum
    return b + ps + tiff;
}

// Ghostscript's own PNG of the same file with the same settings.
Bitmap24 GhostscriptPng(const QString& eps) {
    const QString png = eps + QStringLiteral(".png");
    if (Run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                   QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"), QStringLiteral("-r72"),
                                   QStringLiteral("-dTextAlphaBits=4"), QStringLiteral("-dGraphicsAlphaBits=4"),
                                   QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-sOutputFile=") + png, eps}) != 0)
        return {};
    QFile f(png);
    f.open(QIODevice::ReadOnly);
    return Decode(PictureFormat::Png, f.readAll());
}

// Sets ORV_GHOSTSCRIPT for one test.
struct GhostscriptChoice {
    explicit GhostscriptChoice(const char* program) { qputenv("ORV_GHOSTSCRIPT", program); }
    ~GhostscriptChoice() { qunsetenv("ORV_GHOSTSCRIPT"); }
};

} // namespace

TEST(EpsFiles, RenderedAtTheBoundingBoxWithPrintedTextKeptApart) {
    if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    orvtest::TempHome home;
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"the box in the header", Eps("10 20 50 40")},
        {"the box in the trailer", Eps("(atend)", "%%Trailer\n%%BoundingBox: 10 20 50 40\n")},
        {"a DOS-binary file", DosEps(Eps("10 20 50 40"), EncodeTiff(Pattern(3, 3)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPictureHeader h = ReadPictureHeader(PictureFormat::Eps, Bytes(c.bytes));
        EXPECT_EQ(h.Width, 40);
        EXPECT_EQ(h.Height, 20);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Eps, c.bytes));
        ASSERT_EQ(got.Width, 40);
        ASSERT_EQ(got.Height, 20);
        EXPECT_EQ(Rgb(got, 5, 10), (std::array{255, 0, 0}));
        EXPECT_EQ(Rgb(got, 35, 10), (std::array{0, 0, 255}));
    }
    const QString path = home.File("zwei.eps");
    orvtest::WriteFileBytes(path, Eps("10 20 50 40"));
    EXPECT_EQ(MaxDiff(Decode(PictureFormat::Eps, Eps("10 20 50 40")), GhostscriptPng(path)), 0);
    // Through the container and its extension, as the import and the viewer load it.
    TOrvDIBImage image;
    EXPECT_EQ(image.LoadFromFile(path), 0);
    EXPECT_EQ(image.Width(), 40);
}

TEST(EpsFiles, WithoutGhostscriptOnlyATiffPreviewServes) {
    const GhostscriptChoice missing("/nonexistent/gs");
    const Bitmap24 preview = Pattern(7, 5);
    EXPECT_EQ(Decode(PictureFormat::Eps, DosEps(Eps("0 0 70 50"), EncodeTiff(preview))), preview);
    const std::string reason = Refusal(PictureFormat::Eps, Eps("0 0 70 50"));
    EXPECT_NE(reason.find("Ghostscript (gs) is not installed"), std::string::npos) << reason;
}

// Refusals, each with its reason; the size is checked before Ghostscript
// runs (a program that is not there shows that it was never needed).
TEST(EpsFiles, DamagedForgedAndHostileFilesAreRefused) {
    orvtest::TempHome home;
    const QByteArray escape = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(" +
                              home.File("entkommen.txt").toUtf8() +
                              ") (w) file dup (x) writestring closefile showpage\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
        bool needsGhostscript;
    } cases[] = {
        {"no bounding box", "%!PS-Adobe-3.0 EPSF-3.0\nshowpage\n", "no %%BoundingBox", false},
        {"a box of words", Eps("a b c d"), "holds no four numbers", false},
        {"an empty box", Eps("10 10 10 50"), "no pixels", false},
        {"70000 points wide", Eps("0 0 70000 10"), "exceeds the limit", false},
        {"20000 x 20000 points", Eps("0 0 20000 20000"), "exceeds the limit", false},
        {"no PostScript", "GIF89a", "does not begin with %!", false},
        {"a DOS header pointing outside the file", DosEps(Eps("0 0 5 5"), {}).left(40), "outside", false},
        {"a PostScript error", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnosuchoperator\n",
         "cannot render the file: Error: /undefined in nosuchoperator", true},
        {"writing a file", escape, "cannot render the file: Error: /invalidfileaccess", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsGhostscript && !HaveGhostscript()) continue;
        std::optional<GhostscriptChoice> missing;
        if (!c.needsGhostscript) missing.emplace("/nonexistent/gs");
        const std::string reason = Refusal(PictureFormat::Eps, c.bytes);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    EXPECT_FALSE(QFile::exists(home.File("entkommen.txt"))) << "Ghostscript ran without -dSAFER";
}
