/*
 * Runs the neighbour operators and the shifts for black and white pictures on small examples. Most
 * pictures are drawn as text, converted to pixels, changed in place by one operator and converted
 * back, so that a failed comparison prints as a readable drawing. Further tests restrict an
 * operator with the selection mask and follow a picture and its masks through shifts in opposite
 * directions.
 */
#include "processing/binary.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

// Pictures drawn as text: '#' black, '.' white, 'g' grey (first byte 128).
TPixelImage FromText(const std::vector<std::string>& rows) {
    // Row 0 sets the width for the whole picture, so there must be at least one row and no later
    // row may be shorter than the first.
    TPixelImage im = UniformImage(int(rows[0].size()), int(rows.size()), {255, 255, 255});
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            const int v = c == '#' ? 0 : c == 'g' ? 128 : 255;
            PutPixel(im.Picture, x, y, {v, v, v});
        }
    return im;
}
std::vector<std::string> ToText(const TPixelImage& im) {
    std::vector<std::string> rows;
    for (int y = 0; y < im.Height(); ++y) {
        std::string r;
        for (int x = 0; x < im.Width(); ++x) {
            const Bgr p = PixelAt(im.Picture, x, y);
            // Any colour but pure black and pure white prints as 'g'. A near miss such as 254
            // therefore shows as a difference and does not pass for white.
            r += p == Bgr{0, 0, 0} ? '#' : p == Bgr{255, 255, 255} ? '.' : 'g';
        }
        rows.push_back(r);
    }
    return rows;
}

const std::vector<std::string> kDot = {".....", ".....", "..#..", ".....", "....."};
const std::vector<std::string> kSquare = {".....", ".###.", ".###.", ".###.", "....."};

TEST(BinaryOperations, DotsSquaresBordersAndGreyPixels) {
    struct Case {
        const char* what;
        std::vector<std::string> in;
        // A plain function pointer: the operators fit directly, and lambdas without captures
        // convert to it, which lets them fix the count for BinNeighbours.
        TOpResult (*op)(TPixelImage&);
        std::vector<std::string> out;
    };
    // BinNeighbours(i, n) turns a black pixel white when exactly n of its four direct neighbours
    // are black. In the square a corner has 2, the middle of a side 3 and the centre 4, so n = 2
    // leaves a plus and n = 4 leaves a ring.
    const Case cases[] = {
        {"dot, 0 neighbours", kDot, [](TPixelImage& i) { return BinNeighbours(i, 0); },
         {".....", ".....", ".....", ".....", "....."}},
        {"dot, blow", kDot, BinBlow, {".....", "..#..", ".###.", "..#..", "....."}},
        {"dot, shrink", kDot, BinShrink, {".....", ".....", ".....", ".....", "....."}},
        {"dot, edge pixels", kDot, BinEdgePixels, kDot},
        {"square, shrink", kSquare, BinShrink, {".....", ".....", "..#..", ".....", "....."}},
        {"square, edge pixels", kSquare, BinEdgePixels, {".....", ".###.", ".#.#.", ".###.", "....."}},
        {"square, 4 neighbours", kSquare, [](TPixelImage& i) { return BinNeighbours(i, 4); },
         {".....", ".###.", ".#.#.", ".###.", "....."}},
        {"square, 2 neighbours", kSquare, [](TPixelImage& i) { return BinNeighbours(i, 2); },
         {".....", "..#..", ".###.", "..#..", "....."}},
        // A missing neighbour is neither black nor white: no erosion from the border.
        {"border, shrink", {"##.", "##.", "##."}, BinShrink, {"#..", "#..", "#.."}},
        // Grey pixels never change and never count.
        {"grey, blow", {"g#g", "...", "ggg"}, BinBlow, {"g#g", ".#.", "ggg"}},
        {"grey, 0 neighbours", {"g#g", "g.g"}, [](TPixelImage& i) { return BinNeighbours(i, 0); }, {"g.g", "g.g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPixelImage im = FromText(c.in);
        ASSERT_EQ(c.op(im), TOpResult::Done);
        EXPECT_EQ(ToText(im), c.out);
    }
}

TEST(BinaryOperations, SelectionLimitsWhatChanges) {
    TPixelImage im = FromText({"......", "..##..", "......"});
    im.SetSelectionMask(true);
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x) im.SelectionMask.Row(y)[x] = 0; // left half only
    BinBlow(im);
    // Without the mask, (3, 0), (3, 2) and (4, 1) would turn black as well. They are unselected
    // and stay white, while the black pixel at (3, 1) keeps its colour.
    EXPECT_EQ(ToText(im), (std::vector<std::string>{"..#...", ".###..", "..#..."}));
}

TEST(BinaryOperations, ShiftsMoveEverythingAndFreeWhite) {
    TPixelImage im = RandomImage(9, 6, 3, true, true);
    const TPixelImage before = im;
    // Columns 0 to 3 leave the picture here and column 4 reaches column 0. The shifts back return
    // it to column 4, so only the columns pushed out are lost.
    for (int i = 0; i < 4; ++i) BinShift(im, TShiftDirection::Left);
    for (int i = 0; i < 4; ++i) BinShift(im, TShiftDirection::Right);
    // The interior comes back; the first four columns were freed by the last
    // shifts and are white (255 in both masks).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool freed = x < 4;
            EXPECT_EQ(PixelAt(im.Picture, x, y), (freed ? Bgr{255, 255, 255} : PixelAt(before.Picture, x, y)));
            EXPECT_EQ(MaskAt(im.AlphaMask, x, y), freed ? 255 : MaskAt(before.AlphaMask, x, y));
            EXPECT_EQ(MaskAt(im.SelectionMask, x, y), freed ? 255 : MaskAt(before.SelectionMask, x, y));
        }
    TPixelImage up = RandomImage(4, 3, 5);
    const TPixelImage src = up;
    // Row 1 moves to row 0 and the bottom row is freed. The shift down then frees row 0 and puts
    // the same row back at 1.
    BinShift(up, TShiftDirection::Up);
    EXPECT_EQ(PixelAt(up.Picture, 2, 0), PixelAt(src.Picture, 2, 1));
    EXPECT_EQ(PixelAt(up.Picture, 2, 2), (Bgr{255, 255, 255}));
    BinShift(up, TShiftDirection::Down);
    EXPECT_EQ(PixelAt(up.Picture, 2, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(PixelAt(up.Picture, 2, 1), PixelAt(src.Picture, 2, 1));
}

} // namespace
