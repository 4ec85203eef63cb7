// The arithmetic and texts of the main window's parts, without a window.
#include "ui/infoformat.h"
#include "ui/picturelistmodel.h"
#include "ui/thumbgeometry.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(ThumbGeometry, ColumnsCellsAndPages) {
    struct Case {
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
    EXPECT_EQ(LastPageFirst(40, 20), 20);
    EXPECT_EQ(LastPageFirst(0, 20), 0);
    EXPECT_EQ(PageFirst(39, 20), 20);
    EXPECT_EQ(PageFirst(-1, 20), 0);
}

TEST(ThumbGeometry, ArrowKeysStayOnThePageForwardAndMayLeaveItBackward) {
    const TThumbGeometry g = ComputeThumbGeometry(1000, 100); // 4 columns, 20 a page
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
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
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
                             &t.Brennweite, &t.Belichtungszeit, &t.Messmodus})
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

TEST(PictureList, SortsTextuallyStableAndAlternating) {
    std::vector<TImageListe> list(4);
    const char* sizes[] = {"640 x 480", "1000 x 800", "640 x 480", "2000 x 100"};
    for (int i = 0; i < 4; ++i) {
        list[i].ID = i + 1;
        list[i].Groesse = sizes[i];
    }
    TPictureListModel model(list);
    const auto ids = [&] {
        std::vector<int> out;
        for (const TImageListe& r : list) out.push_back(r.ID);
        return out;
    };
    ASSERT_TRUE(model.SortByColumn(TPictureListModel::Groesse)); // first click: descending
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 2}));
    ASSERT_TRUE(model.SortByColumn(TPictureListModel::Groesse)); // second: ascending, "1000" before "640"
    EXPECT_EQ(ids(), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_FALSE(model.SortByColumn(TPictureListModel::Art));
    EXPECT_EQ(model.data(model.index(0, TPictureListModel::Art), Qt::DisplayRole).toString(), "DB");
    list[0].Pfad = "/tmp/a.jpg";
    EXPECT_EQ(model.data(model.index(0, TPictureListModel::Art), Qt::DisplayRole).toString(), "FILE");
}
