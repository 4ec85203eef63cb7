// The formats read by other means than the picture libraries: Windows icons
// through Qt, Photoshop documents by the own decoder and Encapsulated
// PostScript through Ghostscript. Pixels are checked against values known
// from the fixture's making and, where ImageMagick is installed, against its
// decoding of the same file.
#include "fixtures.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace imgtest;

namespace {

std::span<const std::uint8_t> Bytes(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

Bitmap24 Decode(PictureFormat f, const QByteArray& b) {
    Bitmap24 out;
    DecodePicture(f, Bytes(b), out);
    return out;
}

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
        {"bitmap, 1 = black", {10, 1, 1, kBitmap, {{0b10100000, 0b01000000}}},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
          {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}},
        {"grey, PackBits", {5, 1, 8, kGrey, {{7, 7, 7, 7, 200}}, true},
         {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {200, 200, 200}}},
        {"duotone as its grey values", {2, 1, 8, kDuotone, {{0, 90}}}, {{0, 0, 0}, {90, 90, 90}}},
        {"16-bit grey with alpha over white", {3, 1, 16, kGrey, {Wide({0x8000, 0x8000, 0}), Wide({0, 0xFFFF, 0x8000})}},
         {{255, 255, 255}, {128, 128, 128}, {127, 127, 127}}},
        {"indexed with a transparent colour",
         {3, 1, 8, kIndexed, {{0, 1, 2}}, false, ColourTable({{10, 20, 30}, {200, 0, 100}, {1, 2, 3}}), 2},
         {{10, 20, 30}, {200, 0, 100}, {255, 255, 255}}},
        {"RGB with alpha, colours already blended with white",
         {2, 1, 8, kRgb, {{255, 100}, {128, 100}, {128, 100}, {128, 255}}, true, {}, -1, -1},
         {{255, 128, 128}, {100, 100, 100}}},
        {"RGB with alpha said to be blended but darker than that, composed here",
         {2, 1, 8, kRgb, {{255, 0}, {0, 0}, {0, 0}, {128, 0}}, false, {}, -1, -1}, {{255, 127, 127}, {255, 255, 255}}},
        {"RGB with alpha and layers, composed here",
         {2, 1, 8, kRgb, {{255, 0}, {0, 0}, {0, 255}, {128, 0}}, false, {}, -1, 1}, {{255, 127, 127}, {255, 255, 255}}},
        {"16-bit RGB, PackBits", {2, 1, 16, kRgb, {Wide({0xFFFF, 0x0101}), Wide({0, 0x8080}), Wide({0x1234, 0xFFFF})}, true},
         {{255, 0, 18}, {1, 128, 255}}},
        {"CMYK, stored as 255 less the ink",
         {3, 1, 8, kCmyk, {{255, 0, 255}, {255, 255, 127}, {255, 255, 255}, {255, 255, 128}}},
         {{255, 255, 255}, {0, 255, 255}, {128, 64, 128}}},
        {"Lab: white, black, red", {3, 1, 8, kLab, {{255, 0, 136}, {128, 128, 208}, {128, 128, 195}}},
         {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}, 4},
        {"16-bit Lab, PackBits",
         {2, 1, 16, kLab, {Wide({0xFFFF, 0x884B}), Wide({0x8080, 0xD0E7}), Wide({0x8080, 0xC3F6})}, true},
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
        if (!reference.Empty()) EXPECT_LE(MaxDiff(got, reference), 1);
    }
    // ImageMagick's own indexed documents are broken; this one is built here.
    orvtest::TempHome home;
    PsdSpec indexed{4, 2, 8, 2, {{0, 1, 2, 3, 3, 2, 1, 0}}, true,
                    ColourTable({{10, 20, 30}, {200, 0, 100}, {1, 2, 3}, {255, 255, 0}})};
    const QString path = home.File("indexed.psd");
    orvtest::WriteFileBytes(path, WritePsdBytes(indexed));
    const Bitmap24 got = Decode(PictureFormat::Psd, WritePsdBytes(indexed));
    EXPECT_EQ(Rgb(got, 3, 0), (std::array{255, 255, 0}));
    const Bitmap24 reference = ImageMagickDecoding(path + QStringLiteral("[0]"));
    if (!reference.Empty()) EXPECT_EQ(MaxDiff(got, reference), 0);
}
