// Fitting, zoom steps, panning, slideshow options and the folder list.
#include "app/settings.h"
#include "testsupport.h"
#include "viewer/viewlayout.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orv;

TEST(ViewLayout, PlacesPicturesFittedOrUnscaledAndCentred) {
    struct Case {
        int w, h, areaW, areaH;
        TPlacedRect expected;
    } cases[] = {
        {3000, 2000, 760, 540, {0, 16, 760, 507}},  // wider than the area: fitted to its width
        {400, 300, 760, 540, {180, 120, 400, 300}}, // fits: unscaled in the middle
        {2000, 3000, 760, 540, {200, 0, 360, 540}}, // higher: fitted to the height
        {400, 300, 190, 140, {1, 0, 187, 140}},     // 142.5 rounds to 142 (even), too high: 187 x 140
        {10000, 1, 100, 100, {0, 49, 100, 1}},      // a thin line keeps one row
        {0, 300, 760, 540, {}},                     // empty picture
        {400, 300, 0, 540, {}},                     // no area
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePicture(c.w, c.h, c.areaW, c.areaH), c.expected) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
}

TEST(ViewLayout, ZoomStepsGoToTheNeighbouringStep) {
    // A fitted picture drawn at 25.3 % of its width starts from 25.
    EXPECT_EQ(FittedZoom(253, 1000), 25);
    EXPECT_EQ(FittedZoom(500, 0), -1); // no picture: no zoom, no division by zero
    EXPECT_EQ(FittedZoom(0, 500), -1);
    struct Case {
        int from, in, out;
    } cases[] = {
        {25, 33, 10}, {40, 50, 33}, {10, 25, 10}, {5, 10, 10},      {100, 125, 75},
        {300, 300, 250}, {301, 301, 300}, {999, 999, 300}, {76, 100, 75},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomInStep(c.from), c.in) << "in from " << c.from;
        EXPECT_EQ(ZoomOutStep(c.from), c.out) << "out from " << c.from;
    }
}

TEST(ViewLayout, PanningKeepsTheOffsetInZoomedPixelsAndInsideThePicture) {
    // 1200 x 800 at 33 % is 396 x 264 in a 300 x 200 area.
    TZoomWindow w(1200, 800, 33, 300, 200);
    EXPECT_EQ(w.ZoomedWidth(), 396);
    EXPECT_EQ(w.ZoomedHeight(), 264);
    EXPECT_EQ(w.Shown(), (TPlacedRect{0, 0, 300, 200}));
    EXPECT_EQ(w.ZoomRect().X, 0);
    EXPECT_EQ(w.ZoomRect().Y, 0);
    w.Pan(40, 30);
    // Many one-pixel moves right, then as many left, come back exactly.
    for (int i = 0; i < 25; ++i) w.Pan(1, 1);
    for (int i = 0; i < 25; ++i) w.Pan(-1, -1);
    EXPECT_EQ(w.OffsetX(), 40);
    EXPECT_EQ(w.OffsetY(), 30);
    w.Pan(1000, 1000); // stops at the right and bottom edge
    EXPECT_EQ(w.OffsetX(), 96);
    EXPECT_EQ(w.OffsetY(), 64);
    EXPECT_EQ(w.ZoomRect().X + w.ZoomRect().Width, 1200);
    w.Pan(-5000, -5000);
    EXPECT_EQ(w.OffsetX(), 0);
    EXPECT_EQ(w.OffsetY(), 0);
    // A zoomed picture smaller than the area does not move and sits centred.
    TZoomWindow small(100, 50, 100, 300, 200);
    small.Pan(20, 20);
    EXPECT_EQ(small.OffsetX(), 0);
    EXPECT_EQ(small.Shown(), (TPlacedRect{100, 75, 100, 50}));
}

TEST(SlideOptions, ValuesAreClampedWhenRead) {
    struct Case {
        const char* text; // section body
        TSlideOptions expected;
    } cases[] = {
        {"", {0, 5, 0, 0}},
        {"ALGO=2\r\nDAUER=12\r\nMODUS=1\r\nFENSTER=1\r\n", {2, 12, 1, 1}},
        {"ALGO=4\r\nDAUER=0\r\n", {3, 1, 0, 0}},        // a fourth transition and a zero duration
        {"ALGO=258\r\nDAUER=256\r\nMODUS=256\r\n", {3, 30, 1, 0}}, // values beyond one byte
        {"ALGO=-1\r\nDAUER=-5\r\nFENSTER=7\r\n", {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        orvtest::TempHome home;
        orvtest::WriteFileBytes(home.File("orvsystem.ini"), QByteArray("[SLIDESHOW]\r\n") + c.text);
        EXPECT_EQ(ReadSlideoptionen(), c.expected) << c.text;
    }
}

TEST(SlideOptions, WrittenValuesReadBack) {
    orvtest::TempHome home;
    orvtest::WriteFileBytes(home.File("orvsystem.ini"), "[OTHER]\r\nX=1\r\n");
    WriteSlideoptionen({3, 17, 1, 1});
    EXPECT_EQ(ReadSlideoptionen(), (TSlideOptions{3, 17, 1, 1}));
    EXPECT_EQ(TIniFile(home.File("orvsystem.ini")).ReadInteger("OTHER", "X"), 1);
}

namespace {
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(ViewerList, FolderListIsOrderedByNameAndFindsTheExactFileFirst) {
    QTemporaryDir dir;
    for (const char* n : {"img10.jpg", "img2.jpg", "A.jpg", "a.jpg", "notes.txt", "b.PNG"}) Touch(dir.filePath(n));
    std::vector<TImageListe> list;
    QStringList names;
    const int at = BuildImageList(dir.filePath("a.jpg"), list);
    for (const TImageListe& r : list) names << r.Titel;
    // Case-insensitive by name, digits by value; only picture files.
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names.mid(2), (QStringList{"b.PNG", "img2.jpg", "img10.jpg"}));
    ASSERT_GE(at, 0);
    EXPECT_EQ(list[at].Titel, "a.jpg");
    EXPECT_EQ(list[BuildImageList(dir.filePath("A.jpg"), list)].Titel, "A.jpg");
    // No exact match: a name that differs in letter case only still finds its file.
    EXPECT_EQ(list[BuildImageList(dir.filePath("IMG2.JPG"), list)].Titel, "img2.jpg");
    EXPECT_EQ(BuildImageList(dir.filePath("missing.jpg"), list), -1);
    EXPECT_EQ(BuildImageList(dir.filePath("nofolder/x.jpg"), list), kFolderUnreadable);
    EXPECT_TRUE(list.empty());
}
