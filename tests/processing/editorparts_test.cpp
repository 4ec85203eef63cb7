// The engine parts behind the editor's dialogs and panels: the effect
// dialogs' fields and preview arguments, the new-picture form, the histogram
// and the magnifier.
#include "imagefixtures.h"
#include "processing/effectsetup.h"
#include "processing/histogram.h"
#include "processing/magnifier.h"
#include "processing/newimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orv;
using orvtest::PixelAt;

namespace {

// Throws on an unknown key, so a misspelt case fails its test instead of silently checking another
// field. The reference points into the dialog's own field list.
const TEffectField& FieldOf(const TEffectDialogSpec& d, std::string_view key) {
    for (const TEffectField& f : d.Fields)
        if (key == f.Key) return f;
    throw std::runtime_error("no field");
}

TEST(EffectFields, RangesAndStartsFollowThePictureWithinTheRegistry) {
    // The picture's size goes in; the smallest, largest and starting value of the field are
    // expected back.
    struct Case {
        const char* Code;
        const char* Key;
        int W, H;
        double Min, Max, Start;
    };
    // The limits that follow the picture show in the numbers: for 640 x 480 the twist radius ends
    // at 320, half the width, and starts at 240, half the height. For 1 x 1 both halves would be 0
    // in whole numbers and are lifted to 1. The centre of the Lincoln effect may lie anywhere from
    // 0 to the full side and starts in the middle.
    const Case cases[] = {
        {"RAHM_EINFACH", "breite", 640, 480, 0, 500, 0},
        {"RAHM_SCHLAG", "schattenfarbe", 640, 480, 0, 0xFFFFFF, 0},
        {"RAHM_SOFTSCHLAG", "richtung", 640, 480, 1, 4, 1},
        {"ROT_BEL", "winkel", 640, 480, 0, 360, 0},
        {"TRANS_TWIST", "winkel", 640, 480, -720, 720, 0},
        {"TRANS_TWIST", "radius", 640, 480, 1, 320, 240},
        // Radius 0 would divide by zero: the field starts at the routine's 1.
        {"TRANS_TWIST", "radius", 1, 1, 1, 1, 1},
        {"TRANS_LINCOLN", "mitte_x", 640, 480, 0, 640, 320},
        {"TRANS_LINCOLN", "mitte_y", 640, 480, 0, 480, 240},
        {"TRANS_LINCOLN", "winkelschritt", 640, 480, 1, 32, 2},
        {"TRANS_LINCOLN", "radiusschritt", 640, 480, 1, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Key);
        const TOperation* op = FindOperation(c.Code);
        const TEffectDialogSpec* d = FindEffectDialog(c.Code);
        // Both pointers are dereferenced next, so the code has to be known to the registry and to
        // the dialogs alike.
        ASSERT_TRUE(op && d);
        const TFieldRange r = EffectFieldRange(*op, FieldOf(*d, c.Key), c.W, c.H);
        EXPECT_EQ(r.Min, c.Min);
        EXPECT_EQ(r.Max, c.Max);
        EXPECT_EQ(r.Start, c.Start);
    }
}

TEST(EffectFields, EveryDialogNamesOnlyRegistryKeysAndNarrowsTheirRanges) {
    for (const TEffectDialogSpec& d : EffectDialogs()) {
        const TOperation* op = FindOperation(d.Code);
        ASSERT_TRUE(op) << d.Code;
        for (const TEffectField& f : d.Fields) {
            const int i = ArgIndex(*op, f.Key);
            // ArgIndex answers -1 for a key the operation does not have; stopping here keeps that
            // from being used as an index into Params.
            ASSERT_GE(i, 0) << d.Code << " " << f.Key;
            // For these dialogs only the key is checked; the field's range is not compared with
            // that of the argument.
            if (d.DegreesWithDirection) continue;
            // Limits that grow with the picture, such as a centre up to its width, are tried with
            // very large sides. If they stay within the registry's range here, a smaller picture
            // does not push them over it.
            const TFieldRange r = EffectFieldRange(*op, f, 65535, 65535);
            EXPECT_GE(r.Min, op->Params[i].Min) << f.Key;
            EXPECT_LE(r.Max, op->Params[i].Max) << f.Key;
        }
    }
}

TEST(PreviewFit, FitsTheBoxKeepingTheRatio) {
    struct Case {
        int W, H, BoxW, BoxH, FitW, FitH;
        double Scale;
    };
    // Scale is picture size divided by preview size, and the tighter side decides. 1000 x 500 in
    // 400 x 300 gives 2.5 for the width and 1.67 for the height; 2.5 wins and the height becomes
    // 200. 10 / 200 would be no pixel at all, so a side is kept at 1 or more. Small pictures are
    // enlarged, which gives a scale below 1. Without a size the scale is 1, so dividing by it
    // stays harmless.
    const Case cases[] = {
        {1000, 500, 400, 300, 400, 200, 2.5},
        {4000, 3000, 400, 300, 400, 300, 10},
        // A very tall picture fits the height, not the width.
        {10, 60000, 400, 300, 1, 300, 200},
        {60000, 10, 400, 300, 400, 1, 150},
        {200, 100, 400, 300, 400, 200, 0.5},
        // Before layout the box has no size: nothing yet.
        {1000, 500, 0, 300, 0, 0, 1},
        {0, 500, 400, 300, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const TPreviewFit f = FitPreview(c.W, c.H, c.BoxW, c.BoxH);
        EXPECT_EQ(f.Width, c.FitW) << c.W << "x" << c.H;
        EXPECT_EQ(f.Height, c.FitH) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(f.Scale, c.Scale) << c.W << "x" << c.H;
    }
}

TEST(PreviewArgs, LengthsShrinkToAtLeastOneFlagsOffTheRestAsGiven) {
    // Value is what the user entered, Scale the factor from FitPreview, Preview what the routine
    // gets for the small picture.
    struct Case {
        const char* Code;
        const char* Key;
        double Value, Scale, Preview;
    };
    // Lengths are divided and cut to whole numbers: 25 / 2.5 = 10, 4 / 2.5 = 1.6 becomes 1, 3 / 10
    // becomes 1. Only an entered 0 stays 0, so a frame that is switched off does not appear in the
    // preview. Angles, colours, directions and both Lincoln steps do not depend on the size and
    // pass unchanged.
    const Case cases[] = {
        {"RAHM_EINFACH", "breite", 25, 2.5, 10},
        {"RAHM_EINFACH", "breite", 4, 2.5, 1},
        {"RAHM_EINFACH", "breite", 1, 10, 1}, // not truncated to nothing
        {"RAHM_EINFACH", "breite", 0, 2.5, 0},
        {"RAHM_EINFACH", "farbe", 0x123456, 2.5, 0x123456},
        {"RAHM_SOFT", "transparent", 1, 2.5, 0},
        {"RAHM_SCHLAG", "richtung", 3, 2.5, 3},
        {"TRANS_TWIST", "radius", 3, 10, 1},
        {"TRANS_TWIST", "winkel", 300, 10, 300},
        {"TRANS_LINCOLN", "mitte_x", 320, 4, 80},
        {"TRANS_LINCOLN", "radiusschritt", 20, 4, 20},
        {"TRANS_LINCOLN", "winkelschritt", 5, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Key);
        const TOperation& op = *FindOperation(c.Code);
        // The other parameters stay at their defaults, so each row tests one key by itself.
        TOpArgs args = DefaultArgs(op);
        args.Set(c.Key, c.Value);
        const TOpArgs p = PreviewArgs(*FindEffectDialog(c.Code), args, c.Scale);
        EXPECT_EQ(p.Real(c.Key), c.Preview);
        EXPECT_EQ(args.Real(c.Key), c.Value); // the recorded values stay
    }
}

TEST(EffectGrid, LinesThreePixelsWideAtEveryTenth) {
    // The probes avoid the lines they are not meant for. Row 27 lies between the lines at 25 and
    // 30, which cover 24 to 26 and 29 to 31; column 55 lies between those at 50 and 60, column 13
    // between 10 and 20.
    const Bitmap24 g = GridPicture(100, 50);
    const orvtest::Bgr black{0, 0, 0}, white{255, 255, 255};
    // The outline through 2 and w - 2, with its 3-pixel pen.
    for (int x : {1, 2, 3, 97, 98, 99}) EXPECT_EQ(PixelAt(g, x, 27), black) << x;
    for (int y : {1, 2, 3, 47, 48, 49}) EXPECT_EQ(PixelAt(g, 55, y), black) << y;
    // The pen is centred on 2 and covers 1 to 3, so the outermost pixel and the first one inside
    // stay white.
    EXPECT_EQ(PixelAt(g, 0, 27), white);
    EXPECT_EQ(PixelAt(g, 4, 27), white);
    // Inner lines at x = 10 * i and y = 5 * i, cells white between them.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(PixelAt(g, 10 * i, 27), black) << i;
        EXPECT_EQ(PixelAt(g, 13, 5 * i), black) << i;
    }
    EXPECT_EQ(PixelAt(g, 15, 12), white);
    // A grid smaller than its pen stays within the raster.
    for (int side : {1, 2, 3}) EXPECT_EQ(GridPicture(side, side).Width, side);
}

TEST(Histogram, CountsEveryChannelAndGreyAsTheMeanOfTheBytes) {
    // An odd number of pixels exercises the last, unpaired one.
    orv::TPixelImage im = orvtest::UniformImage(3, 1, {10, 20, 31});
    // Values are given in the order blue, green, red. Two pixels keep the first colour, and the
    // third, the unpaired one, differs in every channel, so leaving it out would show in the
    // counts.
    orvtest::PutPixel(im.Picture, 2, 0, {255, 255, 254});
    const THistogramCounts h = CountHistogram(im.Picture);
    EXPECT_EQ(h.Of(THistogramChannel::Blue)[10], 2u);
    EXPECT_EQ(h.Of(THistogramChannel::Blue)[255], 1u);
    EXPECT_EQ(h.Of(THistogramChannel::Green)[20], 2u);
    EXPECT_EQ(h.Of(THistogramChannel::Red)[31], 2u);
    EXPECT_EQ(h.Of(THistogramChannel::Red)[254], 1u);
    EXPECT_EQ(h.Of(THistogramChannel::Grey)[20], 2u);  // 61 div 3
    EXPECT_EQ(h.Of(THistogramChannel::Grey)[254], 1u); // 764 div 3
    // Largest holds the value that occurs most often, here 10, and not how often it occurs, which
    // would be 2.
    EXPECT_EQ(h.Largest[static_cast<int>(THistogramChannel::Blue)], 10);

    // 101 x 37 is 3737, again an odd number. In each channel the counts must add up to exactly
    // that, so no pixel is lost or counted twice.
    const orv::TPixelImage random = orvtest::RandomImage(101, 37, 7);
    const THistogramCounts r = CountHistogram(random.Picture);
    for (int c = 0; c < 4; ++c) {
        std::uint64_t total = 0;
        for (std::uint32_t n : r.Counts[c]) total += n;
        EXPECT_EQ(total, 101u * 37u) << c;
    }
}

TEST(Histogram, TallestBarReachesFullHeightAndSmallTargetsGetOnlyTheBackground) {
    // More than 65535 pixels of one value still reach the top.
    const orv::TPixelImage im = orvtest::UniformImage(300, 300, {0, 0, 200});
    const THistogramCounts h = CountHistogram(im.Picture);
    Bitmap24 t;
    t.SetSize(290, 130);
    DrawHistogram(t, h, THistogramChannel::Red);
    // 24 pixels are kept free on the left and 10 on the right. The remaining 256 give one column
    // per value, so value 200 stands at x = 224.
    const int x = 24 + 200 * (290 - 34) / 256;
    // The axis lies 20 above the lower edge, at y = 110, and the bar rises 100 to y = 10. The
    // pixel above it must still be background.
    EXPECT_EQ(PixelAt(t, x, 130 - 20 - 100), (orvtest::Bgr{0, 0, 255}));
    EXPECT_EQ(PixelAt(t, x, 130 - 20 - 101), (orvtest::Bgr{0xFA, 0xDE, 0xDA}));

    // Narrower than the axes' margin, and narrower than 256 bars: no write
    // outside, the bar still shows.
    for (int w : {0, 1, 20, 34, 35, 100}) {
        // At 34 nothing is left between the margins, at 35 a single column. These sizes only have
        // to run through; the bar is looked for at 100 alone.
        Bitmap24 small;
        small.SetSize(w, 60);
        DrawHistogram(small, h, THistogramChannel::Red);
        if (w == 100) {
            // 66 columns share 256 values: 200 * 66 / 256 is 51 in whole numbers, so the bar
            // stands at x = 75.
            const int bx = 24 + 200 * (100 - 34) / 256;
            EXPECT_EQ(PixelAt(small, bx, 60 - 21), (orvtest::Bgr{0, 0, 255}));
        }
    }
}

TEST(Magnifier, EnlargesAroundThePointAndClampsTheSquare) {
    // A picture whose pixel at (x, y) has blue x and green y.
    orv::TPixelImage im;
    // The colour of each pixel is its own position, so a pixel in the magnifier tells directly
    // which source pixel it came from.
    im.Picture.SetSize(100, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) orvtest::PutPixel(im.Picture, x, y, {x, y, 0});
    Bitmap24 t;
    // A border of 5 on every side leaves the square from 5 to 104.
    t.SetSize(110, 110); // r = 100
    // 200 %: half-size 50, the 100 x 100 square is cut to the picture's 80 rows.
    DrawMagnifier(t, im.Picture, 50, 40, 200);
    // The frame runs just outside the square, at 4; further out, at 2, the background is
    // untouched.
    EXPECT_EQ(PixelAt(t, 4, 4), (orvtest::Bgr{0, 0, 0}));       // frame
    EXPECT_EQ(PixelAt(t, 2, 2), (orvtest::Bgr{0xFA, 0xDE, 0xDA}));
    EXPECT_EQ(PixelAt(t, 5, 5)[0], 0);
    // 1000 %: half-size 10 around (95, 75), moved inward to columns 80..99.
    DrawMagnifier(t, im.Picture, 95, 75, 1000);
    // The half-size is 100 * 100 / 1000 = 10. Around 95 and 75 it would reach past the edges, so
    // the whole section is shifted to columns 80 to 99 and rows 60 to 79 and keeps its size. The
    // two corners of the square show its first and last pixel.
    EXPECT_EQ(PixelAt(t, 5, 5), (orvtest::Bgr{80, 60, 0}));
    EXPECT_EQ(PixelAt(t, 104, 104), (orvtest::Bgr{99, 79, 0}));

    // No square, no zoom, no picture: only the background.
    const orv::Bitmap24 empty;
    struct Case {
        int Side, Zoom;
        const Bitmap24* Picture;
    };
    // Side 10 is used up by the two borders, and side 5 would leave less than nothing. A zoom of 0
    // would be a divisor in the half-size.
    for (const Case& c : {Case{10, 200, &im.Picture}, Case{5, 200, &im.Picture}, Case{110, 0, &im.Picture},
                          Case{110, -50, &im.Picture}, Case{110, 200, &empty}}) {
        Bitmap24 m;
        m.SetSize(c.Side, c.Side);
        DrawMagnifier(m, *c.Picture, 5, 5, c.Zoom);
        // The whole bitmap is scanned, as the frame must be missing too.
        for (int y = 0; y < c.Side; ++y)
            for (int x = 0; x < c.Side; ++x) ASSERT_EQ(PixelAt(m, x, y), (orvtest::Bgr{0xFA, 0xDE, 0xDA}));
    }
}

TEST(NewImageForm, StartsAt640x480AndKeepsTheRatio) {
    TNewImageForm f = NewImageStart();
    EXPECT_EQ(f.Title, "unbekannt0");
    // 640 pixels at 72 per inch, given in millimetres: about 225.8.
    EXPECT_DOUBLE_EQ(f.Width, 640 / 72.0 * 25.4);
    // The ratio 4:3 is still on, so the height follows: 800 * 3 / 4 = 600.
    SetPixelWidth(f, 800);
    EXPECT_DOUBLE_EQ(f.PixelHeight, 600);
    // Switching the ratio off clears its numbers, and the next width leaves the height at 600.
    SetKeepRatio(f, false);
    EXPECT_EQ(f.RatioWidth, 0);
    SetPixelWidth(f, 1000);
    EXPECT_DOUBLE_EQ(f.PixelHeight, 600);
    // Switched on again, the ratio is taken from the current size and reduced: 1000 x 600 gives
    // 5:3, not the former 4:3.
    SetKeepRatio(f, true);
    EXPECT_EQ(f.RatioWidth, 5);
    EXPECT_EQ(f.RatioHeight, 3);
    SetLengthUnit(f, TLengthUnit::Cm);
    EXPECT_DOUBLE_EQ(f.Width, 1000 / 72.0 * 2.54);
    // The resolution is converted, 72 per inch to about 28.35 per cm, while the picture keeps its
    // physical width.
    SetResolutionUnit(f, TResolutionUnit::PerCm);
    EXPECT_DOUBLE_EQ(f.Resolution, 72 / 2.54);
    EXPECT_NEAR(f.Width, 1000 / 72.0 * 2.54, 1e-9);
    // CheckNewImage returns the reason for a refusal, so an empty result means the form is fine.
    EXPECT_FALSE(CheckNewImage(f));
}

TEST(NewImageForm, RefusesWhatCannotBeMadeWithoutDividingByZero) {
    struct Case {
        const char* What;
        // The lambdas capture nothing and so convert to a plain function pointer; the commas
        // inside them run the setters from left to right.
        void (*Edit)(TNewImageForm&);
        bool Ok;
    };
    // Most size cases switch the ratio off first, so that the other side does not change along and
    // only the intended value is tested. Sides and area are separate limits: 65535 x 2000 is about
    // 131 million pixels and passes, 20000 x 20000 has shorter sides but 400 million and does not.
    // The cases with a zero followed by another entry make the setters calculate with that zero
    // before anything is checked.
    const Case cases[] = {
        {"1 x 1", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 1), SetPixelHeight(f, 1); }, true},
        {"width 0", [](TNewImageForm& f) { SetPixelWidth(f, 0); }, false},
        {"width 0.9", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 0.9); }, false},
        {"65535 x 2000", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 65535), SetPixelHeight(f, 2000); }, true},
        {"65536 wide", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 65536); }, false},
        {"100000 x 100000", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 100000), SetPixelHeight(f, 100000); }, false},
        {"over the pixel limit", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 20000), SetPixelHeight(f, 20000); }, false},
        {"ratio 0", [](TNewImageForm& f) { SetRatioWidth(f, 0); }, false},
        {"ratio 0 then a width", [](TNewImageForm& f) { SetRatioHeight(f, 0), SetPixelWidth(f, 800); }, false},
        {"ratio off 0 x 0 then on", [](TNewImageForm& f) { SetKeepRatio(f, false), SetPixelWidth(f, 0), SetPixelHeight(f, 0), SetKeepRatio(f, true); }, false},
        {"resolution 0", [](TNewImageForm& f) { SetResolution(f, 0); }, false},
        {"resolution 0 then a size", [](TNewImageForm& f) { SetResolution(f, 0), SetPhysicalWidth(f, 100); }, false},
        {"resolution nan", [](TNewImageForm& f) { SetResolution(f, std::numeric_limits<double>::quiet_NaN()); }, false},
        {"width inf", [](TNewImageForm& f) { SetPixelWidth(f, std::numeric_limits<double>::infinity()); }, false},
        {"physical width nan", [](TNewImageForm& f) { SetPhysicalWidth(f, std::numeric_limits<double>::quiet_NaN()); }, false},
    };
    for (const Case& c : cases) {
        TNewImageForm f = NewImageStart();
        c.Edit(f);
        const auto why = CheckNewImage(f);
        EXPECT_EQ(!why, c.Ok) << c.What << ": " << why.value_or("");
        if (why) EXPECT_FALSE(why->empty());
        // Whatever was typed, the form holds no value a division by zero made.
        EXPECT_FALSE(std::isinf(f.PixelHeight) && f.Resolution == 0) << c.What;
    }
}

} // namespace
