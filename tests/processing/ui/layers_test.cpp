// Layers in the editor: the "Objekte" panel's rows, showing and hiding a
// layer, choosing one from the list or with the pointer, and adding one from
// the clipboard or a file.
#include "editorfixture.h"

#include "imaging/orvdibimage.h"
#include "testsupport.h"

#include <QClipboard>
#include <QListView>
#include <QStandardItemModel>

using namespace orv;
using namespace orvtest;

namespace {

using EditorLayers = EditorFixture;

// Adds an object of the given kind to the active tab.
void AddObject(TOrvWorkImage* view, const TPixelImage& picture, int x, int y, std::int32_t kind) {
    view->Work()->Execute(
        [&](TWorkImageModel& m) {
            TWorkOutcome o;
            o.Done = m.AddObject(picture, x, y, kind) > 0;
            return o;
        },
        false);
}

struct TRow {
    QString Text;
    bool Checkable;
    bool Checked;
};

std::vector<TRow> Rows(const TObjectPanel* panel) {
    std::vector<TRow> rows;
    const QStandardItemModel* m = panel->RowModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QStandardItem* item = m->item(r);
        rows.push_back({item->text(), item->isCheckable(), item->checkState() == Qt::Checked});
    }
    return rows;
}

// One row per layer, the top one first, with its name, its kind and its
// visibility; the background's box cannot be changed, and the current
// layer's row is the selected one.
TEST_F(EditorLayers, RowsShowEveryLayerWithItsKindAndVisibility) {
    TOrvWorkImage* view = Open(60, 40, 1);
    AddObject(view, RandomImage(10, 8, 2), 5, 5, kLayerPhoto);
    AddObject(view, RandomImage(10, 8, 3), 20, 5, kLayerGraphic);
    AddObject(view, RandomImage(10, 8, 4), 35, 5, kLayerText);
    AddObject(view, RandomImage(10, 8, 5), 35, 20, 9);
    view->Work()->Execute([](TWorkImageModel& m) { return TWorkOutcome{m.SetLayerVisible(2, false)}; }, false);
    view->Work()->SetCurrentLayer(3);
    const std::vector<TRow> rows = Rows(editor.ObjectPanel());
    struct Expected {
        const char* text;
        bool checkable, checked;
    };
    const Expected expected[] = {
        {"Name: Objekt3\nArt: unbekannt", true, true}, {"Name: Objekt2\nArt: Text", true, true},
        {"Name: Objekt1\nArt: Graphik", true, false},  {"Name: Objekt0\nArt: Foto", true, true},
        {"Name: Hintergrund\nArt: Hintergrund", false, true},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Text.toStdString(), expected[i].text);
        EXPECT_EQ(rows[i].Checkable, expected[i].checkable);
        EXPECT_EQ(rows[i].Checked, expected[i].checked);
    }
    EXPECT_EQ(editor.ObjectPanel()->Rows()->currentIndex().row(), 1);
}

// Unticking a row hides its layer: the composite shows the background there;
// ticking it again brings it back.
TEST_F(EditorLayers, TheCheckBoxShowsAndHidesItsLayer) {
    TOrvWorkImage* view = Open(60, 40, 1);
    const TPixelImage object = UniformImage(10, 8, {0, 0, 255});
    AddObject(view, object, 5, 5, kLayerPhoto);
    const Bitmap24& composite = view->Work()->Composite();
    const Bgr background = PixelAt(RandomImage(60, 40, 1).Picture, 8, 8);
    QStandardItem* row = editor.ObjectPanel()->RowModel()->item(0);
    row->setCheckState(Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_FALSE(view->Work()->Model().Layers()[1].Visible);
    EXPECT_EQ(PixelAt(composite, 8, 8), background);
    editor.ObjectPanel()->RowModel()->item(0)->setCheckState(Qt::Checked);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(composite, 8, 8), (Bgr{0, 0, 255}));
    EXPECT_TRUE(Rows(editor.ObjectPanel())[0].Checked);
}

// The rows always belong to the picture shown: they are rebuilt after a tab
// change, a restore and a choice with the pointer, and a click that arrives
// once the rows have changed, or names a row past the end, touches no layer
// of any picture.
TEST_F(EditorLayers, ARowNeverChoosesALayerOfAnotherPictureOrPastTheEnd) {
    TOrvWorkImage* first = Open(200, 150, 1, QStringLiteral("eins"));
    editor.show();
    first->setFixedSize(300, 240);
    first->SetZoom(100);
    AddObject(first, RandomImage(20, 20, 2), 10, 10, kLayerPhoto);
    AddObject(first, RandomImage(20, 20, 3), 50, 10, kLayerPhoto);
    first->Work()->SetCurrentLayer(0);
    TObjectPanel* panel = editor.ObjectPanel();
    ASSERT_EQ(panel->RowModel()->rowCount(), 3);

    // A click on the top row, delivered after the other tab became active.
    panel->ChooseRow(0);
    TOrvWorkImage* second = Open(30, 20, 4, QStringLiteral("zwei"));
    EXPECT_EQ(panel->RowModel()->rowCount(), 1);
    QApplication::processEvents();
    EXPECT_EQ(first->Work()->CurrentLayer(), 0);
    EXPECT_EQ(second->Work()->CurrentLayer(), 0);
    panel->ChooseRow(1);
    panel->ChooseRow(-1);
    QApplication::processEvents();
    EXPECT_EQ(second->Work()->CurrentLayer(), 0);

    // Back on the first tab, the pointer chooses the lower object.
    editor.findChild<QTabWidget*>(QStringLiteral("PIMages"))->setCurrentIndex(0);
    ASSERT_EQ(panel->RowModel()->rowCount(), 3);
    const QPoint at = first->MapFromPicture(15, 15) + QPoint(1, 1);
    Mouse(first, QEvent::MouseButtonPress, at);
    Mouse(first, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(first->Work()->CurrentLayer(), 1);
    EXPECT_EQ(panel->Rows()->currentIndex().row(), 1);

    // A click on the top row, delivered after a restore removed that layer.
    panel->ChooseRow(0);
    first->Work()->Execute([](TWorkImageModel& m) { return TWorkOutcome{m.Restore(0, 0)}; }, false);
    EXPECT_EQ(panel->RowModel()->rowCount(), 1);
    QApplication::processEvents();
    EXPECT_EQ(first->Work()->CurrentLayer(), 0);
}

// Pasting a coloured picture into a grey one adds a "Foto" layer at (0, 0),
// stores it in a manual snapshot and makes the picture RGB.
TEST_F(EditorLayers, PastingAColourPictureIntoAGreyOneMakesItRgb) {
    TOrvWorkImage* view = Open(40, 30, 1);
    view->Work()->Execute([](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.SetImageTypeGrey(0)); }, false);
    ASSERT_EQ(editor.ModeText(), QStringLiteral("Modus: Graustufen"));
    QApplication::clipboard()->setImage(ToQImage(RandomImage(8, 6, 9).Picture));
    Trigger("MEinfuegen");
    const auto& layers = view->Work()->Model().Layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].Kind, kLayerPhoto);
    EXPECT_EQ(LastAction(view).Code, "MANUELL");
    EXPECT_EQ(editor.ModeText(), QStringLiteral("Modus: RGB"));
    EXPECT_EQ(Rows(editor.ObjectPanel())[0].Text.toStdString(), "Name: Objekt0\nArt: Foto");
}

// "Objekt einfügen > aus Datei..." reads the file off the window's thread
// and adds it as a photo at (100, 100) in a manual snapshot; a file that
// arrives after its tab was closed is dropped.
TEST_F(EditorLayers, AnObjectFromAFileLandsAtHundredHundred) {
    TempHome home;
    TOrvDIBImage img;
    img.Picture = RandomImage(30, 20, 5).Picture;
    img.SaveAsPng(home.File("objekt.png"), 6);
    TOrvWorkImage* view = Open(200, 150, 1);
    editor.InsertObjectFile(home.File("objekt.png"));
    QTRY_COMPARE_WITH_TIMEOUT(editor.PendingLoads(), 0, 10000);
    editor.FinishCommands();
    const auto& layers = view->Work()->Model().Layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].Kind, kLayerPhoto);
    EXPECT_EQ(layers[1].X, 100);
    EXPECT_EQ(layers[1].Y, 100);
    EXPECT_TRUE(layers[1].Image.Picture == img.Picture);
    EXPECT_EQ(LastAction(view).Code, "MANUELL");
    EXPECT_EQ(view->Work()->CurrentLayer(), 1);

    answer = QMessageBox::No;
    editor.InsertObjectFile(home.File("objekt.png"));
    ASSERT_TRUE(editor.CloseTab(0));
    QTRY_COMPARE_WITH_TIMEOUT(editor.PendingLoads(), 0, 10000);
    editor.FinishCommands();
    EXPECT_EQ(editor.TabCount(), 0);
}

} // namespace

namespace {

QImage Grab(TOrvWorkImage* view) { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// After an object was dragged, the view and the navigator's copy are redrawn
// only where it lay and lies; at every zoom they equal a whole redraw.
TEST_F(EditorLayers, ADraggedObjectIsRedrawnWhereItLayAndLies) {
    TOrvWorkImage* view = Open(900, 700, 1);
    editor.show();
    view->setFixedSize(500, 400);
    AddObject(view, RandomImage(150, 110, 2), 300, 250, kLayerPhoto);
    AddObject(view, RandomImage(120, 90, 3, true), 380, 300, kLayerPhoto);
    TWorkImage* work = view->Work();
    for (int zoom : {25, 33, 50, 100, 150}) {
        SCOPED_TRACE(zoom);
        view->SetZoom(zoom);
        view->SetScroll(zoom >= 100 ? 250 : 0, zoom >= 100 ? 200 : 0);
        QApplication::processEvents();
        Grab(view);
        const TWorkLayer& l = work->Model().Layers()[1];
        const QPoint from = view->MapFromPicture(l.X + 20, l.Y + 20) + QPoint(1, 1);
        Mouse(view, QEvent::MouseButtonPress, from);
        Mouse(view, QEvent::MouseMove, from + QPoint(17, 11));
        Mouse(view, QEvent::MouseButtonRelease, from + QPoint(17, 11));
        QApplication::processEvents();
        const QImage partial = Grab(view);
        const Bitmap24 preview = work->Preview();
        work->Recompose(); // everything anew
        EXPECT_TRUE(Grab(view) == partial);
        EXPECT_TRUE(work->Preview() == preview);
    }
}

} // namespace
