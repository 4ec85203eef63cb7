// The EXIF walk over records built byte by byte in both byte orders.
#include "exiffixture.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/mdfilestream.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace exiffix;

namespace {

// The tests lay out TIFF structures in memory with Tiff, wrap them in a JPEG, WebP or bare file,
// and compare the "Name=value" lines that orv::ReadExif yields with the expected ones. ExifFiles
// stores the bytes on disk, since that overload of the reader takes a path, and WalkResult carries
// back the return value and the lines. Tests of ExifBothOrders run once per byte order with the
// same expected text, so the order must not show in the result. Tiff hands out offsets as it
// grows: a directory is built before the one that points to it, or its offset is worked out ahead.
struct WalkResult {
    bool Found = false;
    QStringList Lines;
};

// GoogleTest creates a new fixture object per test, so a test that holds this as a member starts
// with an empty directory and a counter at 0.
class ExifFiles {
public:
    // The counter gives every call its own file, f0.jpg, f1.jpg and so on, so one test can write
    // many records without overwriting. The suffix matters to the reader: the same bytes are
    // refused as tif and accepted as nef.
    QString Write(const QByteArray& bytes, const char* suffix = "jpg") {
        const QString path = dir_.filePath(QStringLiteral("f%1.").arg(n_++) + QLatin1String(suffix));
        orvtest::WriteFileBytes(path, bytes);
        return path;
    }
    // Starts from an empty list, so Lines holds what this one file gave. Tests that care about
    // earlier content of the list call orv::ReadExif themselves.
    WalkResult Read(const QByteArray& bytes, const char* suffix = "jpg") {
        WalkResult r;
        r.Found = orv::ReadExif(Write(bytes, suffix), r.Lines);
        return r;
    }

private:
    // Removes the directory with all files in it when the object goes away, which matters for the
    // tests that write one file per cut or per damaged byte.
    QTemporaryDir dir_;
    int n_ = 0;
};

// Becomes the last part of the test name, where GoogleTest accepts no spaces or punctuation. True
// stands for Intel, as in the constructor of Tiff.
const char* OrderName(bool intel) { return intel ? "Intel" : "Motorola"; }

class ExifBothOrders : public ::testing::TestWithParam<bool> {
protected:
    ExifFiles files_;
};

// IFD0 with a sub-directory of every kind and IFD1 behind it.
QByteArray FullRecord(bool intel) {
    // Directories are appended from the innermost outwards, because a pointer entry needs the
    // offset that Ifd returns. The place of a pointer among its neighbours is deliberate: it fixes
    // where the lines of the sub-directory must appear.
    Tiff t(intel);
    const auto interop = t.Ifd({
        {0x0001, kAscii, 4, Tiff::Inline("R98")},
        {0x0002, kUndefined, 4, Tiff::Inline("0100")},
    });
    // Tag 27 lies just behind the last GPS name, 26, so it must come out under its hexadecimal
    // number, as "Tag 001B".
    const auto gps = t.Ifd({
        {0x0000, kByte, 4, Tiff::Inline(QByteArray("\x02\x02\x00\x00", 4))},
        {27, kShort, 1, t.Shorts({7})},
    });
    // At appends the values to the record while the list is being built, so they lie in front of
    // the directory itself. The Interoperability pointer stands before 0xA002 to prove that the
    // walk returns to the remaining entries after the descent.
    const auto exif = t.Ifd({
        t.At(0x829A, kRational, 1, t.Rationals({{1, 250}})),
        {0x9000, kUndefined, 4, Tiff::Inline("0220")},
        t.At(0x9201, kSRational, 1, t.Longs({8, 1})),
        {0xA401, kShort, 1, t.Shorts({0})},
        {0xA005, kLong, 1, t.Field(interop)},
        {0xA002, kLong, 1, t.Field(2272)},
    });
    const auto ifd1 = t.Ifd({
        {0x0103, kShort, 1, t.Shorts({6})},
        t.At(0x011A, kRational, 1, t.Rationals({{72, 1}})),
    });
    // Both pointers stand before Orientation, and IFD1 is linked as the successor. The expected
    // sequence is therefore the start of IFD0, Exif with Interoperability inside it, GPS,
    // Orientation, and IFD1 last.
    t.SetIfd0(t.Ifd(
        {
            t.At(0x010F, kAscii, 6, QByteArray("Canon\0", 6)),
            {0x0110, kAscii, 4, Tiff::Inline("S40")},
            t.At(0x011A, kRational, 1, t.Rationals({{300, 1}})),
            {0x8769, kLong, 1, t.Field(exif)},
            {0x8825, kLong, 1, t.Field(gps)},
            {0x0112, kShort, 1, t.Shorts({1})},
        },
        ifd1));
    return ExifJpeg(t);
}

// Pointer entries leave no line of their own; their place is taken by the lines of the directory
// they name. XResolution appears twice, 300/1 from IFD0 and 72/1 from IFD1, since the walk does
// not merge equal names.
const QStringList kFullRecordLines = {
    "Make=Canon",
    "Model=S40",
    "XResolution=300/1",
    "ExposureTime=1/250",
    "ExifVersion=30 32 32 30",
    "ShutterSpeedValue=8/1",
    "Tag A401=0",
    "InteroperabilityIndex=R98",
    "InteroperabilityVersion=30 31 30 30",
    "PixelXDimension=2272",
    "GPSVersionID=2,2,0,0",
    "Tag 001B=7",
    "Orientation=1",
    "Compression=6",
    "XResolution=72/1",
};

TEST_P(ExifBothOrders, WalksDirectoriesInOrder) {
    const WalkResult r = files_.Read(FullRecord(GetParam()));
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Lines, kFullRecordLines);
}

// The reader adds to the caller's list and must not clear it: one line before the call and 15 from
// the record make 16.
TEST_P(ExifBothOrders, AppendsToTheGivenList) {
    QStringList lines{"kept"};
    EXPECT_TRUE(orv::ReadExif(files_.Write(FullRecord(GetParam())), lines));
    ASSERT_EQ(lines.size(), kFullRecordLines.size() + 1);
    EXPECT_EQ(lines.first(), "kept");
}

// Value text of one IFD0 entry (tag 0x0100, ImageWidth) by type and count.
struct ValueCase {
    const char* Name;
    // Takes the Tiff by reference because a value that does not fit the four-byte field has to be
    // appended to the record before its entry can hold the offset.
    std::function<Entry(Tiff&)> Make;
    const char* Text;
};

// Values of up to four bytes stand in the field, longer ones at an offset: two SHORTs are inline,
// three take six bytes and are not. Signed types read the same bits differently, so 0xFFFFFFFB is
// -5 as SLONG. A type the reader does not show, a count with the top bit set or an offset outside
// the file gives an empty text, yet the line itself stays. A count of zero shows the field for
// LONG but nothing for UNDEFINED.
const ValueCase kValueCases[] = {
    {"LongCountOneAllBits", [](Tiff& t) { return Entry{0x100, kLong, 1, t.Field(0xFFFFFFFF)}; }, "4294967295"},
    {"SLongCountOneAllBits", [](Tiff& t) { return Entry{0x100, kSLong, 1, t.Field(0xFFFFFFFF)}; }, "-1"},
    {"LongCountZeroShowsField", [](Tiff& t) { return Entry{0x100, kLong, 0, t.Field(1234)}; }, "1234"},
    {"LongListAtOffset", [](Tiff& t) { return t.At(0x100, kLong, 3, t.Longs({1, 2, 0xFFFFFFFF})); },
     "1,2,4294967295"},
    {"SLongListAtOffset", [](Tiff& t) { return t.At(0x100, kSLong, 2, t.Longs({0xFFFFFFFB, 7})); }, "-5,7"},
    {"ShortPairInline", [](Tiff& t) { return Entry{0x100, kShort, 2, t.Shorts({65535, 2})}; }, "65535,2"},
    {"ShortsAtOffset", [](Tiff& t) { return t.At(0x100, kShort, 3, t.Shorts({1, 2, 3})); }, "1,2,3"},
    {"BytesInline", [](Tiff&) { return Entry{0x100, kByte, 4, QByteArray("\x01\x02\x03\xFF", 4)}; }, "1,2,3,255"},
    {"BytesAtOffset", [](Tiff& t) { return t.At(0x100, kByte, 5, QByteArray("\x01\x02\x03\x04\x05", 5)); },
     "1,2,3,4,5"},
    {"AsciiInline", [](Tiff&) { return Entry{0x100, kAscii, 4, Tiff::Inline("abc")}; }, "abc"},
    {"AsciiControlsLeftOut", [](Tiff& t) { return t.At(0x100, kAscii, 8, QByteArray("a\tb\x1f" "c d\0", 8)); },
     "abc d"},
    {"AsciiPaddingKept", [](Tiff& t) { return t.At(0x100, kAscii, 10, QByteArray("E500     \0", 10)); },
     "E500     "},
    {"AsciiWindows1252", [](Tiff& t) { return t.At(0x100, kAscii, 7, QByteArray("M\xFCller\0", 7)); },
     "M\u00FCller"},
    {"AsciiUtf8", [](Tiff& t) { return t.At(0x100, kAscii, 8, QByteArray("M\xC3\xBCller\0", 8)); },
     "M\u00FCller"},
    {"UndefinedInline", [](Tiff&) { return Entry{0x100, kUndefined, 4, Tiff::Inline("0220")}; }, "30 32 32 30"},
    {"UndefinedAtOffset",
     [](Tiff& t) { return t.At(0x100, kUndefined, 6, QByteArray("\x00\xAB\x0F\xF0\x7F\x80", 6)); },
     "00 AB 0F F0 7F 80"},
    {"UndefinedCountZero", [](Tiff&) { return Entry{0x100, kUndefined, 0, Tiff::Inline("0220")}; }, ""},
    {"RationalZeroDenominator", [](Tiff& t) { return t.At(0x100, kRational, 1, t.Rationals({{0, 0}})); }, "0/0"},
    {"RationalList",
     [](Tiff& t) { return t.At(0x100, kRational, 2, t.Rationals({{1, 2}, {0xFFFFFFFF, 1}})); },
     "1/2,4294967295/1"},
    {"SRationalNegative", [](Tiff& t) { return t.At(0x100, kSRational, 1, t.Longs({0xFFFFFFFE, 1})); }, "-2/1"},
    {"FloatIsEmpty", [](Tiff& t) { return Entry{0x100, kFloat, 1, t.Field(0x3F800000)}; }, ""},
    {"DoubleIsEmpty", [](Tiff& t) { return t.At(0x100, kDouble, 1, QByteArray(8, '\x01')); }, ""},
    {"SByteIsEmpty", [](Tiff&) { return Entry{0x100, kSByte, 1, QByteArray("\x05\0\0\0", 4)}; }, ""},
    {"SShortIsEmpty", [](Tiff& t) { return Entry{0x100, kSShort, 1, t.Shorts({5})}; }, ""},
    {"UnknownTypeIsEmpty", [](Tiff& t) { return Entry{0x100, 13, 1, t.Field(5)}; }, ""},
    {"NegativeCountLong", [](Tiff& t) { return Entry{0x100, kLong, 0x80000000, t.Field(5)}; }, ""},
    {"NegativeCountAscii", [](Tiff& t) { return t.At(0x100, kAscii, 0xFFFFFFFF, QByteArray("abc\0", 4)); }, ""},
    {"ValueOffsetPastTheEnd", [](Tiff& t) { return Entry{0x100, kRational, 1, t.Field(0xFFFFFFF0)}; }, ""},
};

TEST_P(ExifBothOrders, ValueTextByType) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.Name);
        Tiff t(GetParam());
        // Has to run before the directory is written, as it may append the value data that the
        // entry points to.
        const Entry e = c.Make(t);
        // The Orientation entry behind the tested one proves that a value without text does not
        // stop the walk or shift the entries after it.
        t.SetIfd0(t.Ifd({e, {0x0112, kShort, 1, t.Shorts({3})}}));
        const WalkResult r = files_.Read(ExifJpeg(t));
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.Lines, QStringList({"ImageWidth=" + QString::fromUtf8(c.Text), "Orientation=3"}));
    }
}

// Hostile offsets and counts: the walk ends, shows each directory once and
// keeps every count within the bounds.
TEST_P(ExifBothOrders, SelfReferencingDirectoriesEndTheWalk) {
    const bool intel = GetParam();
    {
        SCOPED_TRACE("IFD0 is its own successor");
        Tiff t(intel);
        // Here tells where the next directory will start, 8 in a fresh record behind the header,
        // so the directory can name itself before it exists.
        const auto self = t.Here();
        t.SetIfd0(t.Ifd({{0x0112, kShort, 1, t.Shorts({1})}}, self));
        const WalkResult r = files_.Read(ExifJpeg(t));
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.Lines, QStringList{"Orientation=1"});
    }
    {
        SCOPED_TRACE("the Exif pointer names IFD0");
        Tiff t(intel);
        const auto self = t.Here();
        t.SetIfd0(t.Ifd({{0x0112, kShort, 1, t.Shorts({1})}, {0x8769, kLong, 1, t.Field(self)}}));
        // The pointer leads to a directory already being walked, so it is passed over and adds
        // neither a line nor a second round.
        EXPECT_EQ(files_.Read(ExifJpeg(t)).Lines, QStringList{"Orientation=1"});
    }
    {
        SCOPED_TRACE("IFD1 leads back to IFD0; the GPS IFD points at itself");
        Tiff t(intel);
        const auto ifd0 = t.Here();
        // With IFD0 at 8, this is 8 + 2 + 12 + 4 + 2 = 28, and the GPS directory further down,
        // behind two entries, starts at 28 + 2 + 24 + 4 = 58.
        const auto ifd1 = ifd0 + 2 + 12 + 4 + 2; // right behind IFD0 and its word of padding
        t.SetIfd0(t.Ifd({{0x0112, kShort, 1, t.Shorts({1})}}, ifd1));
        t.Data(QByteArray(2, '\0'));
        const auto gps = ifd1 + 2 + 2 * 12 + 4;
        // The offsets were written into pointers before their targets existed. If the layout
        // changes, these asserts fail instead of letting the test pass or fail over a stray
        // offset.
        ASSERT_EQ(t.Ifd({{0x0103, kShort, 1, t.Shorts({6})}, {0x8825, kLong, 1, t.Field(gps)}}, ifd0), ifd1);
        ASSERT_EQ(t.Ifd({{0x0001, kAscii, 2, Tiff::Inline("N")}, {0x8825, kLong, 1, t.Field(gps)}}), gps);
        EXPECT_EQ(files_.Read(ExifJpeg(t)).Lines,
                  QStringList({"Orientation=1", "Compression=6", "GPSLatitudeRef=N"}));
    }
}

TEST_P(ExifBothOrders, DirectoriesPastTheEndShowNothing) {
    Tiff t(GetParam());
    // One bad offset per way of reaching a directory: the Exif pointer, the GPS pointer and the
    // successor, the last being 1 MiB in a record of a few dozen bytes. The valid entry behind the
    // two pointers must still show.
    t.SetIfd0(t.Ifd(
        {
            {0x8769, kLong, 1, t.Field(0xFFFFFFFF)},
            {0x8825, kLong, 1, t.Field(0x7FFFFFF0)},
            {0x0112, kShort, 1, t.Shorts({1})},
        },
        0x00100000));
    const WalkResult r = files_.Read(ExifJpeg(t));
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Lines, QStringList{"Orientation=1"});

    Tiff far(GetParam());
    // The record starts at byte 30 of the file, behind the JFIF segment and the Exif lead. Added
    // in 32 bits, 30 + 0xFFFFFFF8 would wrap to 22 and land inside the file, so the sum needs a
    // wider type.
    far.SetIfd0(0xFFFFFFF8);
    const WalkResult none = files_.Read(ExifJpeg(far));
    // A valid header is enough for the record to count as found, even when no directory can be
    // read.
    EXPECT_TRUE(none.Found);
    EXPECT_TRUE(none.Lines.isEmpty());
}

TEST_P(ExifBothOrders, HugeCountsAreBounded) {
    // The element sizes of these types are 1, 2, 4 and 8 bytes, so the byte length of 0x7FFFFFFF
    // values passes 32 bits for some of them: eight-byte rationals give 0x3FFFFFFF8.
    const std::uint16_t types[] = {kByte, kAscii, kShort, kLong, kRational, kUndefined, kSLong, kSRational};
    for (const std::uint16_t type : types) {
        SCOPED_TRACE(type);
        Tiff t(GetParam());
        // 100 000 bytes of data behind the record: more than one entry may show.
        const Entry huge = t.At(0x927C, type, 0x7FFFFFFF, QByteArray(100000, 'A'));
        // This directory lies behind the 100 000 bytes of data, further than a 16-bit segment
        // length can express. The walk has to reach it by its offset, with the end of the file as
        // the limit.
        t.SetIfd0(t.Ifd({huge, {0x0112, kShort, 1, t.Shorts({1})}}));
        const WalkResult r = files_.Read(ExifJpeg(t));
        ASSERT_TRUE(r.Found);
        ASSERT_EQ(r.Lines.size(), 2);
        EXPECT_TRUE(r.Lines[0].startsWith("MakerNote="));
        // At most 64 KiB of values, none shown in more than four characters per byte.
        EXPECT_LE(r.Lines[0].size(), 10 + 4 * orv::kExifMaxValueBytes);
        EXPECT_EQ(r.Lines[1], "Orientation=1");
    }
}

TEST_P(ExifBothOrders, ValuesStopAtTheEndOfTheFile) {
    Tiff t(GetParam());
    // The entry claims 1000 shorts, or 2000 bytes, while only three are stored, so the reader runs
    // on into whatever follows them.
    const Entry e = t.At(0x0100, kShort, 1000, t.Shorts({1, 2, 3}));
    t.SetIfd0(t.Ifd({e}));
    // The record is the last thing in the file: no scan, no end marker.
    const QByteArray file = QByteArray("\xFF\xD8", 2) + App1Exif(t.Bytes());
    const WalkResult r = files_.Read(file);
    EXPECT_TRUE(r.Found);
    // The three shorts and the directory behind them (2 + 12 + 4 bytes, read as shorts).
    ASSERT_EQ(r.Lines.size(), 1);
    EXPECT_TRUE(r.Lines[0].startsWith("ImageWidth=1,2,3,")) << qPrintable(r.Lines[0]);
    // Three stored shorts and nine from the 18 bytes of the directory make twelve values, which
    // are joined by eleven commas.
    EXPECT_EQ(r.Lines[0].count(','), 2 + 9);
}

TEST_P(ExifBothOrders, EveryCutOfTheRecordEnds) {
    const QByteArray full = FullRecord(GetParam());
    // Runs from the empty file to the complete one. Found is not checked, because the early cuts
    // hold no record; what counts is that the walk returns, adds no surplus line and leaves no
    // line half made.
    for (qsizetype len = 0; len <= full.size(); ++len) {
        const WalkResult r = files_.Read(full.left(len));
        ASSERT_LE(r.Lines.size(), kFullRecordLines.size()) << len;
        for (const QString& line : r.Lines) ASSERT_TRUE(line.contains('=')) << len;
    }
}

TEST_P(ExifBothOrders, EveryDamagedByteEnds) {
    const QByteArray full = FullRecord(GetParam());
    // Begins at the Exif lead, so the damage hits the record and what follows it, while the JPEG
    // markers that lead to it stay intact.
    const qsizetype start = full.indexOf("Exif");
    for (qsizetype i = start; i < full.size(); ++i) {
        // The three values push a count or an offset to its extremes: zero, all bits set, and
        // 0x7F, which in the top byte gives a large number that is still positive when signed.
        for (const char b : {'\x00', '\xFF', '\x7F'}) {
            QByteArray damaged = full;
            damaged[i] = b;
            const WalkResult r = files_.Read(damaged);
            // A changed offset or count can make the walk show other data than before, so the
            // general limit on entries is the only bound that holds here, not the 15 lines of the
            // intact record.
            ASSERT_LE(r.Lines.size(), orv::kExifMaxEntries) << i;
        }
    }
}

TEST_P(ExifBothOrders, TruncatedDirectoryKeepsWholeEntries) {
    Tiff t(GetParam());
    t.SetIfd0(t.Ifd({
        {0x0112, kShort, 1, t.Shorts({1})},
        {0x0128, kShort, 1, t.Shorts({2})},
        {0x0213, kShort, 1, t.Shorts({1})},
    }));
    // Put together without Jpeg, which would append a scan and an end marker; those bytes would
    // otherwise complete the entry that is cut off below.
    QByteArray file = QByteArray("\xFF\xD8", 2) + App1Exif(t.Bytes());
    file.chop(4 + 6); // the next-IFD offset and half of the last entry
    const WalkResult r = files_.Read(file);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Lines, QStringList({"Orientation=1", "ResolutionUnit=2"}));
}

TEST_P(ExifBothOrders, EntryCountBeyondTheFile) {
    Tiff t(GetParam());
    const auto ifd0 = t.Ifd({{0x0112, kShort, 1, t.Shorts({1})}});
    t.SetIfd0(ifd0);
    QByteArray tiff = t.Bytes();
    // Patches the finished bytes, since Ifd always writes the true number of entries. The
    // directory now claims 65535 entries, or 786420 bytes, with 16 bytes left in the file.
    tiff.replace(ifd0, 2, t.U16(0xFFFF));
    const WalkResult r = files_.Read(QByteArray("\xFF\xD8", 2) + App1Exif(tiff));
    EXPECT_TRUE(r.Found);
    // The entry and the four bytes of the next-IFD offset, which hold no whole entry.
    EXPECT_EQ(r.Lines, QStringList{"Orientation=1"});
}

TEST_P(ExifBothOrders, LongChainsStopAtTheDirectoryBound) {
    Tiff t(GetParam());
    // 1000 distinct directories, each leading to the next.
    const std::uint32_t dirSize = 2 + 12 + 4;
    // Each directory takes 18 bytes, an even number, so Data inserts no padding and the offsets
    // can be computed: the first starts at 8 and its successor at 26.
    const auto first = t.Here();
    for (int i = 0; i < 1000; ++i)
        t.Ifd({{0x0112, kShort, 1, t.Shorts({std::uint16_t(i)})}}, i == 999 ? 0 : first + (i + 1) * dirSize);
    t.SetIfd0(first);
    const WalkResult r = files_.Read(ExifJpeg(t));
    EXPECT_TRUE(r.Found);
    ASSERT_EQ(r.Lines.size(), orv::kExifMaxDirectories);
    // The directories carry their index from 0 as value, so the last line proves that the walk
    // took them in chain order and stopped exactly at the bound.
    EXPECT_EQ(r.Lines.last(), QStringLiteral("Orientation=%1").arg(orv::kExifMaxDirectories - 1));
}

TEST_P(ExifBothOrders, ValueBytesOfARecordAreBounded) {
    Tiff t(GetParam());
    // 200 entries that all show the same 64 KiB of values.
    const auto data = t.Data(QByteArray(65536, '\x11'));
    // The entries share one block of data, so a file of under 70 KiB asks for 200 times 64 KiB, or
    // 12.5 MiB, of values. Limiting each value alone would not stop that.
    std::vector<Entry> entries(200, Entry{0x927C, kUndefined, 65536, t.Field(data)});
    t.SetIfd0(t.Ifd(entries));
    const WalkResult r = files_.Read(ExifJpeg(t));
    EXPECT_TRUE(r.Found);
    // Once the budget of the record is used up, further entries give no line at all, not even one
    // with an empty text.
    EXPECT_EQ(r.Lines.size(), orv::kExifMaxRecordValueBytes / orv::kExifMaxValueBytes);
}

TEST_P(ExifBothOrders, EntriesOfARecordAreBounded) {
    Tiff t(GetParam());
    // Two directories of 65535 entries each.
    const std::vector<Entry> entries(65535, Entry{0x0112, kShort, 1, t.Shorts({1})});
    // Worked out before the first directory is appended, because that one must name its successor:
    // 8 + 2 + 786420 + 4 = 786434. The assert below confirms it.
    const auto second = t.Here() + 2 + 65535 * 12 + 4;
    t.SetIfd0(t.Ifd(entries, second));
    ASSERT_EQ(t.Ifd(entries), second);
    const WalkResult r = files_.Read(ExifJpeg(t));
    EXPECT_TRUE(r.Found);
    // 65535 is the highest number a directory can state, so the two hold 131070 entries that would
    // give one line each; the limit must cut them off.
    EXPECT_EQ(r.Lines.size(), orv::kExifMaxEntries);
}

// Bool runs each test with false and true, and the lambda replaces the index in the test name by
// Motorola or Intel.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifBothOrders, ::testing::Bool(),
                         [](const auto& info) { return std::string(OrderName(info.param)); });

// Files that hold no readable EXIF record.
TEST(ReadExif, FilesWithoutARecord) {
    ExifFiles files;
    const QByteArray motorola = Tiff(false).Bytes();
    Tiff good(true);
    // Holds one readable entry, so that in the cases derived from it only the named defect can be
    // the reason why nothing is found.
    good.SetIfd0(good.Ifd({{0x0112, kShort, 1, good.Shorts({1})}}));
    const QByteArray goodTiff = good.Bytes();
    auto withTiff = [&](QByteArray tiff) { return Jpeg({App1Exif(tiff)}); };
    QByteArray badOrder = goodTiff;
    badOrder[1] = 'M';
    QByteArray badMagic = goodTiff;
    // In Intel order byte 2 is the low byte of the magic number, so this alone turns 42 into 43.
    badMagic[2] = 43;

    // A TIFF picture is no source of camera values; a camera RAW file built
    // the same way is (its name tells them apart).
    EXPECT_FALSE(files.Read(goodTiff, "tif").Found);
    // The suffix is compared without regard to case, and both spellings count as a TIFF picture.
    EXPECT_FALSE(files.Read(goodTiff, "TIFF").Found);
    EXPECT_TRUE(files.Read(goodTiff, "nef").Found);
    // The XMP case has a complete EXIF segment behind the XMP one and is still refused: the search
    // ends at the first APP1 segment. The overlong segment states 0xFFF0, or 65520 bytes, in a
    // file of 10.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty file", {}},
        {"PNG file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"start of image only", QByteArray("\xFF\xD8", 2)},
        {"end of image at once", QByteArray("\xFF\xD8\xFF\xD9", 4)},
        {"JFIF without EXIF", Jpeg({App0Jfif()})},
        {"XMP before EXIF", Jpeg({App0Jfif(), App1Xmp(), App1Exif(goodTiff)})},
        {"not Exif", Jpeg({Segment(0xE1, QByteArray("Exix\0\0", 6) + goodTiff)})},
        {"Exif without its zero word", Jpeg({Segment(0xE1, QByteArray("Exif\0\1", 6) + goodTiff)})},
        {"byte order IM", withTiff(badOrder)},
        {"magic 43", withTiff(badMagic)},
        {"magic 42 in the other order", withTiff(QByteArray("MM\x2A\0", 4) + motorola.mid(4))},
        {"segment longer than the file", QByteArray("\xFF\xD8\xFF\xE0\xFF\xF0JFIF", 10)},
        {"no marker after a segment", QByteArray("\xFF\xD8", 2) + Segment(0xE0, "JFIF") + "xyz"},
        {"record cut after Exif", QByteArray("\xFF\xD8\xFF\xE1\x00\x10" "Exif\0\0", 12)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const WalkResult r = files.Read(bytes);
        EXPECT_FALSE(r.Found);
        // A refused file must leave the caller's list untouched, so no line may be added before
        // the record is accepted.
        EXPECT_TRUE(r.Lines.isEmpty());
    }
}

TEST(ReadExif, SegmentsBeforeTheRecordAreSkippedWithoutReading) {
    // A 60 KiB APP2 segment and a 4 KiB maker note in a file of 2 MiB: the walk
    // fetches the windows it needs, not the segment and not the scan.
    Tiff t(true);
    // The note stands between two small entries, so the walk has to go from the directory to the
    // data and come back for the last one.
    const Entry note = t.At(0x927C, kUndefined, 4096, QByteArray(4096, '\x22'));
    t.SetIfd0(t.Ifd({{0x0112, kShort, 1, t.Shorts({1})}, note, {0x0128, kShort, 1, t.Shorts({2})}}));
    QByteArray file = Jpeg({Segment(0xE2, QByteArray(60000, '\x33')), App1Exif(t.Bytes())});
    file += QByteArray(2 << 20, '\x44');
    ExifFiles files;
    // The stream is opened here rather than by the reader, so that its count of fetched bytes can
    // be read afterwards.
    orv::TmdFileStream s(files.Write(file));
    QStringList lines;
    EXPECT_TRUE(orv::ReadExif(s, lines));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "ResolutionUnit=2");
    // The text of the note needs its 4096 bytes, which leaves 12 KiB for headers and directory.
    // Reading through the 60000-byte segment would exceed the limit at once.
    EXPECT_LE(s.BytesFetched(), 16 * 1024);
}

// A WebP file's EXIF chunk holds the record with or without JPEG's "Exif"
// lead; chunks before it (of odd size, padded) are skipped. The fixture was
// written by exiftool.
TEST(ReadExif, WebpFilesCarryTheRecordInTheirExifChunk) {
    Tiff t(true);
    t.SetIfd0(t.Ifd({{0x0112, kShort, 1, t.Shorts({6})}}));
    auto chunk = [](const char* id, const QByteArray& data) {
        QByteArray c(id, 4);
        for (int i = 0; i < 4; ++i) c += char((data.size() >> (8 * i)) & 0xFF);
        // The size field states the length without the padding: nine bytes of data are stored as 9
        // and followed by one zero, so a reader that ignores the padding misses the next chunk.
        return c + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    // The RIFF size stays zero, so the reader may not depend on it to find the chunks.
    auto webp = [&](const QByteArray& chunks) { return QByteArray("RIFF\0\0\0\0WEBP", 12) + chunks; };
    ExifFiles files;
    const std::pair<const char*, QByteArray> cases[] = {
        {"bare record after an odd chunk", webp(chunk("VP8X", QByteArray(9, '\1')) + chunk("EXIF", t.Bytes()))},
        {"record after Exif", webp(chunk("EXIF", QByteArray("Exif\0\0", 6) + t.Bytes()))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Written with the default suffix jpg, so the container has to be recognised by its
        // content and not by its name.
        const WalkResult r = files.Read(bytes);
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.Lines, QStringList{"Orientation=6"});
    }
    EXPECT_FALSE(files.Read(webp(chunk("VP8 ", QByteArray(20, '\2')))).Found);
    EXPECT_FALSE(files.Read(webp(chunk("EXIF", "MM\0\x2B"))).Found);

    QStringList lines;
    ASSERT_TRUE(orv::ReadExif(QStringLiteral(ORV_TEST_DATA "/pictures/rgb_exif.webp"), lines));
    EXPECT_TRUE(lines.contains("Model=Testkamera")) << lines.join("; ").toStdString();
    EXPECT_TRUE(lines.contains("DateTimeOriginal=2026:05:17 10:20:30")) << lines.join("; ").toStdString();
}

TEST(ReadExif, UnopenableFileRaises) {
    QStringList lines;
    // Failing to open is an exception, while a file that opens without holding a record gives
    // false, so callers can tell the two apart.
    EXPECT_THROW(orv::ReadExif(QStringLiteral("/nonexistent/x.jpg"), lines), orv::EFOpenError);
}

TEST(ExifTagName, TablesAndUnknownTags) {
    int named[5] = {};
    // Kind 4 has no table and must name nothing. The tag runs as int because a 16-bit counter
    // would wrap from 0xFFFF to 0 and the loop would not end.
    for (int kind = 0; kind < 5; ++kind)
        for (int tag = 0; tag <= 0xFFFF; ++tag)
            if (!orv::ExifTagName(kind, std::uint16_t(tag)).startsWith("Tag ")) ++named[kind];
    EXPECT_EQ(named[0], 74);
    EXPECT_EQ(named[1], 74);
    EXPECT_EQ(named[2], 27);
    EXPECT_EQ(named[3], 5);
    EXPECT_EQ(named[4], 0);

    // An unknown tag is shown as four upper-case hexadecimal digits, so 27 becomes "Tag 001B". A
    // name depends on the kind as well: 0x010F is Make in IFD0 but unknown in kinds 2 and 3, and a
    // kind outside the tables, such as 7, falls back the same way.
    const std::tuple<int, std::uint16_t, const char*> cases[] = {
        {0, 0x0100, "ImageWidth"},
        {1, 0xA302, "CFAPattern"},
        {0, 0xA210, "FicalPlaneResolutionUnit"},
        {1, 0x8769, "Exif IFD"},
        {0, 0x8825, "GPS Info Pointer"},
        {1, 0xA005, "Interoperability IFD Pointer"},
        {1, 0xA401, "Tag A401"},
        {0, 0x00AB, "Tag 00AB"},
        {2, 0, "GPSVersionID"},
        {2, 26, "GPSDestDistance"},
        {2, 27, "Tag 001B"},
        {2, 0x010F, "Tag 010F"},
        {3, 0x0001, "InteroperabilityIndex"},
        {3, 0x1002, "RelatedImageLength"},
        {3, 0x010F, "Tag 010F"},
        {7, 0x010F, "Tag 010F"},
    };
    for (const auto& [kind, tag, name] : cases) EXPECT_EQ(orv::ExifTagName(kind, tag), name) << kind << " " << tag;
}

} // namespace
