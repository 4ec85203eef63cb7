// What the picture control draws: placement, fitting, display modes and turns.
#include "processing/pixels.h"
#include "viewer/showimage.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Fills a w x h picture with one colour. Each pixel takes three bytes in blue, green, red order,
// so a test that pokes at Row() finds blue at offset 0 and red at offset 2.
Bitmap24 Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pic.Row(y) + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    return pic;
}

// The bounding box of the pixels that differ from the background.
QRect PictureArea(const QImage& buffer, QColor background) {
    // Starts as a null rectangle, which Qt's union ignores, so the first differing pixel sets the
    // box. If every pixel has the background colour, the box stays empty. Picture pixels of
    // exactly that colour are not counted, so tests need a contrasting picture.
    QRect box;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (buffer.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(FitPicture, PlacesUnscaledOrFitsKeepingTheAspectRatio) {
    struct Case {
        int w, h, W, H;
        QRect expected;
    } cases[] = {
        {100, 80, 200, 150, {45, 30, 100, 80}},  // fits inside the margins: unscaled, centred
        {400, 300, 200, 150, {6, 5, 187, 140}},  // 190 x 142.5 (142 by even rounding) too high -> 187 x 140
        {180, 130, 200, 150, {5, 5, 180, 130}},   // exactly inside the margins: unscaled
        {181, 131, 200, 150, {5, 6, 190, 138}},  // one pixel more: fitted into the area
        {300, 600, 200, 150, {65, 5, 70, 140}}, // portrait: height first
        {1000, 10, 200, 150, {5, 74, 190, 2}},   // a thin strip keeps its width
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPicture(c.w, c.h, c.W, c.H), c.expected) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
    // A picture without size must give an empty rectangle, although there is no aspect ratio to
    // keep.
    EXPECT_TRUE(FitPicture(0, 0, 200, 150).isEmpty());
}

TEST(ShowBuffer, EmptyPictureShowsOnlyTheBackground) {
    TShowSettings s;
    s.BackgroundColor = QColor(1, 2, 3);
    const QImage buffer = BuildShowBuffer(Bitmap24{}, 40, 30, s);
    ASSERT_EQ(buffer.size(), QSize(40, 30));
    EXPECT_TRUE(PictureArea(buffer, QColor(1, 2, 3)).isEmpty());
}

TEST(ShowBuffer, DrawsThePictureWhereFitPicturePlacesIt) {
    TShowSettings s;
    const QImage small = BuildShowBuffer(Solid(100, 80, 0, 0, 255), 200, 150, s);
    EXPECT_EQ(PictureArea(small, s.BackgroundColor), QRect(45, 30, 100, 80));
    // QColor takes red first, while Solid takes blue first: both name pure red here. The point
    // (50, 40) lies inside the placed rectangle.
    EXPECT_EQ(small.pixelColor(50, 40), QColor(255, 0, 0));
    const QImage large = BuildShowBuffer(Solid(400, 300, 0, 0, 255), 200, 150, s);
    EXPECT_EQ(PictureArea(large, s.BackgroundColor), QRect(6, 5, 187, 140));
}

TEST(ShowBuffer, GreyAndTurnAreApplied) {
    // Left half red, right half blue: turned right, red ends up on top.
    Bitmap24 pic = Solid(40, 20, 255, 0, 0);
    // Recolours the blue left half by clearing byte 0 and setting byte 2; green is already 0.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) pic.Row(y)[3 * x] = 0, pic.Row(y)[3 * x + 2] = 255;
    TShowSettings s;
    s.Turn = TTurn::Right;
    const Bitmap24 turned = DisplayedPicture(pic, s);
    ASSERT_EQ(turned.Width, 20);
    ASSERT_EQ(turned.Height, 40);
    // After a right turn, row y comes from source column y: row 5 from red column 5, row 35 from
    // blue column 35.
    EXPECT_EQ(turned.Row(5)[2], 255);  // top: red
    EXPECT_EQ(turned.Row(35)[0], 255); // bottom: blue
    s.Turn = TTurn::None;
    s.DisplayMode = TDisplayMode::Grey;
    const Bitmap24 grey = DisplayedPicture(pic, s);
    // Pure red averages to (0 + 0 + 255) / 3 = 85; a brightness-weighted grey would differ.
    EXPECT_EQ(grey.Row(0)[0], 85);
    EXPECT_EQ(grey.Row(0)[1], 85);
    EXPECT_EQ(grey.Row(0)[2], 85);
}

TEST(ShowBuffer, OptimisedModeIsTurnedAfterwards) {
    const Bitmap24 pic = Solid(40, 20, 10, 20, 30);
    // BuildOptimizedImage works in place, so it gets a copy and pic reaches DisplayedPicture
    // unprocessed.
    Bitmap24 optimised = pic;
    BuildOptimizedImage(optimised);
    TShowSettings s;
    s.DisplayMode = TDisplayMode::Optimized;
    s.Turn = TTurn::Left;
    const Bitmap24 shown = DisplayedPicture(pic, s);
    Bitmap24 expected = optimised;
    RotateLeft90(expected);
    EXPECT_EQ(shown, expected);
}

TEST(FormatValue, SplitsModeAndTurn) {
    struct Case {
        int format;
        TDisplayMode mode;
        // The value is mode + 8 * turn: 58 = 2 + 8 * 7. An unknown mode or turn falls back to
        // Normal or None.
        TTurn turn;
    } cases[] = {{0, TDisplayMode::Normal, TTurn::None},
                 {9, TDisplayMode::Grey, TTurn::Right},
                 {18, TDisplayMode::Optimized, TTurn::Left},
                 {7, TDisplayMode::Normal, TTurn::None},  // unknown mode
                 {40, TDisplayMode::Normal, TTurn::Flipped},
                 {58, TDisplayMode::Optimized, TTurn::LeftMirrored},
                 {64, TDisplayMode::Normal, TTurn::None}, // unknown turn
                 {-3, TDisplayMode::Normal, TTurn::None}};
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayModeOfFormat(c.format), c.mode) << c.format;
        EXPECT_EQ(TurnOfFormat(c.format), c.turn) << c.format;
    }
    EXPECT_EQ(FormatOf(TDisplayMode::Grey, TTurn::Right), 9);
}
