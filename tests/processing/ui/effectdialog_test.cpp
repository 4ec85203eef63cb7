// The effect dialogs and the new-picture dialog on the offscreen platform:
// what each records, that its preview is the registry's operation on the
// reduced copy, and that nothing touches the picture handed over.
#include "app/failure.h"
#include "editorfixture.h"
#include "imagefixtures.h"
#include "testsupport.h"
#include "processing/ui/effectdialog.h"
#include "processing/ui/newimagedialog.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace orv;

namespace {

// A smooth picture: gradients show a frame, a twirl or a fisheye plainly.
TPixelImage Gradient(int w, int h) {
    // Blue rises with x, green with y and red stays at 128, so no pixel is white and a white frame
    // or fill stands out. The division keeps the rising channels below 255: at w = 640 the last
    // column gets 639 * 255 / 640 = 254.
    TPixelImage im;
    im.Picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) orvtest::PutPixel(im.Picture, x, y, {x * 255 / w, y * 255 / h, 128});
    return im;
}

// Gives the arguments as text in the operation's own order, each with its type letter in front,
// the same form an undo action keeps in Params. Tests can therefore compare whole lists instead of
// single fields.
std::vector<std::string> Recorded(const TEffectDialog& d) { return WriteParamStrings(d.Operation(), d.Args()); }

using Strings = std::vector<std::string>;

// Walks each dialog through its start values and then a few edits. Fields are addressed by key, so
// the order of the edits is free while the recorded order stays fixed.
TEST(EffectDialogs, RecordStartValuesAndEditsByKey) {
    struct Edit {
        const char* Key;
        double Value;
    };
    struct Case {
        const char* Code;
        Strings Start;
        std::vector<Edit> Edits;
        Strings After;
    };
    // Colours are plain integers with red in the lowest byte: 0x0000FF is recorded as 255,
    // 0x00FF00 as 65280, and 16777215 is white.
    const Case cases[] = {
        // The red chosen in the colour box is recorded as C|255.
        {"RAHM_EINFACH", {"I|0", "C|16777215"}, {{"breite", 25}, {"farbe", 0x0000FF}}, {"I|25", "C|255"}},
        {"RAHM_SOFT", {"I|0", "C|16777215", "B|FALSE"}, {{"transparent", 1}, {"breite", 500}},
         {"I|500", "C|16777215", "B|TRUE"}},
        // The shadow dialog shows width, colours, position, transparency; the
        // values land under their keys in the operation's own order.
        {"RAHM_SCHLAG", {"I|0", "C|0", "C|16777215", "I|1", "B|FALSE"},
         {{"richtung", 3}, {"hintergrundfarbe", 0x00FF00}, {"breite", 15}},
         {"I|15", "C|0", "C|65280", "I|3", "B|FALSE"}},
        {"RAHM_SOFTSCHLAG", {"I|0", "C|0", "C|16777215", "I|1", "B|FALSE"},
         {{"schattenfarbe", 0x0000FF}, {"transparent", 1}, {"richtung", 4}},
         {"I|0", "C|255", "C|16777215", "I|4", "B|TRUE"}},
        {"ROT_BEL", {"R|0"}, {}, {"R|0"}},
        {"TRANS_TWIST", {"I|0", "I|240", "C|16777215", "B|FALSE"}, {{"winkel", -90}, {"radius", 320}},
         {"I|-90", "I|320", "C|16777215", "B|FALSE"}},
        {"TRANS_LINCOLN", {"I|320", "I|240", "I|2", "I|4"}, {{"mitte_x", 640}, {"winkelschritt", 32}},
         {"I|640", "I|240", "I|32", "I|4"}},
        {"TRANS_FISHEYE", {"C|16777215", "B|FALSE"}, {{"fuellfarbe", 0x0000FF}}, {"C|255", "B|FALSE"}},
    };
    // The start values of the spiral and Lincoln rows depend on this size: the centre is 640 / 2 =
    // 320 and 480 / 2 = 240, and the spiral's radius starts at half the shorter side, 240. Another
    // size needs other expected strings.
    const TPixelImage picture = Gradient(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        auto d = CreateEffectDialog(c.Code);
        ASSERT_TRUE(d);
        // The picture has to be set before the first comparison, because size-dependent start
        // values are taken from it.
        d->SetPicture(picture);
        EXPECT_EQ(Recorded(*d), c.Start);
        for (const Edit& e : c.Edits) d->SetFieldValue(e.Key, e.Value);
        EXPECT_EQ(Recorded(*d), c.After);
        std::string why;
        EXPECT_TRUE(CheckArgs(d->Operation(), d->Args(), &why)) << why;
    }
    // An operation without a dialog gives a null pointer, so callers have to test the result
    // before using it.
    EXPECT_EQ(CreateEffectDialog("INVERT"), nullptr);
}

TEST(EffectDialogs, AFailedFieldChangeKeepsTheStoredValueAndTheDialogWorks) {
    // The error log is read from this temporary home, so it has to exist before the first failure
    // is provoked.
    const orvtest::TempHome home;
    const TPixelImage picture = Gradient(640, 480);
    for (const TEffectDialogSpec& spec : EffectDialogs()) {
        auto d = CreateEffectDialog(spec.Code);
        d->SetPicture(picture);
        const Strings before = Recorded(*d);
        const char* key = spec.Fields.front().Key;
        // Arms a single failure at the dialog's own code. The next field change runs into it, is
        // logged and leaves the old value stored; the change after that goes through again.
        failtest::FailNextAt(spec.FailureCode);
        d->SetFieldValue(key, 20);
        EXPECT_EQ(Recorded(*d), before) << spec.Code;
        EXPECT_TRUE(orvtest::ReadFileText(home.File("orverror.log")).contains(QString(" - %1 - ").arg(spec.FailureCode)))
            << spec.Code;
        // None of the start values listed in the first test is 30, so a change that was accepted
        // must alter the recorded strings.
        d->SetFieldValue(key, 30);
        EXPECT_NE(Recorded(*d), before) << spec.Code << " takes the next change";
    }
}

TEST(EffectDialogs, FieldsOfferOnlyTheirRange) {
    // Spin boxes clamp: a typed 700 for a 640-pixel-wide picture does not get
    // through, nor a spiral radius of 0 or a Lincoln angle step of 0.
    const TPixelImage picture = Gradient(640, 480);
    // Index is the position of the edited value in the recorded strings, which follows the
    // operation's order: winkelschritt is the third parameter of TRANS_LINCOLN, hence 2.
    struct Case {
        const char* Code;
        const char* Key;
        double Typed;
        std::size_t Index;
        std::string Recorded;
    };
    // The upper limits follow the 640 x 480 picture: the centre may go up to the full width, 640,
    // and the spiral's radius up to half the longer side, 320. The frame width stops at 500.
    const Case cases[] = {
        {"TRANS_LINCOLN", "mitte_x", 700, 0, "I|640"},
        {"TRANS_LINCOLN", "winkelschritt", 0, 2, "I|1"},
        {"TRANS_TWIST", "radius", 0, 1, "I|1"},
        {"TRANS_TWIST", "radius", 1000, 1, "I|320"},
        {"RAHM_EINFACH", "breite", 501, 0, "I|500"},
    };
    for (const Case& c : cases) {
        auto d = CreateEffectDialog(c.Code);
        d->SetPicture(picture);
        d->SetFieldValue(c.Key, c.Typed);
        // The widget clamps; what it then shows is what is stored.
        EXPECT_EQ(Recorded(*d)[c.Index], c.Recorded) << c.Code << " " << c.Key << " " << c.Typed;
    }
}

// The operation stores radians counted against the clock, while the dialog takes degrees in either
// direction. 30 degrees clockwise is thus stored as 360 - 30 = 330 degrees, converted to radians.
TEST(EffectDialogs, RotationRecordsClockwiseAsTheOtherWayRound) {
    auto d = CreateEffectDialog("ROT_BEL");
    d->SetPicture(Gradient(64, 48));
    d->SetFieldValue("winkel", 30); // clockwise is the start
    EXPECT_DOUBLE_EQ(d->Args().Real("winkel"), 330.0 / 180 * std::numbers::pi);
    // Changing the direction converts the angle already entered again; it need not be typed a
    // second time.
    d->SetClockwise(false);
    EXPECT_DOUBLE_EQ(d->Args().Real("winkel"), 30.0 / 180 * std::numbers::pi);
    d->SetClockwise(true);
    // Zero clockwise becomes 360 - 0, a full turn, and not 0. The argument check therefore has to
    // accept 2 pi itself as a value.
    d->SetFieldValue("winkel", 0);
    EXPECT_DOUBLE_EQ(d->Args().Real("winkel"), 2 * std::numbers::pi);
    std::string why;
    EXPECT_TRUE(CheckArgs(d->Operation(), d->Args(), &why)) << why;
}

TEST(EffectDialogs, PreviewIsTheOperationOnTheReducedCopyAndTheSourceStays) {
    struct Case {
        const char* Code;
        const char* Key;
        double Value;
    };
    const Case cases[] = {
        {"RAHM_EINFACH", "breite", 100}, {"RAHM_SOFT", "breite", 100},   {"RAHM_SCHLAG", "breite", 60},
        {"RAHM_SOFTSCHLAG", "breite", 60}, {"ROT_BEL", "winkel", 33},    {"TRANS_TWIST", "winkel", 200},
        {"TRANS_LINCOLN", "winkelschritt", 6}, {"TRANS_FISHEYE", "fuellfarbe", 0xFF},
    };
    // 1600 pixels shrink to the 400 of the preview box, which gives the exact scale of 4 expected
    // below. The second copy serves to show that the source stays unchanged.
    const TPixelImage source = Gradient(1600, 1000);
    const TPixelImage before = source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        auto d = CreateEffectDialog(c.Code);
        d->SetPicture(source);
        d->SetFieldValue(c.Key, c.Value);
        d->SetFieldValue("transparent", 1);
        // Field changes only schedule a refresh, so the preview is brought up to date here without
        // running the event loop.
        d->RefreshNow();
        ASSERT_FALSE(d->CleanCopy().Picture.Empty());
        EXPECT_LE(d->CleanCopy().Width(), 400);
        EXPECT_DOUBLE_EQ(d->PreviewScale(), 4);

        TPixelImage expected = d->CleanCopy();
        // Lengths have to shrink with the picture: a frame of 100 pixels becomes 100 / 4 = 25 on
        // the reduced copy. Transparency is switched off for the preview even though the field was
        // set above.
        const TOpArgs previewArgs = PreviewArgs(*FindEffectDialog(c.Code), d->Args(), d->PreviewScale());
        EXPECT_EQ(previewArgs.Bool("transparent"), false);
        ASSERT_EQ(ApplyOperation(d->Operation(), expected, previewArgs), TOpResult::Done);
        EXPECT_EQ(d->Preview(), expected);
        // Without this check the comparison above would also pass if the operation had changed
        // nothing on either side.
        EXPECT_FALSE(d->Preview() == d->CleanCopy()) << "the preview shows the effect";

        d->reject();
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(source, before);
    }
}

TEST(EffectDialogs, PreviewFitsItsBoxForAnyShapeAndRefreshesAreGathered) {
    // A 10 x 60 000 strip fits the box's height instead of growing to the
    // box's width; the box has no size yet (never shown).
    const TPixelImage strip = Gradient(10, 60000);
    // Fitting 60 000 rows into 300 means a scale of 200, at which the width would be 10 / 200,
    // less than one pixel; it has to be kept at 1 or more.
    auto d = CreateEffectDialog("RAHM_EINFACH");
    d->SetPicture(strip);
    EXPECT_GE(d->CleanCopy().Width(), 1);
    EXPECT_LE(d->CleanCopy().Height(), 300);
    d->SetFieldValue("breite", 5); // 5 / 200 still shows as 1 pixel
    d->RefreshNow();
    EXPECT_NE(d->Preview(), d->CleanCopy());

    // Forty slider steps in a row give one refresh, with the last value.
    auto t = CreateEffectDialog("TRANS_TWIST");
    const TPixelImage picture = Gradient(800, 600);
    t->SetPicture(picture);
    // Only the difference to this count matters, so refreshes caused by setting the picture do not
    // disturb the test.
    const int before = t->RefreshCount();
    for (int a = 0; a <= 400; a += 10) t->SetFieldValue("winkel", a);
    EXPECT_EQ(t->RefreshCount(), before);
    // The gathered refresh needs the event loop, which does not run during the loop above; that is
    // why the count was still unchanged there.
    QTest::qWait(100);
    EXPECT_EQ(t->RefreshCount(), before + 1);
    TPixelImage expected = t->CleanCopy();
    ApplyOperation(t->Operation(), expected, PreviewArgs(*FindEffectDialog("TRANS_TWIST"), t->Args(), t->PreviewScale()));
    EXPECT_EQ(t->Preview(), expected);
    EXPECT_EQ(t->Args().Int("winkel"), 400);
}

TEST(EffectDialogs, SpiralGridPageTwirlsTheGrid) {
    auto d = CreateEffectDialog("TRANS_TWIST");
    d->SetPicture(Gradient(800, 600));
    d->SetFieldValue("winkel", 120);
    d->RefreshNow();
    EXPECT_TRUE(d->GridPreview().Picture.Empty()) << "the grid page is not shown yet";
    // The grid is twirled only once its page is shown, and the result arrives through the event
    // loop, hence the wait. Grid and reduced copy share one width, so the same scaled arguments
    // fit both.
    d->ShowGridPage(true);
    QTest::qWait(60);
    ASSERT_EQ(d->Grid().Width(), d->CleanCopy().Width());
    TPixelImage expected = d->Grid();
    ApplyOperation(d->Operation(), expected, PreviewArgs(*FindEffectDialog("TRANS_TWIST"), d->Args(), d->PreviewScale()));
    EXPECT_EQ(d->GridPreview(), expected);
    EXPECT_NE(d->GridPreview(), d->Grid());
}

TEST(NewImageDialog, OkStaysOpenWithAMessageForWhatCannotBeMade) {
    TNewImageDialog d;
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Form().PixelWidth, 640);

    TNewImageDialog zero;
    const auto fields = zero.findChildren<QDoubleSpinBox*>();
    ASSERT_FALSE(fields.empty());
    // Unlike the effect dialogs' fields, this one lets 0 through to the form. The refusal comes
    // from accept(), which leaves the dialog open and sets a message.
    fields[0]->setValue(0); // the pixel width, with the ratio on
    EXPECT_EQ(zero.Form().PixelWidth, 0);
    zero.accept();
    EXPECT_NE(zero.result(), QDialog::Accepted);
    EXPECT_FALSE(zero.LastMessage().isEmpty());
}

using EffectMenu = orvtest::EditorFixture;

TEST_F(EffectMenu, EveryDialogRowRecordsTheDialogsValuesAndCancelRecordsNothing) {
    struct Case {
        const char* Item;
        const char* Key;
        double Value;
        std::string Code;
        Strings Params;
    };
    // The tabs are 64 x 48, so the centre starts at (32, 24) and the spiral's radius at 24. The
    // rotation row has no strings because its radians are compared as a number further down.
    const Case cases[] = {
        {"MRahmEinfach", "farbe", 0x0000FF, "RAHM_EINFACH", {"I|0", "C|255"}},
        {"WeicherRahmen1", "breite", 10, "RAHM_SOFT", {"I|10", "C|16777215", "B|FALSE"}},
        {"MSchlagSchatten", "richtung", 2, "RAHM_SCHLAG", {"I|0", "C|0", "C|16777215", "I|2", "B|FALSE"}},
        {"MSoftSchlagSchatten", "breite", 5, "RAHM_SOFTSCHLAG", {"I|5", "C|0", "C|16777215", "I|1", "B|FALSE"}},
        {"andererWinkel1", "winkel", 90, "ROT_BEL", {}},
        {"MSpirale", "winkel", 45, "TRANS_TWIST", {"I|45", "I|24", "C|16777215", "B|FALSE"}},
        {"MLincoln", "winkelschritt", 3, "TRANS_LINCOLN", {"I|32", "I|24", "I|3", "I|4"}},
        {"MFishEye", "transparent", 1, "TRANS_FISHEYE", {"C|16777215", "B|TRUE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        orv::TOrvWorkImage* view = Open(64, 48);
        const orv::TOrvUndoList& list = view->Work()->Model().UndoList();
        const std::size_t before = list.Snapshot(list.SnapshotCount() - 1).Actions.size();
        // Cancel: nothing recorded, the picture as it was.
        const TPixelImage picture = view->Work()->Model().Layers()[0].Image;
        // The menu command blocks in the modal dialog, so the timer must be running before the
        // trigger; it then fires inside the dialog's own event loop and cancels it.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (auto* d = qobject_cast<TEffectDialog*>(QApplication::activeModalWidget())) {
                timer->deleteLater();
                timer->stop();
                d->reject();
            }
        });
        timer->start(10);
        Trigger(c.Item);
        EXPECT_EQ(list.Snapshot(list.SnapshotCount() - 1).Actions.size(), before);
        EXPECT_EQ(view->Work()->Model().Layers()[0].Image, picture);

        orvtest::AcceptNextDialog<TEffectDialog>([&c](TEffectDialog* d) { d->SetFieldValue(c.Key, c.Value); });
        Trigger(c.Item);
        EXPECT_EQ(LastAction(view).Code, c.Code);
        // substr(2) cuts off the type letter and the bar. 360 - 90 = 270 degrees is 1.5 pi,
        // compared with a small tolerance because the value has been through text.
        if (c.Code == "ROT_BEL") // 90 clockwise: 270 degrees the other way, in radians
            EXPECT_NEAR(std::stod(LastAction(view).Params[0].substr(2)), 1.5 * std::numbers::pi, 1e-12);
        else
            EXPECT_EQ(LastAction(view).Params, c.Params);
    }
}

TEST_F(EffectMenu, NewPictureOpensAWhiteTabOfTheChosenSize) {
    orvtest::AcceptNextDialog<TNewImageDialog>([](TNewImageDialog* d) {
        const auto fields = d->findChildren<QDoubleSpinBox*>();
        fields[0]->setValue(300); // 300 x 225 with the 4 : 3 ratio
    });
    Trigger("MNewImage");
    ASSERT_EQ(editor.TabCount(), 1);
    const TPixelImage& picture = editor.CurrentWorkImage()->Work()->Model().Layers()[0].Image;
    EXPECT_EQ(picture.Width(), 300);
    EXPECT_EQ(picture.Height(), 225);
    // Covers each byte of the pixel data, so all three channels must be 255; ASSERT stops at the
    // first wrong one instead of reporting thousands.
    for (std::uint8_t v : picture.Picture.Data) ASSERT_EQ(v, 255);
}

} // namespace
