/*
 * Checks the colour filters by comparing single pixels with values worked out by hand: inversion,
 * weighted grey, blur, threshold, brightness and edge detection. The filters change the picture in
 * place, so tests that need the old state copy it first. Several tests also set the selection
 * mask, whose byte mixes the old and the filtered value, and the last one compares runs on
 * different thread counts.
 */
#include "processing/filters.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orvtest;

namespace {

TEST(Filters, InvertTwiceRestoresAndSelectionMixes) {
    TPixelImage im = RandomImage(31, 17, 1, true, false);
    im.SetSelectionMask(true); // fully selected
    const TPixelImage before = im;
    Invert(im);
    // Without this check, an Invert that did nothing would pass the comparison after the second
    // call.
    EXPECT_NE(im, before);
    Invert(im);
    EXPECT_EQ(im, before);

    // Mixing by the selection byte: s = 0 keeps, s = 255 takes n exactly,
    // s = 128 on v = 0 gives (128 * 255) shr 8.
    struct Case {
        int s, v, expected;
    };
    // The pair with s = 255 and v = 0 must give 255. Plain mixing would give (255 * 255) >> 8 =
    // 254, so full selection has to be handled as a case of its own.
    for (const Case c : {Case{0, 10, 10}, Case{255, 10, 245}, Case{128, 0, 127}, Case{255, 0, 255}}) {
        TPixelImage one = UniformImage(1, 1, {c.v, c.v, c.v});
        one.SetSelectionMask(true);
        one.SelectionMask.Data[0] = std::uint8_t(c.s);
        Invert(one);
        EXPECT_EQ(PixelAt(one.Picture, 0, 0)[0], c.expected) << c.s << " " << c.v;
    }
}

TEST(Filters, GreyWeightedRoundsHalvesToEven) {
    struct Case {
        Bgr in;
        int wr, wg, wb;
        int expected;
    };
    // The input is in B, G, R order while the weights come as red, green, blue, and the weighted
    // sum is divided by the sum of the weights. For the first case that is 255 * 30 / 100 = 76.5.
    // The negative weight gives 200 * -50 / 50 = -200, which becomes 0.
    const Case cases[] = {
        {{0, 0, 255}, 30, 59, 11, 76},      // 76.5 -> 76
        {{255, 255, 255}, 30, 59, 11, 255},
        {{0, 1, 0}, 0, 1, 1, 0},            // 0.5 -> 0
        {{0, 3, 0}, 0, 1, 1, 2},            // 1.5 -> 2
        {{0, 0, 255}, 78, 22, 0, 199},      // 198.9
        {{200, 0, 0}, 100, 0, -50, 0},      // negative result clamped
        {{0, 0, 255}, 255, 255, 255, 85},
    };
    for (const Case& c : cases) {
        TPixelImage im = UniformImage(2, 2, c.in);
        ASSERT_EQ(GreyWeighted(im, c.wr, c.wg, c.wb), TOpResult::Done);
        EXPECT_EQ(PixelAt(im.Picture, 1, 1), (Bgr{c.expected, c.expected, c.expected})) << c.wr << c.wg << c.wb;
    }
    TPixelImage im = RandomImage(5, 5, 2);
    const TPixelImage before = im;
    // The weights add up to 0 and leave nothing to divide by, so the call is refused before it
    // touches a pixel.
    EXPECT_EQ(GreyWeighted(im, 100, 0, -100), TOpResult::Unchanged);
    EXPECT_EQ(im, before);
}

TEST(Filters, BlurSpreadsOnePixelAndTakesTheResultExactlyWhereFullySelected) {
    TPixelImage im = UniformImage(7, 7, {0, 0, 0});
    PutPixel(im.Picture, 3, 3, {255, 255, 255});
    Blur(im, 1);
    // The values fit weights of 4, 2 and 1 sixteenths for the centre, the sides and the corners,
    // with fractions dropped: 255 / 4 = 63.75 gives 63, 255 / 8 gives 31 and 255 / 16 gives 15.
    EXPECT_EQ(PixelAt(im.Picture, 3, 3)[0], 63);
    EXPECT_EQ(PixelAt(im.Picture, 3, 2)[0], 31);
    EXPECT_EQ(PixelAt(im.Picture, 2, 3)[0], 31);
    EXPECT_EQ(PixelAt(im.Picture, 2, 2)[0], 15);
    EXPECT_EQ(PixelAt(im.Picture, 0, 0)[0], 0);

    // An even colour must survive right up to the border, even though the picture is only 4 rows
    // high and the blur strength is 4. Weights falling outside the picture may not darken the
    // edge.
    TPixelImage uniform = UniformImage(9, 4, {17, 200, 255});
    const TPixelImage same = uniform;
    Blur(uniform, 4);
    EXPECT_EQ(uniform, same);

    // A full selection must not darken: merely showing the selection used to
    // change later results.
    TPixelImage selected = UniformImage(9, 4, {17, 200, 255});
    selected.SetSelectionMask(true);
    Blur(selected, 2);
    EXPECT_EQ(selected, [&] {
        TPixelImage s = same;
        s.SetSelectionMask(true);
        return s;
    }());
}

TEST(Filters, BinarizeAndBrightnessAreFixedThresholdAndClamp) {
    TPixelImage im = UniformImage(4, 1, {0, 0, 0});
    const int in[] = {128, 129, 0, 255};
    // Only the first byte decides. With the other two at 7, the average for 255 would be about 90
    // and the pixel would turn black, but the result is white.
    for (int x = 0; x < 4; ++x) PutPixel(im.Picture, x, 0, {in[x], 7, 7});
    Binarize(im);
    const int out[] = {0, 255, 0, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(im.Picture, x, 0), (Bgr{out[x], out[x], out[x]}));

    struct Case {
        int v, offset, expected;
    };
    // The offset 100000 is far outside the byte range, so the sum has to be clamped before it is
    // stored as a byte.
    for (const Case c : {Case{230, 50, 255}, Case{30, -50, 0}, Case{100, 25, 125}, Case{3, 100000, 255}}) {
        TPixelImage one = UniformImage(1, 1, {c.v, c.v, c.v});
        AdjustBrightness(one, c.offset);
        EXPECT_EQ(PixelAt(one.Picture, 0, 0)[1], c.expected);
    }
}

// A picture split at column `at` into left and right values.
TPixelImage Step(int left, int right, int at = 4) {
    // Starts with the right value everywhere and overwrites the columns below `at`. With the
    // default of 4, the step lies between columns 3 and 4.
    TPixelImage im = UniformImage(8, 5, {right, right, right});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < at; ++x) PutPixel(im.Picture, x, y, {left, left, left});
    return im;
}
// Collects the columns whose first byte is exactly 255, so an edge weakened to 254 is not listed.
std::vector<int> MarkedColumns(const TPixelImage& im, int y) {
    std::vector<int> cols;
    for (int x = 0; x < im.Width(); ++x)
        if (PixelAt(im.Picture, x, y)[0] == 255) cols.push_back(x);
    return cols;
}

TEST(Filters, EdgeDetectorsAreOneSided) {
    struct Case {
        TEdgeOperator op;
        int left, right;
        std::vector<int> marked;
    };
    // Sobel and Prewitt respond only where brightness falls from left to right, on both columns
    // next to the step. Laplace marks the bright side in either direction: column 3 when the left
    // is bright, column 4 when the right is.
    const Case cases[] = {
        {TEdgeOperator::Sobel, 255, 0, {3, 4}},
        {TEdgeOperator::Sobel, 0, 255, {}},
        {TEdgeOperator::Prewitt, 255, 0, {3, 4}},
        {TEdgeOperator::Prewitt, 0, 255, {}},
        {TEdgeOperator::Cross, 255, 0, {3}},
        {TEdgeOperator::Cross, 0, 255, {3}}, // right minus lower neighbour
        {TEdgeOperator::Laplace, 255, 0, {3}},
        {TEdgeOperator::Laplace, 0, 255, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.left << "->" << c.right);
        TPixelImage im = Step(c.left, c.right);
        DetectEdges(im, c.op);
        // Row 2 is the middle of the five rows, away from the upper and lower border.
        EXPECT_EQ(MarkedColumns(im, 2), c.marked);
    }
    // Laplace marks a single bright pixel and not its neighbours.
    TPixelImage dot = UniformImage(5, 5, {0, 0, 0});
    PutPixel(dot.Picture, 2, 2, {255, 255, 255});
    DetectEdges(dot, TEdgeOperator::Laplace);
    EXPECT_EQ(MarkedColumns(dot, 2), std::vector<int>{2});
    EXPECT_EQ(MarkedColumns(dot, 1), std::vector<int>{});

    // Full selection: an edge is 255 exactly (254 would no longer count as
    // white for the binary operations).
    TPixelImage sel = Step(255, 0);
    sel.SetSelectionMask(true);
    DetectEdges(sel, TEdgeOperator::Sobel);
    EXPECT_EQ(MarkedColumns(sel, 2), (std::vector<int>{3, 4}));
    // Half selected: non-edge darkened, edge mixed by (256 - s).
    TPixelImage half = Step(255, 0);
    half.SetSelectionMask(true);
    for (auto& s : half.SelectionMask.Data) s = 128;
    DetectEdges(half, TEdgeOperator::Sobel);
    // Both pixels end at 127 from opposite sides: column 0 was 255 and its filtered value is 0,
    // column 4 was 0 and its filtered value is 255.
    EXPECT_EQ(PixelAt(half.Picture, 0, 2)[0], (128 * 255) >> 8);       // non-edge on 255
    EXPECT_EQ(PixelAt(half.Picture, 4, 2)[0], (128 * 0 + 128 * 255) >> 8); // edge on 0
}

TEST(Filters, CostlyFiltersGiveTheSameResultOnOneThreadAndOnSeveral) {
    // Neither 301 nor 257 can be divided by 2 or 3, so no split among the threads comes out even.
    // The random selection mask brings the mixing into the comparison too.
    TPixelImage base = RandomImage(301, 257, 9, false, true);
    using Run = TOpResult (*)(TPixelImage&);
    const Run runs[] = {
        [](TPixelImage& im) { return Blur(im, 4); },
        [](TPixelImage& im) { return DetectEdges(im, TEdgeOperator::Sobel); },
        [](TPixelImage& im) { return DetectEdges(im, TEdgeOperator::Cross); },
        [](TPixelImage& im) { return DetectEdges(im, TEdgeOperator::Laplace); },
    };
    for (Run run : runs) {
        SetOperationThreads(1);
        // Each run starts from a fresh copy, because the filters overwrite their input.
        TPixelImage one = base;
        run(one);
        for (int threads : {2, 3}) {
            SetOperationThreads(threads);
            TPixelImage many = base;
            run(many);
            EXPECT_EQ(many, one) << threads;
        }
    }
    // The thread count is not part of a picture and outlives the test. Without this call, the 3 of
    // the last round would stay in force for later tests in the same process.
    SetOperationThreads(0);
}

} // namespace
