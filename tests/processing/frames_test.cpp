/*
 * Checks the operations that put borders and shadows around a picture or fade its edges. Most
 * tests keep a copy, run one operation, check that the old pixels lie unchanged at their new
 * position, and then compare whole rectangles of the added area with one value. The masks are
 * followed as well: in the alpha mask 0 is opaque and 255 transparent, in the selection mask 0 is
 * unselected. The soft variants are checked pixel by pixel against their percentages.
 */
#include "processing/frames.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orvtest;

namespace {

// The colour constant has red in its lowest byte, while pixels are stored blue first. The same red
// is therefore 0x0000FF here and {0, 0, 255} below.
constexpr TColour kRed = 0x0000FF; // 0x00BBGGRR
const Bgr kRedBgr{0, 0, 255};

// Every pixel of the rectangle has the value.
bool RectIs(const Bitmap24& b, int x0, int y0, int x1, int y1, Bgr v) {
    // x1 and y1 are exclusive, so a border of width 10 is written 0, 10. An empty rectangle counts
    // as a match.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (PixelAt(b, x, y) != v) return false;
    return true;
}
bool RectIs(const Bitmap8& m, int x0, int y0, int x1, int y1, int v) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (MaskAt(m, x, y) != v) return false;
    return true;
}
// The picture (and masks) of `inner` lie unchanged at (x, y) in `outer`.
void ExpectInside(const TPixelImage& outer, const TPixelImage& inner, int x, int y) {
    // A failed ASSERT leaves only this helper, not the test that called it. It stops at the first
    // wrong pixel and so avoids thousands of messages.
    for (int j = 0; j < inner.Height(); ++j)
        for (int i = 0; i < inner.Width(); ++i) {
            ASSERT_EQ(PixelAt(outer.Picture, x + i, y + j), PixelAt(inner.Picture, i, j)) << i << "," << j;
            if (inner.HasAlphaMask) {
                ASSERT_EQ(MaskAt(outer.AlphaMask, x + i, y + j), MaskAt(inner.AlphaMask, i, j));
            }
            if (inner.HasSelection) {
                ASSERT_EQ(MaskAt(outer.SelectionMask, x + i, y + j), MaskAt(inner.SelectionMask, i, j));
            }
        }
}

TEST(FrameSimple, BorderInTheColourWithMasksGrownOpaqueAndUnselected) {
    TPixelImage im = RandomImage(100, 80, 1, true, true);
    const TPixelImage before = im;
    ASSERT_EQ(FrameSimple(im, 10, kRed), TOpResult::Done);
    // The border is added on both sides: 100 + 2 * 10 = 120 and 80 + 2 * 10 = 100.
    ASSERT_EQ(im.Width(), 120);
    ASSERT_EQ(im.Height(), 100);
    ASSERT_EQ(im.AlphaMask.Width, 120);
    ASSERT_EQ(im.SelectionMask.Height, 100);
    ExpectInside(im, before, 10, 10);
    EXPECT_TRUE(RectIs(im.Picture, 0, 0, 120, 10, kRedBgr));
    EXPECT_TRUE(RectIs(im.Picture, 110, 0, 120, 100, kRedBgr));
    EXPECT_TRUE(RectIs(im.AlphaMask, 0, 90, 120, 100, 0));
    EXPECT_TRUE(RectIs(im.SelectionMask, 0, 0, 10, 100, 0));

    TPixelImage same = before;
    // A width of 0 is valid: it reports Done and leaves everything as it was.
    EXPECT_EQ(FrameSimple(same, 0, kRed), TOpResult::Done);
    EXPECT_EQ(same, before);
}

TEST(EnlargeCanvas, MarginsPerSideAndMasksGrowWithThePicture) {
    TPixelImage im = RandomImage(20, 10, 2, true, true);
    const TPixelImage before = im;
    // The margins are given as top, bottom, left, right. That makes 20 + 3 + 4 = 27 columns and 10
    // + 1 + 2 = 13 rows, with the old picture starting at (3, 1). Four different values make a
    // swapped pair visible.
    ASSERT_EQ(EnlargeCanvas(im, 1, 2, 3, 4, 0xFFFFFF), TOpResult::Done);
    ASSERT_EQ(im.Width(), 27);
    ASSERT_EQ(im.Height(), 13);
    // A mask left at the old size would make every later read run past its end.
    EXPECT_EQ(im.AlphaMask.Width, 27);
    EXPECT_EQ(im.SelectionMask.Height, 13);
    ExpectInside(im, before, 3, 1);
    EXPECT_TRUE(RectIs(im.Picture, 0, 0, 27, 1, {255, 255, 255}));
    EXPECT_TRUE(RectIs(im.Picture, 23, 0, 27, 13, {255, 255, 255}));
    EXPECT_TRUE(RectIs(im.SelectionMask, 0, 11, 27, 13, 0));
}

TEST(FrameSoft, ColourModeBlendsBandRowsByTheirFactor) {
    // Band row k (1-based from the edge) keeps (k * 100) div w percent of the
    // picture. Width 97 is one where k * (100 / w) truncates to 99 at k = w.
    struct Case {
        int width, row, factor;
    };
    for (const Case c : {Case{4, 0, 25}, Case{4, 1, 50}, Case{4, 3, 100}, Case{97, 96, 100}, Case{195, 194, 100},
                         Case{97, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " row " << c.row);
        // The 10 extra pixels leave a middle strip outside the bands. Column size / 2 lies in it,
        // so only the row pass touches the tested pixel.
        const int size = 2 * c.width + 10;
        TPixelImage im = UniformImage(size, size, {200, 100, 0});
        ASSERT_EQ(FrameSoft(im, c.width, 0x000000, false), TOpResult::Done);
        const int f = c.factor;
        // The colour blended in is black and adds nothing, so the kept share is the whole result.
        // For width 97 and row 0, the factor 1 leaves 2 of 200 and 1 of 100.
        const Bgr expected{200 * f / 100, 100 * f / 100, 0};
        EXPECT_EQ(PixelAt(im.Picture, size / 2, c.row), expected);
    }
    // The corner is blended by a row pass and a column pass.
    TPixelImage im = UniformImage(20, 20, {200, 200, 200});
    FrameSoft(im, 4, 0x000000, false);
    EXPECT_EQ(PixelAt(im.Picture, 0, 0), (Bgr{12, 12, 12})); // 200 * 25 / 100 = 50, then 50 * 25 / 100
}

TEST(FrameSoft, AlphaModeFadesTheBandAndKeepsExistingTransparency) {
    TPixelImage im = UniformImage(20, 20, {1, 2, 3});
    ASSERT_EQ(FrameSoft(im, 4, 0, true), TOpResult::Done);
    ASSERT_TRUE(im.HasAlphaMask);
    EXPECT_EQ(PixelAt(im.Picture, 0, 0), (Bgr{1, 2, 3})); // colours stay
    // Both sides fade in quarters of 255 but round differently. 191.25, 127.5 and 63.75 go up at
    // the top and down at the bottom, hence two tables.
    const int top[] = {255, 192, 128, 64};
    const int bottom[] = {255, 191, 127, 63};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MaskAt(im.AlphaMask, 10, i), top[i]) << i;
        EXPECT_EQ(MaskAt(im.AlphaMask, 10, 19 - i), bottom[i]) << i;
    }
    EXPECT_EQ(MaskAt(im.AlphaMask, 10, 10), 0);
    EXPECT_EQ(MaskAt(im.AlphaMask, 0, 10), 255); // column pass, r = 0

    // A fully transparent pixel inside the band stays fully transparent.
    TPixelImage holes = UniformImage(20, 20, {1, 2, 3});
    holes.SetAlphaMask(true);
    // Row 3 is the innermost band row, where the fade alone would give 64. The larger transparency
    // already present has to win.
    holes.AlphaMask.Row(3)[10] = 255;
    FrameSoft(holes, 4, 0, true);
    EXPECT_EQ(MaskAt(holes.AlphaMask, 10, 3), 255);

    // No change at all for a width not below both sides.
    TPixelImage narrow = RandomImage(4, 30, 3);
    const TPixelImage before = narrow;
    EXPECT_EQ(FrameSoft(narrow, 4, 0, true), TOpResult::Done);
    EXPECT_EQ(narrow, before);
}

TEST(FrameShadow, PlacesPictureAndShadowByDirection) {
    struct Case {
        int direction;
        int picX, picY;       // picture position
        int openX, openY;     // one uncovered corner square
    };
    // The shadow lies 10 pixels off on the opposite diagonal. In direction 1 the picture is at
    // (10, 10) and the shadow at (0, 0), which leaves the upper right and lower left corners
    // uncovered. One of the two is checked for each direction.
    const Case cases[] = {{1, 10, 10, 100, 0}, {2, 0, 10, 0, 0}, {3, 10, 0, 0, 0}, {4, 0, 0, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        TPixelImage im = RandomImage(100, 80, 4, false, true);
        const TPixelImage before = im;
        ASSERT_EQ(FrameShadow(im, 10, 0x404040, kRed, c.direction, true), TOpResult::Done);
        ASSERT_EQ(im.Width(), 110);
        ASSERT_EQ(im.Height(), 90);
        ExpectInside(im, before, c.picX, c.picY);
        EXPECT_TRUE(RectIs(im.Picture, c.openX, c.openY, c.openX + 10, c.openY + 10, kRedBgr));
        // With the last argument true, the uncovered corner is transparent yet still filled with
        // the background colour.
        EXPECT_TRUE(RectIs(im.AlphaMask, c.openX, c.openY, c.openX + 10, c.openY + 10, 255));
        EXPECT_TRUE(RectIs(im.AlphaMask, c.picX, c.picY, c.picX + 100, c.picY + 80, 0));
        // Picks a column in the added strip beside the picture: 105 when the picture starts at 0,
        // otherwise 5.
        EXPECT_EQ(MaskAt(im.SelectionMask, c.picX == 0 ? 105 : 5, 45), 0);
    }
    // Direction 4: the shadow shows right of and below the picture.
    TPixelImage im = RandomImage(100, 80, 5);
    FrameShadow(im, 10, 0x404040, kRed, 4, false);
    EXPECT_FALSE(im.HasAlphaMask);
    EXPECT_TRUE(RectIs(im.Picture, 100, 10, 110, 90, {0x40, 0x40, 0x40}));
    EXPECT_TRUE(RectIs(im.Picture, 10, 80, 110, 90, {0x40, 0x40, 0x40}));
    EXPECT_TRUE(RectIs(im.Picture, 0, 80, 10, 90, kRedBgr));
}

TEST(FrameSoftShadow, UncoveredCornersStayWhiteAndTheShadowFades) {
    TPixelImage im = RandomImage(100, 80, 6, true, false);
    const TPixelImage before = im;
    ASSERT_EQ(FrameSoftShadow(im, 10, 0x000000, kRed, 4, false), TOpResult::Done);
    ExpectInside(im, before, 0, 0);
    EXPECT_TRUE(RectIs(im.Picture, 100, 0, 110, 10, {255, 255, 255}));
    EXPECT_TRUE(RectIs(im.Picture, 0, 80, 10, 90, {255, 255, 255}));
    // The outermost column is step 1 of 10 and takes 10 percent of the black shadow. The red
    // background keeps 90 percent, 229 after the fraction is dropped.
    EXPECT_EQ(PixelAt(im.Picture, 109, 50), (Bgr{0, 0, 255 * 90 / 100})); // outermost column: factor 10
    // The fade sits in the colours in this mode, so the added area stays opaque in the existing
    // alpha mask.
    EXPECT_TRUE(RectIs(im.AlphaMask, 100, 0, 110, 90, 0));

    TPixelImage t = RandomImage(100, 80, 6);
    ASSERT_EQ(FrameSoftShadow(t, 10, 0x000000, kRed, 4, true), TOpResult::Done);
    ASSERT_TRUE(t.HasAlphaMask);
    EXPECT_EQ(MaskAt(t.AlphaMask, 105, 5), 255);  // uncovered corner
    EXPECT_EQ(MaskAt(t.AlphaMask, 109, 50), 255); // outer edge of the shadow
    EXPECT_EQ(MaskAt(t.AlphaMask, 50, 50), 0);    // the picture
    // In alpha mode the shadow colour is stored unmixed and the fade is carried by the mask alone.
    EXPECT_EQ(PixelAt(t.Picture, 109, 50), (Bgr{0, 0, 0}));
}

} // namespace
