// Bad input: damaged, truncated, mislabelled and absurd files give 9 and a
// reason in the error log. A file that fails before its pixel data leaves the
// picture already in the container alone; one cut within its pixel data leaves
// a consistent picture of the file's size.
#include "fixtures.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace orv;
using namespace imgtest;

namespace {

// Shifting by 8 * i puts the lowest byte first, the order BMP and TIFF "II" files use: Le32(54)
// gives 36 00 00 00. A negative number has to be cast by the caller, so a height of -100000 is
// stored as its two's complement, 0xFFFE7960.
QByteArray Le32(std::uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
}

// A 54-byte bitmap header claiming the given size, with `pixels` data bytes.
QByteArray BmpHeader(std::int32_t w, std::int32_t h, int pixels) {
    // The fields add up to 14 bytes of file header and 40 of info header. The file size counts the
    // bytes really present, so only width and height claim too much. Planes (1) and depth (24)
    // share one literal whose length 4 must be given, since it contains zero bytes.
    QByteArray b = "BM" + Le32(54 + pixels) + Le32(0) + Le32(54) + Le32(40) + Le32(std::uint32_t(w)) +
                   Le32(std::uint32_t(h)) + QByteArray("\x01\x00\x18\x00", 4) + Le32(0) + Le32(0) + Le32(0) +
                   Le32(0) + Le32(0) + Le32(0);
    // The filler is as short as the caller asks, whatever w and h claim; the tests pass 16 bytes
    // for pictures of up to 100000 x 100000.
    return b + QByteArray(pixels, '\x7f');
}

// Goes through a real file because the save methods take a path. The parameter is a plain function
// pointer, so the lambdas handed in must not capture. The format comes from the method called, not
// from the ".pic" name, and the file is removed again before the bytes are returned.
QByteArray Saved(void (*save)(const TOrvDIBImage&, const QString&), const QString& dir, int w = 64, int h = 48) {
    TOrvDIBImage img;
    img.Picture = Pattern(w, h);
    const QString path = dir + "/tmp.pic";
    save(img, path);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    f.close();
    QFile::remove(path);
    return b;
}

} // namespace

// Good files are made by the system's own writers and then damaged at known offsets. Each case is
// loaded into a container that already holds a 3 x 2 picture with its mask on, so that return
// code, picture, mask and log can be checked together.
TEST(BadInput, EachFileFailsWithAReasonAndKeepsThePicture) {
    orvtest::TempHome home;
    const QString dir = home.Path();
    const QByteArray jpeg = Saved([](const TOrvDIBImage& i, const QString& p) { i.SaveAsJpeg(p, 90); }, dir);
    const QByteArray png = Saved([](const TOrvDIBImage& i, const QString& p) { i.SaveAsPng(p, 7); }, dir);
    const QByteArray tiff = Saved([](const TOrvDIBImage& i, const QString& p) { i.SaveAsTiff(p); }, dir);
    const QByteArray bmp = Saved([](const TOrvDIBImage& i, const QString& p) { i.SaveAsBmp(p, 24); }, dir);

    // JPEG whose frame header says width 0.
    QByteArray jpegNoWidth = jpeg;
    // FF C0 is the baseline frame header. After the marker follow length (2 bytes), precision (1),
    // height (2) and width (2), so the width sits at offsets 7 and 8. The search relies on the
    // writer making baseline files.
    const qsizetype sof = jpegNoWidth.indexOf(QByteArray("\xFF\xC0", 2));
    jpegNoWidth[sof + 7] = 0, jpegNoWidth[sof + 8] = 0;
    // PNG with a damaged header checksum.
    QByteArray pngBadCrc = png;
    // The checksum of the first chunk starts at byte 29: 8 bytes of signature, 4 of length, 4 of
    // type and 13 of IHDR data. XOR with a nonzero value changes the byte whatever it was.
    pngBadCrc[29] = char(pngBadCrc[29] ^ 0x55);
    // TIFF whose strip starts near the end of the file, so the pixels run past
    // it: refused before the raster is taken.
    QByteArray tiffShortStrip = tiff;
    // The writer puts its directory last: 2 bytes of count, 15 entries of 12 bytes and 4 bytes of
    // next offset make 186, so the directory starts that far before the end.
    const std::uint32_t ifd = std::uint32_t(tiff.size()) - 186;
    // Entry 6, counted from 0, is StripOffsets, and its value lies 8 bytes into the entry. From
    // ifd - 10 there are 196 bytes left in the file, while the strip needs 64 * 48 * 3 = 9216.
    tiffShortStrip.replace(ifd + 2 + 6 * 12 + 8, 4, Le32(ifd - 10));
    // TIFF whose directory offset points outside the file.
    QByteArray tiffBadIfd = tiff;
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory.
    tiffBadIfd.replace(4, 4, Le32(0x7FFFFFF0));
    const QByteArray text = "This is a plain text file, not a picture.\n";

    // The file name matters as much as the bytes: its extension picks the decoder, so a good
    // bitmap named icon.ico has to fail as an icon.
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* reason; // part of the logged text
        bool inPixels = false; // fails within the pixel data
    } cases[] = {
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "JPEG: Vorzeitiges Ende der JPEG-Datei", true},
        {"noheader.jpg", jpeg.left(300), "JPEG:"},
        {"zero-width.JPG", jpegNoWidth, "JPEG:"},
        {"cut.png", png.left(png.size() / 2), "PNG: file is truncated", true},
        {"crc.png", pngBadCrc, "CRC"},
        {"cut.tif", tiff.left(tiff.size() / 2), "TIFF:"},
        {"short-strip.tif", tiffShortStrip, "compressed data cannot hold a picture of 64 x 48 pixels"},
        {"bad-ifd.tiff", tiffBadIfd, "TIFF:"},
        {"cut.bmp", bmp.left(bmp.size() / 2), "BMP: file is truncated"},
        {"huge.bmp", BmpHeader(100000, 100000, 16), "exceeds the limit"},
        {"huge-topdown.bmp", BmpHeader(100000, -100000, 16), "exceeds the limit"},
        {"big-but-empty.bmp", BmpHeader(12000, 12000, 16), "BMP: file is truncated"},
        {"zero-size.bmp", BmpHeader(0, 10, 16), "no pixels"},
        {"text.jpg", text, "JPEG:"},
        {"text.png", text, "PNG: not a PNG file"},
        {"text.tif", text, "TIFF: not a TIFF file"},
        {"text.bmp", text, "BMP: not a Windows bitmap"},
        {"empty.jpg", QByteArray(), "the file is empty"},
        {"empty.bmp", QByteArray(), "the file is empty"},
        {"icon.ico", bmp, "ICO: not a Windows icon"},
        {"drawing.emf", bmp, "EMF: not an enhanced metafile"},
        {"drawing.wmf", bmp, "WMF: not a Windows metafile"},
        {"page.eps", text, "EPS: no PostScript"},
        {"layers.psd", text, "PSD: not a Photoshop document"},
        {"layers.pdd", text, "PSD: not a Photoshop document"},
        {"paint.psp", text, "PSP: not a Paint Shop Pro picture"},
        {"notes.txt", text, "no decoder for the extension \"txt\""},
        {"noextension", bmp, "no decoder for the extension \"\""},
    };
    // 3 x 2 differs from the 64 x 48 of the saved files, so a load that replaced the picture shows
    // in its size already.
    const Bitmap24 before = Pattern(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TOrvDIBImage img;
        img.Picture = before;
        // The mask is switched on before the load, because its width then tells whether it stayed
        // with the old picture (3) or followed the new one (64).
        img.SetSelectionMask(true);
        const QString path = home.File(c.file);
        orvtest::WriteFileBytes(path, c.bytes);
        // The log is deleted before each load; otherwise an entry of an earlier case could satisfy
        // the checks below.
        QFile::remove(home.File("orverror.log"));
        EXPECT_EQ(img.LoadFromFile(path), 9);
        if (c.inPixels) {
            EXPECT_EQ(img.Width(), 64);
            EXPECT_EQ(img.Height(), 48);
            // 9216 bytes: rows are stored without padding, and the raster has its full size
            // although the file ended early.
            EXPECT_EQ(img.Picture.Data.size(), std::size_t(64 * 48 * 3));
            EXPECT_EQ(img.SelectionMask.Width, 64) << "a mask that is on follows the size";
        } else {
            EXPECT_EQ(img.Picture, before) << "the picture in the container is untouched";
            EXPECT_EQ(img.SelectionMask.Width, 3);
        }
        const QString log = orvtest::ReadFileText(home.File("orverror.log"));
        EXPECT_TRUE(log.contains(" : 3 - 3380 - orv::EPictureError ")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.reason)) << log.toStdString();
        EXPECT_TRUE(log.contains(c.file)) << "the log names the file: " << log.toStdString();
    }

    // Again a fresh log, so that "cannot open" must come from the missing file.
    QFile::remove(home.File("orverror.log"));
    TOrvDIBImage img;
    EXPECT_EQ(img.LoadFromFile(home.File("does-not-exist.png")), 9);
    EXPECT_TRUE(orvtest::ReadFileText(home.File("orverror.log")).contains("cannot open"));
    EXPECT_EQ(img.LoadFromFile(home.Path()), 9) << "a folder is not a picture";
}

// Every prefix of a good file and a set of files with random damaged bytes:
// each load ends in 0 or 9 with a consistent picture, never in a crash.
TEST(BadInput, TruncationsAndDamagedBytesNeverCrash) {
    orvtest::TempHome home;
    struct Kind {
        const char* ext;
        PictureFormat format;
        QByteArray bytes;
    };
    // Rows of 21 pixels take 63 bytes, so the bitmap among these files needs a padding byte per
    // row.
    const Bitmap24 pic = Pattern(21, 13);
    std::vector<Kind> kinds = {
        {"jpg", PictureFormat::Jpeg, EncodeJpeg(pic, 80)},
        {"png", PictureFormat::Png, EncodePng(pic, 6)},
        {"tif", PictureFormat::Tiff, EncodeTiff(pic)},
        {"bmp", PictureFormat::Bmp, EncodeBmp(pic)},
    };
    // A run-length bitmap and an interlaced PNG exercise other decoder paths.
    BmpSpec rle;
    // The data mixes the run-length codes: 6, 1 is a run of six, 0, 4 opens a literal of four
    // indices, 0, 2, 1, 1 moves one right and one up, and 0, 1 ends the bitmap. The 16 palette
    // bytes are four entries, enough for indices 0 to 3.
    rle.width = 6, rle.height = 4, rle.bpp = 8, rle.compression = 1;
    rle.palette = std::vector<std::uint8_t>(16, 80);
    rle.pixels = {6, 1, 0, 0, 0, 4, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 3, 2, 0, 0, 2, 3, 0, 1};
    kinds.push_back({"bmp", PictureFormat::Bmp, WriteBmpBytes(rle)});
    PngSpec inter;
    inter.width = 9, inter.height = 7, inter.colorType = 6, inter.interlace = true;
    inter.rows.assign(9 * 7 * 4, 0x5A);
    kinds.push_back({"png", PictureFormat::Png, WritePngBytes(inter)});
    for (const char* file : {"three_sizes.ico", "png_entry.ico"}) kinds.push_back({"ico", PictureFormat::Ico, FixtureFile(file)});
    for (const char* file : {"rgb8.psd", "rgb16.psd", "cmyka8.psd"}) kinds.push_back({"psd", PictureFormat::Psd, FixtureFile(file)});
    kinds.push_back({"heic", PictureFormat::Heif, FixtureFile("rgba.heic")});
    kinds.push_back({"avif", PictureFormat::Avif, FixtureFile("rgb.avif")});
    for (const char* file : {"rgb.webp", "rgba.webp"}) kinds.push_back({"webp", PictureFormat::Webp, FixtureFile(file)});

    // A fixed seed makes a failure repeatable. The kinds draw from this one generator in turn, so
    // adding a kind in the middle changes the damage done to those after it.
    std::mt19937 rng(12345);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.ext);
        // An ASSERT inside a lambda leaves only the lambda, so the loops below ask
        // HasFatalFailure() after each call to stop the test.
        auto check = [&](const QByteArray& b) {
            Bitmap24 out;
            TOrvDIBImage img;
            const int rc = img.LoadFromBytes(b, k.format);
            ASSERT_TRUE(rc == 0 || rc == 9);
            if (rc == 0) {
                EXPECT_EQ(img.Picture.Data.size(), std::size_t(img.Width()) * img.Height() * 3);
            }
        };
        // The step is a 300th of the size but at least 1: a file below 600 bytes is cut at each
        // length, one of 3000 bytes at every tenth. The first prefix is the empty one.
        for (qsizetype n = 0; n < k.bytes.size(); n += std::max<qsizetype>(1, k.bytes.size() / 300)) {
            check(k.bytes.left(n));
            if (HasFatalFailure()) return;
        }
        for (int round = 0; round < 200; ++round) {
            // A new copy per round keeps damage from piling up; at most four bytes differ from the
            // good file.
            QByteArray b = k.bytes;
            // The distribution includes its upper bound, hence size - 1; the file must hold at
            // least one byte.
            for (int i = 0; i < 4; ++i) b[std::uniform_int_distribution<int>(0, int(b.size()) - 1)(rng)] = char(rng());
            check(b);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(BadInput, TruncatedFilesAreRejectedNotPaddedWithGrey) {
    // Cut at the pixel data, each format reports the truncation instead of
    // handing back a picture whose lower part was made up.
    const Bitmap24 pic = Pattern(40, 40);
    struct Case {
        PictureFormat format;
        QByteArray bytes;
    } cases[] = {
        {PictureFormat::Jpeg, EncodeJpeg(pic, 90)},
        {PictureFormat::Png, EncodePng(pic, 1)},
        {PictureFormat::Tiff, EncodeTiff(pic)},
        {PictureFormat::Bmp, EncodeBmp(pic)},
        {PictureFormat::Ico, FixtureFile("three_sizes.ico")},
        {PictureFormat::Ico, FixtureFile("png_entry.ico")},
        {PictureFormat::Psd, FixtureFile("rgb8.psd")},
        {PictureFormat::Psd, FixtureFile("rgb8_raw.psd")},
        {PictureFormat::Heif, FixtureFile("rgb.heic")},
        {PictureFormat::Avif, FixtureFile("rgb.avif")},
        {PictureFormat::Webp, FixtureFile("rgb.webp")},
        {PictureFormat::Webp, FixtureFile("rgba.webp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PictureFormatName(c.format));
        // The cuts at 60 and 90 percent go straight to DecodePicture, so the exception itself is
        // checked here and not the 9 that LoadFromFile makes of it.
        for (const double part : {0.6, 0.9}) {
            Bitmap24 out;
            const QByteArray cut = c.bytes.left(qsizetype(c.bytes.size() * part));
            EXPECT_THROW(DecodePicture(c.format, {reinterpret_cast<const std::uint8_t*>(cut.constData()),
                                                  std::size_t(cut.size())}, out),
                         EPictureError);
        }
    }
}
