// The image container: masks, copying, proportional scaling, and the preview
// and thumbnail of a picture record.
#include "app/errorcodes.h"
#include "fixtures.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "testsupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace orv;
using imgtest::Pattern;

namespace {

// Only the picture is replaced; the masks are not touched. Tests that want masks of this size
// therefore call Fill first and switch the masks on afterwards.
void Fill(TOrvDIBImage& img, int w, int h) { img.Picture = Pattern(w, h); }

} // namespace

TEST(Container, NewContainerIsEmptyWithMasksOff) {
    TOrvDIBImage img;
    EXPECT_TRUE(img.Picture.Empty());
    EXPECT_FALSE(img.HasAlphaMask);
    EXPECT_FALSE(img.HasSelection);
    EXPECT_TRUE(img.AlphaMask.Empty());
    EXPECT_TRUE(img.SelectionMask.Empty());
}

// The masks take their size from the picture when they are switched on, so the picture is filled
// first. 7x3 must give exactly 21 bytes, which also shows that mask rows carry no padding.
TEST(Container, MasksTakeThePictureSizeAndTheirStartValues) {
    TOrvDIBImage img;
    Fill(img, 7, 3);
    img.SetAlphaMask(true);
    img.SetSelectionMask(true);
    ASSERT_EQ(img.AlphaMask.Width, 7);
    ASSERT_EQ(img.AlphaMask.Height, 3);
    EXPECT_EQ(img.AlphaMask.Data, std::vector<std::uint8_t>(21, 0));
    EXPECT_EQ(img.SelectionMask.Data, std::vector<std::uint8_t>(21, 255));
    EXPECT_TRUE(img.HasAlphaMask && img.HasSelection);

    // Switching a mask off must reset its size too, not just drop the flag.
    img.SetAlphaMask(false);
    img.SetSelectionMask(false);
    EXPECT_FALSE(img.HasAlphaMask || img.HasSelection);
    EXPECT_EQ(img.AlphaMask.Width, 0);
    EXPECT_EQ(img.SelectionMask.Height, 0);
}

// A mask that is on is no proof that there are pixels: after Clear a 4-wide selection mask stays
// on beside an empty picture.
TEST(Container, ClearEmptiesThePictureButNotTheMasks) {
    TOrvDIBImage img;
    Fill(img, 4, 4);
    img.SetSelectionMask(true);
    img.Clear();
    EXPECT_TRUE(img.Picture.Empty());
    EXPECT_TRUE(img.HasSelection);
    EXPECT_EQ(img.SelectionMask.Width, 4);
}

TEST(Container, AssignMakesAnExactCopyWithMasks) {
    TOrvDIBImage src;
    Fill(src, 5, 4);
    src.SetSelectionMask(true);
    // 17 and 200 differ from the start values 255 and 0, so a copy that only switched its own
    // masks on, without taking over the contents, would fail the comparisons below.
    src.SelectionMask.Row(2)[3] = 17;
    src.SetAlphaMask(true);
    src.AlphaMask.Row(0)[0] = 200;

    TOrvDIBImage copy;
    ASSERT_EQ(copy.Assign(src), 0);
    EXPECT_EQ(copy.Picture, src.Picture);
    EXPECT_TRUE(copy.HasSelection);
    EXPECT_EQ(copy.SelectionMask, src.SelectionMask);
    EXPECT_TRUE(copy.HasAlphaMask);
    EXPECT_EQ(copy.AlphaMask, src.AlphaMask);

    // A container whose masks are on takes over a picture without masks: the
    // copy has none either, so no mask of the old size is left behind.
    TOrvDIBImage plain;
    Fill(plain, 9, 2);
    ASSERT_EQ(copy.Assign(plain), 0);
    EXPECT_EQ(copy.Picture, plain.Picture);
    EXPECT_FALSE(copy.HasSelection || copy.HasAlphaMask);
    EXPECT_TRUE(copy.SelectionMask.Empty() && copy.AlphaMask.Empty());

    EXPECT_EQ(copy.Assign(copy), 0) << "self-assignment keeps the picture";
    EXPECT_EQ(copy.Picture, plain.Picture);
}

// One side is given and the other is 0. The missing side is scaled by the same factor, truncated,
// and raised to 1 if it comes out as 0. For 600x500 with W=141 that is 500 * 141 / 600 = 117.5, so
// 117. Result 99 means the arguments do not name exactly one side; 1 means the computed side does
// not fit.
TEST(Container, ResizeProportionalTable) {
    struct Case {
        int w, h;
        std::uint16_t W, H;
        int result, newW, newH;
    } cases[] = {
        {1000, 500, 565, 0, 0, 565, 282},  // 282.5 truncated
        {500, 1000, 0, 565, 0, 282, 565},
        {600, 500, 141, 0, 0, 141, 117},
        {500, 500, 0, 141, 0, 141, 141},
        {3, 2, 300, 0, 0, 300, 200},        // enlarging
        {1000, 4, 100, 0, 0, 100, 1},       // computed height 0.4 becomes 1
        {4, 1000, 0, 100, 0, 1, 100},
        {30, 20, 10, 10, 99, 30, 20},       // both sides: refused
        {30, 20, 0, 0, 99, 30, 20},         // neither: refused
        {1, 1000, 565, 0, 1, 1, 1000},      // height 565000 exceeds 16 bits: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " W=" << c.W << " H=" << c.H);
        TOrvDIBImage img;
        Fill(img, c.w, c.h);
        // Copied before the call because ResizeProportional works in place; the refused cases are
        // compared with it.
        const Bitmap24 before = img.Picture;
        EXPECT_EQ(img.ResizeProportional(c.W, c.H), c.result);
        EXPECT_EQ(img.Width(), c.newW);
        EXPECT_EQ(img.Height(), c.newH);
        if (c.result != 0) {
            EXPECT_EQ(img.Picture, before) << "a refused scale changes nothing";
        }
    }
}

TEST(Container, ResizeProportionalScalesPresentMasksAlong) {
    TOrvDIBImage img;
    Fill(img, 40, 20);
    img.SetAlphaMask(true);
    // The mark sits where averaging would show: a mean over the last 4x4 source block would give
    // 99 / 16, about 6, in target (9, 4), while picking a single source pixel gives 0.
    img.AlphaMask.Row(19)[39] = 99; // bottom-right pixel
    img.SetSelectionMask(true);
    ASSERT_EQ(img.ResizeProportional(10, 0), 0);
    EXPECT_EQ(img.Width(), 10);
    EXPECT_EQ(img.Height(), 5);
    EXPECT_EQ(img.AlphaMask.Width, 10);
    EXPECT_EQ(img.AlphaMask.Height, 5);
    EXPECT_EQ(img.SelectionMask.Width, 10);
    EXPECT_EQ(img.SelectionMask.Height, 5);
    // Target (9, 4) takes source (Trunc(9 * 4), Trunc(4 * 4)) = (36, 16), not the marked pixel.
    EXPECT_EQ(img.AlphaMask.Row(4)[9], 0);

    TOrvDIBImage empty;
    EXPECT_EQ(empty.ResizeProportional(10, 0), 1) << "an empty picture cannot be scaled";
}

TEST(Container, QImageConversionBothWays) {
    TOrvDIBImage img;
    Fill(img, 6, 5);
    const QImage q = img.ToQImage();
    // Stops the test on a wrong size, since pixel(5, 4) below needs a picture of at least 6x5.
    ASSERT_EQ(q.size(), QSize(6, 5));
    // The last pixel lies 3 * 5 = 15 bytes into row 4. Its bytes are blue, green, red, so p[2]
    // goes first into qRgb.
    const std::uint8_t* p = img.Picture.Row(4) + 3 * 5;
    EXPECT_EQ(q.pixel(5, 4), qRgb(p[2], p[1], p[0]));

    TOrvDIBImage back;
    ASSERT_EQ(back.AssignGraphic(q), 0);
    EXPECT_EQ(back.Picture, img.Picture);

    // Transparency is dropped: a half-transparent red pixel over white.
    QImage alpha(2, 1, QImage::Format_ARGB32);
    // Alpha 0 leaves pure white. Alpha 128 keeps red at 255 and gives green and blue 255 * (255 -
    // 128) / 255 = 127, which is read back in the order blue, green, red as 127, 127, 255.
    alpha.setPixel(0, 0, qRgba(255, 0, 0, 0));
    alpha.setPixel(1, 0, qRgba(255, 0, 0, 128));
    ASSERT_EQ(back.AssignGraphic(alpha), 0);
    const std::uint8_t* r = back.Picture.Row(0);
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2]}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{r[3], r[4], r[5]}), (std::vector<int>{127, 127, 255}));

    orvtest::TempHome home;
    EXPECT_EQ(back.AssignGraphic(QImage()), 9);
    EXPECT_EQ(back.Width(), 2) << "a failed assignment keeps the picture";
    EXPECT_TRUE(TOrvDIBImage().ToQImage().isNull());
}

// A load that keeps the size leaves the mask contents alone. One that changes the size gives the
// masks the new size and their start values, with the flags still on.
TEST(Container, LoadKeepsMatchingMasksAndRenewsOthers) {
    orvtest::TempHome home;
    TOrvDIBImage src;
    Fill(src, 8, 6);
    src.SaveAsBmp(home.File("same.bmp"));
    Fill(src, 3, 2);
    src.SaveAsBmp(home.File("small.bmp"));

    TOrvDIBImage img;
    Fill(img, 8, 6);
    img.SetSelectionMask(true);
    // 5 and 77 are not the start values of their masks, so a mask that was renewed instead of kept
    // would be noticed.
    img.SelectionMask.Row(0)[0] = 5;
    img.SetAlphaMask(true);
    img.AlphaMask.Row(0)[0] = 77;
    ASSERT_EQ(img.LoadFromFile(home.File("same.bmp")), 0);
    EXPECT_EQ(img.SelectionMask.Row(0)[0], 5) << "same size: the mask is kept";
    EXPECT_EQ(img.AlphaMask.Row(0)[0], 77);

    ASSERT_EQ(img.LoadFromFile(home.File("small.bmp")), 0);
    ASSERT_TRUE(img.HasSelection && img.HasAlphaMask);
    EXPECT_EQ(img.SelectionMask.Width, 3);
    EXPECT_EQ(img.SelectionMask.Height, 2);
    EXPECT_EQ(img.SelectionMask.Data, std::vector<std::uint8_t>(6, 255));
    EXPECT_EQ(img.AlphaMask.Data, std::vector<std::uint8_t>(6, 0));
}

// --- picture records -------------------------------------------------------

using Record = TImageRecord;

// A preview is made when the diagonal is above 800, a thumbnail when it is above 200; otherwise
// the state becomes kStateOwnPicture and the container stays 0x0. 566x566 has a diagonal of about
// 800.4 and gets a preview, 480x640 has exactly 800 and does not. The longer side becomes 565 or
// 141 and the shorter follows in proportion: 480 * 141 / 640 = 105.75, so 105.
TEST(PictureRecord, PreviewAndThumbnailByTheDiagonal) {
    struct Case {
        int w, h;
        int previewState, pw, ph;
        int thumbState, tw, th;
    } cases[] = {
        {1000, 500, kStateMade, 565, 282, kStateMade, 141, 70},
        {600, 500, kStateOwnPicture, 0, 0, kStateMade, 141, 117},
        {500, 500, kStateOwnPicture, 0, 0, kStateMade, 141, 141},
        {480, 640, kStateOwnPicture, 0, 0, kStateMade, 105, 141},  // diagonal exactly 800
        {120, 160, kStateOwnPicture, 0, 0, kStateOwnPicture, 0, 0}, // diagonal exactly 200
        {400, 400, kStateOwnPicture, 0, 0, kStateMade, 141, 141},
        {566, 566, kStateMade, 565, 565, kStateMade, 141, 141},
        {30000, 100, kStateMade, 565, 1, kStateMade, 141, 1},      // thin: the short side stays 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Each case needs a fresh record: the builders act only on a state that is not yet made,
        // so a reused record would keep the result of the case before.
        Record r;
        Fill(r.Original, c.w, c.h);
        BuildVorschau(r.Record);
        BuildThumbnail(r.Record);
        EXPECT_EQ(r.Record.VorschauState, c.previewState);
        EXPECT_EQ(r.Vorschau.Width(), c.pw);
        EXPECT_EQ(r.Vorschau.Height(), c.ph);
        EXPECT_EQ(r.Record.ThumbState, c.thumbState);
        EXPECT_EQ(r.Thumb.Width(), c.tw);
        EXPECT_EQ(r.Thumb.Height(), c.th);
        EXPECT_EQ(r.Original.Width(), c.w) << "the original is never scaled";
    }
}

// The size cannot tell the two sources apart: 500 * 141 / 1000 and 282 * 141 / 565 both truncate
// to 70. Hence the pixels are compared with a thumbnail scaled straight from the original.
TEST(PictureRecord, ThumbnailComesFromTheOriginalNotThePreview) {
    Record r;
    Fill(r.Original, 1000, 500);
    BuildVorschau(r.Record);
    BuildThumbnail(r.Record);
    TOrvDIBImage expected;
    expected.Picture = r.Original.Picture;
    ASSERT_EQ(expected.ResizeProportional(141, 0), 0);
    EXPECT_EQ(r.Thumb.Picture, expected.Picture);
}

// 1000x500 is large enough for both a preview and a thumbnail, so containers that are still empty
// afterwards show that the preset states held the builders back.
TEST(PictureRecord, OnlyANotYetMadeStateIsBuilt) {
    Record r;
    Fill(r.Original, 1000, 500);
    r.Record.VorschauState = kStateMade;
    r.Record.ThumbState = kStateOwnPicture;
    BuildVorschau(r.Record);
    BuildThumbnail(r.Record);
    EXPECT_TRUE(r.Vorschau.Picture.Empty());
    EXPECT_TRUE(r.Thumb.Picture.Empty());
    EXPECT_EQ(r.Record.VorschauState, kStateMade);
    EXPECT_EQ(r.Record.ThumbState, kStateOwnPicture);
}

TEST(PictureRecord, MissingContainerIsLoggedAndLeavesTheStateNotMade) {
    // Set up before the builders run, because the log they write is read back from this home at
    // the end.
    orvtest::TempHome home;
    TOrvDIBImage original;
    Fill(original, 1000, 500);
    // The record holds a pointer to the container, not a copy, so original has to live as long as
    // rec is used.
    orv_Image rec;
    rec.Original = &original; // no preview or thumbnail container
    BuildVorschau(rec);
    BuildThumbnail(rec);
    EXPECT_EQ(rec.VorschauState, kStateNotMade);
    EXPECT_EQ(rec.ThumbState, kStateNotMade);
    const QString log = orvtest::ReadFileText(home.File("orverror.log"));
    EXPECT_TRUE(log.contains(" : 2 - 2026 - ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" : 2 - 2027 - ")) << log.toStdString();
}

TEST(PictureRecord, LoadOrgImageResetsTheRecord) {
    orvtest::TempHome home;
    Record r;
    Fill(r.Original, 10, 10);
    r.Original.SaveAsPng(home.File("a.png"), 7);
    // Emptied after saving, so that the width of 10 checked below can only come from the load.
    r.Original.Clear();
    // These values differ from the reset ones, -1 and not made, so the checks below show that
    // LoadOrgImage itself set them.
    r.Record.ID = 42;
    r.Record.VorschauState = kStateMade;
    r.Record.ThumbState = kStateOwnPicture;
    LoadOrgImage(r.Record, home.File("a.png"));
    EXPECT_EQ(r.Original.Width(), 10);
    EXPECT_EQ(r.Record.OrgState, kStateMade);
    EXPECT_EQ(r.Record.VorschauState, kStateNotMade);
    EXPECT_EQ(r.Record.ThumbState, kStateNotMade);
    EXPECT_EQ(r.Record.Pfad, home.File("a.png"));
    EXPECT_EQ(r.Record.ID, -1);

    // A file that does not load: the record is reset all the same, the
    // failure is logged by the load (3380), not as 2510.
    LoadOrgImage(r.Record, home.File("missing.png"));
    // After a failed load the path and the picture no longer belong together: Pfad already names
    // the missing file while the container still holds the 10x10 picture.
    EXPECT_EQ(r.Record.Pfad, home.File("missing.png"));
    EXPECT_EQ(r.Original.Width(), 10) << "the picture stays as it was";
    const QString log = orvtest::ReadFileText(home.File("orverror.log"));
    EXPECT_TRUE(log.contains(" - 3380 - ")) << log.toStdString();
    EXPECT_FALSE(log.contains(" - 2510 - ")) << log.toStdString();
}

TEST(Container, LoadingPictureAfterPictureReusesNoStaleBytes) {
    // One container loads pictures of growing, shrinking and equal sizes in
    // every written format; each load gives exactly that file's picture.
    orvtest::TempHome home;
    struct Step {
        int w, h;
        const char* ext;
    } steps[] = {{20, 10, "png"}, {5, 3, "bmp"}, {20, 10, "tif"}, {20, 10, "png"}, {40, 30, "bmp"}, {7, 7, "tif"}};
    // Lives across all steps while src is new in each, so only the loader can carry old bytes
    // over, for instance from 20x10 into 5x3.
    TOrvDIBImage loader;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "." << s.ext);
        TOrvDIBImage src;
        src.Picture = Pattern(s.w, s.h);
        for (auto& b : src.Picture.Data) b = std::uint8_t(b + s.w); // differs from step to step
        // The name depends on the format alone, so each file is written twice. The save has to
        // come before the load, or a later step would read the picture of an earlier one.
        const QString path = home.File(QString("p.%1").arg(s.ext));
        if (QString(s.ext) == "png") src.SaveAsPng(path, 3);
        else if (QString(s.ext) == "bmp") src.SaveAsBmp(path);
        else src.SaveAsTiff(path);
        ASSERT_EQ(loader.LoadFromFile(path), 0);
        EXPECT_EQ(loader.Picture, src.Picture);
    }
}
