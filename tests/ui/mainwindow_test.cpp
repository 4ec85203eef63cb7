// The main window against a real embedded archive, on the offscreen platform:
// importing through the dialogs, browsing, the thumbnail page, the deferred
// display, the display buttons, the description and the two modes.
#include "app/failure.h"
#include "app/filenames.h"
#include "app/globals.h"
#include "app/settings.h"
#include "app/startup.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "export/ui/frmexport.h"
#include "import/batchimport.h"
#include "import/filelist.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"
#include "ui/frmmain.h"
#include "ui/importdialogs.h"
#include "ui/infopanel.h"
#include "ui/listpanel.h"
#include "ui/picturelistmodel.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "ui/previewpanel.h"
#include "ui/thumbnailpage.h"
#include "ui/treeadapter.h"
#include "ui/treepanel.h"
#include "backup/ui/frmbackup.h"
#include "ui/categorymenu.h"
#include "processing/ui/frmeditpicture.h"
#include "viewer/ui/frmvollbild.h"
#include "viewer/viewlayout.h"
#include "viewer/ui/orvshowimage.h"
#include "windowtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QFileDialog>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <array>
#include <gtest/gtest.h>

using namespace orv;
using orvtest::FindItem;
using orvtest::ModalDriver;
using orvtest::WaitUntil;

namespace {

// count generated JPEG pictures of 320 x 240, each a different colour, in folder.
void WritePictures(const QString& folder, int count, const QString& prefix = QStringLiteral("bild")) {
    // Blue carries the picture's number, so pictures differ in content as well as in name: picture
    // 3 has blue 36. The value wraps at 256 (picture 22 gives 264, stored as 8) and repeats after
    // 64 pictures, beyond the 45 that the largest test asks for.
    for (int i = 0; i < count; ++i) {
        Bitmap24 pic;
        // The size is part of many expectations further down: "320 Pixel" in the info panel, "320
        // x 240" in the file list, a preview 320 wide and a thumbnail 141 wide. Changing it here
        // means changing those too.
        pic.SetSize(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // Three bytes a pixel, blue first. Going through Row for each line leaves any
                // padding at the end of a row alone. Green is the column cut to a byte, so it
                // starts again from 0 at column 256.
                std::uint8_t* p = pic.Row(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(i * 12), p[1] = static_cast<std::uint8_t>(x), p[2] = static_cast<std::uint8_t>(y);
            }
        // Two digits keep the order by name equal to the order by number up to 99, and tests build
        // on the exact names: with 12 pictures the filter "bild1*" matches bild10.jpg and
        // bild11.jpg and nothing else.
        WritePictureFile(QStringLiteral("%1/%2%3.jpg").arg(folder, prefix).arg(i, 2, 10, QLatin1Char('0')),
                         EncodeJpeg(pic, 90));
    }
}

// Opens the chooser's tree from "/" down to target, one level after the
// other, makes it current and clicks "Ok". The texts shown on the way.
QStringList PickFolder(TfSelectPfad* picker, const QString& target) {
    // The walk compares whole paths and lets each level open before it looks for the next. The
    // returned texts let the caller see how far it came: an empty list means not even the first
    // level was found, and the last entry is the label of the deepest folder reached.
    QTreeWidget* tree = picker->Folders();
    QTreeWidgetItem* item = nullptr;
    QStringList shown;
    // Grows by one part a round: for "/tmp/a" it is "/tmp" in the first round and "/tmp/a" in the
    // second. The root is not looked up as a node, so the chooser's top level has to hold the
    // folders directly below it.
    QString at = QStringLiteral("/");
    for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
        at = JoinPath(at, part);
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* c = item ? item->child(i) : tree->topLevelItem(i);
            // The node's stored path decides, not its label. A label may hold a replacement
            // character for bytes that are not UTF-8, so it would not match the real name and two
            // folders could read alike.
            if (NodeData(c).Text1 == at) next = c;
        }
        // A level that is missing ends the walk at the last folder found; that one is then chosen,
        // and the caller notices by the shorter list of texts.
        if (!next) break;
        item = next;
        // Expanding comes before the next round reads the item's children, so that a chooser which
        // fills a level when it is opened has them by then.
        item->setExpanded(true);
        shown << item->text(0);
    }
    if (item) tree->setCurrentItem(item);
    // Clicked even when no folder was found, so the chooser is answered in either case and the
    // test fails on its own expectations instead of waiting in an open dialog.
    picker->OkButton()->click();
    return shown;
}

// Gives each test its own archive in a home of its own, the data modules opened on it and a shown
// window in database mode. Lifetimes nest: the archive outlives the modules and the modules
// outlive the window. Tests that replace or drop one of these have to keep that order.
class MainWindowTest : public ::testing::Test {
protected:
    // The order counts: the archive has to be there before the data modules are created, and the
    // modules before the window that works through them.
    void SetUp() override {
        archive_ = std::make_unique<orvtest::TempArchive>(orvtest::DbKind::Embedded);
        // The home's path ends in a slash, so names are appended to it directly. folder_ itself
        // has none, which is why tests add '/' before they use it as an import path or as the
        // front of a file name.
        folder_ = archive_->Home().Path() + QStringLiteral("pictures");
        QDir().mkpath(folder_);
        CreateDataModules();
        Start();
    }
    // The window goes before the modules it uses. The archive follows when the fixture object is
    // destroyed, at a time when the modules have let go of it.
    void TearDown() override {
        window_.reset();
        ReleaseDataModules();
    }
    // Leaves the window in database mode at a known size, because column counts and rows of
    // thumbnails depend on it. Tests that need another screen size drop the window and call this
    // again with their own.
    void Start(QSize size = QSize(1600, 1000)) {
        window_ = std::make_unique<TfrmMain>();
        window_->show();
        // The normal state comes before the size: a window that is maximised or full-screen takes
        // its size from the screen and not from resize.
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(size);
        // Asked for explicitly, since the window is in file mode while it is being made.
        window_->EnterDatabaseMode();
        // Runs the event loop for a moment so that the resize and whatever layout it sets off are
        // done before the test reads sizes or clicks.
        QTest::qWait(20);
    }
    // Stands for closing and starting the program again. The home folder with its settings and
    // archive stays, while the window and modules are made anew, so what a test reads afterwards
    // was stored and not just remembered in memory.
    void Restart() {
        window_.reset();
        ReleaseDataModules();
        CreateDataModules();
        Start();
    }
    // A category holding count generated pictures, imported by the engine.
    int CategoryWithPictures(const QString& name, int count) {
        // The name serves three purposes: category, prefix of the file names and import filter.
        // That lets two calls share one folder: "Y*" leaves the files of "X" alone. A name that
        // begins with another one's name would pick up files of both. The parent -1 puts the
        // category at the top level.
        const int id = Modules().Tree->InsertRubrikToDB(name, -1);
        WritePictures(folder_, count, name);
        TImportSettings s;
        s.Pfad = folder_ + '/';
        s.Filter = name + '*';
        s.RubrikID = id;
        s.Autor = QStringLiteral("Anna");
        s.Standardtitel = false;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void and this one returns the category's id.
        EXPECT_EQ(RunImport(*Modules().Images, s).Hinzugefuegt(), count);
        return id;
    }
    // Rebuilds the archive tree and chooses the category, which lists it.
    void ChooseCategory(const QString& name) {
        // Categories put in through the data modules are not known to a tree built earlier, so it
        // is rebuilt before the search. The rebuild also replaces the items, so pointers to items
        // taken before this call must not be used after it.
        window_->RebuildArchiveTree();
        QTreeWidget* tree = window_->TreePanel()->Tree();
        QTreeWidgetItem* item = FindItem(tree, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Making the node current is what lists its pictures, as a user's click would. When the
        // ASSERT above fails, this helper alone is left and the calling test runs on with the old
        // list.
        tree->setCurrentItem(item);
    }
    // Members are destroyed in reverse order of declaration, so with the archive first it is the
    // last to go, also when a test ends without its window.
    std::unique_ptr<orvtest::TempArchive> archive_;
    QString folder_;
    std::unique_ptr<TfrmMain> window_;
};

} // namespace

// Takes the whole way a user takes: the menu command opens the import dialog, its Ok leads to the
// progress window, and closing that returns to the main window, which must have listed the
// category again by itself.
TEST_F(MainWindowTest, ImportThroughTheDialogsListsTheCategoryAndFillsItsThumbnails) {
    Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    WritePictures(folder_, 20);
    bool statusSeen = false;
    // The handler gets the dialog that is open at the moment and can see the same one several
    // times. The import dialog is filled and confirmed at once; the progress window is left alone
    // until its run is over.
    ModalDriver driver([&](QWidget* w) {
        if (auto* d = qobject_cast<TfImport*>(w)) {
            d->PathEdit()->setText(folder_ + '/');
            d->Categories()->Tree()->setCurrentItem(FindItem(d->Categories()->Tree(), QStringLiteral("X")));
            d->AuthorBox()->setEditText(QStringLiteral("Anna"));
            d->OkClick();
        } else if (auto* s = qobject_cast<TfStatus*>(w)) {
            statusSeen = true;
            // Both conditions are needed: the window appears while the import is still running,
            // and its label holds the final count only after the end.
            if (!s->Running() && s->CloseButton()->isEnabled()) {
                EXPECT_EQ(s->Label()->text(), QStringLiteral("20/20 Bilder hinzugefügt"));
                s->CloseButton()->click();
            }
        }
    });
    // The category is chosen while it is still empty. The 20 rows below can therefore only come
    // from a new listing after the import.
    ChooseCategory(QStringLiteral("X"));
    window_->Menu("MImport")->trigger();
    EXPECT_TRUE(statusSeen);
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
    EXPECT_EQ(window_->StatusText(4), QStringLiteral("20 Bilder in der DB"));
    // The current node, X, was listed again.
    EXPECT_EQ(window_->PictureList().size(), 20u);
    EXPECT_EQ(window_->ListPanel()->Model()->rowCount(), 20);

    // Cells are filled in the background, so the test waits for the count before it looks at
    // single cells. The message gives both counts, which tells a page that is too small from one
    // that is still loading.
    TThumbnailPage* thumbs = window_->ListPanel()->Thumbnails();
    window_->ListPanel()->setCurrentWidget(thumbs);
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsFilled() == 20; })) << thumbs->CellsFilled() << " of " << thumbs->CellsShown();
    EXPECT_EQ(thumbs->CellsShown(), 20);
    for (int n = 0; n < 20; ++n) EXPECT_FALSE(thumbs->Cell(n)->IsEmpty()) << n;
}

// With 4 columns and 5 rows a page holds 20 cells, so 45 pictures make three pages starting at 0,
// 20 and 40, the last with 5 cells. The numbers expected below all follow from this.
TEST_F(MainWindowTest, ThumbnailPagesFollowThePagingButtonsAndKeys) {
    CategoryWithPictures(QStringLiteral("Viele"), 45);
    window_->Menu("M50")->trigger(); // 1600 px: many columns; one page holds all
    ChooseCategory(QStringLiteral("Viele"));
    TThumbnailPage* thumbs = window_->ListPanel()->Thumbnails();
    window_->ListPanel()->setCurrentWidget(thumbs);
    // The wanted 1000 pixels are those of the cell area inside the page. The difference between
    // the two widths is what surrounds the area: with a page of 640 and an area of 620 the page is
    // set to 1020.
    thumbs->resize(1000 + (thumbs->width() - thumbs->findChild<QWidget*>("PThumbnails")->width()), 900);
    window_->Menu("M100")->trigger(); // 1000 px at 100 %: 4 columns, 20 a page
    // Fatal, because with another number of columns the page count, the first indexes and the key
    // steps below would all be wrong for that one reason.
    ASSERT_EQ(thumbs->Geometry().Columns, 4);
    EXPECT_EQ(thumbs->PageText(), QStringLiteral("Seite 1 von 3"));
    thumbs->findChild<QPushButton*>("BLastThumb")->click();
    EXPECT_EQ(thumbs->First(), 40);
    EXPECT_EQ(thumbs->CellsShown(), 5);
    EXPECT_EQ(thumbs->PageText(), QStringLiteral("Seite 3 von 3"));
    EXPECT_FALSE(thumbs->findChild<QPushButton*>("BNextThumb")->isEnabled());
    // Left from the first cell of a page shows the page before, with its last cell current.
    QTest::keyClick(thumbs, Qt::Key_Left);
    // The last page starts at 40, so Left leads to 39, the last cell of the page that starts at
    // 20. Indexes count over the whole list and not within the page.
    EXPECT_EQ(window_->WantedIndex(), 39);
    EXPECT_EQ(thumbs->First(), 20);
    // Down from the last row stays put; Home goes to the first page.
    QTest::keyClick(thumbs, Qt::Key_Down);
    // Picture 39 stands in the last row of its page (36 to 39). One row down would be 43, which
    // exists on the next page, but Down does not turn pages.
    EXPECT_EQ(window_->WantedIndex(), 39);
    QTest::keyClick(thumbs, Qt::Key_Home);
    EXPECT_EQ(thumbs->First(), 0);
    // A narrow area still shows one column.
    thumbs->resize(60, 400);
    // 60 pixels are less than one cell, so dividing the width by the cell's width would give 0
    // columns and, with it, an empty page. The geometry has a lower limit of 1.
    window_->Menu("M150")->trigger();
    EXPECT_EQ(thumbs->Geometry().Columns, 1);
}

// The window as it opens shows two whole rows of thumbnails; at 150 % the
// cells draw the stored preview (here the 320 x 240 picture itself), not
// the 141 pixels wide thumbnail with more room around it.
TEST_F(MainWindowTest, ThumbnailPageShowsTwoWholeRowsAndPreviewsInLargeCells) {
    // Dropped first, as Start creates the new window before it assigns it; otherwise two main
    // windows would exist for a moment on the same modules.
    window_.reset();
    Start(QSize(1280, 1024)); // a common screen: the list as high as the preview holds one row
    CategoryWithPictures(QStringLiteral("X"), 12);
    ChooseCategory(QStringLiteral("X"));
    TThumbnailPage* thumbs = window_->ListPanel()->Thumbnails();
    window_->ListPanel()->setCurrentWidget(thumbs);
    // The check for more than 0 cells matters: before the page is laid out both counts are 0 and
    // would be equal.
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsShown() > 0 && thumbs->CellsFilled() == thumbs->CellsShown(); }));
    const QWidget* area = thumbs->findChild<QWidget*>("PThumbnails");
    EXPECT_GE(area->height(), 2 * thumbs->Geometry().CellHeight) << area->height() << " for cells of " << thumbs->Geometry().CellHeight;
    EXPECT_EQ(thumbs->Cell(0)->Picture().Width, 141);

    window_->Menu("M150")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsShown() > 0 && thumbs->CellsFilled() == thumbs->CellsShown(); }));
    // A cell as drawn from the thumbnail would be 141 wide here; 320 shows that the larger source
    // was taken for each cell of the page and not just for the first.
    for (int n = 0; n < thumbs->CellsShown(); ++n) EXPECT_EQ(thumbs->Cell(n)->Picture().Width, 320) << n;

    // The same for the files of a folder.
    window_->EnterFileMode();
    // The thumbnail page stays the current one through the change of mode, so choosing the folder
    // fills its cells straight away, still at 150 %.
    ASSERT_TRUE(window_->TreePanel()->SelectFolder(folder_));
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsShown() == 12 && thumbs->CellsFilled() == 12; }));
    for (int n = 0; n < 12; ++n) EXPECT_EQ(thumbs->Cell(n)->Picture().Width, 320) << n;
    // Back at 100 % the small thumbnail is used again, so the source follows the cell size in both
    // directions and not just when it grows.
    window_->Menu("M100")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsShown() == 12 && thumbs->CellsFilled() == 12; }));
    EXPECT_EQ(thumbs->Cell(0)->Picture().Width, 141);
}

TEST_F(MainWindowTest, DownKeysLoadOnePictureAfterTheLast) {
    // Twelve pictures leave room: ten Down keys from row 0 end at row 10, one short of the last
    // row 11, so the expected index is not the result of being stopped at the end.
    CategoryWithPictures(QStringLiteral("X"), 12);
    ChooseCategory(QStringLiteral("X"));
    ASSERT_EQ(window_->ShownIndex(), 0);
    // The first picture's preview arrives from a worker; the count starts after it.
    ASSERT_TRUE(WaitUntil([&] { return !window_->PreviewPanel()->Preview()->IsEmpty(); }));
    QTableView* grid = window_->ListPanel()->Grid();
    grid->setFocus();
    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    QElapsedTimer gap;
    // The longest time from one key to the next, including the test's own wait. It decides below
    // whether the keys really came as a quick burst.
    qint64 longest = 0;
    for (int i = 0; i < 10; ++i) {
        gap.start();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::qWait(10);
        longest = std::max(longest, gap.elapsed());
    }
    // If the keys came too far apart, the deferred display may rightly have shown a picture in
    // between. The counts below would then fail without anything being wrong, so the test is
    // skipped.
    if (longest > 45) GTEST_SKIP() << "the machine was too busy to press keys 10 ms apart (" << longest << " ms)";
    // Checked right after the last key: nothing was shown during the burst or immediately after
    // it.
    EXPECT_EQ(shown.count(), 0);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }, 2000));
    // Waits on after the first signal, so that a second picture shown late would be counted as
    // well.
    QTest::qWait(200);
    ASSERT_EQ(shown.count(), 1);
    // The signal's first argument is the row: ten steps from row 0. It is compared with the record
    // below by id, so the row and the loaded record have to belong together.
    EXPECT_EQ(shown.first().first().toInt(), 10);
    EXPECT_EQ(window_->CurrentRecord().ID, window_->PictureList()[10].ID);
}

// Two pictures asked for back to back: the first one's preview, decoded on a
// worker, never replaces the second one's, and only the second counts as shown.
TEST_F(MainWindowTest, APreviewDecodedLateNeverReplacesTheNewerPicture) {
    CategoryWithPictures(QStringLiteral("X"), 3);
    ChooseCategory(QStringLiteral("X"));
    ASSERT_TRUE(WaitUntil([&] { return !window_->PreviewPanel()->Preview()->IsEmpty(); }));
    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    // The test lets no events run between the two calls, so the second request is already made by
    // the time a result of the first can be delivered.
    window_->ShowCurrentPicture(0);
    window_->ShowCurrentPicture(2);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
    // Gives the first picture's preview time to come in late; without this wait the count could be
    // taken before it had the chance to do harm.
    QTest::qWait(100);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.first().first().toInt(), 2);
    const int id = window_->PictureList()[2].ID;
    EXPECT_EQ(window_->CurrentRecord().ID, id);
    // The reference is read from the archive apart from the window, so the comparison is with the
    // preview stored for this id, byte by byte.
    TImageRecord expected;
    ASSERT_EQ(Modules().Images->Read().LoadImageRecord(expected.Record, id), 0);
    ASSERT_FALSE(expected.Vorschau.Picture.Empty());
    // A plain truth check on the comparison: on a failure EXPECT_EQ would try to print both
    // pictures' pixels.
    EXPECT_TRUE(window_->PreviewPanel()->Preview()->Picture().Data == expected.Vorschau.Picture.Data);
}

TEST_F(MainWindowTest, DisplayButtonsStoreTheFormatAcrossARestart) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    ChooseCategory(QStringLiteral("X"));
    const int id = window_->CurrentArchivePicture();
    ASSERT_GT(id, 0);
    window_->Menu("BGrau")->trigger();
    window_->Menu("BRechts")->trigger();
    // The format is one number: the display mode as it is plus 8 times the turn. Grey is 1 and a
    // turn to the right is 1, which gives 1 + 8 = 9. The second command must add its part without
    // losing the first.
    EXPECT_EQ(Modules().Images->Read().LoadFormat(id), 1 + 8 * 1);
    Restart();
    ChooseCategory(QStringLiteral("X"));
    ASSERT_EQ(window_->CurrentArchivePicture(), id);
    // After the restart the settings can only come from the stored number, so this checks taking
    // it apart as the line above the restart checked putting it together.
    const TShowSettings& s = window_->PreviewPanel()->Preview()->Settings();
    EXPECT_EQ(s.DisplayMode, TDisplayMode::Grey);
    EXPECT_EQ(s.Turn, TTurn::Right);
    // The preview shows the stored preview turned: higher than wide.
    ASSERT_TRUE(WaitUntil([&] { return !window_->PreviewPanel()->Preview()->IsEmpty(); }));
    // The stored pixels stay as they are, 320 wide and 240 high. The turn is applied when the
    // picture is displayed, so it is the result of DisplayedPicture that is higher than wide.
    const Bitmap24& shown = window_->PreviewPanel()->Preview()->Picture();
    EXPECT_GT(DisplayedPicture(shown, s).Height, DisplayedPicture(shown, s).Width);
}

// Changing the mode must forget the current picture, not just hide it. Otherwise a command given
// afterwards would still reach the archive record of a picture the user no longer sees.
TEST_F(MainWindowTest, CommandsDoNotActOnAPictureNoLongerShown) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    ChooseCategory(QStringLiteral("X"));
    const int id = window_->CurrentArchivePicture();
    ASSERT_GT(id, 0);
    window_->EnterFileMode();
    EXPECT_EQ(window_->CurrentRecord().ID, -1);
    EXPECT_EQ(window_->CurrentArchivePicture(), -1);
    window_->EnterDatabaseMode();
    // Database mode is back but no node has been chosen, so there is still no current picture. The
    // stored format of the earlier one must stay 0.
    window_->SetDisplayMode(1); // nothing shown: nothing stored
    EXPECT_EQ(Modules().Images->Read().LoadFormat(id), 0);
    // Answers a message should the refused save show one; an open message box would stop the test
    // here.
    ModalDriver driver;
    EXPECT_FALSE(window_->SaveCurrentPicture(archive_->Home().File("x.png")));
    EXPECT_FALSE(QFile::exists(archive_->Home().File("x.png")));
}

// The name's extension picks the format. Each file is read back, and since JPEG loses detail the
// check is on the size: 320 x 240 is the original picture.
TEST_F(MainWindowTest, SavesTheCurrentPictureInEachFormat) {
    CategoryWithPictures(QStringLiteral("X"), 1);
    ChooseCategory(QStringLiteral("X"));
    for (const char* ext : {"bmp", "jpg", "tif", "png"}) {
        const QString file = archive_->Home().File(QStringLiteral("gespeichert.") + ext);
        ASSERT_TRUE(window_->SaveCurrentPicture(file)) << ext;
        TOrvDIBImage back;
        ASSERT_EQ(back.LoadFromFile(file), 0) << ext;
        EXPECT_EQ(back.Width(), 320);
        EXPECT_EQ(back.Height(), 240);
    }
}

// The user types a name in the save dialog with some filter chosen: a known
// extension he typed decides the format, the filter only adds one to a name
// without it.
TEST_F(MainWindowTest, SaveDialogTakesTheTypedExtensionOverTheFilter) {
    CategoryWithPictures(QStringLiteral("X"), 1);
    ChooseCategory(QStringLiteral("X"));
    ASSERT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() > 0; }));
    // Each row gives the typed name, the chosen filter, the file that must result and its first
    // bytes. In "Rom.2024" the part after the dot is no known picture extension, so the filter's
    // is added behind it.
    const struct {
        const char* typed;
        const char* filter;
        const char* written;
        // The first bytes show which encoder wrote the file; the name alone would also be right if
        // the filter had decided the format.
        QByteArray magic;
    } cases[] = {
        {"a.jpg", "Bmp-Bild (*.bmp)", "a.jpg", "\xff\xd8"},
        {"b.PNG", "Jpg-Bild (*.jpg)", "b.PNG", "\x89PNG"},
        {"c.jpeg", "Png-Bild (*.png)", "c.jpeg", "\xff\xd8"},
        {"d.tif", "Bmp-Bild (*.bmp)", "d.tif", "II"},
        {"e.bmp", "Tif-Bild (*.tif)", "e.bmp", "BM"},
        {"f", "Png-Bild (*.png)", "f.png", "\x89PNG"},
        {"Rom.2024", "Jpg-Bild (*.jpg)", "Rom.2024.jpg", "\xff\xd8"},
    };
    // A folder of its own, empty at the start, so that the number of files can be counted after
    // each case.
    const QString dir = archive_->Home().Path() + QStringLiteral("gespeichert/");
    QDir().mkpath(dir);
    int files = 0;
    for (const auto& c : cases) {
        ModalDriver driver([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return;
            // The filter first: choosing one changes the extension of a name typed before.
            d->selectNameFilter(QString::fromUtf8(c.filter));
            d->setDirectory(dir);
            // The field is found by the object name it has inside Qt's own file dialog, so this
            // works with that dialog and not with one of the desktop.
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(c.typed));
            // accept is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs, with its handling of the
            // typed name.
            static_cast<QDialog*>(d)->accept(); // as "Speichern" does
        });
        window_->Menu("MSaveImage")->trigger();
        EXPECT_TRUE(driver.messages.isEmpty()) << c.typed << ": " << driver.messages.join('|').toStdString();
        QFile written(dir + QString::fromUtf8(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.typed << " gave no " << c.written;
        EXPECT_EQ(written.read(c.magic.size()), c.magic) << c.typed;
        // Each case adds exactly one file: 1 after the first, 7 after the last. A file written
        // under both names, or under the filter's extension, would raise the count.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), ++files) << c.typed; // and no other file
    }
}

// In the list Home and End go to the first and the last row; Return and a
// double-click show the row's picture full-screen.
TEST_F(MainWindowTest, ListKeysReachTheEndsAndOpenThePictureFullScreen) {
    CategoryWithPictures(QStringLiteral("X"), 6);
    ChooseCategory(QStringLiteral("X"));
    QTableView* grid = window_->ListPanel()->Grid();
    grid->setFocus();
    // In a plain Qt table Home and End move within the row. Leaving the first column first makes
    // sure the list really goes to the first and last row from anywhere.
    QTest::keyClick(grid, Qt::Key_Right); // a cell in another column than the first
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(grid->currentIndex().row(), 5);
    // The current row changes at once, the display follows a little later, so the row is compared
    // directly and the shown index is waited for.
    ASSERT_TRUE(WaitUntil([&] { return window_->ShownIndex() == 5; }));
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    ASSERT_TRUE(WaitUntil([&] { return window_->ShownIndex() == 0; }));

    int opened = -1;
    // The viewer is closed as soon as its index is noted, and only then does the key or click that
    // opened it return. That is why the index can be checked in the very next line.
    ModalDriver driver([&](QWidget* w) {
        if (auto* v = qobject_cast<TfrmVollbild*>(w)) {
            opened = v->CurrentIndex();
            v->close();
        }
    });
    // From row 0 two steps lead to row 2. Return follows without any wait, so the viewer has to
    // take the chosen row and not the picture the display has reached.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(opened, 2);
    // Reset, so that the result of Return cannot be taken for that of the double-click.
    opened = -1;
    const QRect cell = grid->visualRect(window_->ListPanel()->Model()->index(4, 1));
    // A double-click is a click followed by the second press.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 4);
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
}

// Each field gets a value that differs from the imported one, is stored, and is read again after a
// restart. The umlaut and the line break are there because text could be changed on its way into
// the archive and back.
TEST_F(MainWindowTest, UpdateRoundTripsTheDescription) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    ChooseCategory(QStringLiteral("X"));
    const int id = window_->CurrentArchivePicture();
    TInfoPanel* info = window_->InfoPanel();
    window_->LowerPages()->setCurrentWidget(info);
    EXPECT_EQ(info->FieldText(QStringLiteral("Bildbreite :")), QStringLiteral("320 Pixel"));
    info->TitelEdit()->setText(QStringLiteral("Am Strand"));
    // A name the archive does not know yet. Storing the description has to add it to the known
    // photographers, which the search in the box below confirms.
    info->FotografBox()->setEditText(QStringLiteral("Jörg Neu"));
    info->KommentarEdit()->setPlainText(QStringLiteral("Zeile eins\nZeile zwei"));
    info->QualitaetBox()->setCurrentIndex(3);
    info->BearbeitetButton()->setChecked(true);
    info->FavoritBox()->setChecked(true);
    ASSERT_TRUE(window_->UpdateDescription());
    // The picture list is a copy of what was read earlier, so the update has to change the row
    // there too; no new listing has taken place.
    EXPECT_EQ(window_->PictureList()[0].Titel, QStringLiteral("Am Strand"));
    EXPECT_GE(info->FotografBox()->findText(QStringLiteral("Jörg Neu")), 0);

    Restart();
    ChooseCategory(QStringLiteral("X"));
    ASSERT_EQ(window_->CurrentArchivePicture(), id);
    info = window_->InfoPanel();
    window_->LowerPages()->setCurrentWidget(info);
    EXPECT_EQ(info->TitelEdit()->text(), QStringLiteral("Am Strand"));
    EXPECT_EQ(info->FotografBox()->currentText(), QStringLiteral("Jörg Neu"));
    EXPECT_EQ(info->KommentarEdit()->toPlainText(), QStringLiteral("Zeile eins\nZeile zwei"));
    EXPECT_EQ(info->QualitaetBox()->currentIndex(), 3);
    EXPECT_TRUE(info->BearbeitetButton()->isChecked());
    EXPECT_TRUE(info->FavoritBox()->isChecked());
    // Back to "unbearbeitet", no favourite.
    info->UnbearbeitetButton()->setChecked(true);
    info->FavoritBox()->setChecked(false);
    ASSERT_TRUE(window_->UpdateDescription());
    tinfos stored;
    Modules().Images->Read().LoadImageDetails(id, stored);
    EXPECT_EQ(stored.Status, 0);
    EXPECT_FALSE(stored.Favorit);
}

// Each case makes one step after the title fail through a trigger: the
// comment, and the photographer changed to a name already known (a failure
// there must not pass for "name known").
struct FailingStep {
    // Becomes the last part of the test's name, so it has to consist of characters googletest
    // allows there: letters, digits and underscores, no blanks.
    const char* name;
    // The SQL that creates the trigger. It raises the exception E_TEST, which the test has to have
    // created and committed before.
    const char* trigger;
};

// Joins the window fixture with a parameter, so that the same test body runs once for each failing
// step, each time on a fresh archive.
class FailedUpdateTest : public MainWindowTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(FailedUpdateTest, LeavesNothingHalfWritten) {
    CategoryWithPictures(QStringLiteral("X"), 1);
    ChooseCategory(QStringLiteral("X"));
    const int id = window_->CurrentArchivePicture();
    {
        // Uses the modules' own connection. The block ends the transaction object before the
        // window starts to write.
        fb::Transaction tr(Modules().Haupt->Connection());
        tr.Start();
        // The exception and the photographer are committed first, because Firebird carries out
        // schema changes at the commit and the trigger refers to the exception. The photographer
        // is put in here so that the name is already known when the update looks it up.
        fb::Query(tr, "CREATE EXCEPTION E_TEST 'geht nicht'").Execute();
        fb::Query(tr, "INSERT INTO AUTOR (AUTHOR) VALUES ('Bekannt')").Execute();
        tr.Commit();
        tr.Start();
        fb::Query(tr, GetParam().trigger).Execute();
        tr.Commit();
    }
    // Read after the trigger is in place and before the update, as the state that has to be found
    // again afterwards.
    tinfos before;
    Modules().Images->Read().LoadImageDetails(id, before);
    TInfoPanel* info = window_->InfoPanel();
    window_->LowerPages()->setCurrentWidget(info);
    info->TitelEdit()->setText(QStringLiteral("Neuer Titel"));
    info->FotografBox()->setEditText(QStringLiteral("Bekannt"));
    info->KommentarEdit()->setPlainText(QStringLiteral("geht nicht"));
    ModalDriver driver;
    EXPECT_FALSE(window_->UpdateDescription());
    // One failure gives one message: the steps after the failed one must not report errors of
    // their own.
    EXPECT_EQ(driver.messages.size(), 1);
    tinfos stored;
    Modules().Images->Read().LoadImageDetails(id, stored);
    // The title is written before the step that fails, so an unchanged title shows that the work
    // already done was rolled back together with the rest.
    EXPECT_EQ(stored.Titel, before.Titel);
    EXPECT_EQ(stored.Autor, before.Autor);
    // The row in the window must not run ahead of the archive either: it takes the new title after
    // a successful update, not before.
    EXPECT_EQ(window_->PictureList()[0].Titel, before.Titel);
}

// The first trigger fails when the comment is written. The second lets the title pass and fails
// when the photographer's id changes. In SQL a comparison with a null id is neither true nor false
// and would not raise it, so the picture needs an author beforehand; the import gives it "Anna".
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedUpdateTest,
    ::testing::Values(
        FailingStep{"Comment", "CREATE TRIGGER T_TEST FOR KOMMENTARE BEFORE INSERT OR UPDATE AS BEGIN EXCEPTION E_TEST; END"},
        FailingStep{"KnownPhotographer", "CREATE TRIGGER T_TEST FOR BILDINFO BEFORE UPDATE AS BEGIN "
                                         "IF (NEW.AUTHORID <> OLD.AUTHORID) THEN EXCEPTION E_TEST; END"}),
    [](const ::testing::TestParamInfo<FailingStep>& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, EditedDescriptionIsOfferedForSavingBeforeThePictureChanges) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    // This spy is set up before the category is chosen, so the signal of the first picture cannot
    // be missed.
    QSignalSpy firstShown(window_.get(), &TfrmMain::PictureShown);
    ChooseCategory(QStringLiteral("X"));
    // The first picture's preview comes from a worker; arriving after the
    // spy below it would be taken for the second picture's.
    ASSERT_TRUE(WaitUntil([&] { return firstShown.count() == 1; }));
    const int first = window_->CurrentArchivePicture();
    window_->LowerPages()->setCurrentWidget(window_->InfoPanel());
    // Typed as key events: Qt tells a user's edit from a setText by the program, and this test is
    // about what the user has typed and not yet saved.
    QTest::keyClicks(window_->InfoPanel()->TitelEdit(), QStringLiteral(" bearbeitet"));
    ModalDriver driver;
    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    window_->ChooseRow(1);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() == 1; }));
    // Exactly one question, which the driver answers so that the text gets stored; the title
    // checked below would otherwise be the old one.
    EXPECT_EQ(driver.messages.size(), 1);
    tinfos stored;
    Modules().Images->Read().LoadImageDetails(first, stored);
    // Compared by its end, because the typed text is added to the title the import gave, and the
    // picture is now the one left and no longer the current one.
    EXPECT_TRUE(stored.Titel.endsWith(QStringLiteral(" bearbeitet"))) << stored.Titel.toStdString();
}

TEST_F(MainWindowTest, ModeSwitchTogglesTicksPagesAndTree) {
    QTabWidget* lower = window_->LowerPages();
    // A page is looked up by its caption and not by its number. The answer is also false when no
    // page has the caption, so the checks for a hidden page hold for a removed one as well.
    const auto pageVisible = [&](const QString& caption) {
        for (int i = 0; i < lower->count(); ++i)
            if (lower->tabText(i) == caption) return lower->isTabVisible(i);
        return false;
    };
    // The tree widget is the same in both modes; the mode changes what it contains. Items found in
    // one mode must be searched again in the other.
    QTreeWidget* tree = window_->TreePanel()->Tree();
    EXPECT_TRUE(window_->Menu("MDBModus")->isChecked());
    EXPECT_FALSE(window_->Menu("MDateiModus")->isChecked());
    EXPECT_TRUE(pageVisible(QStringLiteral("Technische Informationen")));
    EXPECT_NE(FindItem(tree, QStringLiteral("Rubriken")), nullptr);
    EXPECT_TRUE(window_->Menu("MSaveImage")->isEnabled());
    // isVisibleTo asks whether the button would be visible with the window shown, so the answer
    // depends on the button and what lies between the two, not on the state of the window on the
    // screen.
    EXPECT_FALSE(window_->PreviewPanel()->Button(QStringLiteral("BAddDB"))->isVisibleTo(window_.get()));

    window_->Menu("MDateiModus")->trigger();
    EXPECT_FALSE(window_->Menu("MDBModus")->isChecked());
    EXPECT_TRUE(window_->Menu("MDateiModus")->isChecked());
    EXPECT_FALSE(pageVisible(QStringLiteral("Technische Informationen")));
    EXPECT_FALSE(pageVisible(QStringLiteral("Bildinhalt")));
    EXPECT_EQ(FindItem(tree, QStringLiteral("Rubriken")), nullptr);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // In file mode the tree starts at the root of the file system, in place of the archive's
    // nodes.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("/"));
    EXPECT_FALSE(window_->Menu("MSaveImage")->isEnabled());
    EXPECT_TRUE(window_->PreviewPanel()->Button(QStringLiteral("BAddDB"))->isVisibleTo(window_.get()));
    EXPECT_FALSE(window_->PreviewPanel()->Button(QStringLiteral("BDeleteDB"))->isVisibleTo(window_.get()));

    // The way back has to restore all of it: the ticks, the hidden pages and the archive's nodes.
    window_->Menu("MDBModus")->trigger();
    EXPECT_TRUE(window_->Menu("MDBModus")->isChecked());
    EXPECT_TRUE(pageVisible(QStringLiteral("Bildinhalt")));
    EXPECT_NE(FindItem(tree, QStringLiteral("Rubriken")), nullptr);
}

// File mode lists a folder as the viewer does: by name as a file manager
// shows it, numbered in that order.
TEST_F(MainWindowTest, FileModeListsAFolderInTheViewersOrder) {
    // The names separate several orders: by plain character codes B2 would come first and b10
    // before any b2. Each round writes x00.jpg and renames it, which frees that name for the next
    // round.
    for (const char* name : {"b10.jpg", "B2.jpg", "a1.jpg", "b1.jpg"}) {
        WritePictures(folder_, 1, QStringLiteral("x"));
        ASSERT_TRUE(QFile::rename(folder_ + QStringLiteral("/x00.jpg"), folder_ + '/' + name));
    }
    window_->EnterFileMode(folder_);
    QStringList titles;
    // Number and name are joined in one text, so one comparison checks the order and the numbering
    // together.
    for (const TImageListe& row : window_->PictureList()) titles << QStringLiteral("%1 %2").arg(row.Index).arg(row.Titel);
    EXPECT_EQ(titles, (QStringList{"0 a1.jpg", "1 b1.jpg", "2 B2.jpg", "3 b10.jpg"}));
    std::vector<TImageListe> viewer;
    // The result is the position of the given file in the list. B2.jpg stands at 2: after a1 and
    // b1, and before b10 because 2 is less than 10.
    ASSERT_EQ(BuildImageList(folder_ + QStringLiteral("/B2.jpg"), viewer), 2);
    ASSERT_EQ(viewer.size(), window_->PictureList().size());
    for (std::size_t i = 0; i < viewer.size(); ++i) EXPECT_EQ(viewer[i].Pfad, window_->PictureList()[i].Pfad) << i;
}

// File mode starts in the folder last shown; without one (or when it is
// gone) in the user's picture folder, and without that in the home folder.
TEST_F(MainWindowTest, FileModeStartsInTheFolderLastShownElseInThePictureFolder) {
    // The environment belongs to the whole process and all window tests share it, so the old
    // values are kept here and put back at the end of the test.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // The path is cleaned because a node may hold it with a slash at the end; the expected folders
    // have none. No current node gives an empty text, which equals none of them.
    const auto shownFolder = [&] {
        const QTreeWidgetItem* item = window_->TreePanel()->Tree()->currentItem();
        return item ? QDir::cleanPath(NodeData(item).Text1) : QString();
    };
    // A start with no folder remembered (the window starts in file mode while it is made).
    const auto restartForgetting = [&] {
        // The remembered folder is a key in the settings file. It is taken out before the new
        // window is made, so that window finds none when it decides where to start.
        TIniFile(SettingsFile(QStringLiteral("orvsystem.ini"))).DeleteKey(QStringLiteral("DATEIMODUS"), QStringLiteral("ORDNER"));
        Restart();
    };
    // No picture folder configured or made: the home folder.
    restartForgetting();
    window_->EnterFileMode();
    EXPECT_EQ(shownFolder(), QDir::cleanPath(home.path()));

    const QString fotos = home.filePath(QStringLiteral("Fotos"));
    QDir().mkpath(fotos);
    WritePictures(fotos, 3);
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    // The desktop's file of user folders. The folder is given relative to $HOME, so the reader has
    // to replace that by the home folder set above.
    orvtest::WriteFileBytes(home.filePath(QStringLiteral(".config/user-dirs.dirs")),
                            "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    // A new window again, and the key removed again: the earlier steps have shown the home folder,
    // which would otherwise count as the folder last shown.
    restartForgetting();
    window_->EnterFileMode();
    EXPECT_EQ(shownFolder(), fotos);
    EXPECT_EQ(window_->PictureList().size(), 3u);

    // The folder shown last is where the next start begins, while it exists.
    ASSERT_TRUE(window_->TreePanel()->SelectFolder(folder_));
    // A plain Restart this time, without deleting the key, so the folder chosen above is still
    // remembered.
    Restart();
    window_->EnterFileMode();
    EXPECT_EQ(shownFolder(), folder_);
    // Leaves file mode before the folder is removed, so that entering it again has to decide
    // afresh. The remembered folder still stands in the settings but is gone from the disk, and
    // the picture folder takes its place.
    window_->EnterDatabaseMode();
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    window_->EnterFileMode();
    EXPECT_EQ(shownFolder(), fotos);

    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(MainWindowTest, FileModeShowsFilesAndClearsThePreviewForOneThatDoesNotDecode) {
    WritePictures(folder_, 1, QStringLiteral("a"));
    // The file begins like the JPEG files of the save test but has nothing that can be decoded.
    // The length is given explicitly: two bytes and ten characters make 12.
    orvtest::WriteFileBytes(folder_ + QStringLiteral("/b_kaputt.jpg"), QByteArray("\xff\xd8 kein JPEG", 12));
    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    // Opening a file switches to file mode and lists the whole folder, so the second file is in
    // the list without being asked for.
    ASSERT_TRUE(window_->OpenPicture(folder_ + QStringLiteral("/a00.jpg")));
    EXPECT_TRUE(window_->FileMode());
    ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1; }));
    // The row is looked up by name, so the test does not depend on the order of the list; with two
    // files the other row is 1 - a.
    const int a = window_->PictureList()[0].Titel == QStringLiteral("a00.jpg") ? 0 : 1;
    ASSERT_TRUE(WaitUntil([&] { return window_->ShownIndex() == a && !window_->PreviewPanel()->Preview()->IsEmpty(); }));
    // Its size shows in the list once it was shown.
    EXPECT_EQ(window_->PictureList()[a].Groesse, QStringLiteral("320 x 240"));
    shown.clear();
    window_->ChooseRow(1 - a);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1; }));
    // The signal comes for a file that cannot be shown as well. By then the preview must be empty:
    // the picture shown before would otherwise stand under the new file's name.
    EXPECT_TRUE(window_->PreviewPanel()->Preview()->IsEmpty());
    EXPECT_EQ(window_->PreviewPanel()->Title(), folder_ + QStringLiteral("/b_kaputt.jpg"));
}

// A folder from an old camera card: its name and one picture's name are
// Latin-1, not valid UTF-8. The folder opens in the tree, both pictures are
// listed with their cells filled, the Latin-1 one is shown and added, and
// orvctl reads the stored picture back.
TEST_F(MainWindowTest, FileModeReachesPicturesWhoseNamesAreNotUtf8) {
    const int category = Modules().Tree->InsertRubrikToDB(QStringLiteral("Karte"), -1);
    // Kept as bytes, because the folder's name is not valid UTF-8 and a normal conversion to a
    // QString would lose it. FileNameFromBytes gives the text form from which the program still
    // reaches the real file.
    const QByteArray card = QFile::encodeName(folder_) + "/Karte_\xD6";
    const orvtest::RawNamedFolder madeCard(card);
    WritePictures(FileNameFromBytes(card), 1, QStringLiteral("a"));
    Bitmap24 latin1;
    latin1.SetSize(200, 150);
    // 600 bytes are one row of 200 pixels at three bytes each. With all three colours equal each
    // row is a grey, getting lighter downwards. The size 200 x 150 tells this picture from the 320
    // x 240 one in the same folder.
    for (int y = 0; y < 150; ++y) std::fill_n(latin1.Row(y), 600, std::uint8_t(y));
    orvtest::WriteRawNamedFile(card + "/Urlaub_\xE4.jpg", EncodeJpeg(latin1, 90));
    const QString latin1Path = FileNameFromBytes(card + "/Urlaub_\xE4.jpg");

    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    ASSERT_TRUE(window_->OpenPicture(FileNameFromBytes(card + "/a00.jpg")));
    ASSERT_TRUE(window_->FileMode());
    ASSERT_EQ(window_->PictureList().size(), 2u);
    int at = -1;
    for (int i = 0; i < 2; ++i)
        if (window_->PictureList()[std::size_t(i)].Pfad == latin1Path) at = i;
    ASSERT_GE(at, 0);
    // The two forms of a name part here: the path keeps the real bytes reachable, while the title
    // and the tree's label show U+FFFD in place of the byte that is not UTF-8.
    EXPECT_EQ(window_->PictureList()[std::size_t(at)].Titel, QStringLiteral("Urlaub_\uFFFD.jpg"));
    EXPECT_EQ(window_->TreePanel()->Tree()->currentItem()->text(0), QStringLiteral("Karte_\uFFFD"));

    TThumbnailPage* thumbs = window_->ListPanel()->Thumbnails();
    window_->ListPanel()->setCurrentWidget(thumbs);
    ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsFilled() == 2; })) << thumbs->CellsFilled() << " of " << thumbs->CellsShown();
    for (int n = 0; n < 2; ++n) EXPECT_FALSE(thumbs->Cell(n)->IsEmpty()) << n;
    window_->ListPanel()->setCurrentWidget(window_->ListPanel()->Grid());

    shown.clear();
    window_->ChooseRow(at);
    // Waits for the row as well as for the signal, as another row's signal could come in after the
    // spy was cleared.
    ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1 && window_->ShownIndex() == at; }));
    ASSERT_TRUE(WaitUntil([&] { return !window_->PreviewPanel()->Preview()->IsEmpty(); }));
    EXPECT_EQ(window_->PictureList()[std::size_t(at)].Groesse, QStringLiteral("200 x 150"));
    EXPECT_EQ(window_->PreviewPanel()->Title(), DisplayFileName(latin1Path));
    // The panel's title above is for reading, this is for opening: commands that work on the file
    // need the path that leads to the real name.
    EXPECT_EQ(window_->CurrentFile(), latin1Path);

    ModalDriver driver([&](QWidget* w) {
        if (auto* d = qobject_cast<Tfaddimage*>(w)) {
            d->Categories()->Tree()->setCurrentItem(FindItem(d->Categories()->Tree(), QStringLiteral("Karte")));
            d->AuthorBox()->setEditText(QStringLiteral("Anna"));
            d->TitleChoice()->Second()->setChecked(true); // the file's name
            d->DateChoice()->Second()->setChecked(true);  // the file's date
            d->OkClick();
        }
    });
    // The path now goes to the add dialog and from there into the archive, so the name has to
    // survive one more pair of hands than in the display.
    window_->Menu("BAddDB")->trigger();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Bild wurde erfolgreich in der Datenbank aufgenommen")});
    EXPECT_EQ(window_->StatusText(4), QStringLiteral("1 Bilder in der DB"));

    // What orvctl reads from the archive once the window let go of it.
    const QString home = archive_->Home().Path();
    // The window is closed first because it uses the modules; after their release another process
    // can open the archive.
    window_.reset();
    ReleaseDataModules(); // the embedded archive is opened by one process at a time
    const orvtest::CtlRun list = orvtest::RunOrvctl({"list", QString::number(category)}, home);
    ASSERT_EQ(list.rc, 0) << list.err.toStdString();
    // One picture gives one line of five columns separated by tabs. The first is the picture's id,
    // which the next command needs, and the last is its size.
    const QStringList row = list.out.trimmed().split('\t');
    ASSERT_EQ(row.size(), 5) << list.out.toStdString();
    EXPECT_EQ(row[4], QStringLiteral("200 x 150"));
    const orvtest::CtlRun show = orvtest::RunOrvctl({"show", row[0]}, home);
    ASSERT_EQ(show.rc, 0) << show.err.toStdString();
    // The line breaks on both sides make it a match of a whole line, so a longer title would not
    // pass.
    EXPECT_TRUE(show.out.contains(QStringLiteral("\nTitel=Urlaub_\uFFFD.jpg\n"))) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("\nVorschau=200x150\n"))) << show.out.toStdString();
}

TEST_F(MainWindowTest, ImportDialogChecksItsFieldsInOrder) {
    Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    std::vector<TreeNode> categories;
    Modules().Tree->BuildRubrikenTree(categories);
    // The cases show the order of the checks: path, then type, then category. The second lacks
    // both type and category, and the warning has to name the type. The last one lacks nothing and
    // has to be accepted.
    struct Case {
        QString path, type;
        bool category;
        QString warning;
    } cases[] = {
        {"", "Alle Bilder", true, "Es muss ein Pfad ausgewählt werden"},
        {"/tmp/", "", false, "Es muss ein Dateityp ausgewählt werden"},
        {"/tmp/", "Alle Bilder", false, "Es muss eine Rubrik ausgewählt werden"},
        {"/tmp/", "Alle Bilder", true, ""},
    };
    for (const Case& c : cases) {
        TfImport dialog(categories, {QStringLiteral("Anna")});
        ModalDriver driver;
        dialog.PathEdit()->setText(c.path);
        // Made editable so that the type can be empty at all; by choosing from the list alone this
        // check could not be reached.
        dialog.TypeBox()->setEditable(true);
        dialog.TypeBox()->setEditText(c.type);
        if (c.category) dialog.Categories()->Tree()->setCurrentItem(FindItem(dialog.Categories()->Tree(), "X"));
        dialog.OkClick();
        EXPECT_EQ(dialog.LastWarning(), c.warning);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.warning.isEmpty());
    }
}

// The import dialog opens with the category chosen in the main window's
// tree; with any other node chosen it opens with none (also once the tree
// has the focus), and "Ok" asks for one. "Neue Rubrik" creates a category
// under the chosen one, chooses it, and the main window's tree shows it.
TEST_F(MainWindowTest, ImportDialogOpensWithTheTreesCategoryAndCreatesCategories) {
    const int a = Modules().Tree->InsertRubrikToDB(QStringLiteral("Reisen"), -1);
    Modules().Tree->InsertRubrikToDB(QStringLiteral("Alpen"), a);
    Modules().Tree->InsertRubrikToDB(QStringLiteral("Familie"), -1);
    window_->RebuildArchiveTree();
    QTreeWidget* tree = window_->TreePanel()->Tree();
    // Replaces the question for the new category's name, so no input box opens. A value in the
    // result stands for a confirmed input.
    window_->CategoryMenu()->Questions().Input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("Dolomiten"));
    };
    // An empty second text stands for "no category chosen". "Exportliste" and "Rubriken" are nodes
    // of the main tree but not categories.
    struct Case {
        QString node, chosen;
    } cases[] = {{"Alpen", "Alpen"}, {"Familie", "Familie"}, {"Exportliste", ""}, {"Rubriken", ""}};
    for (const Case& c : cases) {
        tree->setCurrentItem(FindItem(tree, c.node));
        // A text that no case expects: if the dialog does not open, the comparison fails and says
        // so.
        QString chosen = QStringLiteral("<nicht geöffnet>"), warning;
        ModalDriver driver([&](QWidget* w) {
            auto* d = qobject_cast<TfImport*>(w);
            if (!d) return;
            // A Qt item view that gets the focus without a current item makes its first one
            // current. That must not count as a choice, so the focus is given and its events are
            // run before the choice is read.
            d->Categories()->Tree()->setFocus();
            QApplication::processEvents();
            chosen = d->Categories()->Chosen();
            d->PathEdit()->setText(folder_ + '/');
            d->OkClick();
            warning = d->LastWarning();
            // Closes the dialog when Ok was refused. When Ok was accepted, the later result
            // replaces the accepted one, so no import starts from this test.
            d->reject();
        });
        window_->Menu("MImport")->trigger();
        EXPECT_EQ(chosen, c.chosen) << c.node.toStdString();
        EXPECT_EQ(warning, c.chosen.isEmpty() ? QStringLiteral("Es muss eine Rubrik ausgewählt werden") : QString())
            << c.node.toStdString();
    }

    tree->setCurrentItem(FindItem(tree, QStringLiteral("Alpen")));
    int created = 0;
    ModalDriver driver([&](QWidget* w) {
        auto* d = qobject_cast<TfImport*>(w);
        if (!d) return;
        ASSERT_TRUE(d->NewCategoryButton()->isVisible());
        QTest::mouseClick(d->NewCategoryButton(), Qt::LeftButton);
        // The id is taken from the dialog, to be compared with the node of the main window below:
        // both trees have to mean the same category, not just one of the same name.
        created = d->Categories()->ChosenId();
        EXPECT_EQ(d->Categories()->Chosen(), QStringLiteral("Dolomiten"));
        QTreeWidgetItem* item = FindItem(d->Categories()->Tree(), QStringLiteral("Dolomiten"));
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->parent(), nullptr);
        EXPECT_EQ(item->parent()->text(0), QStringLiteral("Alpen"));
        // The dialog is cancelled on purpose. The category is created when the button is clicked
        // and stays, whatever becomes of the import.
        d->reject();
    });
    window_->Menu("MImport")->trigger();
    ASSERT_GT(created, 0);
    // Searched before any rebuild, so the main window has to have added the node itself. The
    // rebuild further down then reads from the archive and shows that the category was stored.
    QTreeWidgetItem* shown = FindItem(tree, QStringLiteral("Dolomiten"));
    ASSERT_NE(shown, nullptr) << "the main window's tree lacks the new category";
    EXPECT_EQ(NodeData(shown).Code, created);
    EXPECT_EQ(shown->parent()->text(0), QStringLiteral("Alpen"));
    window_->RebuildArchiveTree();
    ASSERT_NE(FindItem(window_->TreePanel()->Tree(), QStringLiteral("Dolomiten")), nullptr) << "not in the archive";
}

// The import's folder chooser reaches a folder whose name is not valid UTF-8:
// the tree shows it readably and opens one level after the other, the path
// field shows it readably, and the import gets the folder itself, so its
// picture is imported. A path typed over it is taken as typed.
TEST_F(MainWindowTest, ImportFolderChooserReachesFoldersWhoseNamesAreNotUtf8) {
    Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    std::vector<TreeNode> categories;
    Modules().Tree->BuildRubrikenTree(categories);
    const orvtest::RawNamedFolder card(QFile::encodeName(folder_) + "/Karte_\xD6");
    WritePictures(FileNameFromBytes(card.Path()), 1, QStringLiteral("Urlaub"));
    const QString target = FileNameFromBytes(card.Path());

    TfImport dialog(categories, {QStringLiteral("Anna")});
    dialog.Categories()->Tree()->setCurrentItem(FindItem(dialog.Categories()->Tree(), "X"));
    QStringList shownOnTheWay;
    ModalDriver driver([&](QWidget* w) {
        if (auto* picker = qobject_cast<TfSelectPfad*>(w)) shownOnTheWay = PickFolder(picker, target);
    });
    QPushButton* pick = nullptr;
    // The button has no accessor, so it is found by its caption.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("...")) pick = b;
    ASSERT_NE(pick, nullptr);
    // The click returns when the chooser is closed again. The driver has walked the tree by then,
    // and the texts seen on the way are ready.
    pick->click();
    ASSERT_FALSE(shownOnTheWay.isEmpty()) << "the chooser offers no way from \"/\"";
    EXPECT_EQ(shownOnTheWay.last(), QStringLiteral("Karte_\uFFFD"));
    // The field's text cannot be turned back into the folder's real name. The dialog therefore has
    // to keep the chosen path beside it, and the settings below have to return that one.
    EXPECT_EQ(dialog.PathEdit()->text(), DisplayFileName(target) + '/');
    const TImportSettings s = dialog.Settings();
    EXPECT_EQ(s.Pfad, target + '/');
    EXPECT_EQ(RunImport(*Modules().Images, s).Hinzugefuegt(), 1);

    // Text typed later replaces the path that was chosen; a dialog that went on using the kept one
    // would import from the wrong folder.
    dialog.PathEdit()->setText(QStringLiteral("/anderswo/"));
    EXPECT_EQ(dialog.Settings().Pfad, QStringLiteral("/anderswo/"));
}

// The "..." buttons of the backup, the restore and the export open the
// program's folder chooser, which reaches folders whose names are not valid
// UTF-8; the runs then write into and read from those very folders.
TEST_F(MainWindowTest, BackupRestoreAndExportChooseFoldersWhoseNamesAreNotUtf8) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    ChooseCategory(QStringLiteral("X"));
    // Filled directly, without the menu command. The export at the end of the test needs something
    // to export and has to leave the list empty.
    for (const TImageListe& e : window_->PictureList()) Globals().Exportliste->push_back(e);
    const orvtest::RawNamedFolder set(QFile::encodeName(folder_) + "/Sicherung_\xD6");
    const orvtest::RawNamedFolder exported(QFile::encodeName(folder_) + "/Export_\xE9");
    const QString setFolder = FileNameFromBytes(set.Path()) + '/';
    const QString exportFolder = FileNameFromBytes(exported.Path()) + '/';
    // The handler reads the folder to pick from here, so each case has to set it before its
    // command is triggered.
    QString target;
    QStringList opened;
    // A "..." is clicked after the handler has returned, so that the chooser
    // it opens is answered too; the dialog then shows the folder and goes on.
    const auto later = [](QAbstractButton* b) { QTimer::singleShot(0, b, [b] { b->click(); }); };
    // The same dialog comes by more than once: at first its folder field is empty and "..." is
    // clicked, later the field is filled and the run is started. The progress window is closed
    // once it has finished.
    ModalDriver driver([&](QWidget* w) {
        opened << w->metaObject()->className();
        if (auto* picker = qobject_cast<TfSelectPfad*>(w)) {
            PickFolder(picker, target);
        } else if (auto* b = qobject_cast<TfrmBackup*>(w)) {
            if (b->EBackupDir->text().isEmpty()) return later(b->BBackupDir);
            b->EName->setText(QStringLiteral("Urlaub"));
            b->BOk->click();
        } else if (auto* r = qobject_cast<TfrmRestore*>(w)) {
            if (r->EBackupDir->text().isEmpty()) return later(r->BBackupDir);
            r->BOk->click();
        } else if (auto* run = qobject_cast<Tfbackupstat*>(w)) {
            if (run->Finished()) run->BSchliessen->click();
        } else if (auto* e = qobject_cast<Tfexport*>(w)) {
            if (e->PfadEdit()->text().isEmpty()) {
                for (QPushButton* p : e->findChildren<QPushButton*>())
                    if (p->text() == QStringLiteral("...")) return later(p);
            }
            e->BStartClick();
        }
    });
    // The restore comes after the backup because it reads the set the backup has written into the
    // same folder.
    struct Case {
        const char* command;
        QString folder;
        QString dialog;
    } cases[] = {
        {"MBackupKom", setFolder, "orv::TfrmBackup"},
        {"MRestoreData", setFolder, "orv::TfrmRestore"},
        {"MExport", exportFolder, "orv::Tfexport"},
    };
    for (const Case& c : cases) {
        target = c.folder;
        opened.clear();
        window_->Menu(c.command)->trigger();
        // The first two entries are the command's own dialog and then the program's folder
        // chooser. What follows are repeated visits and progress windows, whose number depends on
        // timing.
        EXPECT_EQ(opened.mid(0, 2), (QStringList{c.dialog, QStringLiteral("orv::TfSelectPfad")})) << c.command;
    }
    EXPECT_TRUE(FileStatusOf(setFolder + QStringLiteral("backup1.tar")).Regular);
    EXPECT_TRUE(FileStatusOf(setFolder + QStringLiteral("backup.ini")).Regular);
    std::vector<TFolderEntry> files;
    ASSERT_TRUE(ListFolder(exportFolder, files));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(Globals().Exportliste->empty());
    // The backup went through without a message, the restore found both
    // pictures present, the export gave its summary.
    ASSERT_EQ(driver.messages.size(), 1) << driver.messages.join('|').toStdString();
    EXPECT_EQ(driver.messages[0], QStringLiteral("2 Bilder wurden nach %1 exportiert.").arg(DisplayFileName(exportFolder)));
}

// The progress window is used directly, without the import dialog before it. Run returns when the
// import has ended, so the message and the button can be checked at once.
TEST_F(MainWindowTest, ImportOfAMissingFolderTellsWhy) {
    TImportSettings s;
    s.Pfad = QStringLiteral("/nonexistent/ordner/");
    s.RubrikID = Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    TfStatus status(*Modules().Images, s);
    ModalDriver driver;
    status.Run();
    ASSERT_EQ(driver.messages.size(), 1);
    // The message has to name the folder; that the import failed would not help the user find the
    // mistake.
    EXPECT_TRUE(driver.messages.first().contains(QStringLiteral("/nonexistent/ordner"))) << driver.messages.first().toStdString();
    EXPECT_TRUE(status.CloseButton()->isEnabled());
}

// "Abbrechen" in the import's progress window ends the run before its next
// picture: the pictures added stay in the archive, the window says how far
// it came and can be closed.
TEST_F(MainWindowTest, ImportStatusAbbrechenStopsAtTheNextPictureKeepingWhatIsDone) {
    WritePictures(folder_, 12);
    TImportSettings s;
    s.Pfad = folder_ + '/';
    s.RubrikID = Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    s.Autor = QStringLiteral("Anna");
    TfStatus status(*Modules().Images, s);
    ModalDriver driver;
    EXPECT_FALSE(status.CancelButton()->isEnabled());
    // Clicked with the mouse once the third picture is in.
    QTimer clicker;
    // The timer has an interval of 0, so it gets its turn whenever the run lets events through. It
    // does nothing until three pictures are in, and nothing while the button is disabled.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (status.Gauge()->value() < 3 || !status.CancelButton()->isEnabled()) return;
        QTest::mouseClick(status.CancelButton(), Qt::LeftButton);
    });
    clicker.start(0);
    status.show();
    // "Not running" is also true before the run has started. The label is empty until there is a
    // result to tell, so the two together mean that the run is over.
    ASSERT_TRUE(WaitUntil([&] { return !status.Running() && !status.Label()->text().isEmpty(); }));
    clicker.stop();
    const TImportResult& r = status.Result();
    EXPECT_TRUE(r.Beendet);
    EXPECT_EQ(r.Anzahl, 12);
    // The click comes when the gauge stands at 3, and the run checks for it before the fourth
    // picture. So 3 of 12 are done, and the same 3 are in the archive below.
    EXPECT_EQ(r.Bearbeitet, 3);
    EXPECT_EQ(r.Hinzugefuegt(), 3);
    EXPECT_EQ(Modules().Images->Lists().GetBilderCount(), 3);
    EXPECT_EQ(status.Label()->text(), QStringLiteral("Abgebrochen: 3 von 12 Bildern hinzugefügt"));
    EXPECT_FALSE(status.CancelButton()->isEnabled());
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
    EXPECT_TRUE(status.isVisible());
    status.CloseButton()->click();
    EXPECT_FALSE(status.isVisible());

    // The next run is not stopped by the earlier click.
    s.Filter = QStringLiteral("bild1*");
    TfStatus again(*Modules().Images, s);
    again.Run();
    EXPECT_FALSE(again.Result().Beendet);
    EXPECT_EQ(again.Result().Hinzugefuegt(), 2);
}

// The files the import could not add are listed in its window with the reason.
TEST_F(MainWindowTest, ImportStatusListsTheFilesThatFailedAndWhy) {
    WritePictures(folder_, 2);
    orvtest::WriteFileBytes(folder_ + QStringLiteral("/kaputt.jpg"), "kein Bild");
    // A folder whose name looks like a picture file. It passes a filter by name and has to fail
    // with a reason of its own instead of stopping the run.
    QDir().mkpath(folder_ + QStringLiteral("/ordner.jpg"));
    TImportSettings s;
    s.Pfad = folder_ + '/';
    s.RubrikID = Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    s.Autor = QStringLiteral("Anna");
    TfStatus status(*Modules().Images, s);
    ModalDriver driver;
    status.show();
    ASSERT_TRUE(WaitUntil([&] { return !status.Running() && !status.Label()->text().isEmpty(); }));
    // One message for the whole run with the number of failures; the single files and their
    // reasons are left to the list in the window.
    EXPECT_EQ(driver.messages, QStringList{ImportFailureText(2)});
    QListWidget* list = status.FailureList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    // Sorted, so the test does not depend on the order of the failures. "kaputt.jpg" then comes
    // before "ordner.jpg", the order in which the loop below takes the lines.
    lines.sort();
    for (const QString& name : {QStringLiteral("kaputt.jpg"), QStringLiteral("ordner.jpg")}) {
        const QString line = lines.takeFirst();
        EXPECT_TRUE(line.startsWith(folder_ + '/' + name + QStringLiteral(": "))) << line.toStdString();
        // The wording of the reason is left open. That the line is longer than the path and the
        // colon shows that there is one.
        EXPECT_GT(line.size(), (folder_ + '/' + name + QStringLiteral(": ")).size()) << "no reason: " << line.toStdString();
    }
    EXPECT_EQ(Modules().Images->Lists().GetBilderCount(), 2);
}

TEST_F(MainWindowTest, DeletingTheCurrentPictureShowsTheNextAndCountsAgain) {
    CategoryWithPictures(QStringLiteral("X"), 3);
    ChooseCategory(QStringLiteral("X"));
    // Noted before the deletion, because the list is shorter afterwards and its second picture has
    // moved up to the first place.
    const int second = window_->PictureList()[1].ID;
    ModalDriver driver;
    window_->Menu("BDeleteDB")->trigger();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Soll das Bild wirklich gelöscht werden?")});
    EXPECT_EQ(window_->PictureList().size(), 2u);
    EXPECT_EQ(window_->CurrentArchivePicture(), second);
    EXPECT_EQ(window_->StatusText(4), QStringLiteral("2 Bilder in der DB"));
}

TEST_F(MainWindowTest, OptionenAndUeberOpenTheirDialogs) {
    QStringList opened;
    // The class name is recorded before the dialog is closed, and each dialog has to be closed for
    // the next command to be reached. Qt gives the name with its namespace.
    ModalDriver driver([&](QWidget* w) {
        opened << w->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    for (const char* name : {"MOption", "MInfo"}) {
        ASSERT_TRUE(window_->Menu(name)->isEnabled()) << name;
        window_->Menu(name)->trigger();
    }
    EXPECT_EQ(opened, (QStringList{"orv::Tfoptionen", "orv::Tfabout"}));
}

// An export run from the main window ends with its summary and leaves the
// "Exportliste" node, when it is shown, listing what is left: nothing.
TEST_F(MainWindowTest, ExportRefreshesTheExportListNode) {
    CategoryWithPictures(QStringLiteral("X"), 2);
    ChooseCategory(QStringLiteral("X"));
    // The list holds rows of its own, so the pictures can be put in directly from the window's
    // current list.
    for (const TImageListe& e : window_->PictureList()) Globals().Exportliste->push_back(e);
    QTreeWidget* tree = window_->TreePanel()->Tree();
    // The node is made current before the export: the question is whether a list already on
    // display follows the change.
    tree->setCurrentItem(FindItem(tree, QStringLiteral("Exportliste")));
    ASSERT_EQ(window_->PictureList().size(), 2u);
    const QString target = archive_->Home().Path() + QStringLiteral("export/");
    QDir().mkpath(target);
    ModalDriver driver([&](QWidget* w) {
        auto* e = qobject_cast<Tfexport*>(w);
        if (!e) return;
        e->PfadEdit()->setText(target);
        e->BStartClick();
    });
    window_->Menu("MExport")->trigger();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("2 Bilder wurden nach %1 exportiert.").arg(target)});
    EXPECT_TRUE(Globals().Exportliste->empty());
    // The list and the table's model are both checked, since a table that was not told of the
    // change would still show the old rows.
    EXPECT_TRUE(window_->PictureList().empty());
    EXPECT_EQ(window_->ListPanel()->Model()->rowCount(), 0);
}

// The export list keeps copies of the rows it was given: a tree click that
// refills the picture list leaves it intact, and a deleted picture leaves it.
TEST_F(MainWindowTest, ExportListKeepsCopiesAndLosesDeletedPictures) {
    CategoryWithPictures(QStringLiteral("X"), 3);
    CategoryWithPictures(QStringLiteral("Y"), 1);
    ChooseCategory(QStringLiteral("X"));
    const int first = window_->PictureList()[0].ID;
    // Kept as a copy of its own: the window's list is filled again below, and a reference into it
    // would not survive that.
    const QString title = window_->PictureList()[0].Titel;
    ASSERT_NE(Globals().Exportliste, nullptr);
    {
        // The block ends this driver before another is made, so each step has its own messages.
        ModalDriver driver;
        window_->Menu("BExportliste")->trigger();
        EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Das Bild wurde zur Exportliste hinzugefügt")});
    }
    ChooseCategory(QStringLiteral("Y"));
    ASSERT_EQ(Globals().Exportliste->size(), 1u);
    EXPECT_EQ((*Globals().Exportliste)[0].ID, first);
    EXPECT_EQ((*Globals().Exportliste)[0].Titel, title);

    ChooseCategory(QStringLiteral("X"));
    // Fatal, since the deletion below acts on the current picture and must hit the one that is in
    // the export list.
    ASSERT_EQ(window_->CurrentArchivePicture(), first);
    {
        ModalDriver driver;
        window_->Menu("BDeleteDB")->trigger();
    }
    EXPECT_TRUE(Globals().Exportliste->empty());

    QStringList opened;
    ModalDriver driver([&](QWidget* w) {
        opened << w->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    // The command stays available with an empty export list; its dialog opens and is cancelled
    // here.
    ASSERT_TRUE(window_->Menu("MExport")->isEnabled());
    window_->Menu("MExport")->trigger();
    EXPECT_EQ(opened, QStringList{"orv::Tfexport"});
}

TEST_F(MainWindowTest, TheShownFileIsAddedToTheArchive) {
    Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    WritePictures(folder_, 1, QStringLiteral("neu"));
    QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
    ASSERT_TRUE(window_->OpenPicture(folder_ + QStringLiteral("/neu00.jpg")));
    // Waits for the file to be the current one as well as for the signal, because the add command
    // works on the current file.
    ASSERT_TRUE(WaitUntil([&] { return shown.count() >= 1 && !window_->CurrentFile().isEmpty(); }));
    ModalDriver driver([&](QWidget* w) {
        if (auto* d = qobject_cast<Tfaddimage*>(w)) {
            d->Categories()->Tree()->setCurrentItem(FindItem(d->Categories()->Tree(), QStringLiteral("X")));
            d->AuthorBox()->setEditText(QStringLiteral("Anna"));
            d->OkClick();
        }
    });
    window_->Menu("BAddDB")->trigger();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Bild wurde erfolgreich in der Datenbank aufgenommen")});
    EXPECT_EQ(window_->StatusText(4), QStringLiteral("1 Bilder in der DB"));
}

// Each handler of the main window runs under its own error-log code: a
// failure made to happen in it is logged with that code, and the window goes
// on with the next one.
TEST_F(MainWindowTest, EachHandlerLogsItsFailureUnderItsOwnCode) {
    CategoryWithPictures(QStringLiteral("Viele"), 45);
    ChooseCategory(QStringLiteral("Viele"));
    TListPanel* lists = window_->ListPanel();
    QTableView* grid = lists->Grid();
    TThumbnailPage* thumbs = lists->Thumbnails();
    QTabWidget* lower = window_->LowerPages();
    QTreeWidget* tree = window_->TreePanel()->Tree();
    const auto choose = [&](const char* node) { tree->setCurrentItem(FindItem(tree, QString::fromUtf8(node))); };
    const auto paging = [&](const char* button) { thumbs->findChild<QPushButton*>(button)->click(); };
    // Smaller than before by a fixed step, so each call really changes the size and brings a
    // resize event.
    const auto resize = [&](QWidget* w) { w->resize(w->width() - 30, w->height() - 10); };
    // A known starting point for most cases. It goes by way of "Exportliste" because choosing the
    // node that is already current changes nothing and would list nothing.
    const auto listPage = [&] {
        window_->EnterDatabaseMode();
        lower->setCurrentIndex(0);
        lists->setCurrentWidget(grid);
        choose("Exportliste");
        choose("Viele");
        ASSERT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() > 0; }))
            << window_->PictureList().size() << " rows, shown " << window_->ShownIndex() << " record "
            << window_->CurrentRecord().ID;
    };
    const auto thumbnailPage = [&] {
        listPage();
        lists->setCurrentWidget(thumbs);
        // The area's width is set through the page's, as in the paging test, so that 45 pictures
        // do not fit on one page.
        thumbs->resize(1000 + (thumbs->width() - thumbs->findChild<QWidget*>("PThumbnails")->width()), 900);
        // Whatever the window's layout leaves the page: more than one page to step through.
        ASSERT_TRUE(WaitUntil([&] {
            return thumbs->Geometry().Columns > 0 && !thumbs->PageText().endsWith(QStringLiteral(" von 1"));
        })) << thumbs->PageText().toStdString();
    };
    // setUp runs before the failure is armed and run after it. Whatever a case needs beforehand
    // belongs into setUp, otherwise the preparation could use up the failure.
    struct Case {
        std::uint16_t code;
        const char* handler;
        std::function<void()> setUp, run;
    } cases[] = {
        {2004, "resize", listPage, [&] { resize(window_.get()); }},
        {2500, "column widths", listPage, [&] { resize(window_.get()); }},
        {2502, "layout of Vorschau", listPage, [&] { resize(window_.get()); }},
        {2007, "Dateimodus", listPage, [&] { window_->Menu("MDateiModus")->trigger(); }},
        {2030, "entering file mode", listPage, [&] { window_->Menu("MDateiModus")->trigger(); }},
        {2503, "layout of Bildinformationen", listPage, [&] { window_->EnterFileMode(); }},
        {2504, "layout of Bildinhalt", listPage, [&] { window_->EnterFileMode(); }},
        {2505, "layout of Technische Informationen", listPage, [&] { window_->EnterFileMode(); }},
        {2506, "title reset", listPage, [&] { window_->EnterFileMode(); }},
        {2008, "Datenbankmodus", [&] { window_->EnterFileMode(); }, [&] { window_->Menu("MDBModus")->trigger(); }},
        {2029, "entering database mode", [&] { window_->EnterFileMode(); }, [&] { window_->EnterDatabaseMode(); }},
        {2032, "showing the export list", listPage, [&] { choose("Exportliste"); }},
        {2507, "list reset", listPage, [&] { choose("Exportliste"); }},
        {2508, "list page fill", [&] { listPage(); choose("Exportliste"); }, [&] { choose("Viele"); }},
        {2010, "grid click", listPage,
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 1)).center()); }},
        {2012, "grid key", listPage, [&] { QTest::keyClick(grid, Qt::Key_Down); }},
        {2014, "grid wheel", listPage, [&] {
             // One notch of a wheel turned towards the user: Qt counts in eighths of a degree, and
             // 15 degrees give 120. The event is sent to the viewport, which is where a real one
             // would arrive.
             const QPointF at = grid->viewport()->rect().center();
             QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(grid->viewport(), &wheel);
         }},
        {2511, "title label", listPage, [&] { window_->ShowCurrentPicture(1); }},
        {2026, "preview building", listPage, [&] { window_->ShowCurrentPicture(2); }},
        {2028, "picture keyword tree", listPage, [&] { lower->setCurrentIndex(2); }},
        {2021, "Vollbildmodus", listPage, [&] { window_->Menu("MVollbild")->trigger(); }},
        {2501, "layout of Thumbnails", thumbnailPage, [&] { thumbs->resize(thumbs->width() + 400, 900); }},
        {2524, "Nächste Thumbnailseite", thumbnailPage, [&] { paging("BNextThumb"); }},
        {2527, "Letzte Thumbnailseite", thumbnailPage, [&] { paging("BLastThumb"); }},
        {2525, "Vorherrige Thumbnailseite", [&] { thumbnailPage(); paging("BNextThumb"); }, [&] { paging("BPrevThumb"); }},
        {2526, "Erste Thumbnailseite", [&] { thumbnailPage(); paging("BNextThumb"); }, [&] { paging("BFirstThumb"); }},
        {2001, "destruction", [] {}, [&] { window_.reset(); }},
    };
    // A window a handler opens because it ran under another code is closed again.
    QTimer closer;
    // While a case waits for its code, a viewer or dialog opened by the command would block the
    // test in its own event loop. The timer runs inside that loop too and closes it.
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmVollbild*>(w) && w->isVisible()) w->close();
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start(50);
    // The order is fixed at one point: the case for destruction is last, because the window is
    // gone after it and the others need it.
    for (const Case& c : cases) {
        c.setUp();
        failtest::FailNextAt(c.code);
        c.run();
        // The armed code returns to 0 when the failure has happened. If it is still set after two
        // seconds, the handler did not run or runs under another code.
        EXPECT_TRUE(WaitUntil([] { return failtest::Armed() == 0; }, 2000)) << c.handler << " did not run under " << c.code;
        // Disarmed in any case, so that a failure that was not used cannot strike in the next case
        // and blame the wrong handler.
        failtest::FailNextAt(0);
    }
    // Read once at the end: the log has to hold a line for each code, which also shows that
    // logging went on after the earlier failures.
    const QString log = orvtest::ReadFileText(archive_->Home().File("orverror.log"));
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QStringLiteral(" : 2 - %1 - ").arg(c.code))) << c.handler;
}

// "Vollbildmodus" opens the viewer on the row chosen, even before the
// display has followed it.
// "Bild bearbeiten" opens the editor modally with the full picture on display:
// an archive picture titled "Bild" and its number, a file by its path; the
// editor writes nothing into the archive.
TEST_F(MainWindowTest, EditingOpensTheShownPictureInTheEditor) {
    // What the editor showed, copied out before it is closed, since the editor's objects may be
    // gone once the command has returned. An untouched Seen has 0 tabs and no title.
    struct Seen {
        QString title, tip;
        int width = 0, height = 0, tabs = 0;
    };
    auto edit = [&] {
        Seen seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The editor counts as ready when it has one tab and no load is pending. Before that
            // its picture is not there to be measured.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* e = qobject_cast<TfrmEditPicture*>(w); e && e->isVisible() && e->TabCount() == 1 &&
                                                                   e->PendingLoads() == 0) {
                    // Commands still under way are finished before the picture is read, so the
                    // size is that of a settled state.
                    e->FinishCommands();
                    auto* tabs = e->findChild<QTabWidget*>(QStringLiteral("PIMages"));
                    seen = {tabs->tabText(0), tabs->tabToolTip(0), e->CurrentWorkImage()->Work()->Composite().Width,
                            e->CurrentWorkImage()->Work()->Composite().Height, e->TabCount()};
                    e->close();
                }
        });
        // Started before the command, because the editor is modal: the trigger returns after the
        // editor has been closed, and that is done by this timer.
        poll.start(10);
        window_->Menu("MEditPicture")->trigger();
        return seen;
    };
    CategoryWithPictures(QStringLiteral("X"), 1);
    ChooseCategory(QStringLiteral("X"));
    ASSERT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() > 0; }));
    const int id = window_->CurrentArchivePicture();
    const Seen archive = edit();
    EXPECT_EQ(archive.title, QStringLiteral("Bild%1").arg(id));
    EXPECT_EQ(archive.width, 320); // the original, not the stored preview
    EXPECT_EQ(archive.height, 240);

    WritePictures(folder_, 2, QStringLiteral("datei"));
    const QString file = folder_ + QStringLiteral("/datei00.jpg");
    ASSERT_TRUE(window_->OpenPicture(file));
    ASSERT_TRUE(WaitUntil([&] { return !window_->CurrentFile().isEmpty(); }));
    // A start file of the main window is not opened again by each editor.
    const QStringList started = StartArguments();
    // A start file is put into the program's arguments as if it had been started with one. The
    // list belongs to the whole process, so the old one is put back as soon as the editor is
    // closed.
    StartArguments() = {QStringLiteral("-fimage"), folder_ + QStringLiteral("/datei01.jpg")};
    const Seen shown = edit();
    StartArguments() = started;
    EXPECT_EQ(shown.tabs, 1); // only the picture handed over
    EXPECT_EQ(shown.title, QStringLiteral("datei00.jpg"));
    EXPECT_EQ(shown.tip, file);
}

TEST_F(MainWindowTest, FullScreenStartsAtTheChosenRow) {
    CategoryWithPictures(QStringLiteral("X"), 4);
    ChooseCategory(QStringLiteral("X"));
    ASSERT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() > 0; }));
    int opened = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TfrmVollbild*>(w); v && v->isVisible()) {
                opened = v->CurrentIndex();
                v->close();
            }
    });
    poll.start(10);
    window_->ChooseRow(2);
    // The test rests on this: row 2 is chosen while the display is still at row 0. Were they equal
    // already, the index checked below would not tell which one the viewer has taken.
    ASSERT_EQ(window_->ShownIndex(), 0);
    window_->Menu("MVollbild")->trigger();
    EXPECT_EQ(opened, 2);
}

// Without a database the command to add the shown file stays in sight, disabled.
TEST_F(MainWindowTest, WithoutADatabaseAddingTheFileIsShownDisabled) {
    // Three states are told apart: the add button is visible but disabled, while the delete
    // button, which belongs to the archive, is not visible in file mode at all.
    window_->DisableDatabaseFunctions();
    window_->EnterFileMode();
    QToolButton* add = window_->PreviewPanel()->Button(QStringLiteral("BAddDB"));
    EXPECT_TRUE(add->isVisibleTo(window_.get()));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(window_->PreviewPanel()->Button(QStringLiteral("BDeleteDB"))->isVisibleTo(window_.get()));
}

// The import dialogs' handlers, each under its own error-log code.
TEST_F(MainWindowTest, EachImportDialogHandlerLogsItsFailureUnderItsOwnCode) {
    Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    std::vector<TreeNode> categories;
    Modules().Tree->BuildRubrikenTree(categories);
    const QStringList authors{QStringLiteral("Anna")};
    WritePictures(folder_, 1);
    const QString file = folder_ + QStringLiteral("/bild00.jpg");
    TImportSettings settings;
    settings.Pfad = folder_ + '/';
    settings.Filter = QStringLiteral("*");
    // The result is empty if no button has the caption. The cast gives both return statements the
    // same type, which the lambda needs to work out its own.
    const auto button = [](QWidget* w, const char* caption) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(caption)) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    const auto chooseFirst = [](QTreeWidget* tree) { tree->setCurrentItem(tree->topLevelItem(0)); };
    // These dialogs live through all the cases, which therefore build on each other: a dialog is
    // shown first, then a node is chosen in it, then its buttons are clicked. Reordering the cases
    // changes what they test.
    TfSelectPfad picker;
    TfImport import(categories, authors);
    Tfaddimage add(*Modules().Images, file, categories, authors);
    TfStatus status(*Modules().Images, settings);
    QTimer closer; // a dialog a handler opens because it ran under another code is closed again
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start(50);
    struct Case {
        // The creation cases make a dialog of their own inside the call, since the shared ones
        // above were created before a failure was armed.
        std::uint16_t code;
        const char* handler;
        std::function<void()> run;
    } cases[] = {
        {3325, "TfSelectPfad creation", [] { TfSelectPfad other; }},
        {3326, "TfSelectPfad opening", [&] { picker.show(); }},
        {3329, "TfSelectPfad folder choice", [&] { chooseFirst(picker.Folders()); }},
        {3327, "TfSelectPfad Ok", [&] { picker.OkButton()->click(); }},
        {3328, "TfSelectPfad Abbrechen", [&] { button(&picker, "Abbrechen")->click(); }},
        {3315, "TfImport creation", [&] { TfImport other(categories, authors); }},
        {3318, "TfImport opening", [&] { import.show(); }},
        {3319, "TfImport category choice", [&] { chooseFirst(import.Categories()->Tree()); }},
        {3320, "TfImport ...", [&] { button(&import, "...")->click(); }},
        {3317, "TfImport Ok", [&] { import.OkClick(); }},
        {3302, "Tfaddimage creation", [&] { Tfaddimage other(*Modules().Images, file, categories, authors); }},
        {3303, "Tfaddimage opening", [&] { add.show(); }},
        {3304, "Tfaddimage category choice", [&] { chooseFirst(add.Categories()->Tree()); }},
        {3305, "Tfaddimage Abbrechen", [&] { button(&add, "Abbrechen")->click(); }},
        {3306, "Tfaddimage Ok", [&] { add.OkClick(); }},
        {3312, "TfStatus creation", [&] { TfStatus other(*Modules().Images, settings); }},
        {3313, "TfStatus run", [&] { status.show(); }},
    };
    for (const Case& c : cases) {
        failtest::FailNextAt(c.code);
        c.run();
        // As in the test for the main window, a return to 0 is the sign that the failure was
        // raised under the expected code.
        EXPECT_TRUE(WaitUntil([] { return failtest::Armed() == 0; }, 2000)) << c.handler << " did not run under " << c.code;
        failtest::FailNextAt(0);
    }
    // The run that failed can still be closed.
    EXPECT_TRUE(status.CloseButton()->isEnabled());
    const QString log = orvtest::ReadFileText(archive_->Home().File("orverror.log"));
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QStringLiteral(" : 2 - %1 - ").arg(c.code))) << c.handler;
}

namespace {

// Whether a picture shows the EXIF fixtures' quadrants upright: portrait, red
// top left, green top right, blue bottom left, white bottom right.
::testing::AssertionResult Upright(const Bitmap24& p) {
    // Checked before the colours: a picture lying on its side is wider than high, and for an empty
    // one there would be no pixels to read.
    if (p.Empty() || p.Width >= p.Height) return ::testing::AssertionFailure() << "not portrait: " << p.Width << " x " << p.Height;
    const auto at = [&](double fx, double fy) {
        // Takes the pixel at a fraction of the width and height. At 100 x 200 the point (0.75,
        // 0.25) is column 75 in row 50, the middle of the top right quadrant, far from the edges
        // where colours mix. The bytes are stored blue first and turned round below.
        const std::uint8_t* px = p.Row(int(fy * p.Height)) + 3 * int(fx * p.Width);
        return std::array<int, 3>{px[2], px[1], px[0]}; // red, green, blue
    };
    const std::array<int, 3> want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const std::array<int, 3> got[] = {at(0.25, 0.25), at(0.75, 0.25), at(0.25, 0.75), at(0.75, 0.75)};
    // Both arrays go through the quadrants in the same order. Each colour may be off by up to 60,
    // which allows for JPEG and scaling but not for another quadrant: any two of the four differ
    // by 255 in at least one colour.
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[q][c] - want[q][c]) > 60)
                return ::testing::AssertionFailure() << "quadrant " << q << " is " << got[q][0] << "," << got[q][1] << "," << got[q][2];
    return ::testing::AssertionSuccess();
}

} // namespace

// Pictures a camera stored turned or mirrored (EXIF orientations 1 to 8)
// show upright in the thumbnails, the preview and the viewer: imported into
// the archive by their stored orientation, and straight from their files in
// file mode.
TEST_F(MainWindowTest, PicturesShowUprightByTheirExifOrientation) {
    for (int n = 1; n <= 8; ++n)
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_CORPUS "/exif/orientation-%1.jpg").arg(n),
                                folder_ + QStringLiteral("/orientation-%1.jpg").arg(n)));
    const int id = Modules().Tree->InsertRubrikToDB(QStringLiteral("Kamera"), -1);
    TImportSettings s;
    s.Pfad = folder_ + '/';
    s.RubrikID = id;
    s.Autor = QStringLiteral("Anna");
    ASSERT_EQ(RunImport(*Modules().Images, s).Hinzugefuegt(), 8);

    // The same checks run for both modes; they take their pictures from whatever the window has
    // listed. An ASSERT in here leaves the lambda and not the test, so the second mode is checked
    // even when the first fails.
    const auto check = [&](const char* mode) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(window_->PictureList().size(), 8u);
        TThumbnailPage* thumbs = window_->ListPanel()->Thumbnails();
        window_->ListPanel()->setCurrentWidget(thumbs);
        ASSERT_TRUE(WaitUntil([&] { return thumbs->CellsShown() == 8 && thumbs->CellsFilled() == 8; }));
        // A cell may hold its picture unturned together with the settings that turn it. It is
        // their combination that has to be upright, so the two are put together as for drawing.
        for (int n = 0; n < 8; ++n) EXPECT_TRUE(Upright(DisplayedPicture(thumbs->Cell(n)->Picture(), thumbs->Cell(n)->Settings()))) << "cell " << n;
        window_->ListPanel()->setCurrentWidget(window_->ListPanel()->Grid());
        for (int n = 0; n < 8; ++n) {
            QSignalSpy shown(window_.get(), &TfrmMain::PictureShown);
            window_->ChooseRow(n);
            ASSERT_TRUE(WaitUntil([&] { return window_->ShownIndex() == n && !window_->PreviewPanel()->Preview()->IsEmpty(); }));
            TOrvShowImage* p = window_->PreviewPanel()->Preview();
            // Waits instead of looking once, as the preview of the chosen row may still be on its
            // way from the worker.
            ASSERT_TRUE(WaitUntil([&] { return Upright(DisplayedPicture(p->Picture(), p->Settings())); })) << "preview " << n;
        }
        TfrmVollbild viewer;
        // A viewer of the test's own needs the archive to load rows that are known by id. In file
        // mode the same rows carry a path to load from.
        viewer.SetDatabase(Modules().Images.get());
        viewer.setWindowState(Qt::WindowNoState);
        viewer.resize(800, 658);
        viewer.show();
        const std::vector<TImageListe> list = window_->PictureList();
        for (int n = 0; n < 8; ++n) {
            viewer.SetImages(list, n);
            ASSERT_TRUE(WaitUntil([&] { return viewer.LoadedIndex() == n; }));
            EXPECT_TRUE(Upright(viewer.ViewPicture())) << "viewer " << n;
        }
        // For looking at the result by eye: the variable holds the front part of a file name, so
        // "/tmp/bild" gives /tmp/bild-archive.png and /tmp/bild-files.png. Without it nothing is
        // written.
        if (!qEnvironmentVariableIsEmpty("ORV_SCREENSHOT")) {
            window_->ListPanel()->setCurrentWidget(thumbs);
            QTest::qWait(300);
            window_->grab().save(qEnvironmentVariable("ORV_SCREENSHOT") + QStringLiteral("-%1.png").arg(QString::fromLatin1(mode)));
        }
    };
    ChooseCategory(QStringLiteral("Kamera"));
    check("archive");
    // The same eight files, now read straight from the folder: here the orientation has to be
    // taken from the files themselves and not from what the import stored.
    window_->EnterFileMode(folder_);
    check("files");
}

// The date choice "Aufnahmedatum aus EXIF" of the import dialog is handed to
// the run and offered again by the next dialog, also the single add's.
TEST_F(MainWindowTest, ImportDialogKeepsTheDateChoiceLastUsed) {
    // A category made by hand is enough, because the dialog takes its categories as a list and no
    // import is run in this test.
    TreeNode x;
    x.Text = QStringLiteral("X");
    x.Data.Code = 1;
    const std::vector<TreeNode> categories{x};
    {
        TfImport d(categories, {QStringLiteral("Anna")});
        EXPECT_TRUE(d.DateChoice()->First()->isChecked()); // the default: now
        ASSERT_NE(d.DateChoice()->Third(), nullptr);
        EXPECT_EQ(d.DateChoice()->Third()->text(), QStringLiteral("Aufnahmedatum aus EXIF"));
        d.DateChoice()->Third()->setChecked(true);
        EXPECT_EQ(d.Settings().Datum, TImportDate::Exif);
        d.PathEdit()->setText(folder_ + '/');
        // Without a category the dialog stays and keeps nothing.
        ModalDriver warnings;
        // The first Ok is refused for want of a category. The choice must not be kept then, so the
        // stored value is still the default; the second Ok, with a category, stores it.
        d.OkClick();
        EXPECT_FALSE(d.LastWarning().isEmpty());
        EXPECT_EQ(LoadImportDateChoice(), TImportDate::Current);
        d.Categories()->Tree()->setCurrentItem(FindItem(d.Categories()->Tree(), QStringLiteral("X")));
        d.OkClick();
        EXPECT_TRUE(d.LastWarning().isEmpty());
    }
    // Read from the file itself: the choice is stored as a number, and 2 stands for the EXIF date.
    // A change of this number would alter the meaning of settings that users already have.
    EXPECT_EQ(TIniFile(SettingsFile(QStringLiteral("orvsystem.ini"))).ReadInteger(QStringLiteral("IMPORT"), QStringLiteral("DATUM")), 2);
    TfImport again(categories, {QStringLiteral("Anna")});
    EXPECT_TRUE(again.DateChoice()->Third()->isChecked());
    // Stored directly this time and read by the other dialog: both share one setting. The picture
    // file named below does not exist, and creating the dialog does not need it.
    SaveImportDateChoice(TImportDate::FileTime);
    Tfaddimage add(*Modules().Images, folder_ + QStringLiteral("/a.jpg"), categories, {QStringLiteral("Anna")});
    EXPECT_TRUE(add.DateChoice()->Second()->isChecked());
}

// The import window names the files it skipped as already archived, its
// ticks reach the run, and "Metadaten in XMP-Datei schreiben" writes the
// sidecar of the current linked picture.
TEST_F(MainWindowTest, FilesAlreadyArchivedAreNamedAndSidecarsWritten) {
    TfImport dialog({}, {});
    ASSERT_TRUE(dialog.MetadataBox()->isChecked()) << "the files' keywords are taken by default";
    EXPECT_FALSE(dialog.DuplicatesBox()->isChecked());
    // Both ticks are turned away from their defaults, so the settings checked below cannot be
    // right by chance.
    dialog.MetadataBox()->setChecked(false);
    dialog.DuplicatesBox()->setChecked(true);
    EXPECT_FALSE(dialog.Settings().DateiMetadaten);
    EXPECT_TRUE(dialog.Settings().DoppelteAufnehmen);

    TImportSettings s;
    s.Pfad = folder_ + '/';
    s.RubrikID = Modules().Tree->InsertRubrikToDB(QStringLiteral("X"), -1);
    s.Standardtitel = false;
    // The pictures are linked and not stored in the archive. The last step needs this, as the
    // sidecar is written beside the picture's file.
    s.BildSpeichern = false;
    WritePictures(folder_, 2, QStringLiteral("X"));
    // Plain pointers to the modules for keywords and contents. The data modules keep owning them,
    // so they have to stay alive as long as a run uses them.
    const TImportModules modules{Modules().SWort.get(), Modules().Inhalt.get()};
    {
        TfStatus first(*Modules().Images, s, nullptr, modules);
        ModalDriver driver;
        first.Run();
        EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('\n').toStdString();
        EXPECT_EQ(first.Result().Hinzugefuegt(), 2);
    }
    // The same settings again, and the files are unchanged, so both have to be recognised and
    // skipped. The first run is over and its window gone by then.
    TfStatus again(*Modules().Images, s, nullptr, modules);
    ModalDriver driver;
    again.Run();
    ASSERT_EQ(driver.messages.size(), 1);
    EXPECT_TRUE(driver.messages.first().startsWith(QStringLiteral("2 Bilder sind schon im Archiv:\n")));
    // The name and the reason are checked, and that an existing picture is named; its number is
    // left open because the archive assigns it.
    EXPECT_TRUE(driver.messages.first().contains(QStringLiteral("/X01.jpg: schon im Archiv (Bild ")))
        << driver.messages.first().toStdString();

    ChooseCategory(QStringLiteral("X"));
    ASSERT_TRUE(window_->Menu("MXmpSchreiben")->isEnabled());
    window_->Menu("MXmpSchreiben")->trigger();
    // Still the one message of the import above: writing the sidecar went through without another.
    EXPECT_EQ(driver.messages.size(), 1) << driver.messages.join('\n').toStdString();
    // Two pictures are listed but one sidecar is written, as the command acts on the current
    // picture and not on the whole list.
    EXPECT_EQ(QDir(folder_).entryList({QStringLiteral("*.xmp")}).size(), 1);
}

