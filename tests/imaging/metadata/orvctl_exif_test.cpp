// orvctl exif / info: the exact output of the command line, run as a process.
#include "exiffixture.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exiffix;

namespace {

// What one run of orvctl left behind. Out and Err stay apart because "no EXIF" belongs on the
// former and open errors on the latter.
struct Result {
    int Code = -1;
    QString Out;
    QString Err;
};

class OrvctlExif : public ::testing::Test {
protected:
    void SetUp() override {
        // orvctl is built into the same folder as the tests.
        const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        orvctl_ = dir + QStringLiteral("/orvctl");
        if (!QFileInfo(orvctl_).isExecutable()) GTEST_SKIP() << "orvctl is not built";
    }
    Result Call(const QStringList& args) {
        QProcess p;
        // The child gets a copy of the whole environment, since setProcessEnvironment replaces it;
        // only ORV_HOME is pointed at the test's own temporary home.
        p.setProcessEnvironment([&] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORV_HOME"), home_.Path());
            return env;
        }());
        p.start(orvctl_, args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Without a name the files are numbered p0.jpg, p1.jpg and so on. A name may contain folders,
    // which ManyFilesEachUnderItsName creates beforehand.
    QString Write(const QByteArray& bytes, const QString& name = {}) {
        const QString path = dir_.filePath(name.isEmpty() ? QStringLiteral("p%1.jpg").arg(n_++) : name);
        orvtest::WriteFileBytes(path, bytes);
        return path;
    }
    QString orvctl_;
    orvtest::TempHome home_;
    QTemporaryDir dir_;
    int n_ = 0;
};

QByteArray Record() {
    Tiff t(false);
    // Mixes usable entries with a 0/0 shutter speed and a tag that the output shows only by
    // number, so that the raw listing and the converted fields can be told apart.
    const auto exif = t.Ifd({
        t.At(0x829A, kRational, 1, t.Rationals({{1, 250}})),
        t.At(0x9201, kSRational, 1, t.Longs({0, 0})),
        {0x9209, kShort, 1, t.Shorts({24})},
        {0xA401, kShort, 1, t.Shorts({0})},
    });
    // The nine bytes are M, two for the UTF-8 letter, "ller", a blank and the closing NUL; the
    // blank must survive into the output, the NUL must not.
    t.SetIfd0(t.Ifd({t.At(0x010F, kAscii, 9, QByteArray("M\xC3\xBC" "ller \0", 9)),
                     t.At(0x011A, kRational, 1, t.Rationals({{72, 1}})), {0x8769, kLong, 1, t.Field(exif)}}));
    return ExifJpeg(t);
}

// The lines of the Exif directory appear where its 0x8769 entry stands, last in IFD0, and that
// pointer prints no line of its own. Rationals stay as stored, 0/0 included.
TEST_F(OrvctlExif, PrintsTheLinesInWalkOrder) {
    const Result r = Call({"exif", Write(Record())});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, QString::fromUtf8("Make=M\xC3\xBCller \nXResolution=72/1\nExposureTime=1/250\n"
                                       "ShutterSpeedValue=0/0\nFlash=24\nTag A401=0\n"));
}

// Exit code 1 means the file was read but has no record, 2 that it could not be read.
TEST_F(OrvctlExif, NoRecordAndUnreadableFiles) {
    const Result none = Call({"exif", Write(Jpeg({App0Jfif()}))});
    EXPECT_EQ(none.Code, 1);
    EXPECT_EQ(none.Out, "no EXIF\n");
    const Result missing = Call({"exif", dir_.filePath("missing.jpg")});
    EXPECT_EQ(missing.Code, 2);
    EXPECT_TRUE(missing.Out.isEmpty());
    EXPECT_EQ(Call({"info", dir_.path()}).Code, 2);
}

TEST_F(OrvctlExif, ManyFilesEachUnderItsName) {
    QDir(dir_.path()).mkpath(QStringLiteral("tree/sub"));
    const QString withRecord = Write(Record(), QStringLiteral("tree/b.jpg"));
    // The upper-case extension must still be recognised by the walk, while notes.txt must be left
    // out.
    const QString without = Write(Jpeg({App0Jfif()}), QStringLiteral("tree/sub/a.JPG"));
    Write("not a picture", QStringLiteral("tree/sub/notes.txt"));
    const QString missing = dir_.filePath(QStringLiteral("missing.jpg"));
    const QString tree = dir_.filePath(QStringLiteral("tree"));
    const QString lines = QString::fromUtf8("Make=M\xC3\xBCller \nXResolution=72/1\nExposureTime=1/250\n"
                                            "ShutterSpeedValue=0/0\nFlash=24\nTag A401=0\n");

    // An unreadable file is named on stderr and the rest is still read; the
    // worst file gives the exit code.
    const Result files = Call({"exif", withRecord, missing, without});
    // The three files alone would give 0, 2 and 1.
    EXPECT_EQ(files.Code, 2);
    EXPECT_EQ(files.Out, "== " + withRecord + "\n" + lines + "== " + without + "\nno EXIF\n");
    EXPECT_EQ(files.Err, "orvctl exif: cannot open " + missing + "\n");

    // -r reads the picture files of the folder and its subfolders in path order.
    const Result walked = Call({"exif", "-r", tree});
    EXPECT_EQ(walked.Code, 1);
    // tree/b.jpg precedes tree/sub/a.JPG because "b" sorts before "sub".
    EXPECT_EQ(walked.Out, "== " + withRecord + "\n" + lines + "== " + without + "\nno EXIF\n");
    EXPECT_TRUE(walked.Err.isEmpty()) << qPrintable(walked.Err);

    // -r with one file names it; a folder without -r is refused, the file beside it still read.
    EXPECT_EQ(Call({"exif", "-r", withRecord}).Out, "== " + withRecord + "\n" + lines);
    const Result folder = Call({"exif", tree, withRecord});
    EXPECT_EQ(folder.Code, 2);
    EXPECT_EQ(folder.Out, "== " + withRecord + "\n" + lines);
    EXPECT_TRUE(folder.Err.contains(tree + " is a folder")) << qPrintable(folder.Err);
}

TEST_F(OrvctlExif, InfoPrintsEveryField) {
    const Result r = Call({"info", Write(Record())});
    EXPECT_EQ(r.Code, 0);
    // Comparing the whole text also fixes the order of the fields. BZeit is 0.004 from the
    // exposure time 1/250, the 0/0 shutter speed being ignored.
    EXPECT_EQ(r.Out, QString::fromUtf8("Breite=0\nHoehe=0\nHDpi=72\nVDpi=0\nBittiefe=0\nHersteller=M\xC3\xBCller \n"
                                       "Kamera=\nBlende=0\nAbstand=0\nBlitz=24\nBrennweite=0\nBZeit=0.004\n"
                                       "Messmodus=0\nTitel=\nSonstiges=\nAutor=\nKommentar=\nWhitePoint=0\n"
                                       "Exposureprogram=0\nIsospeed=0\nLightsource=0\nFlashenergy=0\n"
                                       "Qualitaet=0\nStatus=0\nFavorit=0\n"));
}

TEST_F(OrvctlExif, InfoRealsKeepEveryDigit) {
    const Result r = Call({"info", QStringLiteral(ORV_CORPUS "/camera-jpeg/Canon_40D.jpg")});
    EXPECT_EQ(r.Code, 0);
    // 1 / 2^(483328/65536), printed so that it reads back as the same double.
    EXPECT_TRUE(r.Out.contains("\nBZeit=0.0060242610367497685\n")) << qPrintable(r.Out);
    // The exponent 483328/65536 is 7.375, so the time is 2^-7.375 s, about 1/166. The comparison
    // is exact because a digit lost in printing would show only as a tiny difference.
    EXPECT_EQ(r.Out.section("\nBZeit=", 1).section('\n', 0, 0).toDouble(), 1 / std::exp2(483328.0 / 65536));
}

} // namespace
