// Windows metafiles and enhanced metafiles, written here record by record:
// where the shapes land under each mapping, the object table's numbering,
// saved states, bitmaps, paths and text, and the refusal of damaged and
// oversized files.
#include "fixtures.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace orv;
using namespace imgtest;

namespace {

// Writes the low byte first and keeps just the low 16 bits, so negative values come out in two's
// complement: -32000 becomes 0x8300, stored as 00 83.
void Put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Takes 64 bits so that unsigned values such as 0x9AC6CDD7 or 0x80000008 and negative coordinates
// can both be passed; only the low 32 bits are written, low word first.
void Put32(QByteArray& b, std::int64_t v) {
    Put16(b, int(v & 0xFFFF));
    Put16(b, int((v >> 16) & 0xFFFF));
}

// A colour as the files store it: red, green, blue, zero.
std::uint32_t Ref(int r, int g, int b) { return std::uint32_t(r | (g << 8) | (b << 16)); }

// A Windows metafile from records of 16-bit words.
struct Wmf {
    // Grows by appending: Rec returns the object itself, so a drawing is one chain of calls in
    // playback order. File wraps the result without changing it.
    QByteArray records;
    int maxRecord = 0;
    // function, then the parameter words as the file stores them.
    Wmf& Rec(int function, std::vector<int> words, const QByteArray& tail = {}) {
        // Record sizes are counted in whole words, so an odd tail gets one zero byte.
        QByteArray padded = tail;
        if (padded.size() % 2) padded.append('\0');
        // The 3 stands for the record's own head: two words of size and one of function. Rect,
        // with four parameter words, gives 7.
        const int size = 3 + int(words.size()) + int(padded.size() / 2);
        // The file header states the longest record in words, so the maximum is kept as records
        // are added.
        maxRecord = std::max(maxRecord, size);
        Put32(records, size);
        Put16(records, function);
        for (int w : words) Put16(records, w);
        records.append(padded);
        return *this;
    }
    // The two words of a colour, low first.
    static std::vector<int> Colour(std::uint32_t c) { return {int(c & 0xFFFF), int(c >> 16)}; }
    // The parameter words are style (0 is solid), the two colour words and an unused hatch.
    Wmf& SolidBrush(std::uint32_t c) { return Rec(0x02FC, {0, int(c & 0xFFFF), int(c >> 16), 0}); }
    // Style 5 is the null pen: shapes drawn with it get no outline, so only the brush colours
    // pixels. Width and colour are zero because they play no part.
    Wmf& NullPen() { return Rec(0x02FA, {5, 0, 0, 0, 0}); }
    // The index is a slot of the object table, not a creation count. Creation records carry no
    // index, so the caller has to work out the slot: the first object gets 0, and later ones the
    // lowest that is free.
    Wmf& Select(int i) { return Rec(0x012D, {i}); }
    Wmf& Delete(int i) { return Rec(0x01F0, {i}); }
    // Metafile records store parameters in the reverse of the call's order, hence bottom, right,
    // top, left.
    Wmf& Rect(int l, int t, int r, int b) { return Rec(0x041B, {b, r, t, l}); }
    // Two records, origin then extent, each with the vertical value first.
    Wmf& Window(int x, int y, int w, int h) { return Rec(0x020B, {y, x}).Rec(0x020C, {h, w}); }

    // Builds the optional 22-byte placeable header, the 18-byte standard header, the records and
    // the end record. With placeable false the box and inch arguments are not written at all, and
    // the picture's size has to come from the records.
    QByteArray File(int l, int t, int r, int b, int inch, int objects, bool placeable = true) const {
        QByteArray f;
        if (placeable) {
            QByteArray p;
            Put32(p, 0x9AC6CDD7);
            Put16(p, 0);
            for (int v : {l, t, r, b, inch}) Put16(p, v);
            Put32(p, 0);
            int sum = 0;
            // The checksum is the XOR of the ten words before it. The casts to unsigned bytes
            // matter: a negative char would be sign-extended and spoil the high byte.
            for (int i = 0; i < 20; i += 2) sum ^= std::uint8_t(p[i]) | (std::uint8_t(p[i + 1]) << 8);
            Put16(p, sum);
            f += p;
        }
        Put16(f, 1);
        Put16(f, 9);
        Put16(f, 0x0300);
        // The size is in words and covers the standard header, the records and the 6-byte end
        // record, but not the placeable header. A single Rect of 14 bytes gives (18 + 14 + 6) / 2
        // = 19.
        Put32(f, (18 + records.size() + 6) / 2);
        Put16(f, objects);
        Put32(f, maxRecord);
        Put16(f, 0);
        f += records;
        Put32(f, 3); // end record
        Put16(f, 0);
        return f;
    }
};

// An enhanced metafile from records of 32-bit fields.
struct Emf {
    QByteArray records;
    // Counts the drawing records; File adds 2 for the header and end records, which do not pass
    // through Rec.
    int count = 0;
    // Unlike in a Windows metafile, the size is in bytes, includes the 8 bytes of type and size,
    // and must be a multiple of four. Rect, with four fields, gives 24.
    Emf& Rec(std::uint32_t type, std::vector<std::int64_t> fields, const QByteArray& tail = {}) {
        QByteArray padded = tail;
        while (padded.size() % 4) padded.append('\0');
        Put32(records, type);
        Put32(records, 8 + 4 * std::int64_t(fields.size()) + padded.size());
        for (std::int64_t v : fields) Put32(records, v);
        records.append(padded);
        ++count;
        return *this;
    }
    // Here the record names its own slot. Index 0 stands for the metafile itself, so the tests
    // number their objects from 1.
    Emf& SolidBrush(int index, std::uint32_t c) { return Rec(39, {index, 0, c, 0}); }
    // An index with the top bit set means a stock object instead of a table slot; 0x80000008 is
    // the null pen, so NullPen takes no slot.
    Emf& Select(std::int64_t index) { return Rec(37, {index}); }
    Emf& NullPen() { return Select(0x80000008); }
    Emf& Rect(int l, int t, int r, int b) { return Rec(43, {l, t, r, b}); }

    // A frame in hundredths of a millimetre on a reference device of 96 dpi.
    QByteArray File(int frameRight, int frameBottom, int handles) const {
        QByteArray f;
        // The fixed parts are the 88-byte header (22 fields of four bytes, listed below) and the
        // 20-byte end record.
        const std::int64_t total = 88 + records.size() + 20;
        // Bounds are inclusive device pixels, the frame is in hundredths of a millimetre: a frame
        // 2540 wide gives 2540 x 96 / 2540 - 1 = 95 as its right bound. The last four fields are
        // the device, 1920 x 1080 pixels on 508 x 286 mm; 508 mm is 20 inches, hence 96 dpi. The
        // handle count is a 16-bit field followed by a reserved one, so writing it as 32 bits
        // leaves the latter zero.
        for (std::int64_t v : {std::int64_t(1), std::int64_t(88), std::int64_t(0), std::int64_t(0),
                               std::int64_t(frameRight) * 96 / 2540 - 1, std::int64_t(frameBottom) * 96 / 2540 - 1,
                               std::int64_t(0), std::int64_t(0), std::int64_t(frameRight), std::int64_t(frameBottom),
                               std::int64_t(0x464D4520), std::int64_t(0x10000), total, std::int64_t(count + 2),
                               std::int64_t(handles), std::int64_t(0), std::int64_t(0), std::int64_t(0),
                               std::int64_t(1920), std::int64_t(1080), std::int64_t(508), std::int64_t(286)})
            Put32(f, v);
        f += records;
        for (std::int64_t v : {14, 20, 0, 16, 20}) Put32(f, v);
        return f;
    }
};

// A 2 x 2 bitmap as metafiles embed it (no file header): red, green on top,
// blue, black below.
QByteArray Dib2x2() {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.pixels = PackBmpRows(2, 2, 24, false, [](int x, int y) -> std::uint32_t {
        // Packed as blue, green, red from the low byte up.
        static constexpr std::uint32_t kRgb[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0x000000}};
        return kRgb[y][x];
    });
    // Drops the 14-byte file header, leaving the information header and the pixels, which is the
    // form the bitmap records carry.
    return WriteBmpBytes(spec).mid(14);
}

struct Probe {
    int x, y;
    std::uint32_t rgb; // 0xRRGGBB
};

// Rows hold blue, green, red; the result has red on top. Ref has red in the low byte instead, so
// red is 0x0000FF in a record and 0xFF0000 in a probe.
std::uint32_t At(const Bitmap24& pic, int x, int y) {
    const std::uint8_t* p = pic.Row(y) + 3 * x;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Uses EXPECT so that one wrong pixel does not hide the others. Coordinates are not checked
// against the picture, so its size has to be known before the call.
void ExpectProbes(const Bitmap24& pic, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(At(pic, p.x, p.y), p.rgb) << "at " << p.x << ", " << p.y;
}

constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

} // namespace

// A placeable file of 1440 x 720 units at 1440 per inch is 96 x 48 pixels;
// each case draws with solid brushes and no pen, so the edges are exact.
TEST(WmfDecoder, ShapesLandWhereTheMappingPutsThem) {
    // In the placeable box 1440 units cover 96 pixels, so 15 units make a pixel; a coordinate of
    // 720 is pixel 48.
    const std::uint32_t red = Ref(255, 0, 0), green = Ref(0, 255, 0), blue = Ref(0, 0, 255);
    struct Case {
        const char* name;
        Wmf wmf;
        std::vector<Probe> probes;
    };
    std::vector<Case> cases;
    cases.push_back({"rectangle in the placeable box", Wmf().NullPen().Select(0).SolidBrush(red).Select(1).Rect(0, 0, 720, 720),
                     {{10, 10, kRed}, {47, 47, kRed}, {49, 10, kWhite}, {90, 40, kWhite}}});
    // The window of 200 x 100 units from (100, 100) fills 96 x 48 pixels, 0.48 pixels per unit.
    // The rectangle from (200, 150) therefore starts at (48, 24) and reaches the far corner.
    cases.push_back({"window stretched over the picture",
                     Wmf().Window(100, 100, 200, 100).NullPen().Select(0).SolidBrush(blue).Select(1).Rect(200, 150, 300, 200),
                     {{50, 30, kBlue}, {95, 47, kBlue}, {40, 30, kWhite}, {50, 20, kWhite}}});
    // Record 0x0538 holds two polygons of four points each. The inner square covers pixels 12 to
    // 36, and a ray from (24, 24) crosses one edge of each square: two crossings, an even number,
    // so the point stays empty.
    cases.push_back({"a hole by the alternate fill rule",
                     Wmf().NullPen().Select(0).SolidBrush(green).Select(1)
                         .Rec(0x0538, {2, 4, 4, 0, 0, 720, 0, 720, 720, 0, 720, 180, 180, 540, 180, 540, 540, 180, 540}),
                     {{4, 4, kGreen}, {24, 24, kWhite}, {44, 4, kGreen}}});
    // The same polygons after the fill mode is set to 2, winding. Both squares run in the same
    // direction, so the winding number at the centre is 2, not zero, and the point is filled.
    cases.push_back({"no hole by the winding rule",
                     Wmf().NullPen().Select(0).SolidBrush(green).Select(1).Rec(0x0106, {2})
                         .Rec(0x0538, {2, 4, 4, 0, 0, 720, 0, 720, 720, 0, 720, 180, 180, 540, 180, 540, 540, 180, 540}),
                     {{4, 4, kGreen}, {24, 24, kGreen}}});
    // Slots: pen 0, red 1, green 2; deleting 1 frees it for blue.
    cases.push_back({"a new object takes the lowest free slot",
                     Wmf().NullPen().Select(0).SolidBrush(red).SolidBrush(green).Delete(1).SolidBrush(blue).Select(1)
                         .Rect(0, 0, 1440, 720),
                     {{50, 20, kBlue}}});
    // Slot 1 is red and slot 2 green. Red is selected when 0x001E saves the state, green
    // afterwards; 0x0127 with -1 goes back to the latest saved state.
    cases.push_back({"restoring a saved state brings its brush back",
                     Wmf().NullPen().Select(0).SolidBrush(red).SolidBrush(green).Select(1).Rec(0x001E, {}).Select(2)
                         .Rec(0x0127, {-1}).Rect(0, 0, 1440, 720),
                     {{50, 20, kRed}}});
    // The reader has to step over the record by its stated size, 3 + 5 = 8 words, or the rectangle
    // after it would be lost.
    cases.push_back({"an unknown record is passed over",
                     Wmf().NullPen().Select(0).SolidBrush(red).Select(1).Rec(0x0999, {1, 2, 3, 4, 5}).Rect(0, 0, 1440, 720),
                     {{50, 20, kRed}}});
    // The circle has its centre at pixel (48, 24) and a radius of 24. From the right,
    // counter-clockwise to the top, leaves the upper right quarter; a clockwise reading would fill
    // the other three and fail all the probes.
    cases.push_back({"a pie runs counter-clockwise from its start to its end",
                     Wmf().NullPen().Select(0).SolidBrush(blue).Select(1)
                         .Rec(0x081A, {0, 720, 360, 1440, 720, 1080, 0, 360}), // end above, start right of the centre
                     {{60, 16, kBlue}, {36, 32, kWhite}, {60, 32, kWhite}}});
    // The pen is 90 units, 6 pixels, wide and the line runs at y = 24, so it covers about 21 to
    // 27. The probe at 22 would be missed by a line one pixel wide.
    cases.push_back({"a line of a wide pen",
                     Wmf().Rec(0x02FA, {0, 90, 0, int(red & 0xFFFF), int(red >> 16)}).Select(0)
                         .Rec(0x0214, {360, 0}).Rec(0x0213, {360, 1440}),
                     {{50, 24, kRed}, {50, 22, kRed}, {50, 10, kWhite}}});
    {
        const QByteArray dib = Dib2x2();
        // Operation copy, colours by value, source 2 x 2 at 0, destination the whole box.
        std::vector<int> w = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 720, 1440, 0, 0};
        // Each source pixel covers 48 x 24 pixels, so one probe per quadrant shows both the
        // orientation of the rows and the order of the colours.
        cases.push_back({"a bitmap stretched over the box", Wmf().Rec(0x0F43, w, dib),
                         {{10, 10, kRed}, {80, 10, kGreen}, {10, 40, kBlue}, {80, 40, kBlack}}});
    }
    {
        // Red first, then the bitmap ANDed with it: only red stays red.
        std::vector<int> w = {0x00C6, 0x0088, 0, 2, 2, 0, 0, 720, 1440, 0, 0};
        // The operation is 0x008800C6, source AND destination. For the green pixel that is
        // 0x00FF00 & 0xFF0000 = 0, black; blue and black end the same way.
        cases.push_back({"a bitmap ANDed with what is there",
                         Wmf().NullPen().Select(0).SolidBrush(red).Select(1).Rect(0, 0, 1440, 720)
                             .Rec(0x0F43, w, Dib2x2()),
                         {{10, 10, kRed}, {80, 10, kBlack}, {10, 40, kBlack}, {80, 40, kBlack}}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.wmf.File(0, 0, 1440, 720, 1440, 4);
        // The size read from the header alone has to agree with what the full decoding produces
        // below.
        EXPECT_EQ(ReadWmfHeader(Bytes(file)).Width, 96);
        Bitmap24 pic;
        DecodePicture(PictureFormat::Wmf, Bytes(file), pic);
        ASSERT_EQ(pic.Width, 96);
        ASSERT_EQ(pic.Height, 48);
        ExpectProbes(pic, c.probes);
    }
}

TEST(WmfDecoder, WithoutAPlaceableHeaderTheWindowGivesTheSize) {
    Wmf wmf;
    // The window is four times as wide as high, so the longer side takes the default length and
    // the height a quarter of it.
    wmf.Window(0, 0, 8000, 2000).NullPen().Select(0).SolidBrush(Ref(255, 0, 0)).Select(1).Rect(0, 0, 4000, 2000);
    const QByteArray file = wmf.File(0, 0, 0, 0, 0, 2, false);
    const TPictureHeader h = ReadWmfHeader(Bytes(file));
    EXPECT_EQ(h.Width, kMetafileSideWithoutSize);
    EXPECT_EQ(h.Height, kMetafileSideWithoutSize / 4);
    Bitmap24 pic;
    DecodeWmf(Bytes(file), pic);
    // The red half ends at half the width. The probe at 3000 has to lie beyond that and still
    // inside the picture, which holds only while the default side is above 3000 and no more than
    // 6000.
    ExpectProbes(pic, {{100, 100, kRed}, {3000, 100, kWhite}});
}

// The frame of 2540 x 1270 hundredths of a millimetre is 96 x 48 pixels; the
// reference device has 96 dpi, so its pixels are the picture's.
TEST(EmfDecoder, ShapesLandWhereTheMappingPutsThem) {
    const std::uint32_t red = Ref(255, 0, 0), blue = Ref(0, 0, 255);
    struct Case {
        const char* name;
        Emf emf;
        std::vector<Probe> probes;
    };
    std::vector<Case> cases;
    cases.push_back({"device pixels", Emf().NullPen().SolidBrush(1, red).Select(1).Rect(0, 0, 48, 48),
                     {{10, 10, kRed}, {46, 46, kRed}, {50, 10, kWhite}}});
    // Mode 8 lets both axes scale freely: 1000 units map to 96 pixels across and 48 down. The
    // rectangle lands on x 48 to 96 and y 0 to 24.
    cases.push_back({"window onto viewport",
                     Emf().Rec(17, {8}).Rec(9, {1000, 1000}).Rec(11, {96, 48}).NullPen().SolidBrush(1, blue).Select(1)
                         .Rect(500, 0, 1000, 500),
                     {{70, 10, kBlue}, {40, 10, kWhite}, {70, 30, kWhite}}});
    // The matrix fields are floats passed as bit patterns. The rectangle of 24 x 12 becomes 48 x
    // 24 pixels; undoubled, it would miss the probe at (46, 22).
    cases.push_back({"a world transform doubling", // eM11 = eM22 = 2.0f
                     Emf().Rec(35, {0x40000000, 0, 0, 0x40000000, 0, 0}).NullPen().SolidBrush(1, red).Select(1)
                         .Rect(0, 0, 24, 12),
                     {{46, 22, kRed}, {50, 10, kWhite}, {10, 26, kWhite}}});
    // In mode 3 y grows upwards, so -635 lies below the origin: 635 x 96 / 2540 = 24 pixels down,
    // and 1270 gives 48 across.
    cases.push_back({"hundredths of a millimetre count upwards",
                     Emf().Rec(17, {3}).NullPen().SolidBrush(1, red).Select(1).Rect(0, 0, 1270, -635),
                     {{10, 10, kRed}, {10, 30, kWhite}, {60, 10, kWhite}}});
    // Record 59 opens the path, 60 closes it and 62 fills it. The polygon is the triangle (0, 0),
    // (96, 0), (0, 48), so (80, 40) falls outside its slanted edge.
    cases.push_back({"a path filled when it ends",
                     Emf().NullPen().SolidBrush(1, blue).Select(1).Rec(59, {})
                         .Rec(3, {0, 0, 96, 48, 3, 0, 0, 96, 0, 0, 48}).Rec(60, {}).Rec(62, {0, 0, 96, 48}),
                     {{10, 10, kBlue}, {80, 40, kWhite}}});
    // Record 68 abandons the path, so the rectangle collected in it never reaches the picture.
    cases.push_back({"shapes inside a path bracket are not drawn",
                     Emf().NullPen().SolidBrush(1, blue).Select(1).Rec(59, {}).Rect(0, 0, 96, 48).Rec(68, {}),
                     {{10, 10, kWhite}}});
    // Record 75 with no region data and mode 5, copy, removes the clip. Red stays in the left
    // half; blue, drawn afterwards, reaches across the whole lower half.
    cases.push_back({"a clip rectangle, then the clip removed",
                     Emf().NullPen().SolidBrush(1, red).SolidBrush(2, blue).Select(1).Rec(30, {0, 0, 48, 48})
                         .Rect(0, 0, 96, 48).Rec(75, {0, 5}).Select(2).Rect(0, 24, 96, 48),
                     {{10, 10, kRed}, {70, 10, kWhite}, {10, 40, kBlue}, {70, 40, kBlue}}});
    // The region data is just its 32-byte header with the bounds 48, 0, 96, 24; no list of
    // rectangles follows, so the clip has to come from the bounds.
    cases.push_back({"a clip region's bounds",
                     Emf().NullPen().SolidBrush(1, red).Select(1)
                         .Rec(75, {32, 5, 32, 1, 1, 16, 48, 0, 96, 24}).Rect(0, 0, 96, 48),
                     {{70, 10, kRed}, {10, 10, kWhite}, {70, 40, kWhite}}});
    // 0x80000004 is the stock black brush, usable without any creation record.
    cases.push_back({"stock objects",
                     Emf().NullPen().Select(0x80000004).Rect(0, 0, 96, 48), {{50, 20, kBlack}}});
    cases.push_back({"a restored state keeps its brush",
                     Emf().NullPen().SolidBrush(1, red).SolidBrush(2, blue).Select(1).Rec(33, {}).Select(2).Rec(34, {-1})
                         .Rect(0, 0, 96, 48),
                     {{50, 20, kRed}}});
    {
        // The offsets in the record count from its start: 8 bytes of type and size plus 18 fields
        // of four make 80, where the bitmap begins. Adding or dropping a field means changing both
        // 80 and 120.
        const QByteArray dib = Dib2x2();
        // Bounds, destination 0 0, source 0 0 2 2, header at 80 (40 bytes), pixels at 120, by value, copy, 96 x 48.
        cases.push_back({"a bitmap stretched over the picture",
                         Emf().Rec(81, {0, 0, 95, 47, 0, 0, 0, 0, 2, 2, 80, 40, 120, dib.size() - 40, 0, 0x00CC0020, 96, 48},
                                   dib),
                         {{10, 10, kRed}, {80, 10, kGreen}, {10, 40, kBlue}, {80, 40, kBlack}}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.emf.File(2540, 1270, 4);
        const TPictureHeader h = ReadEmfHeader(Bytes(file));
        EXPECT_EQ(h.Width, 96);
        EXPECT_EQ(h.Height, 48);
        Bitmap24 pic;
        DecodePicture(PictureFormat::Emf, Bytes(file), pic);
        ASSERT_EQ(pic.Width, 96);
        ExpectProbes(pic, c.probes);
    }
}

// Text needs the GUI library's fonts: the test makes the application a
// program showing metafiles has.
TEST(EmfDecoder, TextIsDrawnOnTheSideItsAlignmentSays) {
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are static
    // rather than locals of the test.
    static int argc = 1;
    static char arg0[] = "imaging_tests";
    static char* argv[] = {arg0, nullptr};
    // There can be one application object per process; it is created if none exists and left in
    // place for later tests.
    if (!qGuiApp) new QGuiApplication(argc, argv);
    // Red text, or (asOutline) the outlines of the letters in a path filled
    // with a blue brush; the ink on each side of the reference point.
    const auto text = [](std::uint32_t align, bool asOutline = false) {
        QByteArray chars;
        // The loop also visits the literal's terminating zero, giving five units, but the text
        // record states 4 characters, so the zero is not drawn.
        for (char16_t c : u"MMMM") Put16(chars, c);
        Emf emf;
        // Text colour, background mode 1 (transparent, so no box is painted behind the letters)
        // and alignment.
        emf.Rec(24, {Ref(255, 0, 0)}).Rec(18, {1}).Rec(22, {align});
        // Font: height -20, weight 400, face empty.
        std::vector<std::int64_t> font = {1, -20, 0, 0, 0, 400, 0};
        // Zeros for the rest of the style bytes and the 64-byte face name, with a few fields to
        // spare. With no face named, the test must not depend on the shapes of a particular font.
        for (int i = 0; i < 23; ++i) font.push_back(0);
        emf.Rec(82, font).Select(1);
        // The font holds slot 1, so the brush takes 2. Selecting the brush leaves the font
        // selected, since each kind of object has its own current one.
        if (asOutline) emf.NullPen().SolidBrush(2, Ref(0, 0, 255)).Select(2).Rec(59, {});
        // Bounds, mode, scales, reference 48 24, 4 characters at 76, options, no rectangle, dx offset.
        emf.Rec(84, {0, 0, 0, 0, 1, 0, 0, 48, 24, 4, 76, 0, 0, 0, 0, 0, 0}, chars);
        if (asOutline) emf.Rec(60, {}).Rec(62, {0, 0, 96, 48});
        Bitmap24 pic;
        DecodeEmf(Bytes(emf.File(2540, 1270, 3)), pic);
        // Only pixels of the exact colour count, so blended edge pixels are ignored. The split at
        // 48 is the x of the reference point.
        int left = 0, right = 0;
        for (int y = 0; y < pic.Height; ++y)
            for (int x = 0; x < pic.Width; ++x)
                if (At(pic, x, y) == (asOutline ? kBlue : kRed)) ++(x < 48 ? left : right);
        return std::pair(left, right);
    };
    // Alignment 24 is the baseline; with no horizontal bits the text starts at the reference
    // point, and adding 2 makes it end there.
    const auto [leftOfLeft, rightOfLeft] = text(24); // left, baseline
    EXPECT_EQ(leftOfLeft, 0);
    EXPECT_GT(rightOfLeft, 20);
    const auto [leftOfRight, rightOfRight] = text(2 | 24); // right, baseline
    EXPECT_GT(leftOfRight, 20);
    EXPECT_EQ(rightOfRight, 0);
    // Letters in a path are filled with the brush, not the text colour, so blue ink shows that the
    // outlines were collected and placed like drawn text.
    const auto [leftOfOutline, rightOfOutline] = text(24, true);
    EXPECT_EQ(leftOfOutline, 0);
    EXPECT_GT(rightOfOutline, 20);
}

TEST(MetafileDecoders, DamagedAndOversizedFilesAreRefused) {
    struct Case {
        const char* name;
        PictureFormat format;
        QByteArray file;
        const char* reason;
    };
    const QByteArray wmf = Wmf().Rect(0, 0, 10, 10).File(0, 0, 1440, 720, 1440, 1);
    const QByteArray emf = Emf().Rect(0, 0, 10, 10).File(2540, 1270, 1);
    QByteArray wmfLongRecord = wmf;
    // The first record starts after both headers, 22 + 18 bytes. Its size's low byte goes from 7
    // to 0x70, so it claims 112 words, 224 bytes, in a file of 60.
    wmfLongRecord[22 + 18] = char(0x70); // the rectangle claims more words than the file has
    QByteArray emfLongRecord = emf;
    // The record at 88 has its size at 92; changing the second byte turns 24 into 0x1018, 4120
    // bytes, in a file of 132.
    emfLongRecord[88 + 5] = char(0x10);
    QByteArray emfNoSignature = emf;
    // Offset 40 is the signature field of the header.
    emfNoSignature[40] = 'X';
    // Each row should fail for its own reason. For the WMF box, 64000 units at 10 per inch are
    // 6400 inches, or 614400 pixels at 96 dpi; the empty box has equal left and right edges. The
    // one without any size has neither a placeable header nor a window record to take it from.
    std::vector<Case> cases = {
        {"WMF record past the end", PictureFormat::Wmf, wmfLongRecord, "impossible size"},
        {"WMF without a header", PictureFormat::Wmf, wmf.left(22) + QByteArray(18, '\0'), "not a Windows metafile"},
        {"WMF truncated placeable header", PictureFormat::Wmf, wmf.left(12), "truncated"},
        {"WMF box beyond the limit", PictureFormat::Wmf, Wmf().File(-32000, -32000, 32000, 32000, 10, 1), "exceeds the limit"},
        {"WMF empty box", PictureFormat::Wmf, Wmf().File(5, 5, 5, 9, 1440, 1), "no pixels"},
        {"WMF without any size", PictureFormat::Wmf, Wmf().Rect(0, 0, 1, 1).File(0, 0, 0, 0, 0, 1, false), "window extent"},
        {"EMF record past the end", PictureFormat::Emf, emfLongRecord, "impossible size"},
        {"EMF without signature", PictureFormat::Emf, emfNoSignature, "not an enhanced metafile"},
        {"EMF frame beyond the limit", PictureFormat::Emf, Emf().File(2000000000, 2000000000, 1), "exceeds the limit"},
        {"EMF truncated header", PictureFormat::Emf, emf.left(60), "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 pic;
        try {
            DecodePicture(c.format, Bytes(c.file), pic);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            // Matching part of the message makes sure the file was refused for the damage under
            // test and not for some other fault met earlier.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// Records that each fill the whole picture cost a bounded amount of work:
// beyond a fixed multiple of the picture's area the playback is refused.
TEST(MetafileDecoders, EndlessPaintingIsCutShort) {
    Emf emf;
    emf.NullPen().SolidBrush(1, Ref(1, 2, 3)).Select(1);
    // Each rectangle covers the full 2000 x 2000 pixels, so 60 of them paint 60 times the area.
    // This run must fail and the one of 30 below must pass, so the limit has to stay between the
    // two.
    for (int i = 0; i < 60; ++i) emf.Rect(0, 0, 2000, 2000);
    Bitmap24 pic;
    try {
        // 2000 x 2540 / 96 is 52916.67 and integer division cuts it to 52916, just short of 2000
        // pixels; the added 1 brings the frame back to 2000.
        DecodeEmf(Bytes(emf.File(2000 * 2540 / 96 + 1, 2000 * 2540 / 96 + 1, 2)), pic);
        ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
        EXPECT_NE(std::string(e.what()).find("times the picture's area"), std::string::npos) << e.what();
    }
    // Thirty of them are still a drawing.
    Emf fewer;
    fewer.NullPen().SolidBrush(1, Ref(1, 2, 3)).Select(1);
    for (int i = 0; i < 30; ++i) fewer.Rect(0, 0, 2000, 2000);
    EXPECT_NO_THROW(DecodeEmf(Bytes(fewer.File(2000 * 2540 / 96 + 1, 2000 * 2540 / 96 + 1, 2)), pic));
}

// The committed drawings and a layered PSP picture reach the container both
// as files (by extension) and as stored pictures (by their prefix), drawn
// the same way.
TEST(OwnDecoderFiles, LoadByExtensionAndByStoredPrefix) {
    struct Case {
        const char* file;
        PictureFormat format;
        int width, height;
    } cases[] = {
        {"drawing.wmf", PictureFormat::Wmf, 96, 48},
        {"DRAWING.EMF", PictureFormat::Emf, 96, 48},
        {"layers.psp", PictureFormat::Psp, 6, 4},
    };
    orvtest::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A copy under the case's name: the extension is matched in any case.
        const QString path = home.File(c.file);
        // The fixtures have lower-case names, so the case's name is lowered to find the source
        // while the copy keeps its capitals.
        QFile::copy(FixturePath(QString::fromLatin1(c.file).toLower().toLatin1().constData()), path);
        TOrvDIBImage fromFile;
        ASSERT_EQ(fromFile.LoadFromFile(path), 0);
        EXPECT_EQ(fromFile.Width(), c.width);
        EXPECT_EQ(fromFile.Height(), c.height);
        // White is 255 in all three channels, so a picture left blank would consist of 255 bytes
        // alone.
        EXPECT_NE(std::count(fromFile.Picture.Data.begin(), fromFile.Picture.Data.end(), 255),
                  std::ptrdiff_t(fromFile.Picture.Data.size()))
            << "something is drawn";
        const QByteArray prefix = StoredPicturePrefix(path);
        // The prefix's last byte is cut off before the lookup, which takes the name without it.
        const PictureFormat stored = PictureFormatFromPrefix(QString::fromLatin1(prefix.chopped(1)));
        EXPECT_EQ(stored, c.format);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TOrvDIBImage fromStore;
        ASSERT_EQ(fromStore.LoadFromBytes(f.readAll(), stored), 0);
        // Loading from bytes has no file name to go by, just the format found from the prefix;
        // equal pictures show that both routes decode alike.
        EXPECT_EQ(fromStore.Picture, fromFile.Picture);
    }
}
