/*
 * Checks the pixel routines on small synthetic rasters: scaling, quarter turns, grey and posterize
 * conversions, the framed picture with its shadow, transition frames and target sizes. The helpers
 * build inputs whose content is known for each coordinate, a routine runs on a copy, and the
 * result is compared with a table or with a formula restated in the test. Routines that work in
 * place get a copy so that the source stays available for comparison. Pixels are in blue, green,
 * red byte order throughout, and the tests share no mutable state, so they can run in any order.
 */
#include "processing/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace orv;

namespace {

using Bgr = std::array<int, 3>;

// Reads the three bytes in memory order, blue first, and widens them to int so that comparisons
// and failure messages work with numbers. Coordinates are not checked here; the caller keeps x and
// y inside the picture.
Bgr At(const Bitmap24& b, int x, int y) {
    const std::uint8_t* p = b.Row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// The counterpart of At, with the same byte order. Each value is narrowed to a byte without a
// check, so callers pass 0..255.
void Put(Bitmap24& b, int x, int y, Bgr v) {
    std::uint8_t* p = b.Row(y) + x * 3;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(v[c]);
}

// Every pixel distinct and every byte of a pixel distinct, so that a swapped
// index or channel shows: pixel (x, y) = (blue k, green k + 60, red k + 120)
// with k = 1 + x + 10 y.
Bitmap24 Distinct(int w, int h) {
    Bitmap24 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The remainder keeps k at 0..119, so red reaches 239 at most and no channel overflows
            // its byte. Pixels are unique only in small pictures up to ten columns wide; beyond
            // that values repeat, for example (10, 0) and (0, 1) both get k = 11.
            const int k = (1 + x + 10 * y) % 120;
            Put(b, x, y, {k, k + 60, k + 120});
        }
    return b;
}

// Uses the same numbering as Distinct, one byte per pixel and wrapping at 256, so picture and mask
// can be checked with the same source coordinates.
Bitmap8 DistinctMask(int w, int h) {
    Bitmap8 m;
    m.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.Row(y)[x] = static_cast<std::uint8_t>((1 + x + 10 * y) % 256);
    return m;
}

// The generator is seeded explicitly and std::mt19937 has a fixed sequence, so a given size and
// seed yield the same bytes on each run and a failure can be reproduced. Each draw supplies one
// byte, its low eight bits.
Bitmap24 Random(int w, int h, unsigned seed) {
    Bitmap24 b;
    b.SetSize(w, h);
    std::mt19937 rng(seed);
    for (auto& v : b.Data) v = static_cast<std::uint8_t>(rng());
    return b;
}

// With one colour everywhere, a blended or copied pixel can be predicted from its values alone,
// whatever its position.
Bitmap24 Uniform(int w, int h, Bgr v) {
    Bitmap24 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(b, x, y, v);
    return b;
}

// Both colours are written in the order At returns them: the leading hex pair, 0xFA here, is byte
// 0 of the pixel.
constexpr Bgr kBackground{0xFA, 0xDE, 0xDA}; // colour 0xFADEDA
constexpr Bgr kShadow{0x59, 0x32, 0x2A};     // colour 0x59322A

} // namespace

// --- ScaleNearest ---------------------------------------------------------

struct ScaleCase {
    const char* name;
    int sw, sh;
    int dw, dh;
    // Must hold dw entries, and rows must hold dh; the test indexes both without a bounds check.
    // Two lists are enough because the column chosen does not depend on the row.
    std::vector<int> columns; // source column of each target column
    std::vector<int> rows;    // source row of each target row
};

class ScaleNearestTest : public ::testing::TestWithParam<ScaleCase> {};

// Runs picture and mask through the same case, so that the two overloads cannot drift apart: a
// mask scaled by another rule would no longer cover its picture.
TEST_P(ScaleNearestTest, TakesTruncatedSourceIndexForPictureAndMask) {
    const ScaleCase& c = GetParam();
    const Bitmap24 source = Distinct(c.sw, c.sh);
    Bitmap24 picture = source;
    ASSERT_EQ(ScaleNearest(picture, c.dw, c.dh), 0);
    ASSERT_EQ(picture.Width, c.dw);
    ASSERT_EQ(picture.Height, c.dh);
    // Three bytes per pixel and nothing more: the rows are expected to be packed without padding.
    ASSERT_EQ(picture.Data.size(), static_cast<std::size_t>(c.dw * c.dh * 3));

    const Bitmap8 sourceMask = DistinctMask(c.sw, c.sh);
    Bitmap8 mask = sourceMask;
    ASSERT_EQ(ScaleNearest(mask, c.dw, c.dh), 0);
    ASSERT_EQ(mask.Width, c.dw);
    ASSERT_EQ(mask.Height, c.dh);

    for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x) {
            const int sx = c.columns[x], sy = c.rows[y];
            EXPECT_EQ(At(picture, x, y), At(source, sx, sy)) << "target " << x << "," << y;
            EXPECT_EQ(mask.Row(y)[x], sourceMask.Row(sy)[sx]) << "mask " << x << "," << y;
        }

    // Scaling into a separate target gives the same picture, whether the
    // target is fresh or still holds a larger earlier picture.
    for (Bitmap24 target : {Bitmap24{}, Random(9, 7, 3)}) {
        ASSERT_EQ(ScaleNearestInto(source, target, c.dw, c.dh), 0);
        EXPECT_EQ(target, picture);
    }
}

// Each expected index is the target index times source side / target side, truncated. For
// WidthOnlyWider the ratio is 3 / 7, so the columns 0, 0.43, 0.86, 1.29, 1.71, 2.14, 2.57 give 0,
// 0, 0, 1, 1, 2, 2. The case name becomes part of the test name, which GoogleTest requires to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleNearestTest,
    ::testing::Values(
        ScaleCase{"SameSize", 3, 2, 3, 2, {0, 1, 2}, {0, 1}},
        ScaleCase{"Double", 3, 2, 6, 4, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},
        // ratios 0.6 and 2/3: columns 0, 0.6, 1.2, 1.8, 2.4; rows 0, 0.67, 1.33
        ScaleCase{"OddEnlarge", 3, 2, 5, 3, {0, 0, 1, 1, 2}, {0, 0, 1}},
        // ratios 1.5 and 2: columns 0, 1.5
        ScaleCase{"Shrink", 3, 2, 2, 1, {0, 1}, {0}},
        ScaleCase{"OneColumn", 3, 2, 1, 2, {0}, {0, 1}},
        ScaleCase{"WidthOnlyWider", 3, 2, 7, 2, {0, 0, 0, 1, 1, 2, 2}, {0, 1}},
        ScaleCase{"FromOnePixel", 1, 1, 2, 3, {0, 0}, {0, 0, 0}},
        // same width, ratio 0.4 for the rows: 0, 0.4, 0.8, 1.2, 1.6
        ScaleCase{"HeightOnly", 3, 2, 3, 5, {0, 1, 2}, {0, 0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal is reported by the return value 1, and the raster must keep both its size and its
// bytes. All three entry points are held to this, including the separate target, which must not be
// resized before the arguments have been checked.
TEST(ScaleNearest, RefusedScalesReturnOneAndLeaveTheRasterAlone) {
    struct Case {
        const char* name;
        int sw, sh;
        std::uint16_t dw, dh;
    };
    const Case cases[] = {
        {"zero width", 3, 2, 0, 5},
        {"zero height", 3, 2, 5, 0},
        {"empty source", 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap24 before = Distinct(c.sw, c.sh);
        Bitmap24 picture = before;
        EXPECT_EQ(ScaleNearest(picture, c.dw, c.dh), 1);
        EXPECT_EQ(picture, before);
        const Bitmap8 beforeMask = DistinctMask(c.sw, c.sh);
        Bitmap8 mask = beforeMask;
        EXPECT_EQ(ScaleNearest(mask, c.dw, c.dh), 1);
        EXPECT_EQ(mask, beforeMask);
        const Bitmap24 untouched = Distinct(2, 2);
        Bitmap24 target = untouched;
        EXPECT_EQ(ScaleNearestInto(before, target, c.dw, c.dh), 1);
        EXPECT_EQ(target, untouched);
    }
}

// At ratio 1 each index has to map to itself. A ratio or running position that fell slightly below
// a whole number would be truncated to the neighbour before it, which random content over 257
// columns makes visible.
TEST(ScaleNearest, SameSizeReproducesALargerPictureExactly) {
    const Bitmap24 source = Random(257, 129, 7);
    Bitmap24 picture = source;
    ASSERT_EQ(ScaleNearest(picture, 257, 129), 0);
    EXPECT_EQ(picture, source);
}

// --- Quarter turns ----------------------------------------------------------

TEST(Rotate, QuarterTurnsOfA3x2Picture) {
    // a b c        right:  d a      left:  c f
    // d e f                e b             b e
    //                      f c             a d
    const Bitmap24 source = Distinct(3, 2);
    // Named as in the drawing above, so the expected tables can be read against it.
    const Bgr a = At(source, 0, 0), b = At(source, 1, 0), c = At(source, 2, 0);
    const Bgr d = At(source, 0, 1), e = At(source, 1, 1), f = At(source, 2, 1);

    Bitmap24 right = source;
    ASSERT_EQ(RotateRight90(right), 0);
    ASSERT_EQ(right.Width, 2);
    ASSERT_EQ(right.Height, 3);
    // Indexed [row][column] of the turned picture, hence three rows of two.
    const Bgr expectRight[3][2] = {{d, a}, {e, b}, {f, c}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(right, x, y), expectRight[y][x]) << x << "," << y;

    Bitmap24 left = source;
    ASSERT_EQ(RotateLeft90(left), 0);
    ASSERT_EQ(left.Width, 2);
    ASSERT_EQ(left.Height, 3);
    const Bgr expectLeft[3][2] = {{c, f}, {b, e}, {a, d}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(left, x, y), expectLeft[y][x]) << x << "," << y;
}

// The smallest picture that tells the two directions apart: a left turn would give the same 2 x 1
// size but put the top pixel on the left.
TEST(Rotate, TopBottomPairTurnedRightPutsBottomOnTheLeft) {
    Bitmap24 picture;
    picture.SetSize(1, 2);
    const Bgr top{1, 2, 3}, bottom{4, 5, 6};
    Put(picture, 0, 0, top);
    Put(picture, 0, 1, bottom);
    ASSERT_EQ(RotateRight90(picture), 0);
    ASSERT_EQ(picture.Width, 2);
    ASSERT_EQ(picture.Height, 1);
    EXPECT_EQ(At(picture, 0, 0), bottom);
    EXPECT_EQ(At(picture, 1, 0), top);
}

// Sizes that cross the internal tile boundaries in both directions.
TEST(Rotate, MatchesThePixelFormulaAcrossTileBoundaries) {
    const int sizes[][2] = {{130, 67}, {64, 65}, {1, 200}, {200, 1}};
    for (const auto& s : sizes) {
        const int sw = s[0], sh = s[1];
        SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh));
        // The seed is derived from the size, so each size gets its own content and still the same
        // one on each run.
        const Bitmap24 source = Random(sw, sh, static_cast<unsigned>(sw * 1000 + sh));
        Bitmap24 right = source, left = source;
        ASSERT_EQ(RotateRight90(right), 0);
        ASSERT_EQ(RotateLeft90(left), 0);
        ASSERT_EQ(right.Width, sh);
        ASSERT_EQ(right.Height, sw);
        ASSERT_EQ(left.Width, sh);
        ASSERT_EQ(left.Height, sw);
        // Mismatches are counted and asserted once, so a broken rotation gives one failure instead
        // of one per pixel.
        int wrong = 0;
        for (int y = 0; y < sw; ++y)
            for (int x = 0; x < sh; ++x) {
                // A right turn fills target (x, y) from source column y, counting rows up from the
                // bottom; a left turn takes source row x, counting columns from the right. For 130
                // x 67, target (0, 0) comes from source (0, 66) after a right turn and from (129,
                // 0) after a left turn.
                wrong += At(right, x, y) != At(source, y, sh - 1 - x);
                wrong += At(left, x, y) != At(source, sw - 1 - y, x);
            }
        EXPECT_EQ(wrong, 0);

        // The left turn must undo the right turn exactly, sizes included.
        Bitmap24 back = right;
        ASSERT_EQ(RotateLeft90(back), 0);
        EXPECT_EQ(back, source);
    }
}

TEST(Rotate, MasksTurnLikeThePicture) {
    const Bitmap8 source = DistinctMask(130, 67);
    Bitmap8 right = source, left = source;
    ASSERT_EQ(RotateRight90(right), 0);
    ASSERT_EQ(RotateLeft90(left), 0);
    ASSERT_EQ(right.Width, 67);
    ASSERT_EQ(right.Height, 130);
    int wrong = 0;
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 67; ++x) {
            // The same formulas as for pictures with the sides filled in: 66 is the last source
            // row and 129 the last source column.
            wrong += right.Row(y)[x] != source.Row(66 - x)[y];
            wrong += left.Row(y)[x] != source.Row(x)[129 - y];
        }
    EXPECT_EQ(wrong, 0);
    // Four quarter turns lead back to the start, passing twice through the swapped size.
    Bitmap8 four = source;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(RotateRight90(four), 0);
    EXPECT_EQ(four, source);
}

// --- Grey, channel, posterize -----------------------------------------------

TEST(GreyAverage, ChannelSumDividedByThreeTruncated) {
    struct Case {
        Bgr in;
        int grey;
    };
    // The sum has to be formed in more than eight bits: 255 + 255 + 254 = 764, and 764 / 3 =
    // 254.67 gives 254. The first case, 61 / 3 = 20.33, gives 20.
    const Case cases[] = {
        {{10, 20, 31}, 20}, {{0, 0, 2}, 0}, {{1, 1, 2}, 1}, {{255, 255, 254}, 254}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0},
    };
    Bitmap24 picture;
    // One pixel per case, so a single call covers the whole table and x is the case index.
    picture.SetSize(static_cast<int>(std::size(cases)), 1);
    for (int x = 0; x < picture.Width; ++x) Put(picture, x, 0, cases[x].in);
    EXPECT_EQ(GreyAverage(picture), 0);
    for (int x = 0; x < picture.Width; ++x) {
        const int g = cases[x].grey;
        EXPECT_EQ(At(picture, x, 0), (Bgr{g, g, g})) << "case " << x;
    }
}

// Red is expected to yield 30, the third byte, because the pixel is stored blue first.
TEST(ChannelToGrey, CopiesTheChosenByteToAllThree) {
    const struct {
        TColorChannel channel;
        int value;
    } cases[] = {{TColorChannel::Red, 30}, {TColorChannel::Green, 20}, {TColorChannel::Blue, 10}};
    for (const auto& c : cases) {
        Bitmap24 picture = Uniform(2, 2, {10, 20, 30});
        EXPECT_EQ(ChannelToGrey(picture, c.channel), 0);
        EXPECT_EQ(picture, Uniform(2, 2, {c.value, c.value, c.value})) << c.value;
    }
}

TEST(Posterize, ReducesByteZeroToTheStepAndWritesAllThree) {
    struct Case {
        int levels, in, out;
    };
    // The expected values follow from a step of 256 / levels in integer division, with the input
    // lowered to a multiple of it. Three levels give step 85, so 84 becomes 0 and 255 stays 255;
    // 200 levels give step 1, which changes nothing; one level gives step 256, so everything
    // becomes 0.
    const Case cases[] = {
        {16, 0, 0},    {16, 15, 0},    {16, 16, 16},   {16, 31, 16},    {16, 255, 240},
        {4, 63, 0},    {4, 64, 64},    {4, 255, 192},  {3, 84, 0},      {3, 85, 85},
        {3, 255, 255}, {256, 77, 77},  {1, 255, 0},    {200, 1, 1},     {200, 0, 0},
    };
    for (const Case& c : cases) {
        // Bytes 1 and 2 differ from byte 0 to show that only byte 0 is read.
        Bitmap24 picture = Uniform(1, 1, {c.in, 7, 250});
        EXPECT_EQ(Posterize(picture, c.levels), 0);
        EXPECT_EQ(At(picture, 0, 0), (Bgr{c.out, c.out, c.out})) << c.levels << " levels, " << c.in;
    }
}

// Such counts are not errors: the call still returns 0 and the picture stays as it was. For 257
// and above, 256 / levels would be 0, a step that cannot be divided by.
TEST(Posterize, LevelCountWithoutAStepLeavesThePicture) {
    for (int levels : {0, -3, 257, 100000}) {
        const Bitmap24 before = Distinct(3, 2);
        Bitmap24 picture = before;
        EXPECT_EQ(Posterize(picture, levels), 0);
        EXPECT_EQ(picture, before) << levels;
    }
}

// --- Optimised picture -------------------------------------------------------

TEST(BuildOptimizedImage, PictureOnBackgroundWithShadowRightAndBelow) {
    // The 3 x 2 picture is smaller than the shadow offset, so picture and shadow do not touch; the
    // empty one must still grow to 10 x 10, all of it background.
    const int sizes[][2] = {{100, 50}, {3, 2}, {0, 0}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Bitmap24 source = Distinct(w, h);
        Bitmap24 picture = source;
        BuildOptimizedImage(picture);
        ASSERT_EQ(picture.Width, w + 10);
        ASSERT_EQ(picture.Height, h + 10);
        int wrong = 0;
        for (int y = 0; y < h + 10; ++y)
            for (int x = 0; x < w + 10; ++x) {
                // The order of the tests is the drawing order: the picture covers the shadow, and
                // the shadow covers the background. The shadow is the picture's rectangle moved by
                // (10, 10); for 3 x 2 only columns 10..12 of rows 10 and 11 show it.
                Bgr expect;
                if (x < w && y < h)
                    expect = At(source, x, y);
                else if (x >= 10 && y >= 10)
                    expect = kShadow;
                else
                    expect = kBackground;
                wrong += At(picture, x, y) != expect;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The corners named for a 100 x 50 picture.
    Bitmap24 picture = Distinct(100, 50);
    BuildOptimizedImage(picture);
    // The points lie in pairs on either side of the shadow's edges: (100, 9) is just above its
    // first row and (9, 50) just left of its first column.
    EXPECT_EQ(At(picture, 109, 0), kBackground);
    EXPECT_EQ(At(picture, 100, 9), kBackground);
    EXPECT_EQ(At(picture, 0, 59), kBackground);
    EXPECT_EQ(At(picture, 9, 50), kBackground);
    EXPECT_EQ(At(picture, 100, 10), kShadow);
    EXPECT_EQ(At(picture, 10, 50), kShadow);
    EXPECT_EQ(At(picture, 109, 59), kShadow);
}

// --- Transition frames -------------------------------------------------------

TEST(FadeFrame, WeightsNewAndOldByStepAndRoundsDown) {
    struct Case {
        int step;
        int value; // (step * 251 + (4 - step) * 10) shr 2
    };
    // Step 1 gives (251 + 30) >> 2 = 281 >> 2 = 70. Steps outside 0..4 act like the nearest end,
    // so -1 shows the old picture and 9 the new one.
    const Case cases[] = {{0, 10}, {1, 70}, {2, 130}, {3, 190}, {4, 251}, {-1, 10}, {9, 251}};
    const Bitmap24 oldPicture = Uniform(3, 2, {10, 10, 10});
    const Bitmap24 newPicture = Uniform(3, 2, {251, 251, 251});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Bitmap24 result;
        FadeFrame(newPicture, oldPicture, c.step, result);
        EXPECT_EQ(result, Uniform(3, 2, {c.value, c.value, c.value}));
        // Same result when the frame is built over either input.
        Bitmap24 overOld = oldPicture;
        // The result may be the same object as an input, so no input pixel may be overwritten or
        // resized away before it has been read.
        FadeFrame(newPicture, overOld, c.step, overOld);
        EXPECT_EQ(overOld, result);
        Bitmap24 overNew = newPicture;
        FadeFrame(overNew, oldPicture, c.step, overNew);
        EXPECT_EQ(overNew, result);
    }
    // Step 0 and 4 reproduce distinct pictures byte for byte.
    const Bitmap24 a = Distinct(3, 2), b = Random(3, 2, 3);
    Bitmap24 r;
    // The new picture comes first and the old one second, so step 0 must return a, the second
    // argument.
    FadeFrame(b, a, 0, r);
    EXPECT_EQ(r, a);
    FadeFrame(b, a, 4, r);
    EXPECT_EQ(r, b);
}

// The frame takes the old picture's size. Only columns 0 and 1 of rows 0..2 exist in both
// pictures, where step 2 gives (2 * 200 + 2 * 0) >> 2 = 100; the other columns keep the old value
// and the new picture's rows 3 and 4 are ignored.
TEST(FadeFrame, SmallerNewPictureOnlyBlendsTheCommonArea) {
    const Bitmap24 oldPicture = Uniform(4, 3, {0, 0, 0});
    const Bitmap24 newPicture = Uniform(2, 5, {200, 200, 200});
    Bitmap24 result;
    FadeFrame(newPicture, oldPicture, 2, result);
    ASSERT_EQ(result.Width, 4);
    ASSERT_EQ(result.Height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(result, x, y)[0], x < 2 ? 100 : 0) << x << "," << y;
}

namespace {
constexpr Bgr kOld{1, 1, 1};
constexpr Bgr kNew{2, 2, 2};

// One character per pixel: 'n' new, 'o' old.
std::vector<std::string> Map(const Bitmap24& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height; ++y) {
        std::string r;
        // A pixel that is neither colour becomes '?', so a blended or unwritten pixel fails the
        // comparison instead of passing as old.
        for (int x = 0; x < b.Width; ++x) r += At(b, x, y) == kNew ? 'n' : At(b, x, y) == kOld ? 'o' : '?';
        rows.push_back(r);
    }
    return rows;
}
} // namespace

TEST(BlindsFrame, StripsOfEveryGroupOfFourByStep) {
    // 160 rows: 80 strips of two rows. Expected new strips per group of four.
    struct Case {
        int step;
        std::array<bool, 4> newStrip;
    };
    // The steps do not simply add strips: step 3 shows strips 0 and 2, so strip 1, new in step 2,
    // is old again. Each frame therefore has to be built from both full pictures, not from the
    // frame before it.
    const Case cases[] = {
        {0, {true, false, false, false}},
        {1, {true, false, false, false}},
        {2, {true, true, false, false}},
        {3, {true, false, true, false}},
    };
    const Bitmap24 oldPicture = Uniform(5, 160, kOld);
    const Bitmap24 newPicture = Uniform(5, 160, kNew);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Bitmap24 result;
        BlindsFrame(newPicture, oldPicture, c.step, result);
        const auto map = Map(result);
        ASSERT_EQ(map.size(), 160u);
        for (int y = 0; y < 160; ++y) {
            // The last column always keeps the old picture.
            const std::string expect = c.newStrip[(y / 2) % 4] ? "nnnno" : "ooooo";
            EXPECT_EQ(map[y], expect) << "row " << y;
        }
    }
    Bitmap24 result;
    // The final step is a plain copy of the new picture, including the last column that the
    // earlier steps leave old.
    BlindsFrame(newPicture, oldPicture, 4, result);
    EXPECT_EQ(result, newPicture);
}

TEST(BlindsFrame, LowPictureFollowsTheTruncatedStripBounds) {
    // 40 rows: strip i covers rows Trunc(i / 2) .. Trunc((i + 1) / 2), so the
    // even strips are empty and strip 4k + 1 is row 2k.
    const Bitmap24 oldPicture = Uniform(3, 40, kOld);
    const Bitmap24 newPicture = Uniform(3, 40, kNew);
    // With half a row per strip, step 1 selects only empty strips and changes nothing. Step 2 adds
    // strips 1, 5, 9 and so on, which are rows 0, 2, 4. Step 3 selects strips 0 and 2 of each
    // group, both empty, so the old picture shows again.
    const struct {
        int step;
        const char* evenRow;
        const char* oddRow;
    } cases[] = {{1, "ooo", "ooo"}, {2, "nno", "ooo"}, {3, "ooo", "ooo"}};
    for (const auto& c : cases) {
        Bitmap24 result;
        BlindsFrame(newPicture, oldPicture, c.step, result);
        const auto map = Map(result);
        for (int y = 0; y < 40; ++y) EXPECT_EQ(map[y], y % 2 ? c.oddRow : c.evenRow) << "step " << c.step << " row " << y;
    }
}

TEST(BlindsFrame, NewPictureSmallerThanOldIsClipped) {
    const Bitmap24 oldPicture = Uniform(6, 80, kOld);
    const Bitmap24 newPicture = Uniform(3, 40, kNew);
    Bitmap24 result = oldPicture;
    // The frame is built over the old picture itself. At 80 rows each strip is one row, so step 1
    // picks rows 0, 4, 8 and so on. Column 2, the last of the new picture, is drawn: the column
    // that stays old is the last one of the old picture. Row 40 would be picked too, but the new
    // picture has no such row.
    BlindsFrame(newPicture, result, 1, result);
    const auto map = Map(result);
    EXPECT_EQ(map[0], "nnnooo");
    EXPECT_EQ(map[1], "oooooo");
    EXPECT_EQ(map[4], "nnnooo");
    EXPECT_EQ(map[40], "oooooo"); // strip 40 lies below the new picture
}

TEST(CheckerFrame, TilesByPatternOfRowTimesColumn) {
    // 56 x 21: tiles of two columns and one row, so tile (i, j) is pixels
    // x = 2j, 2j + 1 of row i, and swapping rows with columns would show.
    const Bitmap24 oldPicture = Uniform(56, 21, kOld);
    const Bitmap24 newPicture = Uniform(56, 21, kNew);
    // k is tile row times tile column. Each pattern keeps the tiles of the one before and adds
    // more: multiples of four, then all even products, then everything except remainder 3. Pattern
    // 0 matches nothing, so the old picture remains. Row 0 and column 0 have k = 0 and are new
    // from pattern 1 on.
    auto rule = [](int p, int k) {
        return (p == 1 && k % 4 == 0) || (p == 2 && k % 2 == 0) || (p == 3 && k % 4 != 3);
    };
    for (int p = 0; p <= 3; ++p) {
        SCOPED_TRACE(p);
        Bitmap24 result;
        CheckerFrame(newPicture, oldPicture, p, result);
        ASSERT_EQ(result.Width, 56);
        ASSERT_EQ(result.Height, 21);
        int wrong = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 56; ++x) wrong += (At(result, x, y) == kNew) != rule(p, y * (x / 2));
        EXPECT_EQ(wrong, 0);
    }
    // Anchors computed by hand: (x 6, y 1) is tile i 1, j 3 (k 3); (x 2, y 2)
    // tile 2, 1 (k 2); (x 5, y 3) tile 3, 2 (k 6).
    const struct {
        // These points do not use the rule above, so a mistake shared by rule and routine would
        // still show. k = 6 leaves remainder 2 and turns new at pattern 2; (55, 0) proves that the
        // last column is covered, unlike in the blinds.
        int p, x, y;
        bool isNew;
    } anchors[] = {{1, 6, 1, false}, {2, 6, 1, false}, {3, 6, 1, false}, {1, 2, 2, false}, {2, 2, 2, true},
                   {3, 2, 2, true},  {1, 5, 3, false}, {2, 5, 3, true},  {3, 5, 3, true},  {1, 55, 0, true}};
    for (const auto& a : anchors) {
        Bitmap24 result;
        CheckerFrame(newPicture, oldPicture, a.p, result);
        EXPECT_EQ(At(result, a.x, a.y) == kNew, a.isNew) << a.p << " " << a.x << "," << a.y;
    }
    Bitmap24 result;
    CheckerFrame(newPicture, oldPicture, 4, result);
    EXPECT_EQ(result, newPicture);
}

// --- Scale sizes -------------------------------------------------------------

TEST(ScaleSizes, ProportionalAndSnapshotSizes) {
    enum Kind { ToWidth, ToHeight, Snapshot };
    struct Case {
        const char* name;
        // Selects the function under test; side is ignored for Snapshot, whose longer side is 200.
        Kind kind;
        int sw, sh, side;
        TPixelSize expect;
    };
    // The other side is the ratio times the source side, truncated and then raised to at least 1:
    // 1000 x 500 to width 141 gives 70.5, so 70, and 201 x 1 gives 0.995, so 1. For 194 x 97 and
    // 49 x 1225 exact arithmetic would give 100 and 8; the expected 99 and 7 pin the truncation of
    // a product just below them. An empty source or a side of 0 yields 0 x 0.
    const Case cases[] = {
        {"preview of 1000x500", ToWidth, 1000, 500, 565, {565, 282}},
        {"thumbnail of 1000x500", ToWidth, 1000, 500, 141, {141, 70}},
        {"thumbnail of 600x500", ToWidth, 600, 500, 141, {141, 117}},
        {"thumbnail of 500x500", ToHeight, 500, 500, 141, {141, 141}},
        // 13 * (565 / 65) is 112.99999... in double: truncated to 112, not 113.
        {"ratio first, then product", ToWidth, 65, 13, 565, {565, 112}},
        {"ratio first, by height", ToHeight, 13, 65, 565, {112, 565}},
        {"enlarging", ToWidth, 3, 2, 300, {300, 200}},
        {"too thin: side 1", ToHeight, 100, 100000, 565, {1, 565}},
        {"too flat: side 1", ToWidth, 1000, 4, 141, {141, 1}},
        {"empty source", ToWidth, 0, 0, 141, {0, 0}},
        {"no side asked", ToHeight, 10, 10, 0, {0, 0}},
        {"snapshot 400x300", Snapshot, 400, 300, 0, {200, 150}},
        {"snapshot 300x400", Snapshot, 300, 400, 0, {150, 200}},
        {"snapshot square", Snapshot, 500, 500, 0, {200, 200}},
        {"snapshot small square enlarged", Snapshot, 20, 20, 0, {200, 200}},
        {"snapshot 194x97 truncated", Snapshot, 194, 97, 0, {200, 99}},
        {"snapshot 49x1225 truncated", Snapshot, 49, 1225, 0, {7, 200}},
        {"snapshot 201x1", Snapshot, 201, 1, 0, {200, 1}},
        {"snapshot 1x5000", Snapshot, 1, 5000, 0, {1, 200}},
        {"snapshot empty", Snapshot, 0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        TPixelSize got;
        switch (c.kind) {
        case ToWidth: got = ProportionalSizeToWidth(c.sw, c.sh, c.side); break;
        case ToHeight: got = ProportionalSizeToHeight(c.sw, c.sh, c.side); break;
        case Snapshot: got = SnapshotThumbnailSize(c.sw, c.sh); break;
        }
        EXPECT_EQ(got.Width, c.expect.Width) << c.name;
        EXPECT_EQ(got.Height, c.expect.Height) << c.name;
    }
}

// Both sides must lie in 1..65535, the range of the std::uint16_t sides passed to the scaler;
// 65536 would wrap to 0 and 70000 to 4464. In the last case 10 x 2000 enlarged to width 565 gets a
// height of 56.5 * 2000 = 113000.
TEST(ScaleSizes, WhatTheScalerAccepts) {
    EXPECT_TRUE(FitsScaleNearest({1, 1}));
    EXPECT_TRUE(FitsScaleNearest({65535, 65535}));
    EXPECT_FALSE(FitsScaleNearest({0, 5}));
    EXPECT_FALSE(FitsScaleNearest({5, 0}));
    EXPECT_FALSE(FitsScaleNearest({65536, 5}));
    EXPECT_FALSE(FitsScaleNearest({5, 70000}));
    // A tall picture enlarged to a width can leave the scaler's range.
    EXPECT_FALSE(FitsScaleNearest(ProportionalSizeToWidth(10, 2000, 565)));
}

TEST(ScaleSizes, ThinPictureScalesToOnePixelSide) {
    // 1000 x 4 to width 141: the computed height 0.564 becomes 1.
    Bitmap24 picture = Distinct(1000, 4);
    const TPixelSize size = ProportionalSizeToWidth(picture.Width, picture.Height, 141);
    ASSERT_TRUE(FitsScaleNearest(size));
    // The narrowing casts keep the value only because FitsScaleNearest has accepted the size
    // first; callers need the same order.
    ASSERT_EQ(ScaleNearest(picture, static_cast<std::uint16_t>(size.Width), static_cast<std::uint16_t>(size.Height)), 0);
    EXPECT_EQ(picture.Width, 141);
    EXPECT_EQ(picture.Height, 1);
}
