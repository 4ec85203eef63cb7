// Embedded colour profiles: JPEG, PNG, TIFF, HEIC, AVIF and WebP pictures
// carrying a wide-gamut profile decode to sRGB as Little CMS's own tools
// convert them; sRGB, missing and unreadable profiles leave the pixels as
// stored.
#include "fixtures.h"
#include "heifboxes.h"
#include "imaging/picturecodecs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

using namespace orv;
using imgtest::MaxDiff;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes SavedProfile(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes b(size);
    cmsSaveProfileToMem(h, b.data(), &size);
    cmsCloseProfile(h);
    return b;
}

// Adobe RGB (1998)'s primaries and white with a 2.2 gamma: saturated colours
// lie well outside sRGB, so a missed conversion shows.
Bytes WideGamutProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return SavedProfile(h);
}

// The same colour space as a table (A2B0 to XYZ) instead of curves and
// colorants: converted through lcms's general pipeline, not the matrix path.
// Version 2, since the perceptual intent of a version 4 table lifts black.
Bytes WideGamutTableProfile() {
    const Bytes matrix = WideGamutProfile();
    cmsHPROFILE wide = cmsOpenProfileFromMem(matrix.data(), cmsUInt32Number(matrix.size()));
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(wide, TYPE_RGB_16, xyz, TYPE_XYZ_16, INTENT_PERCEPTUAL, 0);
    cmsHPROFILE table = cmsTransform2DeviceLink(t, 2.1, 0);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(wide);
    cmsSetDeviceClass(table, cmsSigDisplayClass);
    cmsWriteTag(table, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return SavedProfile(table);
}

Bytes SrgbProfile() { return SavedProfile(cmsCreate_sRGBProfile()); }

// The wide-gamut profile's header and tag table kept, the tag data overwritten:
// it opens, but no transform can be built from it.
Bytes GarbledProfile() {
    Bytes b = WideGamutProfile();
    const std::size_t tags = (std::size_t(b[128]) << 24) | (b[129] << 16) | (b[130] << 8) | b[131];
    std::fill(b.begin() + std::ptrdiff_t(132 + 12 * tags), b.end(), 0xEE);
    return b;
}

// Cut short in its tag table.
Bytes TruncatedProfile() {
    Bytes b = WideGamutProfile();
    b.resize(140);
    return b;
}

// Flat 16 x 16 tiles of saturated and grey colours: JPEG's chroma subsampling
// keeps the inner pixels of each tile.
Bitmap24 Chart() {
    static const std::uint8_t colours[][3] = {
        {0, 0, 255}, {0, 255, 0},   {255, 0, 0},    {0, 255, 255},  {255, 0, 255}, {255, 255, 0},
        {40, 60, 200}, {30, 180, 60}, {200, 90, 30}, {128, 128, 128}, {20, 20, 20},  {235, 235, 235}};
    return imgtest::MakeBitmap(64, 48, [](int x, int y, std::uint8_t* bgr) {
        const auto& c = colours[(y / 16 * 4 + x / 16) % 12];
        std::copy(c, c + 3, bgr);
    });
}

// JPEG APP2 segments carrying icc, split into pieces of at most chunk bytes,
// placed right after the start-of-image marker.
QByteArray WithIccSegments(const QByteArray& jpeg, const Bytes& icc, std::size_t chunk) {
    QByteArray segments;
    const std::size_t count = (icc.size() + chunk - 1) / chunk;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = std::min(chunk, icc.size() - i * chunk);
        const std::size_t length = 2 + 12 + 2 + n;
        segments.append("\xFF\xE2", 2);
        segments.append(char(length >> 8)).append(char(length & 0xFF));
        segments.append("ICC_PROFILE\0", 12);
        segments.append(char(i + 1)).append(char(count));
        segments.append(reinterpret_cast<const char*>(icc.data()) + i * chunk, qsizetype(n));
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray JpegWith(const Bitmap24& pic, const Bytes& icc, std::size_t chunk = 60000) {
    const QByteArray plain = EncodeJpeg(pic, 100);
    return icc.empty() ? plain : WithIccSegments(plain, icc, chunk);
}

QByteArray PngWith(const Bitmap24& pic, const Bytes& icc) {
    imgtest::PngSpec s;
    s.width = pic.Width;
    s.height = pic.Height;
    s.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < pic.Height; ++y)
        for (int x = 0; x < pic.Width; ++x) {
            const std::uint8_t* p = pic.Row(y) + 3 * x;
            s.rows.insert(s.rows.end(), {p[2], p[1], p[0]});
        }
    s.iccProfile = icc;
    return imgtest::WritePngBytes(s);
}

QByteArray TiffWith(const Bitmap24& pic, const Bytes& icc) {
    imgtest::TiffWriter w;
    w.setup = [&](void* t) {
        TIFF* tif = static_cast<TIFF*>(t);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(pic.Width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(pic.Height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(pic.Height));
        if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    };
    w.write = [&](void* t) {
        std::vector<std::uint8_t> row(std::size_t(pic.Width) * 3);
        for (int y = 0; y < pic.Height; ++y) {
            const std::uint8_t* p = pic.Row(y);
            for (int x = 0; x < pic.Width; ++x) {
                row[3 * x] = p[3 * x + 2];
                row[3 * x + 1] = p[3 * x + 1];
                row[3 * x + 2] = p[3 * x];
            }
            TIFFWriteScanline(static_cast<TIFF*>(t), row.data(), std::uint32_t(y), 0);
        }
    };
    return imgtest::WriteTiffBytes(w);
}

// The committed Adobe RGB chart of a HEIF format with icc as the profile of
// its colour property (out of use when icc is empty). The picture handed to
// the writer is not used: the chart was coded from tiles of the same kind.
QByteArray HeifChartWith(const char* chart, const Bytes& icc) {
    const QByteArray file = imgtest::FixtureFile(chart);
    if (icc.empty()) return orvtest::WithoutHeifIccProfile(file);
    return orvtest::WithHeifIccProfile(file, QByteArray(reinterpret_cast<const char*>(icc.data()), qsizetype(icc.size())));
}

Bitmap24 Decoded(PictureFormat format, const QByteArray& file) {
    Bitmap24 out;
    DecodePicture(format, std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())), out);
    return out;
}

struct Writer {
    const char* name;
    PictureFormat format;
    std::function<QByteArray(const Bitmap24&, const Bytes&)> write;
};
const Writer kWriters[] = {
    {"JPEG", PictureFormat::Jpeg, [](const Bitmap24& p, const Bytes& icc) { return JpegWith(p, icc); }},
    {"PNG", PictureFormat::Png, PngWith},
    {"TIFF", PictureFormat::Tiff, TiffWith},
    {"HEIC", PictureFormat::Heif, [](const Bitmap24&, const Bytes& icc) { return HeifChartWith("adobergb_chart.heic", icc); }},
    {"AVIF", PictureFormat::Avif, [](const Bitmap24&, const Bytes& icc) { return HeifChartWith("adobergb_chart.avif", icc); }},
};

QString Which(const char* program) { return QStandardPaths::findExecutable(program); }

QByteArray WriteAndConvert(const QString& tool, const QByteArray& file, const char* suffix) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QString("in.") + suffix), out = dir.filePath(QString("out.") + suffix);
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size()) return {};
    f.close();
    QStringList args;
    if (suffix == std::string("jpg")) args << "-q100";
    if (imgtest::Run(tool, args << in << out) != 0) return {};
    QFile r(out);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}

} // namespace

// Profiles that ask for no change, or cannot be used, leave every format's
// pixels exactly as the same file without a profile decodes.
TEST(ColourProfile, SrgbMissingAndUnreadableProfilesLeaveThePixels) {
    const Bitmap24 chart = Chart();
    const struct {
        const char* name;
        Bytes icc;
    } profiles[] = {
        {"sRGB", SrgbProfile()},
        {"tag data garbled", GarbledProfile()},
        {"truncated", TruncatedProfile()},
        {"not a profile", Bytes(600, 0x41)},
    };
    for (const Writer& w : kWriters) {
        const Bitmap24 plain = Decoded(w.format, w.write(chart, {}));
        for (const auto& p : profiles) {
            SCOPED_TRACE(std::string(w.name) + ", " + p.name);
            // libpng itself refuses to write some unusable profiles.
            QByteArray file;
            try {
                file = w.write(chart, p.icc);
            } catch (const std::exception&) {
                continue;
            }
            ASSERT_FALSE(file.isEmpty());
            EXPECT_EQ(MaxDiff(Decoded(w.format, file), plain), 0);
        }
    }
}

// The wide-gamut chart through our JPEG decoder matches jpgicc's conversion to
// sRGB (its output re-encoded at quality 100) within 3 levels inside the
// tiles; the profile split over many APP2 segments gives the same pixels as
// in one.
TEST(ColourProfile, JpegMatchesJpgicc) {
    const QString jpgicc = Which("jpgicc");
    if (jpgicc.isEmpty()) GTEST_SKIP() << "jpgicc (liblcms2-utils) is not installed";
    const Bytes icc = WideGamutProfile();
    const Bitmap24 chart = Chart();
    const QByteArray file = JpegWith(chart, icc);
    const Bitmap24 ours = Decoded(PictureFormat::Jpeg, file);
    const Bitmap24 reference = Decoded(PictureFormat::Jpeg, WriteAndConvert(jpgicc, file, "jpg"));
    ASSERT_FALSE(reference.Empty());
    EXPECT_LE(imgtest::MaxDiffInsideTiles(ours, reference, 16, 3), 3);
    // The conversion did happen: saturated green moves far.
    EXPECT_GT(imgtest::MaxDiffInsideTiles(ours, Decoded(PictureFormat::Jpeg, JpegWith(chart, {})), 16, 3), 20);
    EXPECT_EQ(MaxDiff(Decoded(PictureFormat::Jpeg, JpegWith(chart, icc, 100)), ours), 0);
}

// The committed chart carries a real Adobe RGB compatible profile (version 2,
// gamma as a curve tag), written by exiftool.
TEST(ColourProfile, CommittedAdobeRgbChartMatchesJpgicc) {
    const QString jpgicc = Which("jpgicc");
    if (jpgicc.isEmpty()) GTEST_SKIP() << "jpgicc (liblcms2-utils) is not installed";
    const QByteArray file = imgtest::FixtureFile("adobergb_chart.jpg");
    const Bitmap24 reference = Decoded(PictureFormat::Jpeg, WriteAndConvert(jpgicc, file, "jpg"));
    ASSERT_FALSE(reference.Empty());
    EXPECT_LE(imgtest::MaxDiffInsideTiles(Decoded(PictureFormat::Jpeg, file), reference, 16, 3), 3);
}

// TIFF matches tificc's conversion exactly or within one level; PNG with the
// same profile decodes to the same pixels as TIFF.
TEST(ColourProfile, TiffMatchesTificcAndPngMatchesTiff) {
    const QString tificc = Which("tificc");
    if (tificc.isEmpty()) GTEST_SKIP() << "tificc (liblcms2-utils) is not installed";
    const Bytes icc = WideGamutProfile();
    const Bitmap24 chart = Chart();
    const QByteArray tiff = TiffWith(chart, icc);
    const Bitmap24 ours = Decoded(PictureFormat::Tiff, tiff);
    const Bitmap24 reference = Decoded(PictureFormat::Tiff, WriteAndConvert(tificc, tiff, "tif"));
    ASSERT_FALSE(reference.Empty());
    EXPECT_LE(MaxDiff(ours, reference), 1);
    EXPECT_GT(MaxDiff(ours, chart), 20);
    EXPECT_EQ(MaxDiff(Decoded(PictureFormat::Png, PngWith(chart, icc)), ours), 0);
}

// A profile given as a table converts through lcms's general pipeline and
// matches the curves-and-colorants form of the same colour space.
TEST(ColourProfile, TableProfileMatchesMatrixProfile) {
    const Bitmap24 chart = Chart();
    const Bitmap24 matrix = Decoded(PictureFormat::Tiff, TiffWith(chart, WideGamutProfile()));
    const Bitmap24 table = Decoded(PictureFormat::Tiff, TiffWith(chart, WideGamutTableProfile()));
    EXPECT_LE(MaxDiff(table, matrix), 2);
    EXPECT_GT(MaxDiff(table, chart), 20);
}

// Writing a JPEG anew carries its EXIF record and an RGB profile (every
// chunk, byte for byte) right after the start of the file, and the new file
// shows the colours the old one shows: the pixels stayed in the profile's
// colour space. A grey profile does not fit the new colour file and is
// dropped, its pixels shown as before.
TEST(ColourProfile, RecodedJpegCarriesExifAndRgbProfile) {
    const Bitmap24 chart = Chart();
    // A little-endian TIFF header and an empty directory: enough for a record.
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x16" "Exif\0\0" "II*\0\x08\0\0\0" "\0\0" "\0\0\0\0", 24);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const Bytes grey = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    const struct {
        const char* name;
        Bytes icc;
        bool kept;
    } cases[] = {{"wide gamut in chunks", WideGamutProfile(), true}, {"grey", grey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray plain = EncodeJpeg(chart, 100);
        const QByteArray withProfile = WithIccSegments(plain, c.icc, 200);
        const QByteArray profileSegments = withProfile.mid(2, withProfile.size() - plain.size());
        const QByteArray original = withProfile.left(2) + exif + withProfile.mid(2);
        const QByteArray recoded =
            RecodeJpeg(std::span(reinterpret_cast<const std::uint8_t*>(original.constData()), std::size_t(original.size())), 100);
        EXPECT_EQ(recoded.mid(2, exif.size()), exif);
        EXPECT_EQ(recoded.mid(2 + exif.size(), profileSegments.size()) == profileSegments, c.kept);
        EXPECT_EQ(recoded.contains("ICC_PROFILE"), c.kept);
        EXPECT_FALSE(recoded.left(64).contains("JFIF")); // the record follows the start of the file
        EXPECT_LE(imgtest::MaxDiffInsideTiles(Decoded(PictureFormat::Jpeg, recoded),
                                              Decoded(PictureFormat::Jpeg, original), 16, 3),
                  3);
    }
}

// The same chart coded as HEIC and AVIF (the profile in their colour
// property) and as WebP (in its ICCP chunk) matches jpgicc's conversion of the
// JPEG within the loss of their coding; the unconverted chart is far from it.
TEST(ColourProfile, HeicAvifAndWebpChartsMatchJpgicc) {
    const QString jpgicc = Which("jpgicc");
    if (jpgicc.isEmpty()) GTEST_SKIP() << "jpgicc (liblcms2-utils) is not installed";
    const QByteArray jpeg = imgtest::FixtureFile("adobergb_chart.jpg");
    const Bitmap24 reference = Decoded(PictureFormat::Jpeg, WriteAndConvert(jpgicc, jpeg, "jpg"));
    ASSERT_FALSE(reference.Empty());
    QByteArray unmarked = jpeg;
    unmarked.replace("ICC_PROFILE", "XCC_PROFILE"); // the decoder no longer finds the profile
    EXPECT_GT(imgtest::MaxDiffInsideTiles(Decoded(PictureFormat::Jpeg, unmarked), reference, 16, 3), 20);
    const struct {
        const char* file;
        PictureFormat format;
    } charts[] = {{"adobergb_chart.heic", PictureFormat::Heif},
                  {"adobergb_chart.avif", PictureFormat::Avif},
                  {"adobergb_chart.webp", PictureFormat::Webp}};
    for (const auto& c : charts) {
        SCOPED_TRACE(c.file);
        const Bitmap24 ours = Decoded(c.format, imgtest::FixtureFile(c.file));
        EXPECT_LE(imgtest::MaxDiffInsideTiles(ours, reference, 16, 3), 6);
        if (c.format == PictureFormat::Webp) continue;
        // The colour property rewritten: lcms's own profile of the same colour
        // space (of another length, so the boxes and data behind it move)
        // converts alike; with the property out of use the chart is far off.
        EXPECT_LE(MaxDiff(Decoded(c.format, HeifChartWith(c.file, WideGamutProfile())), ours), 2);
        EXPECT_GT(imgtest::MaxDiffInsideTiles(Decoded(c.format, HeifChartWith(c.file, {})), reference, 16, 3), 20);
    }
}
