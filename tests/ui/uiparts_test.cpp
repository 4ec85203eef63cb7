// The arithmetic and texts of the main window's parts, without a window.
#include "ui/infoformat.h"
#include "ui/picturelistmodel.h"
#include "ui/thumbgeometry.h"
#include "ui/thumbnailpage.h"
#include "imaging/picturecodecs.h"
#include "../imaging/metadata/exiffixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orv;

// Runs tables of inputs and expected results through the thumbnail page arithmetic, the camera
// value texts, the sortable picture list and the choice of a file's cell picture. In the geometry
// tests a width and a percentage give the columns, and these decide the page size and where a key
// leads. The file cell test builds its JPEGs in memory with the helpers Plain and CameraJpeg. They
// give the picture and its embedded thumbnail opposite colours, so one pixel tells which of the
// two was used.
TEST(ThumbGeometry, ColumnsCellsAndPages) {
    struct Case {
        // The expected cell width is the width divided by the columns, and the height three
        // quarters of that, both cut off: 1000 / 3 gives 333, and 333 * 3 / 4 = 249.75 gives 249.
        // A width of 0 still yields a cell 1 wide, whose height is then cut off to 0.
        int width, percent, columns, cellWidth, cellHeight;
    } cases[] = {
        {1000, 100, 4, 250, 187}, {1000, 50, 8, 125, 93}, {1000, 150, 3, 333, 249},
        {100, 100, 1, 100, 75},   // narrower than one column: still one column
        {0, 150, 1, 1, 0},        // no width at all does not divide by zero
    };
    for (const Case& c : cases) {
        const TThumbGeometry g = ComputeThumbGeometry(c.width, c.percent);
        EXPECT_EQ(g.Columns, c.columns) << c.width << " at " << c.percent;
        EXPECT_EQ(g.CellWidth, c.cellWidth) << c.width << " at " << c.percent;
        EXPECT_EQ(g.CellHeight, c.cellHeight) << c.width << " at " << c.percent;
        EXPECT_EQ(g.PageSize(), 5 * c.columns);
    }
    // 1000 px at 100 %: 20 cells a page; the last page of 45 starts at 40, of 40 at 20.
    EXPECT_EQ(LastPageFirst(45, 20), 40);
    // An exact multiple must not open an empty page: 40 pictures end with the page 20 to 39, so
    // the answer is 20 and not 40.
    EXPECT_EQ(LastPageFirst(40, 20), 20);
    EXPECT_EQ(LastPageFirst(0, 20), 0);
    EXPECT_EQ(PageFirst(39, 20), 20);
    // A negative index, as with no picture chosen, falls on the first page instead of giving a
    // negative start.
    EXPECT_EQ(PageFirst(-1, 20), 0);
}

TEST(ThumbGeometry, ArrowKeysStayOnThePageForwardAndMayLeaveItBackward) {
    const TThumbGeometry g = ComputeThumbGeometry(1000, 100); // 4 columns, 20 a page
    // wanted and first count from the start of the whole list, not of the page, and -1 means that
    // the key leads nowhere. With 4 columns, Down from 14 gives 18; from 17 it would give 21, past
    // the page 0 to 19, although picture 21 exists. On the last page, 41 + 4 = 45 equals the
    // count, so there is no picture to go to.
    struct Case {
        int key, wanted, first, count, expected;
    } cases[] = {
        {Qt::Key_Right, 5, 0, 45, 6},   {Qt::Key_Right, 19, 0, 45, -1}, // last cell of the page
        {Qt::Key_Right, 44, 40, 45, -1},                                // last picture
        {Qt::Key_Down, 14, 0, 45, 18},  {Qt::Key_Down, 17, 0, 45, -1},  // below the page
        {Qt::Key_Down, 40, 40, 45, 44}, {Qt::Key_Down, 41, 40, 45, -1}, // no picture below
        {Qt::Key_Left, 20, 20, 45, 19},                                 // leaves the page backward
        {Qt::Key_Left, 0, 0, 45, -1},   {Qt::Key_Up, 21, 20, 45, 17},   {Qt::Key_Up, 2, 0, 45, -1},
        {Qt::Key_Home, 5, 0, 45, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbKeyTarget(c.key, c.wanted, c.first, c.count, g), c.expected)
            << "key " << c.key << " from " << c.wanted;
}

TEST(InfoFormat, CameraValues) {
    // A fixed locale keeps the expected decimal comma and thousands point independent of the
    // machine's settings.
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        // Aperture and focal length arrive in tenths, so 28 reads 2,8 and 58 reads 5,8. The flash
        // answer follows the lowest bit: 24 and 16 are "Nein", 25 is "Ja". The value -1 has that
        // bit set too and must be told apart first. Distances change unit by size and
        // divisibility: 0.5 m reads 50 cm, but 0.29 m reads 290 mm. As 0.29 has no exact binary
        // form, the result must not slip to 289.
        QString got, expected;
    } cases[] = {
        {FormatBelichtungszeit(0.004, de), "1/250 sec"}, {FormatBelichtungszeit(1, de), "1/1 sec"},
        {FormatBelichtungszeit(2.5, de), "2,50 sec"},    {FormatBelichtungszeit(1234.5, de), "1.234,50 sec"},
        {FormatBelichtungszeit(0, de), "unbekannt"},     {FormatBelichtungszeit(1.0 / 3, de), "1/3 sec"},
        {FormatAbstand(0.3, de), "300 mm"},              {FormatAbstand(0.29, de), "290 mm"},
        {FormatAbstand(1.25, de), "125 cm"},             {FormatAbstand(0.5, de), "50 cm"},
        {FormatAbstand(3, de), "3,00 m"},                {FormatAbstand(0, de), "unbekannt"},
        {FormatBlende(28, de), "F/2,8"},                 {FormatBlende(0, de), "unbekannt"},
        {FormatBrennweite(500, de), "50 mm"},            {FormatBrennweite(58, de), "5,8 mm"},
        {FormatBrennweite(0, de), "unbekannt"},          {FormatBlitz(24), "Nein"},
        {FormatBlitz(25), "Ja"},                         {FormatBlitz(16), "Nein"},
        {FormatBlitz(-1), "unbekannt"},                  {FormatMessmodus(6), ""},
        {FormatMessmodus(7), "Trilinear sensor"},        {FormatMessmodus(0), "unbekannt"},
        {FormatMessmodus(4), "Tree Chip color area sensor"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(InfoFormat, PictureWithoutCameraValues) {
    tinfos none;
    none.Blitz = -1;
    none.Lightsource = 1;
    const TInfoTexte t = FormatImageInfos(none, 640, 480, QLocale::c());
    EXPECT_EQ(t.Breite, "640 Pixel");
    EXPECT_EQ(t.Hoehe, "480 Pixel");
    EXPECT_EQ(t.HDpi, "72 dpi");
    EXPECT_EQ(t.VDpi, "72 dpi");
    for (const QString* s : {&t.Bittiefe, &t.Hersteller, &t.Kamera, &t.Iso, &t.Blende, &t.Abstand, &t.Blitz,
                             &t.Brennweite, &t.Belichtungszeit, &t.Messmodus, &t.Belichtungsprogramm, &t.Weisspunkt,
                             &t.Blitzenergie})
        EXPECT_EQ(*s, "unbekannt");
    EXPECT_EQ(t.Lichtquelle, "1");
    tinfos some;
    some.Breite = 3000;
    some.HDpi = 300;
    some.Bittiefe = 24;
    EXPECT_EQ(FormatImageInfos(some, 640, 480, QLocale::c()).Breite, "3000 Pixel");
    EXPECT_EQ(FormatImageInfos(some, 640, 480, QLocale::c()).HDpi, "300 dpi");
    EXPECT_EQ(FormatImageInfos(some, 640, 480, QLocale::c()).Bittiefe, "24 bit");
}

TEST(InfoFormat, CameraValuesFromTheRecord) {
    tinfos camera;
    camera.Isospeed = 400;
    camera.Exposureprogram = 3;
    camera.Lightsource = 10;
    camera.WhitePoint = 0.3127;
    camera.Flashenergy = 2.5;
    const TInfoTexte t = FormatImageInfos(camera, 640, 480, QLocale::c());
    EXPECT_EQ(t.Iso, "400");
    EXPECT_EQ(t.Belichtungsprogramm, "Zeitautomatik");
    EXPECT_EQ(t.Lichtquelle, "10");
    EXPECT_EQ(t.Weisspunkt, "0.3127");
    EXPECT_EQ(t.Blitzenergie, "2.5 BCPS");
    camera.Exposureprogram = 42; // a code the table has no name for
    EXPECT_EQ(FormatImageInfos(camera, 640, 480, QLocale::c()).Belichtungsprogramm, "42");
    EXPECT_EQ(FormatImageInfos(camera, 640, 480, QLocale::German).Weisspunkt, "0,3127");
}

TEST(PictureList, SortsTextuallyStableAndAlternating) {
    std::vector<TImageListe> list(4);
    const char* sizes[] = {"640 x 480", "1000 x 800", "640 x 480", "2000 x 100"};
    for (int i = 0; i < 4; ++i) {
        list[i].ID = i + 1;
        list[i].Groesse = sizes[i];
    }
    // The model works on the caller's vector and not on a copy: the sorts below reorder list
    // itself, and a path written into list[0] shows up in the next data call.
    TPictureListModel model(list);
    const auto ids = [&] {
        std::vector<int> out;
        for (const TImageListe& r : list) out.push_back(r.ID);
        return out;
    };
    ASSERT_TRUE(model.SortByColumn(TPictureListModel::Groesse)); // first click: descending
    // Compared as text, "6" comes after "2" and "1", so both 640 rows lead when descending. Rows 1
    // and 3 are equal and keep their order.
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 2}));
    ASSERT_TRUE(model.SortByColumn(TPictureListModel::Groesse)); // second: ascending, "1000" before "640"
    // Row 1 still precedes row 3, so the second click sorts again stably; merely reversing the
    // list would give 2, 4, 3, 1.
    EXPECT_EQ(ids(), (std::vector<int>{2, 4, 1, 3}));
    // Art cannot be sorted by. Its text is derived from the path: "DB" while Pfad is empty, "FILE"
    // once it is set.
    EXPECT_FALSE(model.SortByColumn(TPictureListModel::Art));
    EXPECT_EQ(model.data(model.index(0, TPictureListModel::Art), Qt::DisplayRole).toString(), "DB");
    list[0].Pfad = "/tmp/a.jpg";
    EXPECT_EQ(model.data(model.index(0, TPictureListModel::Art), Qt::DisplayRole).toString(), "FILE");
}

namespace {

// A JPEG of w x h in one colour (blue, green, red).
QByteArray Plain(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pic.Row(y) + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    return EncodeJpeg(pic, 90);
}

// A blue w x h camera JPEG whose EXIF record embeds a red thumbnail of
// tw x th (none when tw is 0); lengthDelta damages the thumbnail's length.
QByteArray CameraJpeg(int w, int h, int tw, int th, bool intel = true, int lengthDelta = 0) {
    const QByteArray picture = Plain(w, h, 200, 40, 20);
    if (tw == 0) return picture;
    exiffix::Tiff t(intel);
    const QByteArray thumb = Plain(tw, th, 20, 40, 200);
    // The record is built from the inside out, since each part needs the offset of the one it
    // points to: first the thumbnail bytes, then the directory holding their offset and length,
    // last the first directory, which links to that one.
    const std::uint32_t at = t.Data(thumb);
    const std::uint32_t ifd1 = t.Ifd({{0x0201, exiffix::kLong, 1, t.Field(at)},
                                      {0x0202, exiffix::kLong, 1, t.Field(std::uint32_t(thumb.size() + lengthDelta))}});
    t.SetIfd0(t.Ifd({{0x0112, exiffix::kShort, 1, exiffix::Tiff::Inline(t.U16(1))}}, ifd1));
    // The EXIF segment goes directly behind the two-byte start marker of the JPEG; the rest of the
    // picture follows unchanged.
    return picture.left(2) + exiffix::App1Exif(t.Bytes()) + picture.mid(2);
}

} // namespace

// A file's cell comes from the thumbnail the camera embedded when that can
// stand for the picture, and from the picture itself otherwise.
TEST(FileCellPicture, EmbeddedThumbnailWhenItCanStandForThePicture) {
    // Cells made from the picture are 141 wide here: 480 * 141 / 640 = 105.75 gives 105, and 360 *
    // 141 / 640 gives 79. An 80 wide thumbnail falls short of that. A 160 x 120 picture keeps its
    // size, so in that row the colour alone shows that the thumbnail was passed over.
    struct Case {
        const char* name;
        QByteArray file;
        bool fromThumbnail;
        int width, height;
    } cases[] = {
        {"embedded 160 x 120", CameraJpeg(640, 480, 160, 120), true, 160, 120},
        {"embedded, Motorola order", CameraJpeg(640, 480, 160, 120, false), true, 160, 120},
        {"no EXIF record", CameraJpeg(640, 480, 0, 0), false, 141, 105},
        {"embedded smaller than a cell", CameraJpeg(640, 480, 80, 60), false, 141, 105},
        {"embedded padded to other proportions", CameraJpeg(640, 360, 160, 120), false, 141, 79},
        {"picture no larger than its thumbnail", CameraJpeg(160, 120, 160, 120), false, 160, 120},
        {"thumbnail length past the record", CameraJpeg(640, 480, 160, 120, true, 100000), false, 141, 105},
    };
    for (const Case& c : cases) {
        const Bitmap24 cell = FileCellPicture(
            QStringLiteral("foto.jpg"),
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(c.file.constData()),
                                          static_cast<std::size_t>(c.file.size())));
        // Stops before the pixel access below, because an empty bitmap has no middle row to read.
        ASSERT_FALSE(cell.Empty()) << c.name;
        EXPECT_EQ(cell.Width, c.width) << c.name;
        EXPECT_EQ(cell.Height, c.height) << c.name;
        // JPEG changes colours slightly, so the check compares the red and blue bytes of the
        // centre pixel with each other instead of expecting exact values.
        const std::uint8_t* mid = cell.Row(cell.Height / 2) + 3 * (cell.Width / 2);
        // The thumbnail is red, the picture blue.
        EXPECT_EQ(mid[2] > mid[0], c.fromThumbnail) << c.name << ": " << int(mid[0]) << "," << int(mid[2]);
    }
}

// A camera RAW file's cell comes from its embedded JPEG preview, turned as the
// camera was held, when the preview is large enough; otherwise from the
// developed picture.
TEST(FileCellPicture, RawCellFromItsEmbeddedPreview) {
    const auto read = [](const char* name) {
        QFile f(QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char* name;
        TCellPicture kind;
        bool fromPreview;
        int width, height;
    } cases[] = {
        // The preview (320 x 240, red) turned upright; the sensor shows blue in its middle.
        {"preview.dng", TCellPicture::Thumbnail, true, 105, 141},
        // A preview cell needs 565 pixels: the sensor's 400 x 300, turned upright.
        {"preview.dng", TCellPicture::Preview, false, 300, 400},
        {"cfa.dng", TCellPicture::Thumbnail, false, 64, 48}, // no preview at all
    };
    for (const Case& c : cases) {
        const QByteArray file = read(c.name);
        ASSERT_FALSE(file.isEmpty()) << c.name;
        const Bitmap24 cell = FileCellPicture(
            QStringLiteral("/fotos/IMG_1_") + QLatin1String(c.name),
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                          static_cast<std::size_t>(file.size())),
            c.kind);
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(cell.Empty());
        EXPECT_EQ(cell.Width, c.width);
        EXPECT_EQ(cell.Height, c.height);
        const std::uint8_t* mid = cell.Row(cell.Height / 3) + 3 * (cell.Width / 2);
        EXPECT_EQ(mid[2] > mid[0] + 100, c.fromPreview) << int(mid[0]) << "," << int(mid[2]);
    }
}
