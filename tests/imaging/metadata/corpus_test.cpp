// Real camera files: every one is walked, and a few values checked by hand
// against the bytes are pinned.
#include "imaging/metadata/exif.h"
#include "imaging/metadata/imageinfos.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString CorpusDir() { return QStringLiteral(ORV_CORPUS "/camera-jpeg/"); }

QStringList CorpusFiles() { return QDir(CorpusDir()).entryList({"*.jpg"}, QDir::Files, QDir::Name); }

// Files written by software without a camera's Make entry.
const QStringList kWithoutMake = {"Canon_40D_photoshop_import.jpg", "PaintTool_sample.jpg",
                                  "Reconyx_HC500_Hyperfire.jpg", "long_description.jpg"};

TEST(ExifCorpus, EveryFileIsWalked) {
    const QStringList files = CorpusFiles();
    ASSERT_GE(files.size(), 20);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QStringList lines;
        ASSERT_TRUE(orv::ReadExif(CorpusDir() + name, lines));
        EXPECT_GE(lines.size(), 10);
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf('=');
            ASSERT_GT(eq, 0) << qPrintable(line);
        }
        const orv::tinfos i = orv::ImageInfosFromExif(lines);
        EXPECT_LE(i.Breite, 4000);
        EXPECT_LE(i.Hoehe, 4000);
        EXPECT_GT(i.HDpi, 0);
        EXPECT_GT(i.VDpi, 0);
        if (!kWithoutMake.contains(name)) {
            EXPECT_FALSE(i.Hersteller.trimmed().isEmpty());
            EXPECT_FALSE(i.Kamera.trimmed().isEmpty());
            EXPECT_GT(i.Blende, 0);
            EXPECT_GT(i.BZeit, 0.0);
            EXPECT_LT(i.BZeit, 1.0);
            for (const QChar c : i.Hersteller + i.Kamera) EXPECT_GE(c.unicode(), 32);
        }
    }
}

TEST(ExifCorpus, PinnedLines) {
    const std::pair<const char*, QStringList> cases[] = {
        // Intel order behind a JFIF segment; FNumber 0x47/0x0A at offset 0x24C.
        {"Canon_40D.jpg", {"Make=Canon", "FNumber=71/10", "ExifVersion=30 32 32 31", "FicalPlaneResolutionUnit=2",
                           "GPSVersionID=2,2,0,0", "JPEGInterchangeFormat=1090"}},
        // A SHORT pair stored inline: 64 00 00 00.
        {"Kodak_CX7530.jpg", {"PixelXDimension=100,0", "PixelYDimension=78,0"}},
        // Motorola order; focal length 0x0005DC00 / 0x00010000.
        {"Konica_Minolta_DiMAGE_Z3.jpg", {"FocalLength=384000/65536"}},
        // The record comes first, without a JFIF segment; LONG sizes.
        {"Reconyx_HC500_Hyperfire.jpg", {"PixelXDimension=2048", "PixelYDimension=1536", "ExposureTime=148/8160"}},
        // Flash as SHORT 0x26F1 in a Motorola record.
        {"long_description.jpg", {"Flash=9969", "Artist=SSG KYLE DAVIS"}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        QStringList lines;
        ASSERT_TRUE(orv::ReadExif(CorpusDir() + name, lines));
        for (const QString& line : expected) EXPECT_TRUE(lines.contains(line)) << qPrintable(line);
    }
    QStringList canon;
    orv::ReadExif(CorpusDir() + "Canon_40D.jpg", canon);
    EXPECT_EQ(canon.size(), 47);
    EXPECT_EQ(canon.first(), "Make=Canon");
    EXPECT_EQ(canon.last(), "JPEGInterchangeFormatLength=1378");
}

TEST(ExifCorpus, PinnedInformation) {
    struct Pin {
        const char* File;
        int Breite, Hoehe, HDpi, Blende, Brennweite, Blitz;
        double BZeit;
    };
    const Pin pins[] = {
        {"Canon_40D.jpg", 100, 68, 72, 71, 1350, 9, 1 / std::exp2(483328.0 / 65536)},
        // ExposureTime 1/500, overridden by ShutterSpeedValue 287/32.
        {"Canon_PowerShot_S40.jpg", 2272, 1704, 180, 49, 213, 24, 1 / std::exp2(287.0 / 32)},
        // The size is a SHORT pair, which does not parse: the import takes the decoded size.
        {"Kodak_CX7530.jpg", 0, 0, 72, 46, 168, 24, 0.00390625},
        {"Konica_Minolta_DiMAGE_Z3.jpg", 70, 100, 72, 28, 58, 15, 0.025},
        // IFD0 says 72/1, IFD1 (at 0xA3B8) 1/1: the last one wins. ShutterSpeedValue 83/32.
        {"Samsung_Digimax_i50_MP3.jpg", 100, 75, 1, 35, 66, 16, 1 / std::exp2(83.0 / 32)},
        // No ShutterSpeedValue: the exposure time stays.
        {"Reconyx_HC500_Hyperfire.jpg", 2048, 1536, 72, 0, 0, -1, 148.0 / 8160},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.File);
        const orv::tinfos i = orv::ReadImageInfos(CorpusDir() + p.File);
        EXPECT_EQ(i.Breite, p.Breite);
        EXPECT_EQ(i.Hoehe, p.Hoehe);
        EXPECT_EQ(i.HDpi, p.HDpi);
        EXPECT_EQ(i.Blende, p.Blende);
        EXPECT_EQ(i.Brennweite, p.Brennweite);
        EXPECT_EQ(i.Blitz, p.Blitz);
        EXPECT_NEAR(i.BZeit, p.BZeit, 1e-12);
    }
}

} // namespace
