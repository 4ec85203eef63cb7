/*
 * Checks the geometric operations on a picture with its alpha and selection masks by properties
 * rather than by stored result images. Some tests send registry codes through RunCodes and compare
 * a sequence with its input or with a second sequence; the others call the functions directly and
 * compare single pixels worked out by hand. An untouched copy is kept beside the changed image, so
 * a refusal can be shown to have left the image as it was. The last test changes the thread count,
 * which is shared state, and sets it again at its end.
 */
#include "processing/transforms.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

constexpr double kPi = std::numbers::pi;

// A sequence of registry codes (with no parameters, or ROT_BEL's angle).
void RunCodes(TPixelImage& im, const std::vector<std::string>& codes) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller still
    // makes its comparison, with an image that went through part of the sequence.
    for (const std::string& c : codes) {
        // The prefix is eight characters long and the rest is read as radians. The callers build
        // it with std::to_string, which keeps six decimals: pi arrives as 3.141593, and the turn
        // must still hit exactly the same pixels as ROT_180.
        if (c.rfind("ROT_BEL:", 0) == 0)
            ASSERT_EQ(Apply(im, "ROT_BEL", {std::stod(c.substr(8))}), TOpResult::Done);
        else
            ASSERT_EQ(Apply(im, c.c_str()), TOpResult::Done) << c;
    }
}

TEST(Transforms, InversesAndRepetitionsGiveTheInput) {
    const std::vector<std::vector<std::string>> identities = {
        {"ROT_90", "ROT_90", "ROT_90", "ROT_90"},
        {"ROT_90", "ROT_270"},
        {"ROT_270", "ROT_90"},
        {"ROT_180", "ROT_180"},
        {"FLIP_H", "FLIP_H"},
        {"FLIP_V", "FLIP_V"},
        {"INVERT", "INVERT"},
    };
    // Sizes of one row or one column and sides of unequal length show mistakes that a square would
    // hide, such as width and height not being swapped by a quarter turn. The seed differs by
    // size, for instance 1 * 100 + 7 = 107 for 1 x 7.
    for (const auto& seq : identities)
        for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {6, 1}, {13, 8}, {64, 65}}) {
            SCOPED_TRACE(testing::Message() << seq[0] << " x" << seq.size() << " on " << w << "x" << h);
            // A partial selection makes an inversion lossy; the turns carry it.
            TPixelImage im = RandomImage(w, h, unsigned(w * 100 + h), true, seq[0] != "INVERT");
            const TPixelImage before = im;
            RunCodes(im, seq);
            EXPECT_EQ(im, before);
        }
}

TEST(Transforms, EquivalentSequencesGiveTheSameResult) {
    struct Case {
        std::vector<std::string> a, b;
    };
    // A quarter turn swaps the axes, so mirroring after it along one axis equals mirroring before
    // it along the other. Three quarter turns one way equal one the other way, hence 3 * pi / 2
    // matches ROT_90.
    const Case cases[] = {
        {{"FLIP_H", "FLIP_V"}, {"ROT_180"}},
        {{"ROT_90", "ROT_90"}, {"ROT_180"}},
        {{"ROT_90", "FLIP_H"}, {"FLIP_V", "ROT_90"}},
        {{"ROT_BEL:" + std::to_string(kPi)}, {"ROT_180"}},
        {{"ROT_BEL:" + std::to_string(kPi / 2)}, {"ROT_270"}}, // positive angles turn counter-clockwise
        {{"ROT_BEL:" + std::to_string(-kPi / 2)}, {"ROT_90"}},
        {{"ROT_BEL:" + std::to_string(3 * kPi / 2)}, {"ROT_90"}},
    };
    for (const Case& c : cases)
        for (auto [w, h] : {std::pair{1, 1}, {2, 5}, {100, 50}, {33, 17}}) {
            SCOPED_TRACE(testing::Message() << c.a[0] << " on " << w << "x" << h);
            // Turns by any angle always switch the alpha mask on.
            TPixelImage a = RandomImage(w, h, 5, true, true), b = a;
            RunCodes(a, c.a);
            RunCodes(b, c.b);
            EXPECT_EQ(a, b);
        }
}

TEST(Transforms, QuarterTurnsMapPixelsAndMasks) {
    TPixelImage im = RandomImage(3, 2, 1, true, true);
    const TPixelImage src = im;
    RotateClockwise(im);
    ASSERT_EQ(im.Width(), 2);
    ASSERT_EQ(im.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            // Row y of the result is column y of the source read from the bottom up. The 1 is the
            // source height less one: target (0, 0) comes from source (0, 1), the lower left
            // corner, and target (1, 2) from (2, 0), the upper right one.
            EXPECT_EQ(PixelAt(im.Picture, x, y), PixelAt(src.Picture, y, 1 - x));
            EXPECT_EQ(MaskAt(im.AlphaMask, x, y), MaskAt(src.AlphaMask, y, 1 - x));
            EXPECT_EQ(MaskAt(im.SelectionMask, x, y), MaskAt(src.SelectionMask, y, 1 - x));
        }
}

TEST(Transforms, RotateByAngleKeepsTheSizeRuleAndFillsUncoveredCorners) {
    TPixelImage im = RandomImage(100, 50, 3);
    const TPixelImage src = im;
    ASSERT_EQ(RotateByAngle(im, 0), TOpResult::Done);
    EXPECT_EQ(im.Picture, src.Picture);
    TPixelImage opaque = src; // the alpha mask is switched on, all opaque
    opaque.SetAlphaMask(true);
    EXPECT_EQ(im, opaque);

    TPixelImage turned = src;
    ASSERT_EQ(RotateByAngle(turned, kPi / 4), TOpResult::Done);
    // Corners (+-50, +-25) turned by 45 degrees: spans of 106 both ways.
    EXPECT_EQ(turned.Width(), 106);
    // Half the span is (50 + 25) * 0.7071 = 53.03 and the whole 106.07. At 45 degrees both axes
    // get the same sum, so the result is square.
    EXPECT_EQ(turned.Height(), 106);
    EXPECT_EQ(PixelAt(turned.Picture, 0, 0), (Bgr{255, 255, 255}));
    // In the alpha mask 255 marks a pixel the turned picture does not reach and 0 one that it
    // covers.
    EXPECT_EQ(MaskAt(turned.AlphaMask, 0, 0), 255);
    EXPECT_EQ(MaskAt(turned.AlphaMask, 60, 53), 0);
    // Target centre (60.5, 53.5) is 7.5 right of and 0.5 below the new centre;
    // turned back it lies at (54.95, 30.66) in the source.
    EXPECT_EQ(PixelAt(turned.Picture, 60, 53), PixelAt(src.Picture, 54, 30));

    // A long thin picture turned by 45 degrees would exceed 400 megapixels.
    TPixelImage thin = RandomImage(60000, 1, 4);
    const TPixelImage thinBefore = thin;
    // The spans would be 60001 * 0.7071, about 42427 each way, or 1800 megapixels. The refusal
    // must come before the alpha mask is switched on, since the whole image is compared.
    EXPECT_EQ(RotateByAngle(thin, kPi / 4), TOpResult::Unchanged);
    EXPECT_EQ(thin, thinBefore);
}

TEST(Transforms, DistortionsKeepWhatTheyShouldAndRefuseDivisionsByZero) {
    const TPixelImage src = RandomImage(41, 30, 6, true, true);
    TPixelImage im = src;
    ASSERT_EQ(Twirl(im, 0, 10, 0, false), TOpResult::Done);
    EXPECT_EQ(im, src);

    // Pixels farther than the radius never move.
    im = src;
    ASSERT_EQ(Twirl(im, kPi, 8, 0x0000FF, false), TOpResult::Done);
    // Without this check a twirl that did nothing would pass the loop below. The loop measures
    // from (41 / 2, 30 / 2) = (20, 15) and compares squares, 64 being the radius 8 squared.
    EXPECT_NE(im.Picture, src.Picture);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 41; ++x)
            if ((x - 20) * (x - 20) + (y - 15) * (y - 15) > 64) {
                ASSERT_EQ(PixelAt(im.Picture, x, y), PixelAt(src.Picture, x, y)) << x << "," << y;
            }

    // Fish-eye: the centre maps to itself; sources outside get the fill.
    im = src;
    ASSERT_EQ(FishEye(im, 0x0000FF, false), TOpResult::Done);
    EXPECT_EQ(PixelAt(im.Picture, 20, 15), PixelAt(src.Picture, 20, 15));
    // The low byte of the colour is the third value of Bgr, so 0x0000FF becomes {0, 0, 255}. With
    // the last argument false the fill counts as opaque and gets 0 in the alpha mask.
    EXPECT_EQ(PixelAt(im.Picture, 0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(MaskAt(im.AlphaMask, 0, 0), 0);
    EXPECT_EQ(MaskAt(im.SelectionMask, 0, 0), 0);
    TPixelImage t = RandomImage(41, 30, 6);
    // With the last argument true the given colour is not used: uncovered pixels turn white and
    // get 255 in the alpha mask.
    ASSERT_EQ(FishEye(t, 0x0000FF, true), TOpResult::Done);
    EXPECT_EQ(PixelAt(t.Picture, 0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(MaskAt(t.AlphaMask, 0, 0), 255);

    // Lincoln with steps of 1 changes few pixels; a centre outside is fine.
    im = src;
    ASSERT_EQ(Lincoln(im, 20, 15, 1, 1), TOpResult::Done);
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 41; ++x) changed += PixelAt(im.Picture, x, y) != PixelAt(src.Picture, x, y);
    // The limit is 1230 / 4 = 307 pixels in whole numbers.
    EXPECT_LT(changed, 41 * 30 / 4);
    im = src;
    EXPECT_EQ(Lincoln(im, -500, 900, 30, 40), TOpResult::Done);

    struct Refused {
        const char* what;
        std::function<TOpResult(TPixelImage&)> run;
        int w, h;
    };
    const Refused refused[] = {
        {"twirl radius 0", [](TPixelImage& i) { return Twirl(i, 1, 0, 0, true); }, 10, 10},
        {"lincoln step 0", [](TPixelImage& i) { return Lincoln(i, 1, 1, 0, 5); }, 10, 10},
        {"lincoln radius step 0", [](TPixelImage& i) { return Lincoln(i, 1, 1, 5, 0); }, 10, 10},
        {"fish-eye one wide", [](TPixelImage& i) { return FishEye(i, 0, true); }, 1, 10},
        {"fish-eye one high", [](TPixelImage& i) { return FishEye(i, 0, false); }, 10, 1},
        {"empty picture", [](TPixelImage& i) { return RotateClockwise(i); }, 0, 0},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // The image is made anew for each row, so one refusal cannot influence the next.
        TPixelImage i = RandomImage(r.w, r.h, 1);
        const TPixelImage before = i;
        EXPECT_EQ(r.run(i), TOpResult::Unchanged);
        EXPECT_EQ(i, before);
    }
}

TEST(Transforms, CostlyTransformsGiveTheSameResultOnOneThreadAndOnSeveral) {
    // Neither 257 nor 301 divides by 2 or 3, so neither rows nor columns can be shared out evenly
    // among the threads.
    const TPixelImage base = RandomImage(257, 301, 8, true, true);
    const std::function<void(TPixelImage&)> runs[] = {
        [](TPixelImage& i) { RotateByAngle(i, 0.3); },
        [](TPixelImage& i) { Twirl(i, 2.0, 120, 0x00FF00, false); },
        [](TPixelImage& i) { Lincoln(i, 100, 80, 7, 9); },
        [](TPixelImage& i) { FishEye(i, 0, true); },
    };
    for (const auto& run : runs) {
        SetOperationThreads(1);
        TPixelImage one = base;
        run(one);
        for (int threads : {2, 3}) {
            SetOperationThreads(threads);
            TPixelImage many = base;
            run(many);
            EXPECT_EQ(many, one) << threads;
        }
    }
    // The setting outlasts the test and must not stay at the 3 of the last round. The comparison
    // above uses EXPECT, so a mismatch does not keep this line from running.
    SetOperationThreads(0);
}

} // namespace
