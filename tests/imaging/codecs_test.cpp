// Picture formats: the own TIFF layout byte for byte, the writers read back,
// and decoding of small generated files in every colour type.
#include "fixtures.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"
#include "app/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

using namespace orv;
using namespace imgtest;

namespace {

} // namespace

// --- the own TIFF layout ----------------------------------------------------

TEST(TiffWriter, TwoByOnePictureByteForByte) {
    // The smallest picture with two different pixels: one row shows the order of the pixels as
    // well as the swap from stored blue, green, red to the red, green, blue of the file.
    Bitmap24 pic;
    pic.SetSize(2, 1);
    const std::uint8_t bgr[6] = {0x01, 0x02, 0x03, 0x11, 0x12, 0x13};
    std::memcpy(pic.Row(0), bgr, 6);

    // Written out by hand from the layout: header, resolutions, bits per
    // sample, software text, pixels as red, green, blue, then the IFD at 46.
    const unsigned char expected[] = {
        'I', 'I', 42, 0, 46, 0, 0, 0,                  // header, IFD offset 46
        0x6D, 0x03, 0, 0, 10, 0, 0, 0,                 // 877 / 10
        0x6D, 0x03, 0, 0, 10, 0, 0, 0,                 // 877 / 10
        8, 0, 8, 0, 8, 0,                              // bits per sample
        'P', 'e', 'l', 'o', 'r', 'a', 'n', 't', 'i', 'x', // no terminating zero
        0x03, 0x02, 0x01, 0x13, 0x12, 0x11,            // red, green, blue
        15, 0,                                         // entry count
        0xFE, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,         // NewSubfileType LONG 0
        0x00, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,         // ImageWidth SHORT 2
        0x01, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,         // ImageLength SHORT 1
        0x02, 1, 3, 0, 3, 0, 0, 0, 24, 0, 0, 0,        // BitsPerSample 3 x SHORT at 24
        0x03, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,         // Compression none
        0x06, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,         // Photometric RGB
        0x11, 1, 4, 0, 1, 0, 0, 0, 40, 0, 0, 0,        // StripOffsets 40
        0x15, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,         // SamplesPerPixel 3
        0x16, 1, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0,         // RowsPerStrip = height
        0x17, 1, 4, 0, 1, 0, 0, 0, 6, 0, 0, 0,         // StripByteCounts 6
        0x1A, 1, 5, 0, 1, 0, 0, 0, 8, 0, 0, 0,         // XResolution at 8
        0x1B, 1, 5, 0, 1, 0, 0, 0, 16, 0, 0, 0,        // YResolution at 16
        0x1C, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,         // PlanarConfiguration chunky
        0x28, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,         // ResolutionUnit inch
        0x31, 1, 2, 0, 10, 0, 0, 0, 30, 0, 0, 0,       // Software ASCII 10 at 30
        0, 0, 0, 0,                                    // no next IFD
    };
    // 46 bytes before the directory, 2 for the count, 15 * 12 for the entries and 4 for the next
    // offset. A byte lost or added while editing the table stops the build here rather than
    // showing as a puzzling mismatch.
    static_assert(sizeof expected == 232);
    const QByteArray got = EncodeTiff(pic);
    // The length is passed because the table is full of zero bytes. Comparing whole arrays also
    // catches trailing bytes.
    EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(expected), sizeof expected));
}

// The pixels start at offset 40, so the directory lies at 40 + w * h * 3: 43 for 1 x 1, 1840 for
// 300 x 2, 811 for 1 x 257. Nothing is padded to an even offset. Sides of 300 (0x012C) and 257
// (0x0101) need the high byte of their SHORT value.
TEST(TiffWriter, OddPixelDataGivesAnOddIfdOffsetAndLargeSidesUseBothShortBytes) {
    struct Case {
        int w, h;
        std::uint32_t ifd;
    } cases[] = {{1, 1, 43}, {3, 1, 49}, {300, 2, 1840}, {1, 257, 811}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QByteArray b = EncodeTiff(Pattern(c.w, c.h));
        // Fatal on purpose: the reads below index by c.ifd and would leave the buffer if the file
        // were shorter. 186 is the length of the directory.
        ASSERT_EQ(std::uint32_t(b.size()), c.ifd + 186);
        // Read as unsigned bytes; with a signed char a value from 0x80 up would be extended with
        // ones and spoil the OR below.
        const auto* u = reinterpret_cast<const std::uint8_t*>(b.constData());
        EXPECT_EQ(u[4] | (u[5] << 8) | (u[6] << 16) | (u[7] << 24), int(c.ifd));
        // ImageWidth and ImageLength values (entries 2 and 3).
        EXPECT_EQ(u[c.ifd + 2 + 12 + 8] | (u[c.ifd + 2 + 12 + 9] << 8), c.w);
        // An entry starts at ifd + 2 + 12 * n and its value 8 bytes in. The entry at n = 0 is
        // NewSubfileType, so n = 1 is the width and n = 2 the height.
        EXPECT_EQ(u[c.ifd + 2 + 24 + 8] | (u[c.ifd + 2 + 24 + 9] << 8), c.h);
        EXPECT_EQ(Decode(PictureFormat::Tiff, b), Pattern(c.w, c.h)) << "libtiff reads it back exactly";
    }
}

// An independent check of the files by libtiff's own tool. A machine without the tool skips the
// test instead of failing it.
TEST(TiffWriter, TiffinfoReadsEveryFileTheWriterMakes) {
    const QString tiffinfo = QStandardPaths::findExecutable("tiffinfo");
    if (tiffinfo.isEmpty()) GTEST_SKIP() << "tiffinfo not installed";
    orvtest::TempHome home;
    for (const auto& [w, h] : {std::pair{2, 1}, {1, 1}, {3, 5}, {640, 480}}) {
        TOrvDIBImage img;
        img.Picture = Pattern(w, h);
        const QString path = home.File(QString("t%1x%2.tif").arg(w).arg(h));
        img.SaveAsTiff(path);
        QByteArray out;
        // With -D the tool reads the image data too, not only the tags, so a wrong strip offset or
        // byte count can show as well.
        ASSERT_EQ(imgtest::Run(tiffinfo, {"-D", path}, &out), 0) << path.toStdString();
        EXPECT_TRUE(out.contains(QString("Image Width: %1 Image Length: %2").arg(w).arg(h).toLatin1())) << out.toStdString();
    }
}

// --- writers read back -------------------------------------------------------

TEST(Writers, LosslessFormatsRoundTripExactlyAtOddSizes) {
    // Each writer is paired with the extension its file gets, since loading chooses the decoder by
    // extension. The upper-case entry covers that choice and compression level 0 together.
    orvtest::TempHome home;
    struct Case {
        const char* ext;
        void (*save)(const TOrvDIBImage&, const QString&);
    } cases[] = {
        {"bmp", [](const TOrvDIBImage& i, const QString& p) { i.SaveAsBmp(p, 24); }},
        {"png", [](const TOrvDIBImage& i, const QString& p) { i.SaveAsPng(p, 7); }},
        {"PNG", [](const TOrvDIBImage& i, const QString& p) { i.SaveAsPng(p, 0); }},
        {"tif", [](const TOrvDIBImage& i, const QString& p) { i.SaveAsTiff(p); }},
    };
    for (const Case& c : cases)
        for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {2, 7}, {33, 17}}) {
            // The widths 1, 5, 2 and 33 give rows of 3, 15, 6 and 99 bytes. None is a multiple of
            // 4, so a bitmap needs padding in each case and a mistake in it shifts the rows.
            SCOPED_TRACE(testing::Message() << c.ext << " " << w << "x" << h);
            TOrvDIBImage img, back;
            img.Picture = Pattern(w, h);
            const QString path = home.File(QString("r.%1").arg(c.ext));
            c.save(img, path);
            // Fatal, because a failed load would leave nothing worth comparing.
            ASSERT_EQ(back.LoadFromFile(path), 0);
            EXPECT_EQ(back.Picture, img.Picture);
        }
}

TEST(Writers, JpegIsBaselineAndFollowsTheQuality) {
    // Flat 16 x 16 tiles survive a quality-100 JPEG almost exactly.
    const Bitmap24 tiles = MakeBitmap(64, 32, [](int x, int y, std::uint8_t* p) {
        // Four columns and two rows of tiles. Blue takes 10, 70, 130 and 190, green 40 and 160,
        // and red follows the XOR of the tile numbers from 30 to 240, so neighbouring tiles differ
        // and no value wraps.
        p[0] = std::uint8_t((x / 16) * 60 + 10);
        p[1] = std::uint8_t((y / 16) * 120 + 40);
        p[2] = std::uint8_t(((x / 16) ^ (y / 16)) * 70 + 30);
    });
    const QByteArray q100 = EncodeJpeg(tiles, 100);
    // The two sizes compared further down come from the same picture, so only the quality can make
    // the difference.
    const QByteArray q10 = EncodeJpeg(Pattern(64, 32), 10);
    const QByteArray q90 = EncodeJpeg(Pattern(64, 32), 90);
    EXPECT_TRUE(q100.contains(QByteArray("\xFF\xC0", 2))) << "baseline SOF0";
    // Inside the coded scan an FF byte is followed by a zero or a restart marker, so picture data
    // cannot produce this byte pair by chance.
    EXPECT_FALSE(q100.contains(QByteArray("\xFF\xC2", 2))) << "not progressive";
    EXPECT_LT(q10.size(), q90.size());
    // Only the inside of the tiles is held to 3 levels; at their edges JPEG may stray further.
    EXPECT_LE(MaxDiffInsideTiles(Decode(PictureFormat::Jpeg, q100), tiles, 16, 3), 3);
    // Each argument lies just outside what its writer takes: quality ends at 100, the PNG level at
    // 9, an 8-bit bitmap is not written, and a picture without pixels has nothing to encode.
    EXPECT_THROW(EncodeJpeg(tiles, 101), EPictureError);
    EXPECT_THROW(EncodePng(tiles, 10), EPictureError);
    EXPECT_THROW(EncodeBmp(tiles, 8), EPictureError);
    EXPECT_THROW(EncodeTiff(Bitmap24{}), EPictureError);
}

// Two ways to fail: the target cannot be created, or the picture cannot be encoded. In the second
// the file already there must survive, so the encoder has to refuse before the target is touched.
TEST(Writers, FailedWriteRaisesAndKeepsAnExistingFile) {
    orvtest::TempHome home;
    TOrvDIBImage img;
    img.Picture = Pattern(4, 4);
    // The message says which file and why, as the system puts it.
    try {
        img.SaveAsPng(home.File("no/such/folder/x.png"), 7);
        // Reached only when no exception came; without it a silent success would pass the test.
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const EPictureError& e) {
        // The whole message is compared. The reason is fetched from ErrnoText(ENOENT) rather than
        // written out, so the test does not depend on the system's wording. Both values go into
        // one arg() call, which leaves a percent sign in the path alone.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
                                                   .arg(home.File("no/such/folder/x.png"), ErrnoText(ENOENT)));
    }
    // An empty picture cannot be saved; the file already there stays.
    orvtest::WriteFileBytes(home.File("keep.jpg"), "old bytes");
    // An image whose Picture was never set, so it has no pixels.
    TOrvDIBImage empty;
    EXPECT_THROW(empty.SaveAsJpeg(home.File("keep.jpg"), 90), EPictureError);
    EXPECT_EQ(orvtest::ReadFileText(home.File("keep.jpg")), "old bytes");
}

// A picture saved under a path that is not valid UTF-8 (folder and name):
// written beside and renamed, so a second save replaces the first and no
// temporary file stays; it loads back by the same path.
TEST(Writers, PathsThatAreNotUtf8) {
    orvtest::TempHome home;
    // A lone E4 byte is "ä" in Latin-1 but no valid UTF-8, so the name cannot be carried through
    // an ordinary conversion to QString and back.
    const QByteArray folder = QFile::encodeName(home.Path()) + "Bilder_\xE4";
    const orvtest::RawNamedFolder madeFolder(folder);
    // The folder and the file name both hold such a byte; FileNameFromBytes has to give a QString
    // that leads back to the same bytes when the file is opened.
    const QString path = orv::FileNameFromBytes(folder + "/gr\xFC" "n.png");
    TOrvDIBImage first, second, back;
    // Different sizes, 6 x 4 and 3 x 5, so that the picture loaded back tells which of the two
    // saves won.
    first.Picture = Pattern(6, 4);
    second.Picture = Pattern(3, 5);
    first.SaveAsPng(path, 7);
    second.SaveAsPng(path, 7);
    ASSERT_EQ(back.LoadFromFile(path), 0);
    EXPECT_EQ(back.Picture, second.Picture);
    std::vector<orv::TFolderEntry> entries;
    ASSERT_TRUE(orv::ListFolder(orv::FileNameFromBytes(folder), entries));
    // Exactly one entry: the second save replaced the first file and left no temporary one behind.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, orv::FileNameFromBytes("gr\xFC" "n.png"));
    // Into a folder that is not there: refused, nothing made.
    EXPECT_THROW(first.SaveAsPng(orv::FileNameFromBytes(folder + "/fehlt_\xE4/x.png"), 7), EPictureError);
}

// Whatever holds the name is replaced, and nothing else: a link there, also
// one pointing at nothing, becomes the picture itself and its target stays as
// it was; a file in place keeps its permissions. No temporary file stays.
TEST(Writers, WhatHoldsTheNameIsReplacedALinkNeverFollowed) {
    // The three things that may sit at the target name: a link whose target is missing, a link to
    // an existing file, and a plain file.
    enum Holder { DanglingLink, LinkToAFile, File };
    const std::pair<const char*, Holder> cases[] = {
        {"a link to nothing", DanglingLink}, {"a link to a file outside", LinkToAFile}, {"a file", File}};
    for (const auto& [what, holder] : cases) {
        // A new home for each case, so nothing a previous holder left can influence the next.
        orvtest::TempHome home;
        QDir().mkpath(home.File("ziel"));
        QDir().mkpath(home.File("draussen"));
        const QString path = home.File("ziel/x.png"), outside = home.File("draussen/x.png");
        // The mode 0640 differs from the 0644 a new file gets under the common umask 022, so
        // finding it again shows that the old mode was carried over.
        if (holder == File) {
            orvtest::WriteFileBytes(path, "alt");
            ::chmod(QFile::encodeName(path).constData(), 0640);
        } else {
            // The link is made first and its target only for LinkToAFile, so the other case is
            // left with a link to nothing.
            ASSERT_TRUE(QFile::link(outside, path));
            if (holder == LinkToAFile) orvtest::WriteFileBytes(outside, "fremd");
        }
        TOrvDIBImage img, back;
        img.Picture = Pattern(5, 3);
        img.SaveAsPng(path, 7);
        // Asked of the path itself, before anything is loaded: loading through a link that was
        // kept would succeed too and hide the mistake.
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << what;
        ASSERT_EQ(back.LoadFromFile(path), 0) << what;
        EXPECT_EQ(back.Picture, img.Picture) << what;
        // Hidden and system entries are listed as well, so a temporary file with a leading dot or
        // a left-over broken link would show up.
        EXPECT_EQ(QDir(home.File("ziel")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"x.png"})
            << what;
        // For the link to nothing the target must still be missing: a writer that followed the
        // link would have created it.
        EXPECT_EQ(QFileInfo::exists(outside), holder == LinkToAFile) << what;
        if (holder == LinkToAFile) {
            EXPECT_EQ(orvtest::ReadFileText(outside), "fremd");
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        if (holder == File) {
            // The mask 07777 keeps the permission bits with setuid, setgid and sticky and drops
            // the file type, which st_mode holds too.
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
    }
}

// --- PNG in every colour type --------------------------------------------------

namespace {

// A sample that varies with column, row and channel and wraps at 256: Sample(1, 1, 0) is 128.
// Swapped channels or shifted rows therefore change the result.
std::uint8_t Sample(int x, int y, int c) { return std::uint8_t(x * 37 + y * 91 + c * 53); }
// Column 0 is fully transparent and column 1 fully opaque, so both ends of the blend occur in any
// picture two pixels wide. Further columns vary: AlphaAt(2, 3) is 174 + 40 = 214.
std::uint8_t AlphaAt(int x, int y) { return std::uint8_t(x == 0 ? 0 : x == 1 ? 255 : (x * y * 29 + 40)); }
// Blends a sample over white in whole numbers, with 127 added to round to the nearest level. c =
// 100 at a = 128 gives (12800 + 32385 + 127) / 255 = 177; a = 0 gives 255 and a = 255 gives c
// itself.
std::uint8_t OverWhite(unsigned c, unsigned a) { return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// One row of the PNG table. depth is bits per sample, not per pixel.
struct PngCase {
    const char* name;
    int colorType, depth;
    // trns means one transparent grey level for a grey picture and an alpha value per entry for a
    // palette; BuildPng ignores it for the other colour types.
    bool interlace, trns;
};

// Builds the PNG and the picture it must decode to.
std::pair<QByteArray, Bitmap24> BuildPng(const PngCase& c, int w, int h) {
    // File and expected picture are filled in the same loop from the same samples, so the
    // expectation does not depend on the decoder tested. Transparent pixels are expected blended
    // over white.
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = c.colorType;
    s.bitDepth = c.depth;
    s.interlace = c.interlace;
    const bool grey = c.colorType == PNG_COLOR_TYPE_GRAY || c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool palette = c.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool alpha = c.colorType & PNG_COLOR_MASK_ALPHA;
    // A palette pixel is a single index; otherwise 1 or 3 colour samples plus one for alpha, so 2
    // for grey with alpha and 4 for RGBA.
    const int channels = palette ? 1 : (grey ? 1 : 3) + (alpha ? 1 : 0);
    // The highest level of a sample: 1, 3 or 15 for small depths and 255 for 8 bits. 16-bit
    // samples are made from 8-bit levels too, so their exact 8-bit result is known.
    const int maxLevel = (1 << std::min(c.depth, 8)) - 1;
    // Depths 1 and 2 fill their whole palette with 2 and 4 colours; 4 and 8 bits both use 16, so
    // the 8-bit palette is shorter than its index range.
    const int colors = palette ? std::min(1 << c.depth, 16) : 0;
    for (int i = 0; i < colors; ++i)
        for (int k = 0; k < 3; ++k) s.palette.push_back(std::uint8_t(i * 15 + k * 70));
    if (palette && c.trns)
        for (int i = 0; i < colors; ++i) s.trnsAlpha.push_back(std::uint8_t(i * 17));
    // The transparent level is the one pixel (0, 0) has, so at least that pixel becomes white. It
    // is kept in the scale of the stored samples, hence the factor 257 at 16 bits.
    if (grey && c.trns) s.trnsGrey = c.depth == 16 ? Sample(0, 0, 0) % (maxLevel + 1) * 257 : Sample(0, 0, 0) % (maxLevel + 1);

    Bitmap24 expect;
    expect.SetSize(w, h);
    // Bits are rounded up to whole bytes because each row starts on a new byte: 13 pixels at 1 bit
    // take 2 bytes.
    const std::size_t rowBytes = (std::size_t(w) * channels * c.depth + 7) / 8;
    s.rows.assign(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = s.rows.data() + rowBytes * y;
        std::uint8_t* e = expect.Row(y);
        for (int x = 0; x < w; ++x, e += 3) {
            // v holds the samples scaled to 8 bits for the expected picture, packed the same
            // samples as they go into the file; n counts those in packed.
            std::uint8_t v[4]; // samples at 8 bits
            unsigned packed[4];
            int n = 0;
            if (palette) {
                // The factor 3 shifts each row against the one above, so a row read twice or
                // skipped does not go unnoticed.
                const int idx = (x + 3 * y) % colors;
                packed[n++] = unsigned(idx);
                const std::uint8_t* p = s.palette.data() + 3 * idx;
                const unsigned a = c.trns ? s.trnsAlpha[idx] : 255;
                // The palette is stored as red, green, blue, the picture as blue, green, red,
                // hence the reversed indices.
                e[0] = OverWhite(p[2], a), e[1] = OverWhite(p[1], a), e[2] = OverWhite(p[0], a);
            } else {
                for (int k = 0; k < (grey ? 1 : 3); ++k) {
                    // The sample is cut down to a level the depth can hold and scaled up again: at
                    // 2 bits level 2 becomes 2 * 255 / 3 = 170. The division leaves no remainder,
                    // as 1, 3, 15 and 255 all divide 255.
                    const int level = Sample(x, y, k) % (maxLevel + 1);
                    v[k] = std::uint8_t(level * 255 / maxLevel);
                    // 257 repeats the byte in both halves, 0xAB becoming 0xABAB, so reducing 16
                    // bits to 8 returns the same value.
                    packed[n++] = c.depth == 16 ? unsigned(v[k]) * 257 : unsigned(level);
                }
                unsigned a = 255;
                if (alpha) {
                    // Alpha is not reduced to the depth: PNG allows an alpha channel only at 8 and
                    // 16 bits.
                    a = AlphaAt(x, y);
                    packed[n++] = c.depth == 16 ? a * 257 : a;
                }
                // Compared as stored, before scaling, because the transparent level in the file is
                // given in the sample's own depth. A match makes the whole pixel white.
                if (grey && c.trns && int(packed[0]) == s.trnsGrey) a = 0;
                // For grey only v[0] has been set, so green and blue are taken from it as well.
                const std::uint8_t r = v[0], g = grey ? v[0] : v[1], b = grey ? v[0] : v[2];
                e[0] = OverWhite(b, a), e[1] = OverWhite(g, a), e[2] = OverWhite(r, a);
            }
            for (int k = 0; k < n; ++k) {
                // The sample's bit position within the row. At 4 bits and one channel, x = 3 gives
                // bit 12: byte 1, shifted by 8 - 4 - 4 = 0, so the low half.
                const std::size_t bit = (std::size_t(x) * channels + k) * c.depth;
                if (c.depth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[bit / 8] = std::uint8_t(packed[k] >> 8);
                    row[bit / 8 + 1] = std::uint8_t(packed[k]);
                } else {
                    // Small samples fill a byte from its high bits down. OR keeps the neighbours
                    // already there, which needs the rows to start as zeros.
                    row[bit / 8] |= std::uint8_t(packed[k] << (8 - c.depth - bit % 8));
                }
            }
        }
    }
    return {WritePngBytes(s), expect};
}

} // namespace

TEST(PngDecoder, EveryColourTypeDepthAndInterlace) {
    const PngCase cases[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey8 tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey+alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey+alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"rgba8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"palette4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"grey16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
    };
    for (const PngCase& c : cases)
        for (const auto& [w, h] : {std::pair{13, 11}, {1, 1}}) {
            // 13 x 11 leaves unused bits at the end of the rows at small depths; at 1 x 1 an
            // interlaced file has pixels in its first pass alone and the others are empty.
            SCOPED_TRACE(testing::Message() << c.name << " " << w << "x" << h);
            const auto [bytes, expect] = BuildPng(c, w, h);
            Bitmap24 got;
            ASSERT_NO_THROW(got = Decode(PictureFormat::Png, bytes));
            // PNG loses nothing, so no difference is tolerated, blended pixels included.
            EXPECT_EQ(MaxDiff(got, expect), 0);
        }
}

// --- JPEG colour spaces --------------------------------------------------------

namespace {

// 32 x 32 picture of flat 16 x 16 tiles, given as inks (cyan, magenta, yellow, black).
struct Ink {
    // Amounts of ink, 0 for none and 255 for full, which is the opposite of light.
    std::uint8_t c, m, y, k;
};
// White, pure cyan, a mix without black and a mix with black. The last comes out as red 225 * 127
// / 255 = 112, green 97 and blue 82, so a decoder that drops the black ink is caught.
const Ink kTiles[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 200, 100, 0}, {30, 60, 90, 128}};
// Tile numbers run left to right, then down. Valid for x and y from 0 to 31; further out the index
// would leave the table.
const Ink& TileAt(int x, int y) { return kTiles[(x / 16) + 2 * (y / 16)]; }

} // namespace

TEST(JpegDecoder, GreyColourAndCmykFiles) {
    struct Case {
        const char* name;
        int components, inSpace, fileSpace;
        // inverted means the samples are stored as 255 minus the ink, as files with an Adobe
        // marker do. The two flags go together in the table, so the marker is what the decoder can
        // tell them apart by.
        bool adobe, inverted;
    } cases[] = {
        {"grey", 1, JCS_GRAYSCALE, 0, false, false},
        {"ycbcr", 3, JCS_RGB, 0, false, false},
        {"rgb stored as rgb", 3, JCS_RGB, JCS_RGB, false, false},
        {"cmyk adobe inverted", 4, JCS_CMYK, JCS_CMYK, true, true},
        {"cmyk plain", 4, JCS_CMYK, JCS_CMYK, false, false},
        {"ycck adobe", 4, JCS_CMYK, JCS_YCCK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSpec s;
        s.width = s.height = 32;
        s.components = c.components;
        s.inSpace = c.inSpace;
        s.fileSpace = c.fileSpace;
        s.adobeMarker = c.adobe;
        Bitmap24 expect;
        expect.SetSize(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Ink& t = TileAt(x, y);
                // Light left by the ink times light left by black: magenta 200 without black gives
                // green 55 * 255 / 255 = 55.
                const std::uint8_t r = std::uint8_t((255 - t.c) * (255 - t.k) / 255);
                const std::uint8_t g = std::uint8_t((255 - t.m) * (255 - t.k) / 255);
                const std::uint8_t b = std::uint8_t((255 - t.y) * (255 - t.k) / 255);
                std::uint8_t* e = expect.Row(y) + 3 * x;
                if (c.components == 1) {
                    // The grey file has one channel, so the red value stands in for all three.
                    e[0] = e[1] = e[2] = r;
                    s.samples.push_back(r);
                } else if (c.components == 3) {
                    e[0] = b, e[1] = g, e[2] = r;
                    // The file takes red, green, blue while the expected picture holds blue,
                    // green, red.
                    s.samples.insert(s.samples.end(), {r, g, b});
                } else {
                    e[0] = b, e[1] = g, e[2] = r;
                    const std::uint8_t inks[4] = {t.c, t.m, t.y, t.k};
                    for (std::uint8_t v : inks) s.samples.push_back(c.inverted ? std::uint8_t(255 - v) : v);
                }
            }
        const Bitmap24 got = Decode(PictureFormat::Jpeg, WriteJpegBytes(s));
        // JPEG is lossy, so a few levels are allowed inside the flat tiles, and edges are left
        // out.
        EXPECT_LE(MaxDiffInsideTiles(got, expect, 16, 3), 4);
    }
}

TEST(JpegDecoder, CameraFilesMatchDjpegExactly) {
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    if (djpeg.isEmpty()) GTEST_SKIP() << "djpeg not installed";
    // ORV_CORPUS is a string literal set by the build; the path is joined to it by the compiler. A
    // missing folder just gives an empty list and skips the test.
    const QDir dir(ORV_CORPUS "/camera-jpeg");
    const QStringList files = dir.entryList({"*.jpg"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) GTEST_SKIP() << "no camera corpus";
    int compared = 0;
    // The first four files in name order, so each run compares the same ones.
    for (const QString& name : files.mid(0, 4)) {
        SCOPED_TRACE(name.toStdString());
        QByteArray bmp;
        ASSERT_EQ(imgtest::Run(djpeg, {"-bmp", dir.filePath(name)}, &bmp), 0);
        Bitmap24 reference, ours;
        // The reference passes through the system's own bitmap decoder, so a fault there would
        // show up here too.
        DecodeBmp(Bytes(bmp), reference);
        TOrvDIBImage img;
        ASSERT_EQ(img.LoadFromFile(dir.filePath(name)), 0);
        // Exact equality: another inverse transform or another way of scaling up the chroma than
        // djpeg uses would fail.
        EXPECT_EQ(img.Picture, reference);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// A caller told of decoded rows (the import counts its texture pairs from
// them) must see every row exactly once, top to bottom, already holding the
// value the finished picture has: after the chroma of the band below is
// known, after CMYK inks are turned into colours and after a colour profile
// is applied. The raster decoded into holds another picture before, so that
// a row told too early shows.
TEST(DecodedRows, EveryRowOnceWithItsFinalValues) {
    // Interleaved samples that differ by column, row and component, so a row reported twice or out
    // of place does not look like its neighbour.
    const auto samples = [](int w, int h, int components) {
        std::vector<std::uint8_t> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < components; ++c) v.push_back(std::uint8_t((x * 13 + y * 7 + c * 50) & 0xFF));
        return v;
    };
    JpegSpec progressive;
    // 45 x 37 is no multiple of 8 or 16 in either direction, so the last blocks are only partly
    // picture. In a progressive file a row has its final value only once later scans have been
    // added.
    progressive.width = 45, progressive.height = 37, progressive.inSpace = JCS_RGB, progressive.quality = 90;
    progressive.progressive = true;
    progressive.samples = samples(45, 37, 3);
    JpegSpec cmyk;
    cmyk.width = 21, cmyk.height = 19, cmyk.components = 4, cmyk.inSpace = JCS_CMYK, cmyk.fileSpace = JCS_CMYK;
    cmyk.samples = samples(21, 19, 4);
    QByteArray profiled;
    orv::ReadFileByName(QStringLiteral(ORV_CORPUS "/pictures/adobergb_chart.jpg"), profiled);
    // Fatal rather than skipped: this is the case that checks rows after a colour profile has been
    // applied.
    ASSERT_FALSE(profiled.isEmpty());
    const struct Case {
        const char* name;
        PictureFormat format;
        QByteArray bytes;
    } cases[] = {
        {"JPEG 4:2:0, odd size", PictureFormat::Jpeg, EncodeJpeg(Pattern(53, 41), 90)},
        {"JPEG, one row", PictureFormat::Jpeg, EncodeJpeg(Pattern(300, 1), 90)},
        {"progressive JPEG", PictureFormat::Jpeg, WriteJpegBytes(progressive)},
        {"CMYK JPEG", PictureFormat::Jpeg, WriteJpegBytes(cmyk)},
        {"JPEG with a colour profile", PictureFormat::Jpeg, profiled},
        {"PNG", PictureFormat::Png, EncodePng(Pattern(33, 17), 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is the same decoder without a callback, so the test is about when rows are
        // told, not about whether the decoder is right.
        const Bitmap24 expect = Decode(c.format, c.bytes);
        // The old picture is 3 columns wider and 2 rows higher, so the decoder also has to resize
        // a raster in use.
        Bitmap24 out = Pattern(expect.Width + 3, expect.Height + 2), told;
        std::vector<int> times(std::size_t(expect.Height), 0);
        int next = 0;
        // An ASSERT here leaves only the callback and the decode goes on; the failure is still
        // recorded. Demanding y0 == next rules out gaps, repeats and a wrong order at once.
        DecodePicture(c.format, Bytes(c.bytes), out, [&](const Bitmap24& picture, int y0, int count) {
            ASSERT_EQ(&picture, &out);
            ASSERT_EQ(y0, next);
            ASSERT_GE(count, 1);
            ASSERT_LE(y0 + count, picture.Height);
            // The size is known at the first call at the latest, so the copy is set up there,
            // filled with 0 where nothing has been told.
            if (told.Empty()) told.SetSize(picture.Width, picture.Height, 0);
            // One copy covers all rows of the band, as they lie one after the other in the raster.
            std::copy(picture.Row(y0), picture.Row(y0) + std::size_t(count) * picture.RowBytes(), told.Row(y0));
            for (int y = y0; y < y0 + count; ++y) ++times[std::size_t(y)];
            next = y0 + count;
        });
        EXPECT_EQ(out, expect);
        // told was filled during the decode, so it matches only if each row already had its final
        // value when it was reported; out alone would not show this.
        EXPECT_EQ(told, expect);
        // Counts the rows told exactly once; a row missed or told twice lowers the number.
        EXPECT_EQ(std::count(times.begin(), times.end(), 1), expect.Height);
    }
    // A file cut off in its pixel data fails as it does without anyone told.
    const QByteArray cut = EncodeJpeg(Pattern(64, 64), 90).left(400);
    Bitmap24 out;
    EXPECT_THROW(DecodePicture(PictureFormat::Jpeg, Bytes(cut), out, [](const Bitmap24&, int, int) {}), EPictureError);
}

// --- TIFF through the RGBA interface -----------------------------------------

namespace {

// The tags each of these files needs. Samples of a pixel lie side by side (PLANARCONFIG_CONTIG);
// strips, tiles, compression and extra samples are added by the cases, before any pixels are
// written.
void BasicTags(TIFF* t, int w, int h, int spp, int bps, int photometric) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// Writes rows in strips from a function giving each row's bytes.
void WriteScanlines(TIFF* t, int h, std::size_t rowBytes, const std::function<void(int, std::uint8_t*)>& row) {
    std::vector<std::uint8_t> buf(rowBytes);
    for (int y = 0; y < h; ++y) {
        // Cleared for each row because the bilevel case sets its bits with OR; without this, bits
        // of the row above would stay.
        std::fill(buf.begin(), buf.end(), 0);
        row(y, buf.data());
        TIFFWriteScanline(t, buf.data(), std::uint32_t(y), 0);
    }
}

} // namespace

TEST(TiffDecoder, StripsTilesDepthsAndPhotometrics) {
    // The size fits neither tiles nor strips: 40 x 37 needs 3 x 3 tiles of 16 with the right and
    // bottom ones partly empty, and strips of 5 rows end with one of 2.
    const int W = 40, H = 37;
    const Bitmap24 pattern = Pattern(W, H);
    auto rgbRow = [&](int y, std::uint8_t* d) {
        const std::uint8_t* s = pattern.Row(y);
        // TIFF stores red first and the picture blue first, so bytes 0 and 2 change places.
        for (int x = 0; x < W; ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
    };
    // Uses the green byte of the pattern as the grey level, for the file and the expected picture
    // alike.
    auto greyOf = [&](int x, int y) { return pattern.Row(y)[3 * x + 1]; };
    const Bitmap24 grey = MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) { p[0] = p[1] = p[2] = greyOf(x, y); });

    struct Case {
        const char* name;
        // A pair of functions, the first setting the tags and the second writing the pixels. They
        // take the TIFF handle as void*, hence the casts in each case.
        TiffWriter writer;
        Bitmap24 expect;
        // Largest difference allowed per byte: 0 where the samples are only copied or rescaled
        // exactly, 1 where decoding has to calculate and may round differently.
        int tolerance;
    };
    std::vector<Case> cases;
    cases.push_back({"rgb strips of 5 rows",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 3, 8, PHOTOMETRIC_RGB);
                                     TIFFSetField((TIFF*)t, TIFFTAG_ROWSPERSTRIP, 5); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 3, rgbRow); }},
                     pattern, 0});
    cases.push_back({"rgb lzw",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 3, 8, PHOTOMETRIC_RGB);
                                     TIFFSetField((TIFF*)t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
                                     TIFFSetField((TIFF*)t, TIFFTAG_ROWSPERSTRIP, 8); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 3, rgbRow); }},
                     pattern, 0});
    cases.push_back({"rgb tiles 16x16",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 3, 8, PHOTOMETRIC_RGB);
                                     TIFFSetField((TIFF*)t, TIFFTAG_TILEWIDTH, 16);
                                     TIFFSetField((TIFF*)t, TIFFTAG_TILELENGTH, 16); },
                      [&](void* t) {
                          std::vector<std::uint8_t> tile(16 * 16 * 3);
                          for (int ty = 0; ty < H; ty += 16)
                              for (int tx = 0; tx < W; tx += 16) {
                                  // The buffer is reused, so it is cleared for each tile; the part
                                  // beyond the picture's edge stays zero and must not appear in
                                  // the result.
                                  std::fill(tile.begin(), tile.end(), 0);
                                  for (int y = ty; y < std::min(H, ty + 16); ++y)
                                      for (int x = tx; x < std::min(W, tx + 16); ++x)
                                          for (int k = 0; k < 3; ++k)
                                              tile[((y - ty) * 16 + (x - tx)) * 3 + k] = pattern.Row(y)[3 * x + 2 - k];
                                  // tx and ty are pixel positions within the tile, not tile
                                  // numbers.
                                  TIFFWriteTile((TIFF*)t, tile.data(), tx, ty, 0, 0);
                              }
                      }},
                     pattern, 0});
    cases.push_back({"grey 8 min-is-black",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 1, 8, PHOTOMETRIC_MINISBLACK); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W, [&](int y, std::uint8_t* d) {
                          for (int x = 0; x < W; ++x) d[x] = greyOf(x, y); }); }},
                     grey, 0});
    cases.push_back({"bilevel min-is-white",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 1, 1, PHOTOMETRIC_MINISWHITE); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, (W + 7) / 8, [&](int y, std::uint8_t* d) {
                          // The leftmost pixel is the highest bit of its byte. As the file says
                          // min-is-white, a set bit is black, so the expected picture has 0 where
                          // (x + y) % 3 is 0.
                          for (int x = 0; x < W; ++x) if ((x + y) % 3 == 0) d[x / 8] |= std::uint8_t(0x80 >> (x % 8)); }); }},
                     MakeBitmap(W, H, [](int x, int y, std::uint8_t* p) { p[0] = p[1] = p[2] = (x + y) % 3 == 0 ? 0 : 255; }), 0});
    cases.push_back({"rgb 16 bit",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 3, 16, PHOTOMETRIC_RGB); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 6, [&](int y, std::uint8_t* d) {
                          std::vector<std::uint8_t> rgb(W * 3);
                          rgbRow(y, rgb.data());
                          auto* d16 = reinterpret_cast<std::uint16_t*>(d);
                          // Written as 16-bit numbers in the machine's own byte order, which is
                          // what libtiff expects in memory. The factor 257 makes the way back to 8
                          // bits exact.
                          for (int i = 0; i < W * 3; ++i) d16[i] = std::uint16_t(rgb[i] * 257); }); }},
                     pattern, 0});
    cases.push_back({"palette 8",
                     {[&](void* t) {
                          BasicTags((TIFF*)t, W, H, 1, 8, PHOTOMETRIC_PALETTE);
                          static std::uint16_t r[256], g[256], b[256];
                          // TIFF colour maps hold 16-bit values in three separate arrays. Red
                          // rises, green falls and blue wraps, so index 10 becomes red 10, green
                          // 245, blue 30 and exchanged arrays are noticed.
                          for (int i = 0; i < 256; ++i) r[i] = std::uint16_t(i * 257), g[i] = std::uint16_t((255 - i) * 257), b[i] = std::uint16_t(((i * 3) & 255) * 257);
                          TIFFSetField((TIFF*)t, TIFFTAG_COLORMAP, r, g, b); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W, [&](int y, std::uint8_t* d) {
                          // At most 39 * 5 + 36 = 231, so the index stays within the 256 entries.
                          for (int x = 0; x < W; ++x) d[x] = std::uint8_t(x * 5 + y); }); }},
                     MakeBitmap(W, H, [](int x, int y, std::uint8_t* p) { const int i = (x * 5 + y) & 255;
                          p[2] = std::uint8_t(i); p[1] = std::uint8_t(255 - i); p[0] = std::uint8_t((i * 3) & 255); }), 0});
    cases.push_back({"rgba unassociated alpha over white",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 4, 8, PHOTOMETRIC_RGB);
                                     // Unassociated alpha means the colours are stored at full
                                     // strength, so the reader has to multiply them itself before
                                     // blending over white.
                                     const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
                                     TIFFSetField((TIFF*)t, TIFFTAG_EXTRASAMPLES, 1, &extra); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 4, [&](int y, std::uint8_t* d) {
                          for (int x = 0; x < W; ++x) {
                              const std::uint8_t* s = pattern.Row(y) + 3 * x;
                              d[4 * x] = s[2], d[4 * x + 1] = s[1], d[4 * x + 2] = s[0], d[4 * x + 3] = AlphaAt(x, y);
                          } }); }},
                     MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) {
                          const std::uint8_t* s = pattern.Row(y) + 3 * x;
                          for (int k = 0; k < 3; ++k) p[k] = OverWhite(s[k], AlphaAt(x, y)); }), 1});
    cases.push_back({"bottom-left orientation",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 3, 8, PHOTOMETRIC_RGB);
                                     // Bottom-left says the first stored row is the lowest. The
                                     // rows are written in reverse, row 36 of the pattern first,
                                     // so a reader that honours the tag gets the pattern upright.
                                     TIFFSetField((TIFF*)t, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 3, [&](int y, std::uint8_t* d) { rgbRow(H - 1 - y, d); }); }},
                     pattern, 0});
    cases.push_back({"cmyk separated",
                     {[&](void* t) { BasicTags((TIFF*)t, W, H, 4, 8, PHOTOMETRIC_SEPARATED);
                                     TIFFSetField((TIFF*)t, TIFFTAG_INKSET, INKSET_CMYK); },
                      [&](void* t) { WriteScanlines((TIFF*)t, H, W * 4, [&](int y, std::uint8_t* d) {
                          for (int x = 0; x < W; ++x) {
                              const std::uint8_t* s = pattern.Row(y) + 3 * x;
                              // Each ink is the complement of its colour and black is 0, so
                              // turning the inks into light gives the pattern back.
                              d[4 * x] = std::uint8_t(255 - s[2]), d[4 * x + 1] = std::uint8_t(255 - s[1]),
                              d[4 * x + 2] = std::uint8_t(255 - s[0]), d[4 * x + 3] = 0;
                          } }); }},
                     pattern, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = WriteTiffBytes(c.writer);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Tiff, bytes));
        EXPECT_LE(MaxDiff(got, c.expect), c.tolerance);
        // A negative result would slip through the upper bound above, so it is refused here.
        EXPECT_GE(MaxDiff(got, c.expect), 0) << "size " << got.Width << "x" << got.Height;
    }
}

// --- BMP in every layout ---------------------------------------------------------

TEST(BmpDecoder, DepthsHeadersAndRowOrders) {
    // 13 pixels leave rows that need padding to 4 bytes at each depth but 32: 39 bytes become 40
    // at 24 bits, 13 become 16 at 8 bits.
    const int W = 13, H = 5;
    const Bitmap24 pattern = Pattern(W, H);
    std::vector<std::uint8_t> pal; // 16 entries b, g, r, 0
    // The three channels rise or fall at different rates, so entry 2 is blue 32, green 237, red 11
    // and no two entries are alike.
    for (int i = 0; i < 16; ++i) pal.insert(pal.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * 5 + 1), 0});
    auto idx = [](int x, int y) { return std::uint32_t((x + 2 * y) % 16); };
    const Bitmap24 paletted = MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) {
        const std::uint8_t* e = pal.data() + 4 * idx(x, y);
        p[0] = e[0], p[1] = e[1], p[2] = e[2]; });
    // One bit can reach only the first two palette entries, so the expected colour uses the lowest
    // bit of the index.
    const Bitmap24 mono = MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) {
        const std::uint8_t* e = pal.data() + 4 * (idx(x, y) & 1);
        p[0] = e[0], p[1] = e[1], p[2] = e[2]; });
    // Blue is in the lowest byte, so the number written low byte first gives blue, green, red, the
    // byte order of a 24-bit bitmap.
    auto bgr = [&](int x, int y) { const std::uint8_t* p = pattern.Row(y) + 3 * x; return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)); };
    // 5-bit and 6-bit channels scaled back up to 8 bits.
    auto c5 = [](unsigned v) { return std::uint8_t((v * 255 + 15) / 31); };
    // Rounded to the nearest level: 32 of 63 gives (8160 + 31) / 63 = 130. The 5-bit version does
    // the same with 31.
    auto c6 = [](unsigned v) { return std::uint8_t((v * 255 + 31) / 63); };
    // The expected picture has lost the low bits just as the file has: a byte of 200 becomes 25 of
    // 31 and comes back as 206.
    const Bitmap24 rgb555 = MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) {
        const std::uint8_t* s = pattern.Row(y) + 3 * x; p[0] = c5(s[0] >> 3), p[1] = c5(s[1] >> 3), p[2] = c5(s[2] >> 3); });
    const Bitmap24 rgb565 = MakeBitmap(W, H, [&](int x, int y, std::uint8_t* p) {
        const std::uint8_t* s = pattern.Row(y) + 3 * x; p[0] = c5(s[0] >> 3), p[1] = c6(s[1] >> 2), p[2] = c5(s[2] >> 3); });
    // Five bits each with red highest and the top bit unused, the layout a 16-bit bitmap has when
    // it carries no masks.
    auto p555 = [&](int x, int y) { const std::uint8_t* s = pattern.Row(y) + 3 * x;
        return std::uint32_t((s[2] >> 3) << 10 | (s[1] >> 3) << 5 | (s[0] >> 3)); };
    // Green has six bits here, which moves red up to bit 11. The masks 0xF800, 0x07E0 and 0x001F
    // in the table describe this packing.
    auto p565 = [&](int x, int y) { const std::uint8_t* s = pattern.Row(y) + 3 * x;
        return std::uint32_t((s[2] >> 3) << 11 | (s[1] >> 2) << 5 | (s[0] >> 3)); };

    struct Case {
        const char* name;
        BmpSpec spec;
        // Points at one of the bitmaps above, which outlive the table; several layouts share the
        // same expected picture.
        const Bitmap24* expect;
    };
    // Describes one layout of the same W x H picture. value gives the packed number for pixel (x,
    // y), counted from the top left for either row order, and must fit in bpp bits.
    auto spec = [&](int bpp, int header, bool topDown, std::uint32_t comp, std::vector<std::uint32_t> masks,
                    bool withPalette, std::function<std::uint32_t(int, int)> value) {
        BmpSpec s;
        s.width = W;
        // A negative height is how a bitmap says that its rows start at the top.
        s.height = topDown ? -H : H;
        s.bpp = bpp;
        s.headerSize = header;
        s.compression = comp;
        s.masks = std::move(masks);
        if (withPalette) {
            const int n = std::min(16, 1 << bpp);
            for (int i = 0; i < n; ++i) s.palette.insert(s.palette.end(), pal.begin() + 4 * i, pal.begin() + 4 * i + 4);
            // The 12-byte core header has no field for the number of colours, so none is claimed
            // for it.
            s.colorsUsed = header == 12 ? 0 : std::uint32_t(n);
        }
        s.pixels = PackBmpRows(W, H, bpp, topDown, value);
        return s;
    };
    // The 32-bit cases put 0xAB, 0x17 or an alpha of 0x40 into the byte that is no colour. All
    // expect the plain pattern, so that byte must be ignored and alpha is not blended for bitmaps.
    const Case cases[] = {
        {"1 bit", spec(1, 40, false, 0, {}, true, [&](int x, int y) { return idx(x, y) & 1; }), &mono},
        {"4 bit", spec(4, 40, false, 0, {}, true, idx), &paletted},
        {"8 bit, 16 colours used", spec(8, 40, false, 0, {}, true, idx), &paletted},
        {"8 bit top down", spec(8, 40, true, 0, {}, true, idx), &paletted},
        {"8 bit core header", spec(8, 12, false, 0, {}, true, idx), &paletted},
        {"16 bit 555", spec(16, 40, false, 0, {}, false, p555), &rgb555},
        {"16 bit 565 bit fields", spec(16, 40, false, 3, {0xF800, 0x07E0, 0x001F}, false, p565), &rgb565},
        {"24 bit", spec(24, 40, false, 0, {}, false, bgr), &pattern},
        {"24 bit top down", spec(24, 40, true, 0, {}, false, bgr), &pattern},
        {"24 bit core header", spec(24, 12, false, 0, {}, false, bgr), &pattern},
        {"32 bit", spec(32, 40, false, 0, {}, false, [&](int x, int y) { return bgr(x, y) | 0xAB000000u; }), &pattern},
        {"32 bit fields red on top", spec(32, 40, false, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, false,
                                          [&](int x, int y) { return bgr(x, y) << 8 | 0x17; }), &pattern},
        {"32 bit v5 header with alpha", spec(32, 124, false, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false,
                                             [&](int x, int y) { return bgr(x, y) | 0x40000000u; }), &pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Bmp, WriteBmpBytes(c.spec)));
        EXPECT_EQ(MaxDiff(got, *c.expect), 0);
    }
}

TEST(BmpDecoder, RunLengthEncodedRowsWithSkipsStayWhite) {
    // Palette: 0 black, 1 red, 2 green, 3 blue, ... (b, g, r, 0 entries)
    const std::vector<std::uint8_t> pal = {0, 0, 0, 0,   0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,
                                           9, 9, 9, 0,   50, 50, 50, 0, 99, 99, 99, 0};
    // Looks up a palette entry as blue, green, red: colour(1) is {0, 0, 255}, red.
    auto colour = [&](int i) { return std::array<int, 3>{pal[4 * i], pal[4 * i + 1], pal[4 * i + 2]}; };
    const std::array<int, 3> white{255, 255, 255};
    // Turns a row into a list of pixels, so that a mismatch compares whole rows and also reveals a
    // wrong width.
    auto rowOf = [](const Bitmap24& b, int y) {
        std::vector<std::array<int, 3>> r;
        for (int x = 0; x < b.Width; ++x) r.push_back({b.Row(y)[3 * x], b.Row(y)[3 * x + 1], b.Row(y)[3 * x + 2]});
        return r;
    };
    struct Case {
        const char* name;
        int bpp;
        std::uint32_t compression;
        int w, h;
        std::vector<std::uint8_t> data;
        // The coded data begins with the bottom row, so the first codes belong to the last entry
        // here. In the 8-bit case the jump of two leaves the first two pixels of the top row
        // unset, and they are expected white, not palette entry 0.
        std::vector<std::vector<std::array<int, 3>>> rowsTopDown;
    } cases[] = {
        {"rle8", 8, 1, 4, 3,
         {4, 1, 0, 0,               // bottom row: four red
          0, 3, 2, 3, 1, 0, 1, 0,   // absolute 2 3 1 (padded), then one black
          0, 0,                     // end of line
          0, 2, 2, 0,               // delta: two to the right
          2, 3, 0, 1},              // two blue, end of bitmap
         {{white, white, colour(3), colour(3)},
          {colour(2), colour(3), colour(1), colour(0)},
          {colour(1), colour(1), colour(1), colour(1)}}},
        {"rle4", 4, 2, 5, 2,
         {5, 0x12, 0, 0,            // bottom row: 1 2 1 2 1
          0, 3, 0x34, 0x50,         // absolute 3 4 5 (two bytes, already even)
          2, 0x66, 0, 1},           // 6 6, end of bitmap
         {{colour(3), colour(4), colour(5), colour(6), colour(6)},
          {colour(1), colour(2), colour(1), colour(2), colour(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.w;
        s.height = c.h;
        s.bpp = c.bpp;
        s.compression = c.compression;
        s.palette = pal;
        // 32 bytes of four per entry: 8 colours, fewer than 8 bits could address.
        s.colorsUsed = std::uint32_t(pal.size() / 4);
        s.pixels = c.data;
        Bitmap24 got;
        ASSERT_NO_THROW(got = Decode(PictureFormat::Bmp, WriteBmpBytes(s)));
        // Fatal, since the loop below reads c.h rows from the result.
        ASSERT_EQ(got.Height, c.h);
        for (int y = 0; y < c.h; ++y) EXPECT_EQ(rowOf(got, y), c.rowsTopDown[y]) << "row " << y;
    }
}

TEST(Formats, ExtensionsAreMatchedWithoutRegardToCase) {
    struct Case {
        const char* path;
        PictureFormat format;
    } cases[] = {
        {"/a/b/FOTO.JPG", PictureFormat::Jpeg}, {"x.Jpeg", PictureFormat::Jpeg}, {"x.TIF", PictureFormat::Tiff},
        {"x.tiff", PictureFormat::Tiff},        {"x.PnG", PictureFormat::Png},   {"x.bmp", PictureFormat::Bmp},
        {"x.pdd", PictureFormat::Psd},          {"x.ICO", PictureFormat::Ico},   {"x.jpe", PictureFormat::Unknown},
        {"/a.jpg/noext", PictureFormat::Unknown}, {"png", PictureFormat::Png},   {".tif", PictureFormat::Tiff},
    };
    // Only what follows the last slash counts, so the dot in "/a.jpg/noext" does not make it a
    // JPEG. A bare "png" without a dot is taken as the extension itself.
    for (const Case& c : cases) EXPECT_EQ(PictureFormatFromPath(c.path), c.format) << c.path;
    // Prefixes are matched apart from extensions: "jpe" is no extension, as "x.jpe" above shows,
    // but it is the first three letters of "jpeg" and so names JPEG as a prefix.
    EXPECT_EQ(PictureFormatFromPrefix("jpe"), PictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatFromPrefix("dib"), PictureFormat::Bmp);
    EXPECT_EQ(PictureFormatFromPrefix("ICO"), PictureFormat::Ico);
    EXPECT_EQ(PictureFormatFromPrefix("xyz"), PictureFormat::Unknown);
    EXPECT_EQ(PictureFormatFromPrefix(""), PictureFormat::Unknown);

    // The same through a real file: the upper-case extension has to find the JPEG decoder on
    // loading.
    orvtest::TempHome home;
    TOrvDIBImage img;
    img.Picture = Pattern(3, 3);
    img.SaveAsJpeg(home.File("UPPER.JPG"), 90);
    TOrvDIBImage back;
    EXPECT_EQ(back.LoadFromFile(home.File("UPPER.JPG")), 0);
    EXPECT_EQ(back.Width(), 3);
}

// The table is the only place a format is described: every row is found by
// each of its extensions and prefixes, and every writer's file is accepted
// by its own signature and decoded back exactly (JPEG within its loss).
TEST(CodecTable, EveryRowIsFoundAndEveryWriterReadsBack) {
    // Passes the length along, because a string_view need not end in a zero byte.
    const auto text = [](std::string_view v) { return QString::fromLatin1(v.data(), qsizetype(v.size())); };
    int rows = 0;
    for (const TPictureCodec* row : PictureCodecs()) {
        SCOPED_TRACE(row->Name);
        ++rows;
        // Compares pointers, so the search has to return this very row and no two rows may share a
        // format.
        EXPECT_EQ(FindPictureCodec(row->Format), row);
        // Unused places in the list are empty and skipped below; the first must be filled, so each
        // format has at least one extension.
        EXPECT_FALSE(row->Extensions[0].empty());
        // The negations turn both members into bool: a row has either both functions or neither.
        EXPECT_EQ(!row->Decode, !row->ReadHeader) << "a decoder comes with its header reader";
        for (std::string_view ext : row->Extensions)
            if (!ext.empty()) {
                EXPECT_EQ(PictureFormatFromPath("/x/Bild." + text(ext).toUpper()), row->Format) << ext;
                // The stored prefix is the extension cut to three letters plus one closing
                // character, which chopped(1) removes: "a.jpeg" gives "jpe".
                EXPECT_EQ(StoredPicturePrefix("a." + text(ext)).chopped(1), text(ext.substr(0, 3)).toLatin1());
            }
        for (std::string_view prefix : row->Prefixes)
            if (!prefix.empty()) {
                EXPECT_EQ(PictureFormatFromPrefix(text(prefix)), row->Format) << prefix;
            }
        // Formats that can only be read end here, having passed the lookups above.
        if (!row->Encode) continue;
        const Bitmap24 pic = Pattern(5, 3);
        const QByteArray bytes = EncodePicture(row->Format, pic);
        // first() needs at least kSignatureBytes bytes, so even this 5 x 3 picture must encode to
        // that many.
        EXPECT_TRUE(StartsLikePicture(row->Format, Bytes(bytes).first(kSignatureBytes)));
        const TPictureHeader header = ReadPictureHeader(row->Format, Bytes(bytes));
        EXPECT_EQ(header.Width, 5);
        EXPECT_EQ(header.Height, 3);
        const Bitmap24 back = Decode(row->Format, bytes);
        if (row->Format != PictureFormat::Jpeg) { // JPEG loses; its quality has its own test
            EXPECT_EQ(back, pic);
        }
    }
    // Fails when a row is added or removed, so a new format is not left out of the tests
    // unnoticed.
    EXPECT_EQ(rows, 14) << "the thirteen formats the system offers and camera RAW";
    // Icons can be read but have no writer, and Unknown has no decoder even if the bytes begin
    // like a bitmap; both must raise instead of returning something empty.
    EXPECT_THROW(EncodePicture(PictureFormat::Ico, Pattern(2, 2)), EPictureError);
    EXPECT_THROW(Decode(PictureFormat::Unknown, "BM"), EPictureError);
}

// The sizes here are an eighth, a quarter, a half and the whole of 1000 x 800. 100 is met by 125 x
// 100, but 126 already needs 250 x 200, and 501 the full size. Asking for 5000 also gives the full
// size: nothing is scaled up.
TEST(JpegReduced, DecodesAtTheSmallestScaleThatKeepsTheLongerSide) {
    const QByteArray bytes = EncodeJpeg(Pattern(1000, 800), 90);
    // The span only points into bytes, which must therefore outlive each use of it.
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    struct Case {
        int minLongSide, width, height;
    } cases[] = {{100, 125, 100}, {126, 250, 200}, {282, 500, 400}, {501, 1000, 800}, {5000, 1000, 800}};
    for (const Case& c : cases) {
        Bitmap24 out;
        DecodeJpegReduced(span, c.minLongSide, out);
        EXPECT_EQ(out.Width, c.width) << c.minLongSide;
        EXPECT_EQ(out.Height, c.height) << c.minLongSide;
    }
    // The full size decodes as DecodeJpeg does; damaged bytes fail the same way.
    Bitmap24 full, reduced;
    // 5000 is beyond the longer side, so no reduction takes place and both ways must agree in each
    // byte.
    DecodeJpeg(span, full);
    DecodeJpegReduced(span, 5000, reduced);
    EXPECT_EQ(full, reduced);
    EXPECT_THROW(DecodeJpegReduced(span.first(200), 100, reduced), EPictureError);
}
