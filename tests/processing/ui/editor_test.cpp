// The editor window: its menu commands and what they record, the zoom
// buttons across tabs, the snapshot list, opening, saving and closing.
#include "editorfixture.h"

#include "imaging/orvdibimage.h"
#include "processing/ui/editdialogs.h"
#include "testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QToolButton>

using namespace orv;
using namespace orvtest;

namespace {

using EditorWindow = EditorFixture;

// Every menu item that applies an operation without a parameter dialog, and
// what it records.
TEST_F(EditorWindow, EveryDirectMenuItemRecordsItsCodeAndParameters) {
    // One row per menu item. Parameters are compared in their recorded text form, "I|" and a
    // number; nine rows share the code GRAUSTUFEN, so only these weights tell their items apart.
    struct Case {
        const char* item;
        const char* code;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"MInvertieren", "INVERT", {}},
        {"M90Uhr", "ROT_90", {}},
        {"M90GUhr", "ROT_270", {}},
        {"M180", "ROT_180", {}},
        {"MFlipH", "FLIP_H", {}},
        {"MFlipV", "FLIP_V", {}},
        {"MOFilter", "GRAUSTUFEN", {"I|78", "I|22", "I|0"}},
        {"MGFilter", "GRAUSTUFEN", {"I|30", "I|70", "I|20"}},
        {"MGrFilter", "GRAUSTUFEN", {"I|20", "I|60", "I|40"}},
        {"MRFilter", "GRAUSTUFEN", {"I|75", "I|0", "I|25"}},
        {"MRFilter1", "GRAUSTUFEN", {"I|200", "I|0", "I|-100"}},
        {"MGrau", "GRAUSTUFEN", {"I|30", "I|59", "I|11"}},
        {"MGrau1", "GRAUSTUFEN", {"I|80", "I|15", "I|5"}},
        {"MHighKo", "GRAUSTUFEN", {"I|40", "I|34", "I|60"}},
        {"MNorCo", "GRAUSTUFEN", {"I|43", "I|33", "I|30"}},
        {"MWeichLeicht", "WEICH_LEICHT", {}},
        {"MWeich", "WEICH_NORMAL", {}},
        {"MWeichStark", "WEICH_STARK", {}},
        {"MSobel", "KANTE_SOBEL", {}},
        {"MPrewitt", "KANTE_PREWITT", {}},
        {"MCross", "KANTE_CROSS", {}},
        {"MLaplace", "KANTE_LAPLACE", {}},
        {"MShiftLeft", "BIN_SHIFT_LEFT", {}},
        {"MShiftRight", "BIN_SHIFT_RIGHT", {}},
        {"MShiftDown", "BIN_SHIFT_DOWN", {}},
        {"MShiftUp", "BIN_SHIFT_UP", {}},
        {"M0Nachbarn", "BIN_0_NACHBARN", {}},
        {"M1Nachbarn", "BIN_1_NACHBARN", {}},
        {"M2Nachbarn", "BIN_2_NACHBARN", {}},
        {"M3Nachbarn", "BIN_3_NACHBARN", {}},
        {"M4Nachbarn", "BIN_4_NACHBARN", {}},
        {"MBlow", "BIN_BLOW", {}},
        {"MShrink", "BIN_SHRINK", {}},
        {"MRandPixel", "BIN_RANDPIXEL", {}},
        {"MRGB", "IMGTYP_TRUE", {}},
    };
    // All items run in turn on this one picture, each on the result of the one before, so a new
    // row also changes the input of the rows after it.
    TOrvWorkImage* view = Open(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Trigger(c.item);
        EXPECT_EQ(LastAction(view).Code, c.code);
        EXPECT_EQ(LastAction(view).Params, c.params);
        EXPECT_TRUE(editor.StatusText().isEmpty()) << editor.StatusText().toStdString();
    }
}

TEST_F(EditorWindow, ModeDialogsConvertAndRecordTheirChoice) {
    TOrvWorkImage* view = Open(40, 30);
    // The answer must be arranged before the trigger that opens the dialog. Variant 1 set here is
    // what the record must show as "I|1".
    AcceptNextDialog<TfGraustufen>([](TfGraustufen* d) { d->SetVariant(1); });
    Trigger("MGraustufen");
    EXPECT_EQ(LastAction(view).Code, "IMGTYP_GRAU");
    EXPECT_EQ(LastAction(view).Params, std::vector<std::string>{"I|1"});
    EXPECT_EQ(editor.ModeText(), QStringLiteral("Modus: Graustufen"));
    // Accepted as it opens, with no choice changed: the record then carries "I|0".
    AcceptNextDialog<Tfbinaer>();
    Trigger("MBinaer");
    EXPECT_EQ(LastAction(view).Code, "IMGTYP_BINAER");
    EXPECT_EQ(LastAction(view).Params, std::vector<std::string>{"I|0"});
    EXPECT_EQ(editor.ModeText(), QStringLiteral("Modus: Binär"));
    for (std::uint8_t v : view->Work()->Composite().Data) ASSERT_TRUE(v == 0 || v == 255);
    // Once more: refused, nothing recorded, and the status bar says why.
    const TOrvUndoList& list = view->Work()->Model().UndoList();
    // Both counts are kept because an action can be recorded in two ways: appended to the last
    // snapshot, or together with a new one.
    const int snapshots = list.SnapshotCount();
    const std::size_t recorded = list.Snapshot(snapshots - 1).Actions.size();
    AcceptNextDialog<Tfbinaer>();
    Trigger("MBinaer");
    EXPECT_EQ(list.SnapshotCount(), snapshots);
    EXPECT_EQ(list.Snapshot(snapshots - 1).Actions.size(), recorded);
    EXPECT_TRUE(editor.StatusText().contains(QStringLiteral("schon ein Binärbild"))) << editor.StatusText().toStdString();
}

TEST_F(EditorWindow, CommandsWithoutATabDoNothing) {
    // Everything but the dialogs that open without a picture: the file dialog,
    // the new-picture dialog and the about box.
    for (const TEditAction& row : EditActions()) {
        const QString name = QString::fromUtf8(row.Name);
        // These three open a dialog without needing a tab, and nothing is arranged here to answer
        // it.
        if (name == "MOpenImage" || name == "MNewImage" || name == "MInfo") continue;
        SCOPED_TRACE(row.Name);
        editor.Action(name)->trigger();
    }
    editor.ZoomInButton()->click();
    // The panel's methods are called directly, so no disabled button shields them; each has to
    // cope with the absence of a current picture.
    editor.SnapshotPanel()->Previous();
    editor.SnapshotPanel()->Next();
    editor.SnapshotPanel()->RestoreSelected();
    editor.SnapshotPanel()->TakeSnapshot();
    EXPECT_EQ(editor.TabCount(), 0);
    EXPECT_EQ(editor.CurrentWorkImage(), nullptr);
    EXPECT_FALSE(editor.ZoomInButton()->isEnabled());
    EXPECT_FALSE(editor.Action("MInvertieren")->isEnabled());
    EXPECT_TRUE(questions.isEmpty());
}

// A command runs on the worker: until its result is back the picture
// commands are disabled and a second one is not started.
TEST_F(EditorWindow, CommandsWaitForTheOneRunning) {
    TOrvWorkImage* view = Open(300, 200);
    // trigger() returns while the command still runs. The assertion after it makes sure of that,
    // otherwise the disabled state checked below would prove nothing.
    editor.Action("MWeichStark")->trigger();
    ASSERT_TRUE(view->Work()->Busy());
    EXPECT_FALSE(editor.Action("MInvertieren")->isEnabled());
    EXPECT_FALSE(editor.ZoomInButton()->isEnabled());
    editor.Action("MInvertieren")->trigger(); // disabled: nothing happens
    editor.FinishCommands();
    EXPECT_TRUE(editor.Action("MInvertieren")->isEnabled());
    // Still the first command: the one triggered meanwhile was dropped, not queued until the
    // worker was free.
    EXPECT_EQ(LastAction(view).Code, "WEICH_STARK");
    EXPECT_TRUE(editor.StatusText().isEmpty()) << editor.StatusText().toStdString();
}

// The zoom buttons follow the active tab: one tab at 1600 % leaves the other
// free to zoom in.
TEST_F(EditorWindow, ZoomButtonsFollowTheActiveTab) {
    struct Step {
        int from;
        bool in; // zoom in, else out
        int to;
        bool inEnabled, outEnabled;
    };
    // At the ends, 1600 and 2, a click changes nothing and the button for that direction is
    // disabled. 110 is not itself a step: zooming in from it goes to 150, past the 125 that
    // follows 100.
    const Step steps[] = {
        {100, true, 125, true, true}, {800, true, 1600, false, true}, {1600, true, 1600, false, true},
        {5, false, 2, true, false},   {2, false, 2, true, false},     {75, false, 50, true, true},
        {110, true, 150, true, true},
    };
    TOrvWorkImage* first = Open();
    editor.show();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << (s.in ? " in" : " out"));
        first->SetZoom(s.from);
        (s.in ? editor.ZoomInButton() : editor.ZoomOutButton())->click();
        EXPECT_EQ(first->Zoom(), s.to);
        EXPECT_EQ(editor.ZoomInButton()->isEnabled(), s.inEnabled);
        EXPECT_EQ(editor.ZoomOutButton()->isEnabled(), s.outEnabled);
    }
    // Leaves the first tab at the upper end, so that the enabled button after the next Open can
    // only come from the new tab's own zoom.
    first->SetZoom(800);
    editor.ZoomInButton()->click();
    ASSERT_FALSE(editor.ZoomInButton()->isEnabled());
    TOrvWorkImage* second = Open(30, 20, 2);
    EXPECT_EQ(second->Zoom(), 100);
    EXPECT_TRUE(editor.ZoomInButton()->isEnabled());
    editor.ZoomInButton()->click();
    EXPECT_EQ(second->Zoom(), 125);
    EXPECT_EQ(first->Zoom(), 1600);
}

// New tabs take the marks of "Ansicht"; saving writes the picture, not the
// tinted view.
TEST_F(EditorWindow, NewTabsFollowTheViewMarksAndSavingIgnoresTheViewMode) {
    TempHome home;
    editor.Action("MRaster")->trigger();
    editor.Action("MLineale")->trigger();
    // The alpha view is switched on while this tab is current; the tab opened next must take it
    // over as it does the grid and rulers.
    Open(30, 20, 2);
    editor.Action("MViewAlpha")->trigger();
    TOrvWorkImage* view = Open(20, 10);
    EXPECT_TRUE(view->Grid());
    EXPECT_TRUE(view->Rulers());
    EXPECT_EQ(view->Work()->ViewMode(), 1);
    // Guards the comparison below: if the shown picture equalled the composite, saving the wrong
    // one would go unnoticed.
    EXPECT_FALSE(view->Work()->Shown() == view->Work()->Composite());
    ASSERT_TRUE(editor.SaveTo(home.File("a.png")));
    TOrvDIBImage back;
    ASSERT_EQ(back.LoadFromFile(home.File("a.png")), 0);
    EXPECT_TRUE(back.Picture == RandomImage(20, 10, 1).Picture);
}

TEST_F(EditorWindow, SavingAsksBeforeReplacingAndNamesTheFileWhenItFails) {
    TempHome home;
    Open(20, 10);
    const QString file = home.File("b.bmp");
    WriteFileBytes(file, "old");
    // answer is the reply given to the message boxes that follow, and questions collects their
    // texts.
    answer = QMessageBox::No;
    EXPECT_FALSE(editor.SaveTo(file));
    EXPECT_EQ(ReadFileText(file), QStringLiteral("old"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(file));
    answer = QMessageBox::Yes;
    EXPECT_TRUE(editor.SaveTo(file));
    EXPECT_NE(ReadFileText(file), QStringLiteral("old"));
    // Emptied because the confirmed replacement asked a question too; the single entry expected
    // below is then the failure message.
    questions.clear();
    const QString nowhere = home.File("fehlt/c.png");
    EXPECT_FALSE(editor.SaveTo(nowhere));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(nowhere)) << questions[0].toStdString();
    // Only the temporary file's rename replaces a file: nothing is left beside it.
    QStringList left = QDir(home.Path()).entryList(QDir::Files);
    // The error log may be written to the same folder and is no leftover of saving; removeAll does
    // nothing if it is absent.
    left.removeAll(QStringLiteral("orverror.log"));
    EXPECT_EQ(left, QStringList{"b.bmp"});
}

TEST(EditorSaveTarget, ATypedKnownExtensionWinsOverTheFilter) {
    struct Case {
        const char *typed, *filter, *target;
    };
    // Only a known extension counts as one: ".2024" is part of the name, so ".jpg" is appended and
    // not put in its place.
    const Case cases[] = {
        {"/t/a.png", "Tif-Bild (*.tif)", "/t/a.png"},
        {"/t/a", "Tif-Bild (*.tif)", "/t/a.tif"},
        {"/t/Rom.2024", "Jpg-Bild (*.jpg)", "/t/Rom.2024.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SavePictureTarget(QString::fromUtf8(c.typed), QString::fromUtf8(c.filter)), QString::fromUtf8(c.target));
}

TEST_F(EditorWindow, AnUndecodableFileGivesAMessageAndNoTab) {
    TempHome home;
    const QString file = home.File("kaputt.jpg");
    WriteFileBytes(file, QByteArray("\xFF\xD8\xFF\xE0 not a picture", 20));
    editor.OpenFile(file);
    // Waits for the load to end instead of watching the tab count, which is 0 from the start and
    // would pass before decoding had even been tried.
    QTRY_COMPARE_WITH_TIMEOUT(editor.PendingLoads(), 0, 10000);
    EXPECT_EQ(editor.TabCount(), 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("kaputt.jpg")));
}

TEST_F(EditorWindow, AFileOpensOnATabTitledByItsName) {
    TempHome home;
    TOrvDIBImage img;
    img.Picture = RandomImage(33, 21, 4).Picture;
    img.SaveAsPng(home.File("foto.png"), 6);
    editor.OpenFile(home.File("foto.png"));
    // Loading is asynchronous, so the tab is awaited for up to ten seconds; FinishCommands() then
    // lets outstanding work end before the pixels are compared.
    QTRY_COMPARE_WITH_TIMEOUT(editor.TabCount(), 1, 10000);
    editor.FinishCommands();
    EXPECT_TRUE(editor.CurrentWorkImage()->Work()->Composite() == img.Picture);
    EXPECT_EQ(editor.ModeText(), QStringLiteral("Modus: RGB"));
}

// Closing asks about unsaved changes; Abbrechen keeps everything.
TEST_F(EditorWindow, ClosingAsksAboutUnsavedChanges) {
    Open();
    EXPECT_TRUE(editor.CloseTab(0)); // unchanged: no question
    EXPECT_TRUE(questions.isEmpty());
    Open();
    Trigger("MInvertieren");
    answer = QMessageBox::Cancel;
    editor.show();
    // close() returns false when the window refuses its close event; the tab with the unsaved
    // inversion must still be there.
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(editor.TabCount(), 1);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Sollen die Änderungen gespeichert werden?")));
    answer = QMessageBox::No;
    Trigger("MCloseImage");
    EXPECT_EQ(editor.TabCount(), 0);
}

// "Bild kopieren" puts the current layer's picture on the clipboard; "Bild
// einfügen" adds it as a photo layer at (0, 0), stored in a manual snapshot.
TEST_F(EditorWindow, CopyAndPasteGoThroughTheClipboard) {
    TOrvWorkImage* view = Open(24, 16, 8);
    Trigger("MKopieren");
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(FromQImage(copied) == RandomImage(24, 16, 8).Picture);
    // A picture of another size and seed replaces the copied one, so the pasted layer cannot be
    // mistaken for the result of the copy.
    QApplication::clipboard()->setImage(ToQImage(RandomImage(8, 6, 9).Picture));
    Trigger("MEinfuegen");
    const auto& layers = view->Work()->Model().Layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].Kind, kLayerPhoto);
    EXPECT_EQ(layers[1].X, 0);
    EXPECT_EQ(layers[1].Y, 0);
    EXPECT_TRUE(layers[1].Image.Picture == RandomImage(8, 6, 9).Picture);
    EXPECT_EQ(view->Work()->Model().UndoList().SnapshotCount(), 2);
    EXPECT_EQ(LastAction(view).Code, "MANUELL");
    // Point (3, 2) lies inside the 8 x 6 layer placed at the origin, so the composite must show
    // the pasted pixel there.
    EXPECT_EQ(PixelAt(view->Work()->Composite(), 3, 2), PixelAt(RandomImage(8, 6, 9).Picture, 3, 2));
}

// Five inversions (5 x 400) take snapshot 1; stepping stops at both ends, and
// restoring with no row selected replays every action of the shown snapshot.
TEST_F(EditorWindow, SnapshotListStepsAndRestores) {
    TOrvWorkImage* view = Open(16, 12);
    TWorkImage* work = view->Work();
    for (int i = 0; i < 5; ++i) Trigger("MInvertieren");
    // Snapshot 0 holds START and inversions one to four; the fifth brings the sum to 2000 and
    // opens snapshot 1, which becomes the shown one.
    ASSERT_EQ(work->Model().UndoList().SnapshotCount(), 2);
    EXPECT_EQ(work->ShownSnapshot(), 1);
    TSnapshotPanel* panel = editor.SnapshotPanel();
    panel->Next();
    EXPECT_EQ(work->ShownSnapshot(), 1);
    panel->Previous();
    panel->Previous();
    EXPECT_EQ(work->ShownSnapshot(), 0);
    EXPECT_EQ(panel->Actions()->model()->rowCount(), 5); // START and four inversions
    // An item view keeps a current index apart from its selection, so both are cleared to reach
    // the case of no row.
    panel->Actions()->selectionModel()->clear();
    panel->Actions()->setCurrentIndex({});
    panel->RestoreSelected();
    // Four inversions: the loaded picture again, with every action kept.
    EXPECT_TRUE(work->Composite() == RandomImage(16, 12, 1).Picture);
    // Restoring from snapshot 0 drops the snapshots after it, here number 1.
    EXPECT_EQ(work->Model().UndoList().SnapshotCount(), 1);
    EXPECT_EQ(work->Model().UndoList().Snapshot(0).Actions.size(), 5u);
    // Row 1 selected: START and one inversion.
    panel->Actions()->setCurrentIndex(panel->Actions()->model()->index(1, 0));
    // Actions after the selected row are dropped, so the list shrinks from five entries to two:
    // rows 0 and 1.
    panel->RestoreSelected();
    EXPECT_FALSE(work->Composite() == RandomImage(16, 12, 1).Picture);
    EXPECT_EQ(work->Model().UndoList().Snapshot(0).Actions.size(), 2u);
    panel->TakeSnapshot();
    EXPECT_EQ(work->ShownSnapshot(), 1);
    EXPECT_EQ(LastAction(view).Code, "MANUELL");
}

// Before the snapshots of a picture grow past the limit the user is warned,
// once per picture.
TEST_F(EditorWindow, WarnsOnceBeforeTheSnapshotsGrowTooLarge) {
    TOrvWorkImage* view = Open(64, 48);
    const std::int64_t next = view->Work()->SnapshotBytes() + view->Work()->LayerBytes();
    // 64 * 48 * 3 is one RGB picture of 9216 bytes, so the limit leaves room for two more, 18432
    // bytes, beyond the present snapshots plus the layers. The first inversion stays within it.
    editor.SetSnapshotWarningLimit(next + 64 * 48 * 3 * 2);
    Trigger("MInvertieren");
    EXPECT_TRUE(questions.isEmpty());
    for (int i = 0; i < 12; ++i) Trigger("MInvertieren"); // snapshots 1 and 2
    ASSERT_EQ(questions.size(), 1);
    // The text names 1,5 GB whatever limit was set, as the tiny one used here shows.
    EXPECT_TRUE(questions[0].contains(QStringLiteral("1,5 GB")));
    Open(64, 48, 2);
    // One inversion keeps the second picture under the limit, as it did the first, so the number
    // of questions does not move.
    Trigger("MInvertieren");
    EXPECT_EQ(questions.size(), 1);
}

// The menu sequence saved as PNG is byte for byte what orvctl edit writes for
// the same codes.
TEST_F(EditorWindow, AMenuSequenceSavedEqualsOrvctlEdit) {
    TempHome home;
    TOrvDIBImage img;
    img.Picture = RandomImage(41, 27, 9).Picture;
    img.SaveAsPng(home.File("in.png"), 6);
    editor.OpenFile(home.File("in.png"));
    QTRY_COMPARE_WITH_TIMEOUT(editor.TabCount(), 1, 10000);
    editor.FinishCommands();
    // The items must match the codes passed to orvctl below one for one and in the same order;
    // MGrau1, for example, corresponds to GRAUSTUFEN:80,15,5.
    for (const char* item : {"MInvertieren", "M90Uhr", "MGrau1", "MWeich", "MFlipH", "MSobel"}) Trigger(item);
    ASSERT_TRUE(editor.SaveTo(home.File("editor.png")));
    const CtlRun r = RunOrvctl({"edit", home.File("in.png"), home.File("orvctl.png"), "INVERT", "ROT_90",
                                "GRAUSTUFEN:80,15,5", "WEICH_NORMAL", "FLIP_H", "KANTE_SOBEL"},
                               home.Path());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    QFile a(home.File("editor.png")), b(home.File("orvctl.png"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal bytes demand more than equal pixels: both programs must also encode the PNG in the
    // same way.
    EXPECT_EQ(a.readAll(), b.readAll());
}

} // namespace
