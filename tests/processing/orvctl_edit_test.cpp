// orvctl edit end to end: the written picture against libvips on the same
// input, the registry listing and the refusals.
#include "imaging/orvdibimage.h"
#include "processing/operations.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace orv;
using namespace orvtest;

namespace {

// A random picture written as PNG (odd sizes, so that a swapped side shows).
QString WriteInput(const TempHome& home) {
    TOrvDIBImage img;
    // Only the pixels are taken over. PNG is lossless, so the file holds exactly the bytes
    // generated from the fixed seed.
    img.Picture = RandomImage(37, 23, 11).Picture;
    const QString path = home.File("in.png");
    img.SaveAsPng(path, 6);
    return path;
}

Bitmap24 Decode(const QString& path) {
    TOrvDIBImage img;
    // ASSERT cannot be used in a function that returns a value. After a failed load the test
    // therefore goes on with whatever picture is there, and the message names the file.
    EXPECT_EQ(img.LoadFromFile(path), 0) << path.toStdString();
    return img.Picture;
}

TEST(OrvctlEdit, RotateFlipAndInvertMatchLibvipsByteForByte) {
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    // The comparison needs the external tool, so the test is skipped and not failed on machines
    // without it.
    if (vips.isEmpty()) GTEST_SKIP() << "vips (libvips-tools) not installed";
    TempHome home;
    const QString in = WriteInput(home);
    struct Case {
        const char* code;
        QStringList vipsArgs; // between "in" and "out" come first: operation, in, out, extra
    };
    const Case cases[] = {
        {"ROT_90", {"rot", in, home.File("v.png"), "d90"}},
        {"FLIP_H", {"flip", in, home.File("v.png"), "horizontal"}},
        {"INVERT", {"invert", in, home.File("v.png")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The cases share one output name. Removing the file first keeps the result of an earlier
        // case from being compared by mistake.
        QFile::remove(home.File("v.png"));
        ASSERT_EQ(QProcess::execute(vips, c.vipsArgs), 0);
        const CtlRun r = RunOrvctl({"edit", in, home.File("o.png"), c.code}, home.Path());
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        const Bitmap24 ours = Decode(home.File("o.png"));
        // Both files go through the same decoder, so a difference comes from the written pixels
        // and not from two ways of reading them.
        const Bitmap24 theirs = Decode(home.File("v.png"));
        EXPECT_EQ(ours.Width, theirs.Width);
        EXPECT_EQ(ours.Height, theirs.Height);
        EXPECT_TRUE(ours == theirs);
    }
}

TEST(OrvctlEdit, ListsTheRegistryAndRefusesWithoutWriting) {
    TempHome home;
    const CtlRun list = RunOrvctl({"edit", "--list"}, home.Path());
    ASSERT_EQ(list.rc, 0);
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(Operations().size()));
    EXPECT_TRUE(lines.contains("RAHM_EINFACH\tEinfacher Rahmen\tBreite I 20 0..500, Farbe C 16777215 0..16777215\t250"));

    const QString in = WriteInput(home);
    const QString out = home.File("o.png");
    struct Case {
        QStringList steps;
        int rc;
    };
    const Case cases[] = {
        {{"NO_SUCH_CODE"}, 2},
        {{"RAHM_EINFACH:zwei"}, 2},
        {{"RAHM_EINFACH:1,2,3"}, 2},
        {{"START"}, 2},
        {{"INVERT", "TRANS_TWIST:90,0"}, 1},    // radius 0
        {{"RAHM_EINFACH:-4"}, 1},               // negative width
        {{"RAHM_EINFACH:501"}, 1},              // wider than the frame dialogs offer
        {{"GRAUSTUFEN:100,0,-100"}, 1},         // weights summing to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.join(' ').toStdString());
        const CtlRun r = RunOrvctl(QStringList{"edit", in, out} + c.steps, home.Path());
        EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // A result the decoders would not read again is refused with its reason
    // (12 257 x 12 243 pixels, just beyond 150 megapixels).
    const CtlRun big = RunOrvctl({"edit", in, out, "LEINWAND_ERWEITERN:6110,6110,6110,6110"}, home.Path());
    EXPECT_EQ(big.rc, 1);
    EXPECT_TRUE(big.err.contains(QStringLiteral("LEINWAND_ERWEITERN:6110,6110,6110,6110 was refused; nothing written: Das Ergebnis von "
                                                "12257 x 12243 Pixeln ist nicht zulässig (höchstens 65535 Pixel je "
                                                "Seite und 150 Megapixel)")))
        << big.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // A sequence with parameters writes the result of all of them.
    const CtlRun ok = RunOrvctl({"edit", in, out, "RAHM_EINFACH:3,0x0000FF", "ROT_270"}, home.Path());
    ASSERT_EQ(ok.rc, 0) << ok.err.toStdString();
    const Bitmap24 result = Decode(out);
    EXPECT_EQ(result.Width, 29);
    EXPECT_EQ(result.Height, 43);
    EXPECT_EQ(PixelAt(result, 0, 0), (Bgr{0, 0, 255}));
}

// A picture that cannot be read: both commands print the decoder's own
// reason, in German, with the file's name (a 12-bit JPEG is a header of a few
// bytes with precision 12 in its frame).
TEST(OrvctlEdit, ConvertAndEditPrintWhyAPictureCannotBeRead) {
    TempHome home;
    const QByteArray twelveBit = QByteArray::fromHex("FFD8"                       // SOI
                                                     "FFC0000B0C0001000101011100" // SOF0: 12 bit, 1 x 1
                                                     "FFDA0008010100003F00"       // SOS
                                                     "00FFD9");
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"zwoelf.jpg", twelveBit, QStringLiteral("JPEG: Nicht unterstützte JPEG-Datengenauigkeit 12")},
        {"text.jpg", "hallo", QStringLiteral("JPEG: Keine JPEG-Datei: beginnt mit 0x68 0x61")},
    };
    const QString out = home.File("o.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = home.File(QString::fromLatin1(c.name));
        WriteFileBytes(in, c.bytes);
        for (const QStringList& args : {QStringList{"convert", in, out}, QStringList{"edit", in, out, "INVERT"}}) {
            const CtlRun r = RunOrvctl(args, home.Path());
            EXPECT_EQ(r.rc, 1);
            EXPECT_EQ(r.err, QStringLiteral("orvctl %1: %2 [%3]\n").arg(args[0], c.reason, in));
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

} // namespace
