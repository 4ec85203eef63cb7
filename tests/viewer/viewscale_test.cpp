// Drawing for the viewers: film strip, area-averaging fit, zoomed windows.
#include "processing/viewscale.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {
Bitmap24 Filled(int w, int h, std::uint8_t v) {
    Bitmap24 r;
    r.SetSize(w, h, v);
    return r;
}
// The pixel as a colour value 0x00BBGGRR.
TColour At(const Bitmap24& r, int x, int y) {
    const std::uint8_t* p = r.Row(y) + x * 3;
    return TColour(p[0]) << 16 | TColour(p[1]) << 8 | p[2];
}
} // namespace

TEST(FilmStrip, HolesRunAlongTopAndBottomOfTheBand) {
    Bitmap24 r = Filled(800, 600, 0);
    const TColour outer = 0xFADEDA, band = 0xE3AAA1;
    DrawFilmStrip(r, outer, band);
    EXPECT_EQ(At(r, 5, 5), outer);
    EXPECT_EQ(At(r, 400, 300), band);
    EXPECT_EQ(At(r, 784, 584), band); // the band ends at W - 15, H - 15
    EXPECT_EQ(At(r, 785, 300), outer);
    // Hole b = 0: columns 12..19, rows 17..27 and 572..582.
    // (columns 12..14 lie in the outer margin anyway).
    for (int y : {17, 27, 572, 582}) {
        EXPECT_EQ(At(r, 15, y), outer) << y;
        EXPECT_EQ(At(r, 19, y), outer) << y;
        EXPECT_EQ(At(r, 20, y), band) << y;
    }
    EXPECT_EQ(At(r, 16, 16), band);
    EXPECT_EQ(At(r, 16, 28), band);
    EXPECT_EQ(At(r, 16, 571), band);
    EXPECT_EQ(At(r, 16, 583), band);
    // The last hole (b = 49) begins at column 796, cut by the edge.
    EXPECT_EQ(At(r, 796, 20), outer);
    EXPECT_EQ(At(r, 795, 20), outer); // beyond the band anyway
    EXPECT_EQ(At(r, 780, 20), outer);  // hole b = 48 at 780..787
    EXPECT_EQ(At(r, 779, 20), band);
    // Rasters too small for a strip are simply filled, without overrun.
    for (auto [w, h] : {std::pair{0, 0}, {10, 5}, {31, 40}}) {
        Bitmap24 t = Filled(w, h, 0);
        DrawFilmStrip(t, outer, band);
        if (w > 0) {
            EXPECT_EQ(At(t, 0, 0), outer);
        }
    }
}

TEST(DrawScaled, AreaAveragingKeepsFineDetailAsItsMeanBrightness) {
    // One-pixel black and white columns and rows: nearest neighbour would
    // keep only one of the two colours; the average is mid grey.
    Bitmap24 stripes = Filled(400, 300, 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if ((x + y) % 2) std::memset(stripes.Row(y) + x * 3, 255, 3);
    struct Case {
        int tw, th;
    } halves[] = {{200, 150}, {100, 50}, {1, 1}, {400, 150}, {200, 300}},
      sizes[] = {{200, 150}, {133, 100}, {77, 41}, {1, 1}, {400, 151}, {399, 300}};
    for (const Case& c : halves) {
        Bitmap24 out = Filled(c.tw, c.th, 7);
        DrawScaled(out, 0, 0, c.tw, c.th, stripes, {0, 0, 400, 300});
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x)
                ASSERT_NEAR(out.Row(y)[x * 3], 127.5, 2.0) << c.tw << "x" << c.th << " at " << x << "," << y;
    }
    // An even picture stays exactly its value at any ratio (the weights add up to one).
    const Bitmap24 even = Filled(1000, 700, 200);
    for (const Case& c : sizes) {
        Bitmap24 out = Filled(c.tw, c.th, 0);
        DrawScaled(out, 0, 0, c.tw, c.th, even, {0, 0, 1000, 700});
        EXPECT_EQ(out, Filled(c.tw, c.th, 200)) << c.tw << "x" << c.th;
    }
}

TEST(DrawScaled, DrawsOnlyInsideTargetAndSource) {
    Bitmap24 src = Filled(50, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) src.Row(y)[x * 3] = static_cast<std::uint8_t>(x);
    // Enlarged beyond the target on every side: clipped, nearest source column.
    Bitmap24 out = Filled(30, 30, 9);
    DrawScaled(out, -20, -20, 100, 80, src, {0, 0, 50, 40});
    EXPECT_EQ(out.Row(0)[0], 10); // target column 20 of 100 -> source 10
    // A part reaching past the source is cut to the source.
    Bitmap24 part = Filled(10, 10, 9);
    DrawScaled(part, 0, 0, 10, 10, src, {45, 35, 20, 20});
    EXPECT_EQ(part.Row(0)[0], 45);
    // Nothing to draw: target untouched.
    Bitmap24 same = Filled(10, 10, 9);
    DrawScaled(same, 0, 0, 0, 10, src, {0, 0, 50, 40});
    DrawScaled(same, 20, 20, 10, 10, src, {0, 0, 50, 40});
    DrawScaled(same, 0, 0, 10, 10, Bitmap24{}, {0, 0, 50, 40});
    EXPECT_EQ(same, Filled(10, 10, 9));
}

TEST(DrawZoomedWindow, ShowsTheZoomedPixelsOfTheWindow) {
    Bitmap24 src = Filled(100, 10, 0);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 10; ++y) src.Row(y)[x * 3] = static_cast<std::uint8_t>(x);
    Bitmap24 out = Filled(20, 5, 0);
    // 200 %: zoomed column u shows source column u / 2.
    DrawZoomedWindow(out, 0, 0, 20, 5, src, 200, 31, 0);
    EXPECT_EQ(out.Row(0)[0], 15);
    EXPECT_EQ(out.Row(0)[3], 16);
    EXPECT_EQ(out.Row(0)[19 * 3], 25);
    // 50 %: each target pixel averages two source columns.
    DrawZoomedWindow(out, 0, 0, 20, 5, src, 50, 10, 0);
    EXPECT_NEAR(out.Row(0)[0], 20.5, 0.6);
    EXPECT_NEAR(out.Row(0)[19 * 3], 58.5, 0.6);
}
