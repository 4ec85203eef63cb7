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

// Drawing only a part of the target gives there exactly what the whole
// drawing gives, shrinking by an uneven factor, enlarging and copying, and
// leaves every other target pixel alone.
TEST(DrawScaled, APartOfTheTargetIsDrawnAsTheWholeWouldBe) {
    Bitmap24 src;
    src.SetSize(333, 217);
    for (std::size_t i = 0; i < src.Data.size(); ++i) src.Data[i] = std::uint8_t(i * 2654435761u >> 13);
    struct Case {
        int tw, th;
        TSourceRect only;
    };
    const Case cases[] = {
        {101, 67, {10, 7, 23, 19}}, {101, 67, {0, 0, 1, 1}},     {101, 67, {95, 60, 20, 20}},
        {700, 450, {333, 100, 57, 71}}, {333, 217, {40, 30, 11, 9}}, {101, 67, {-5, -5, 12, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " at " << c.only.X << "," << c.only.Y);
        Bitmap24 whole = Filled(c.tw, c.th, 7);
        DrawScaled(whole, 0, 0, c.tw, c.th, src, {0, 0, 333, 217});
        Bitmap24 part = Filled(c.tw, c.th, 7);
        DrawScaled(part, 0, 0, c.tw, c.th, src, {0, 0, 333, 217}, &c.only);
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x) {
                const bool inside = x >= c.only.X && x < c.only.X + c.only.Width && y >= c.only.Y &&
                                    y < c.only.Y + c.only.Height;
                ASSERT_EQ(At(part, x, y), inside ? At(whole, x, y) : At(Filled(1, 1, 7), 0, 0)) << x << "," << y;
            }
    }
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

// --- The zoom renderer and the view mapping ----------------------------------

namespace {

// Every pixel different: blue x * 20, green y * 30, red x + y.
Bitmap24 Distinct(int w, int h) {
    Bitmap24 r = Filled(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = r.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 20);
            p[1] = static_cast<std::uint8_t>(y * 30);
            p[2] = static_cast<std::uint8_t>(x + y);
        }
    return r;
}

// Renders a w x h view into 32-bit rows with a stride wider than the row.
std::vector<std::uint8_t> Render(const Bitmap24& picture, const TZoomView& view, int w, int h, TColour background,
                                 int stride) {
    std::vector<std::uint8_t> out(std::size_t(stride) * h, 0x11);
    RenderZoomed(picture, view, out.data(), stride, w, h, background);
    return out;
}

} // namespace

TEST(ZoomView, ViewAndPicturePointsMapBackAndForthWithTheScrollOffsetAdded) {
    // Picture points shown by the view's first pixel and a few further ones:
    // the scroll offset is added, never a lower bound.
    struct Fixed {
        TZoomView view;
        int vx, vy, px, py;
    };
    const Fixed fixed[] = {
        {{200, 30, 40, 0, 0}, 10, 6, 35, 43},
        {{200, 30, 40, 0, 0}, 0, 0, 30, 40},
        {{50, 30, 40, 0, 0}, 10, 6, 50, 52},
        {{100, 0, 0, 25, 10}, 25, 10, 0, 0},   // centred picture starts at its offset
        {{100, 0, 0, 25, 10}, 20, 5, -5, -5},  // left of and above it: outside
        {{300, 7, 0, 0, 0}, 2, 2, 7, 0},
        {{33, 0, 0, 0, 0}, 1, 1, 3, 3},
    };
    for (const Fixed& f : fixed) {
        EXPECT_EQ(ViewToPicture(f.view, f.vx, f.vy), (TPixelPoint{f.px, f.py})) << f.view.Zoom << " " << f.vx;
    }

    const int zooms[] = {2, 5, 10, 25, 33, 50, 75, 100, 125, 150, 250, 333, 1600};
    const TZoomView placements[] = {{0, 0, 0, 0, 0}, {0, 17, 0, 0, 0}, {0, 0, 23, 0, 0}, {0, 40, 5, 12, 3}};
    for (int zoom : zooms)
        for (TZoomView view : placements) {
            view.Zoom = zoom;
            SCOPED_TRACE(testing::Message() << zoom << " % scroll " << view.ScrollX << "," << view.ScrollY);
            for (int i = -20; i < 300; i += 7) {
                if (zoom >= 100) { // every picture pixel has view pixels
                    const TPixelPoint v = PictureToView(view, i, i / 2);
                    ASSERT_EQ(ViewToPicture(view, v.X, v.Y), (TPixelPoint{i, i / 2}));
                    ASSERT_EQ(ViewToPicture(view, v.X - 1, v.Y - 1), (TPixelPoint{i - 1, i / 2 - 1})); // the first
                }
                if (zoom <= 100) { // every view pixel has its own picture pixel
                    const TPixelPoint p = ViewToPicture(view, i, i / 2);
                    ASSERT_EQ(PictureToView(view, p.X, p.Y), (TPixelPoint{i, i / 2}));
                }
            }
        }
}

TEST(ZoomView, FittingCentresASmallPictureAndKeepsTheScrollInsideALargeOne) {
    struct Case {
        int pw, ph, vw, vh, zoom, sx, sy;
        TZoomView expected;
    };
    const Case cases[] = {
        {100, 50, 300, 200, 100, 40, 40, {100, 0, 0, 100, 75}},     // smaller both ways: centred, no scroll
        {100, 50, 300, 200, 400, 40, 40, {400, 25, 0, 0, 0}},       // 400 x 200 wide: scroll kept within 100 - 75
        {100, 50, 300, 200, 400, -9, 0, {400, 0, 0, 0, 0}},
        {1000, 10, 300, 200, 50, 2000, 0, {50, 400, 0, 0, 97}},     // 500 wide at 50 %: at most 1000 - 600
        {3, 3, 1, 1, 33, 5, 5, {33, 0, 0, 0, 0}},                   // 3 pixels at 33 % fill 1 view pixel
    };
    for (const Case& c : cases) {
        const TZoomView v = FitZoomView(c.pw, c.ph, c.vw, c.vh, c.zoom, c.sx, c.sy);
        EXPECT_EQ(std::vector<int>({v.Zoom, v.ScrollX, v.ScrollY, v.OffsetX, v.OffsetY}),
                  std::vector<int>({c.expected.Zoom, c.expected.ScrollX, c.expected.ScrollY, c.expected.OffsetX,
                                    c.expected.OffsetY}))
            << c.pw << "x" << c.ph << " at " << c.zoom;
    }
    EXPECT_EQ(ZoomedSide(3, 33), 1);
    EXPECT_EQ(ZoomedSide(4000, 1600), 64000);
    EXPECT_EQ(MaxScroll(100, 300, 400), 25);
    EXPECT_EQ(MaxScroll(100, 300, 100), 0);
}

namespace {

// Pseudo-random bytes, so that a sum taken from a neighbouring column or row
// shows.
Bitmap24 Noise(int w, int h) {
    Bitmap24 r = Filled(w, h, 0);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i) {
            state = state * 1664525u + 1013904223u;
            r.Row(y)[i] = static_cast<std::uint8_t>(state >> 24);
        }
    return r;
}

// Checks every view pixel of a w x h rendering against the rounded mean of the
// picture pixels up to the next view pixel's, cut to the picture, or the
// background beyond it; and that nothing was written past a row's end.
void ExpectBoxAverages(const Bitmap24& picture, const TZoomView& view, int w, int h, TColour background,
                       int stride) {
    SCOPED_TRACE(testing::Message() << picture.Width << "x" << picture.Height << " at " << view.Zoom << " % scroll "
                                    << view.ScrollX << "," << view.ScrollY << " offset " << view.OffsetX << ","
                                    << view.OffsetY);
    const std::vector<std::uint8_t> out = Render(picture, view, w, h, background, stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TPixelPoint a = ViewToPicture(view, x, y), b = ViewToPicture(view, x + 1, y + 1);
            const int x0 = std::max(a.X, 0), y0 = std::max(a.Y, 0);
            const int x1 = std::min(std::max(b.X, a.X + 1), picture.Width);
            const int y1 = std::min(std::max(b.Y, a.Y + 1), picture.Height);
            int expect[3] = {int(background >> 16), int(background >> 8 & 0xFF), int(background & 0xFF)};
            if (x0 < x1 && y0 < y1) {
                const int n = (x1 - x0) * (y1 - y0);
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int py = y0; py < y1; ++py)
                        for (int px = x0; px < x1; ++px) sum += picture.Row(py)[px * 3 + c];
                    expect[c] = (sum + n / 2) / n;
                }
            }
            const std::uint8_t* p = out.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            ASSERT_EQ(std::vector<int>({p[0], p[1], p[2], p[3]}), std::vector<int>({expect[0], expect[1], expect[2], 255}))
                << "view pixel " << x << "," << y;
        }
    for (int y = 0; y < h; ++y)
        for (int i = w * 4; i < stride; ++i) ASSERT_EQ(out[std::size_t(y) * stride + i], 0x11);
}

} // namespace

TEST(ZoomView, RendersNearestFromFullSizeAndABoxAverageBelowItInto32BitRows) {
    const TColour background = 0xFADEDA; // blue 0xFA, green 0xDE, red 0xDA
    const Bitmap24 small = Distinct(9, 7);
    const TZoomView smallViews[] = {
        {100, 0, 0, 0, 0}, {100, 2, 3, 0, 0}, {300, 1, 1, 0, 0}, {250, 0, 0, 4, 2}, {1600, 8, 6, 0, 0},
        {50, 0, 0, 0, 0}, {50, 1, 1, 2, 1},  {33, 0, 0, 3, 0},  {25, 2, 0, 0, 0},  {75, 0, 0, 0, 0},
    };
    for (const TZoomView& view : smallViews) ExpectBoxAverages(small, view, 13, 9, background, 13 * 4 + 8);

    // Down to 25 % (below, wider boxes are sampled): a view large enough to be
    // drawn in several bands, the picture centred in it, scrolled into it, or
    // ending inside it on the right and at the bottom.
    const Bitmap24 large = Noise(1203, 805);
    const TZoomView largeViews[] = {
        {25, 0, 0, 49, 24}, {33, 1, 2, 0, 0},    {33, 700, 400, 0, 0}, {50, 3, 1, 0, 0},
        {75, 901, 611, 0, 0}, {25, 17, 33, 0, 0}, {50, 800, 500, 0, 0}, {125, 1000, 700, 0, 0},
    };
    for (const TZoomView& view : largeViews) ExpectBoxAverages(large, view, 400, 250, background, 400 * 4 + 4);

    // No picture: background everywhere.
    const std::vector<std::uint8_t> none = Render(Bitmap24{}, {100, 0, 0, 0, 0}, 2, 1, background, 8);
    EXPECT_EQ(none, (std::vector<std::uint8_t>{0xFA, 0xDE, 0xDA, 255, 0xFA, 0xDE, 0xDA, 255}));
}

TEST(ZoomView, FineDetailKeepsItsMeanBrightnessAtEverySmallZoom) {
    // One-pixel black and white stripes: sampling single pixels would show
    // black or white; the box average is mid grey at any zoom below 100 %.
    Bitmap24 stripes = Filled(640, 480, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 1; x < 640; x += 2) std::memset(stripes.Row(y) + x * 3, 255, 3);
    for (int zoom : {2, 5, 10, 25, 50}) {
        const int w = ZoomedSide(640, zoom), h = ZoomedSide(480, zoom);
        const std::vector<std::uint8_t> out = Render(stripes, {zoom, 0, 0, 0, 0}, w, h, 0, w * 4);
        for (int y = 0; y < h - 1; ++y)
            for (int x = 0; x < w - 1; ++x) // the last column and row may hold a cut box
                ASSERT_NEAR(out[std::size_t(y) * w * 4 + std::size_t(x) * 4], 127.5, 1.0) << zoom << " % at " << x;
    }
}

TEST(ZoomView, ZoomStepsRulerStepsAndTheRectangleFill) {
    struct Step {
        int zoom, in, out;
    };
    const Step steps[] = {{100, 125, 75}, {800, 1600, 600}, {1600, 1600, 800}, {5, 10, 2}, {2, 5, 2},
                          {110, 150, 100}, {1, 5, 2},        {33, 50, 25}};
    for (const Step& s : steps) {
        EXPECT_EQ(NextZoomStep(s.zoom), s.in) << s.zoom;
        EXPECT_EQ(PreviousZoomStep(s.zoom), s.out) << s.zoom;
    }
    const std::pair<int, int> rulers[] = {{2, 150},  {5, 150}, {6, 50}, {10, 50}, {50, 25},  {100, 10}, {150, 10},
                                          {200, 5}, {350, 5}, {400, 2}, {600, 2}, {800, 1}, {1600, 1}};
    for (auto [zoom, step] : rulers) EXPECT_EQ(RulerStep(zoom), step) << zoom;

    Bitmap24 r = Filled(4, 3, 0);
    FillRect(r, 1, 1, 9, 2, 0x112233); // clipped on the right
    EXPECT_EQ(std::vector<int>({r.Row(1)[3], r.Row(1)[4], r.Row(1)[5]}), std::vector<int>({0x11, 0x22, 0x33}));
    EXPECT_EQ(At(r, 3, 1), 0x112233u);
    EXPECT_EQ(At(r, 0, 1), 0u);
    EXPECT_EQ(At(r, 1, 0), 0u);
    EXPECT_EQ(At(r, 1, 2), 0u);
}
