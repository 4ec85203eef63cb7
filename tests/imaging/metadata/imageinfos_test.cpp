// Picture information from EXIF lines: keys, conversions, fallbacks and order.
#include "exiffixture.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/metadata/mdfilestream.h"
#include "testsupport.h"
#include "app/filenames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using orv::tinfos;
using namespace exiffix;

namespace {

// One row of the conversion table: Lines go through ImageInfosFromExif and Field picks the one
// member to compare. Returning a double lets integer and real members share a table.
struct InfoCase {
    const char* Name;
    QStringList Lines;
    double (*Field)(const tinfos&);
    double Expected;
};

// Only the low 16 bits of PixelXDimension survive, so 70000 reads as 4464, while a list or
// 4294967295 fails and gives 0.
double Breite(const tinfos& i) { return i.Breite; }
double Hoehe(const tinfos& i) { return i.Hoehe; }
// The quotient is truncated towards zero, so 7/2 gives 3 and -7/2 gives -3. The last XResolution
// line wins even when it fails: 72/1 followed by 0/0 ends at 0.
double HDpi(const tinfos& i) { return i.HDpi; }
double VDpi(const tinfos& i) { return i.VDpi; }
// Holds the f-number in tenths, so 28/10 reads as 28. 2147483647/1 would need ten times the
// largest 32-bit integer and gives 0 instead.
double Blende(const tinfos& i) { return i.Blende; }
// A numerator of 4294967295 means infinity in EXIF and is stored as 0, the same value as an absent
// distance.
double Abstand(const tinfos& i) { return i.Abstand; }
// 0 is a legitimate Flash value, so a missing or unparsable entry is told apart by -1.
double Blitz(const tinfos& i) { return i.Blitz; }
// Tenths of a millimetre, truncated rather than rounded: 384000/65536 is 5.859 mm, which becomes
// 58 and not 59.
double Brennweite(const tinfos& i) { return i.Brennweite; }
// Seconds, from either ExposureTime or ShutterSpeedValue, whichever usable line comes last. A
// shutter speed v stands for 2^-v: 8/1 gives 1/256 s and -2/1 gives 4 s. An unusable one, such as
// 0/0 or -2147483648/1 with its infinite result, leaves the earlier time in place.
double BZeit(const tinfos& i) { return i.BZeit; }
// Unlike the shutter speed, a later SensingMethod line that cannot be read does not keep the
// earlier value: 2 followed by an empty entry ends at 0.
double Messmodus(const tinfos& i) { return i.Messmodus; }

// A failed conversion is expected as 0, except for Blitz, where it is -1, and BZeit, which keeps
// what it had. Keys match in any letter case but must match whole, so FocalPlaneXResolution does
// not count as XResolution.
const InfoCase kCases[] = {
    {"width", {"PixelXDimension=2272"}, Breite, 2272},
    {"height", {"PixelYDimension=1704"}, Hoehe, 1704},
    {"width kept in 16 bits", {"PixelXDimension=70000"}, Breite, 70000 - 65536},
    {"width as a list fails", {"PixelXDimension=100,0"}, Breite, 0},
    {"width above the signed range fails", {"PixelXDimension=4294967295"}, Breite, 0},
    {"resolution", {"XResolution=72/1"}, HDpi, 72},
    {"vertical resolution", {"YResolution=150/1"}, VDpi, 150},
    {"last resolution wins", {"XResolution=300/1", "ExposureTime=1/2", "XResolution=72/1"}, HDpi, 72},
    {"resolution truncated", {"XResolution=7/2"}, HDpi, 3},
    {"negative resolution truncated towards zero", {"XResolution=-7/2"}, HDpi, -3},
    {"resolution without slash is one", {"XResolution=72"}, HDpi, 1},
    {"resolution zero without slash fails", {"XResolution=0"}, HDpi, 0},
    {"resolution zero denominator", {"XResolution=72/0"}, HDpi, 0},
    {"resolution of a failed line replaces an earlier one", {"XResolution=72/1", "XResolution=0/0"}, HDpi, 0},
    {"aperture 2.8", {"FNumber=28/10"}, Blende, 28},
    {"aperture 5.6", {"FNumber=56/10"}, Blende, 56},
    {"aperture beyond the integer range", {"FNumber=2147483647/1"}, Blende, 0},
    {"focal length 5.8 mm", {"FocalLength=58/10"}, Brennweite, 58},
    {"focal length 50 mm", {"FocalLength=50/1"}, Brennweite, 500},
    {"focal length APEX-like denominator", {"FocalLength=384000/65536"}, Brennweite, 58},
    {"exposure time", {"ExposureTime=1/250"}, BZeit, 0.004},
    {"shutter speed overrides", {"ExposureTime=1/250", "ShutterSpeedValue=8/1"}, BZeit, 1.0 / 256},
    {"negative shutter speed", {"ExposureTime=1/250", "ShutterSpeedValue=-2/1"}, BZeit, 4},
    {"shutter speed 0/0 keeps the exposure time", {"ExposureTime=1/250", "ShutterSpeedValue=0/0"}, BZeit, 0.004},
    {"unparsable shutter speed", {"ExposureTime=1/250", "ShutterSpeedValue=8/1,9/1"}, BZeit, 0.004},
    {"infinite shutter time ignored", {"ExposureTime=1/250", "ShutterSpeedValue=-2147483648/1"}, BZeit, 0.004},
    {"exposure time after shutter speed wins", {"ShutterSpeedValue=8/1", "ExposureTime=1/250"}, BZeit, 0.004},
    {"subject distance", {"SubjectDistance=3/2"}, Abstand, 1.5},
    {"subject distance infinity", {"SubjectDistance=4294967295/1"}, Abstand, 0},
    {"flash", {"Flash=24"}, Blitz, 24},
    {"no flash entry", {"Make=Canon"}, Blitz, -1},
    {"unparsable flash", {"Flash=24,0"}, Blitz, -1},
    {"sensing method", {"SensingMethod=2"}, Messmodus, 2},
    {"unparsable sensing method", {"SensingMethod=2,1"}, Messmodus, 0},
    {"empty sensing method", {"SensingMethod=2", "SensingMethod="}, Messmodus, 0},
    {"key compared in upper case", {"xresolution=96/1"}, HDpi, 96},
    {"similar names are other keys", {"FocalPlaneXResolution=3888000/876", "Tag A20E=5/1"}, HDpi, 0},
};

// Each row gets a freshly converted record, so rows cannot influence one another and may be added
// in any order.
TEST(ImageInfosFromExif, Conversions) {
    for (const InfoCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_DOUBLE_EQ(c.Field(orv::ImageInfosFromExif(c.Lines)), c.Expected);
    }
}

// Letter case is ignored in keys only; values come through unchanged, trailing blanks included.
TEST(ImageInfosFromExif, TextsKeepTheirCase) {
    // MakerNote begins with Make yet must not overwrite Hersteller, and MODEL counts as a second
    // Model line that replaces the first.
    const tinfos i = orv::ImageInfosFromExif(
        {"Make=Canon", "MakerNote=01 02", "Model=PENTAX K10D   ", "MODEL=later Model", "Software=x"});
    EXPECT_EQ(i.Hersteller, "Canon");
    EXPECT_EQ(i.Kamera, "later Model");
    EXPECT_EQ(orv::ImageInfosFromExif({"Model=PENTAX K10D   "}).Kamera, "PENTAX K10D   ");
}

TEST(ImageInfosFromExif, CameraValuesOfTheRecord) {
    // Three 8-bit channels add up to 24 bits. Of the two WhitePoint rationals and the two ISO
    // numbers only the first is taken, giving 0.3127 and 100.
    const tinfos i = orv::ImageInfosFromExif({"BitsPerSample=8,8,8", "WhitePoint=3127/10000,329/1000",
                                              "ExposureProgram=2", "ISOSpeedRatings=100,100", "LightSource=1",
                                              "FlashEnergy=5/2", "ImageDescription=Titel"});
    EXPECT_EQ(i.Bittiefe, 24);
    EXPECT_DOUBLE_EQ(i.WhitePoint, 0.3127); // its x chromaticity
    EXPECT_EQ(i.Exposureprogram, 2);
    EXPECT_EQ(i.Isospeed, 100);
    EXPECT_EQ(i.Lightsource, 1);
    EXPECT_DOUBLE_EQ(i.Flashenergy, 2.5);
    EXPECT_TRUE(i.Titel.isEmpty());
    EXPECT_EQ(i.Blitz, -1);
    // Values that mean nothing leave the field at 0.
    const tinfos bad = orv::ImageInfosFromExif({"BitsPerSample=8,0,8", "ISOSpeedRatings=", "WhitePoint=1/0",
                                                "FlashEnergy=x", "ExposureProgram=2,3"});
    // One channel of 0 bits voids the whole value; the other two are not summed to 16.
    EXPECT_EQ(bad.Bittiefe, 0);
    EXPECT_EQ(bad.Isospeed, 0);
    EXPECT_EQ(bad.WhitePoint, 0.0);
    EXPECT_EQ(bad.Flashenergy, 0.0);
    EXPECT_EQ(bad.Exposureprogram, 0);
}

// The capture date is chosen by key, DateTimeOriginal before DateTimeDigitized before DateTime,
// whatever the line order. For Orientation the first line counts, the reverse of XResolution,
// because the thumbnail's entry follows the picture's.
TEST(PictureExifFromLines, CaptureDateAndOrientation) {
    const QDateTime original(QDate(2019, 5, 6), QTime(7, 8, 9));
    const QDateTime digitized(QDate(2020, 1, 2), QTime(3, 4, 5));
    const QDateTime changed(QDate(2021, 11, 12), QTime(13, 14, 15));
    const struct {
        const char* Name;
        QStringList Lines;
        QDateTime Aufnahme;
        int Orientation;
    } cases[] = {
        {"original first", {"DateTime=2021:11:12 13:14:15", "DateTimeOriginal=2019:05:06 07:08:09",
                            "DateTimeDigitized=2020:01:02 03:04:05"}, original, 0},
        {"digitized without original", {"DateTime=2021:11:12 13:14:15", "DateTimeDigitized=2020:01:02 03:04:05"},
         digitized, 0},
        {"changed alone", {"DateTime=2021:11:12 13:14:15"}, changed, 0},
        {"a blank original falls back", {"DateTimeOriginal=    :  :     :  :  ", "DateTime=2021:11:12 13:14:15"},
         changed, 0},
        {"zero date is none", {"DateTimeOriginal=0000:00:00 00:00:00"}, QDateTime(), 0},
        {"no such day", {"DateTimeOriginal=2019:02:30 07:08:09"}, QDateTime(), 0},
        {"other text", {"DateTimeOriginal=2019-05-06T07:08:09"}, QDateTime(), 0},
        {"orientation", {"Orientation=6"}, QDateTime(), 6},
        {"the thumbnail's orientation does not count", {"Orientation=8", "Orientation=1"}, QDateTime(), 8},
        {"unknown orientation", {"Orientation=9"}, QDateTime(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const orv::TPictureExif e = orv::PictureExifFromLines(c.Lines);
        // Invalid QDateTime values compare equal, so this also checks the rows that expect no
        // date.
        EXPECT_EQ(e.Aufnahme, c.Aufnahme);
        EXPECT_EQ(e.Orientation, c.Orientation);
    }
}

// The parameter is the byte order handed to Tiff, true for Intel and false for Motorola; both must
// give the same values.
class ReadImageInfos : public ::testing::TestWithParam<bool> {
protected:
    QString Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("p%1.jpg").arg(n_++));
        orvtest::WriteFileBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir_;
    int n_ = 0;
};

TEST_P(ReadImageInfos, FromACameraRecord) {
    Tiff t(GetParam());
    // The sub-directory is built first because the 0x8769 entry of IFD0 needs its offset. Values
    // of up to four bytes sit in the entry itself, while larger ones such as rationals are stored
    // elsewhere through At.
    const auto exif = t.Ifd({
        t.At(0x829A, kRational, 1, t.Rationals({{1, 250}})),
        t.At(0x829D, kRational, 1, t.Rationals({{28, 10}})),
        t.At(0x9201, kSRational, 1, t.Longs({8, 1})),
        {0x9209, kShort, 1, t.Shorts({24})},
        t.At(0x920A, kRational, 1, t.Rationals({{58, 10}})),
        {0xA002, kLong, 1, t.Field(2272)},
        {0xA003, kShort, 1, t.Shorts({1704})},
        {0xA217, kShort, 1, t.Shorts({2})},
    });
    // IFD1 repeats XResolution with 72 against the 300 of IFD0 but has no YResolution, so only
    // HDpi changes and VDpi stays 180.
    const auto ifd1 = t.Ifd({t.At(0x011A, kRational, 1, t.Rationals({{72, 1}}))});
    t.SetIfd0(t.Ifd({t.At(0x010F, kAscii, 6, QByteArray("Canon\0", 6)), {0x0110, kAscii, 4, Tiff::Inline("S40")},
                     t.At(0x011A, kRational, 1, t.Rationals({{300, 1}})),
                     t.At(0x011B, kRational, 1, t.Rationals({{180, 1}})), {0x8769, kLong, 1, t.Field(exif)}},
                    ifd1));
    const tinfos i = orv::ReadImageInfos(Write(ExifJpeg(t)));
    EXPECT_EQ(i.Breite, 2272);
    EXPECT_EQ(i.Hoehe, 1704);
    EXPECT_EQ(i.HDpi, 72); // IFD1 comes last
    EXPECT_EQ(i.VDpi, 180);
    EXPECT_EQ(i.Hersteller, "Canon");
    EXPECT_EQ(i.Kamera, "S40");
    EXPECT_EQ(i.Blende, 28);
    EXPECT_EQ(i.Brennweite, 58);
    EXPECT_EQ(i.Blitz, 24);
    EXPECT_DOUBLE_EQ(i.BZeit, 1.0 / 256);
    EXPECT_EQ(i.Messmodus, 2);
}

TEST_P(ReadImageInfos, MeaninglessCameraValuesDoNotFailThePicture) {
    Tiff t(GetParam());
    // Behind a good exposure time come an undefined shutter speed, an infinite distance and a
    // two-element sensing method; they must affect neither BZeit nor the entries of IFD0.
    const auto exif = t.Ifd({
        t.At(0x829A, kRational, 1, t.Rationals({{1, 60}})),
        t.At(0x9201, kSRational, 1, t.Longs({0, 0})),
        t.At(0x9206, kRational, 1, t.Rationals({{0xFFFFFFFF, 1}})),
        {0xA217, kShort, 2, t.Shorts({2, 1})},
    });
    t.SetIfd0(t.Ifd({t.At(0x010F, kAscii, 6, QByteArray("Canon\0", 6)), {0x8769, kLong, 1, t.Field(exif)}}));
    const tinfos i = orv::ReadImageInfos(Write(ExifJpeg(t)));
    EXPECT_DOUBLE_EQ(i.BZeit, 1.0 / 60);
    EXPECT_EQ(i.Abstand, 0.0);
    EXPECT_EQ(i.Messmodus, 0);
    EXPECT_EQ(i.Hersteller, "Canon");
}

// A missing record is not an error here: the caller gets the defaults, with Blitz at -1.
TEST_P(ReadImageInfos, WithoutARecordTheRecordIsEmpty) {
    const tinfos i = orv::ReadImageInfos(Write(Jpeg({App0Jfif()})));
    EXPECT_EQ(i.Breite, 0);
    EXPECT_EQ(i.Hoehe, 0);
    EXPECT_EQ(i.HDpi, 0);
    EXPECT_EQ(i.Blende, 0);
    EXPECT_EQ(i.BZeit, 0.0);
    EXPECT_EQ(i.Blitz, -1);
    EXPECT_TRUE(i.Hersteller.isEmpty());
    EXPECT_TRUE(i.Kamera.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ReadImageInfos, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Intel" : "Motorola"); });

// A camera file copied under a Latin-1 name (not valid UTF-8) reads the same
// values as under its own name; a folder of such a name is refused as one.
TEST(ReadImageInfosFile, NameThatIsNotUtf8) {
    QTemporaryDir dir;
    // A lone 0xD6 byte is not valid UTF-8, so the path is put together as bytes rather than as a
    // QString.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Karte_\xD6";
    const orvtest::RawNamedFolder madeFolder(folder);
    const QString original = QStringLiteral(ORV_CORPUS "/camera-jpeg/Nikon_D70.jpg");
    QFile in(original);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    orvtest::WriteRawNamedFile(folder + "/Urlaub_\xE4.jpg", in.readAll());

    const tinfos expected = orv::ReadImageInfos(original);
    const tinfos copy = orv::ReadImageInfos(orv::FileNameFromBytes(folder + "/Urlaub_\xE4.jpg"));
    // Two empty records would compare equal, so the original must be shown to hold something.
    EXPECT_FALSE(expected.Kamera.isEmpty());
    EXPECT_EQ(copy.Kamera, expected.Kamera);
    EXPECT_EQ(copy.Breite, expected.Breite);
    EXPECT_EQ(copy.BZeit, expected.BZeit);
    // The message has to be examined too, to tell a refused folder from another open error, hence
    // no EXPECT_THROW.
    try {
        orv::ReadImageInfos(orv::FileNameFromBytes(folder));
        ADD_FAILURE() << "a folder was read";
    } catch (const orv::EFOpenError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ist ein Ordner"))) << e.what();
    }
}

TEST(ReadImageInfosFile, UnopenableFileRaises) {
    EXPECT_THROW(orv::ReadImageInfos(QStringLiteral("/nonexistent/x.jpg")), orv::EFOpenError);
}

} // namespace

namespace {

QString ExifData(const char* name) { return QStringLiteral(ORV_CORPUS "/exif/") + QString::fromLatin1(name); }

} // namespace

// The fixtures of tests/data/exif were written by exiftool: the values read
// are the ones it wrote.
TEST(ReadPictureExif, ValuesExiftoolWrote) {
    const orv::TPictureExif e = orv::ReadPictureExif(ExifData("camera.jpg"));
    EXPECT_EQ(e.Orientation, 6);
    EXPECT_EQ(e.Info.Isospeed, 400);
    EXPECT_EQ(e.Info.Exposureprogram, 3);
    EXPECT_EQ(e.Info.Lightsource, 10);
    EXPECT_DOUBLE_EQ(e.Info.WhitePoint, 0.3127);
    EXPECT_DOUBLE_EQ(e.Info.Flashenergy, 2.5);
    EXPECT_EQ(e.Info.Bittiefe, 24); // from the JPEG frame: the record names none
    EXPECT_EQ(e.Aufnahme, QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12)));
    // Orientation 6 means the picture needs a quarter turn clockwise to stand upright.
    EXPECT_EQ(orv::ExifTurnOfFile(ExifData("camera.jpg")), orv::TTurn::Right);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(orv::ReadPictureExif(ExifData(QStringLiteral("orientation-%1.jpg").arg(n).toLatin1())).Orientation, n);
    // ExifTurnOfFile reports no turn for a file it cannot open, where ReadImageInfos raises
    // EFOpenError.
    EXPECT_EQ(orv::ExifTurnOfFile(ExifData("no-such-file.jpg")), orv::TTurn::None);
}

// Every camera file of the corpus: ISO speed, exposure program, light source,
// orientation and capture date (the first of DateTimeOriginal, CreateDate
// and ModifyDate that holds one) as exiftool reports them.
TEST(ReadPictureExif, CameraFilesAgreeWithExiftool) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty()) GTEST_SKIP() << "exiftool is not installed (Debian: libimage-exiftool-perl)";
    const QDir dir(QStringLiteral(ORV_CORPUS "/camera-jpeg"));
    // Sorted once and used for both the arguments and the rows, since row k is matched with file k
    // by position alone.
    const QStringList files = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 20);
    QProcess p;
    // -n prints raw numbers, -T one tab-separated row per file, and -f a "-" for a missing tag,
    // which keeps the columns in place.
    QStringList args = {QStringLiteral("-n"), QStringLiteral("-T"), QStringLiteral("-f"), QStringLiteral("-EXIF:ISO"),
                        QStringLiteral("-EXIF:ExposureProgram"), QStringLiteral("-EXIF:LightSource"),
                        QStringLiteral("-IFD0:Orientation"), QStringLiteral("-EXIF:DateTimeOriginal"),
                        QStringLiteral("-EXIF:CreateDate"), QStringLiteral("-IFD0:ModifyDate")};
    for (const QString& f : files) args << dir.filePath(f);
    p.start(exiftool, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), files.size());
    int withIso = 0;
    for (int k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k].toStdString());
        const QStringList v = rows[k].split(QLatin1Char('\t'));
        ASSERT_EQ(v.size(), 7) << rows[k].toStdString();
        // "-" counts as 0, as in a record without the entry. ISO lists are printed with blanks
        // between the numbers, so "100 100" is cut to 100.
        const auto number = [](const QString& s) { return s == QLatin1String("-") ? 0 : s.section(QLatin1Char(' '), 0, 0).toInt(); };
        const orv::TPictureExif e = orv::ReadPictureExif(dir.filePath(files[k]));
        EXPECT_EQ(e.Info.Isospeed, number(v[0]));
        EXPECT_EQ(e.Info.Exposureprogram, number(v[1]));
        EXPECT_EQ(e.Info.Lightsource, number(v[2]));
        const int orientation = number(v[3]);
        // Values outside 1 to 8 are expected as 0, the way PictureExifFromLines treats 9.
        EXPECT_EQ(e.Orientation, orientation >= 1 && orientation <= 8 ? orientation : 0);
        // The first of the three dates that holds one.
        QDateTime taken;
        // Columns 4 to 6 are the dates in order of preference. The first 19 characters, as in
        // "2019:05:06 07:08:09", leave out fractions or a time zone.
        for (int d = 4; d < 7 && !taken.isValid(); ++d) taken = orv::ExifDateTime(v[d].left(19));
        EXPECT_EQ(e.Aufnahme, taken);
        withIso += e.Info.Isospeed > 0;
    }
    EXPECT_GE(withIso, 10); // the comparison is not one of zeros
}

// The record of the other containers: a HEIC file's EXIF item (written by
// exiftool), a camera RAW file's first directory, a WebP file's EXIF chunk.
// Where the decoder turns the picture itself (HEIF, RAW) the record's
// orientation must not turn it a second time.
TEST(ReadPictureExif, RecordsOfHeifRawAndWebpFiles) {
    struct Case {
        const char* file;
        const char* model;
        QDateTime taken;
        int orientation; // as shown; the record of the first two says 6
    } cases[] = {
        {"rgb_exif.heic", "Testkamera", QDateTime(QDate(2026, 5, 17), QTime(10, 20, 30)), 0},
        {"preview.dng", "Testkamera CFA", QDateTime(), 0},
        {"rgb_exif.webp", "Testkamera", QDateTime(QDate(2026, 5, 17), QTime(10, 20, 30)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(c.file);
        QStringList lines;
        // The raw lines are checked first, so that an orientation of 0 below cannot come from a
        // record that was not found.
        ASSERT_TRUE(orv::ReadExif(path, lines));
        EXPECT_TRUE(lines.contains(QStringLiteral("Model=") + QLatin1String(c.model))) << lines.join('\n').toStdString();
        const orv::TPictureExif e = orv::ReadPictureExif(path);
        EXPECT_EQ(e.Aufnahme, c.taken);
        EXPECT_EQ(e.Orientation, c.orientation);
        EXPECT_EQ(orv::ExifTurnOfFile(path), orv::TTurn::None);
    }
}
