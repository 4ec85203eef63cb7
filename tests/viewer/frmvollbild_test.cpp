// The viewer window offscreen, driven by synthetic keys, clicks and mouse moves.
#include "testsupport.h"
#include "viewer/ui/frmvollbild.h"
#include "viewer/ui/fullscreen.h"
#include "viewer/ui/fvollopt.h"
#include "viewer/ui/rasterview.h"
#include "viewertest.h"

#include "app/errorlog.h"
#include "app/failure.h"
#include "app/settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace orv;
using namespace viewertest;

namespace {

// Holds a viewer window over a temporary home and picture folder. The members are destroyed in
// reverse order, so the window `v` goes first, while the home, the folder and the message list its
// callback writes to still exist.
struct Viewer {
    orvtest::TempHome home;
    QTemporaryDir dir;
    QStringList files;
    QStringList messages;
    std::unique_ptr<TfrmVollbild> v;

    // Leaves the window shown with a display area of exactly 800 x 600, from which the sizes, zoom
    // percentages and centre pixels in the tests are worked out. The extra 41 + 17 pixels of
    // height are taken by the rest of the window.
    Viewer() {
        App();
        v = std::make_unique<TfrmVollbild>();
        // Replaces the viewer's message output with a list of "code text" entries, so a failing
        // load opens no modal box and tests can compare the exact message.
        v->ShowMessage = [this](int code, const QString& p) { messages << QStringLiteral("%1 %2").arg(code).arg(p); };
        v->setWindowState(Qt::WindowNoState);
        v->resize(800, 600 + 41 + 17);
        v->show();
        WaitFor([&] { return v->ShowImage()->size() == QSize(800, 600); });
    }
    // Sends the press straight to the window, so focus plays no part and the handler has run when
    // this returns. Pictures may still be loading then, so callers follow it with Shows or
    // WaitFor.
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(v.get(), &press);
    }
    // `at` is in coordinates of the display area. A press and a move report the left button as
    // held, a release reports none. A move sent after a release therefore still claims a held
    // button, and only the release before it tells the viewer that the drag is over.
    void Mouse(QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, v->ShowImage()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->ShowImage(), &e);
    }
    // Waits until the row's picture is in place.
    bool Shows(int index) {
        // The current index moves as soon as a row is stepped to, the loaded index only when its
        // picture is in place; after a failed load they stay apart. Both must match, and nothing
        // may be loading, before a test reads pixels or status texts.
        return WaitFor([&] { return v->CurrentIndex() == index && v->LoadedIndex() == index && !v->Loading(); });
    }
};

} // namespace

// Walks one folder of four pictures through the keys and buttons in a single window, so each block
// starts from the state the block before it left.
TEST(Vollbild, KeysStepThroughTheFolderTurnZoomAndEnd) {
    Viewer t;
    for (int i = 0; i < 4; ++i) t.files << WritePicture(t.dir, QStringLiteral("p%1.bmp").arg(i + 1), 1200, 800, 20 * i);
    // Opening one file lists its whole folder: the second of four names gives row 1 and the status
    // "2/4".
    t.v->OpenFile(t.files[1]);
    ASSERT_TRUE(t.Shows(1));
    EXPECT_TRUE(t.v->Button("BStartORV")->isVisibleTo(t.v.get()));
    EXPECT_EQ(t.v->Status1Text(), "2/4");
    // The rectangle is relative to the picture area, not to the display area. 760 / 1200 gives a
    // height of 506.7, rounded to 507, and (540 - 507) / 2 leaves 16 above it.
    EXPECT_EQ(t.v->Status2Text(), t.files[1]);
    // 1200 x 800 fitted into the 760 x 540 area inside the strip: 63 % of its size.
    EXPECT_EQ(t.v->DrawnRect(), (TPlacedRect{0, 16, 760, 507}));
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 63 % (eingepasst)"));

    // Each entry starts from the row the one before reached. Stepping stops at both ends without
    // wrapping: the second PageDown stays on 3, the last Up stays on 0. Left and Right leave an
    // unzoomed picture's row alone.
    struct Step {
        int key, index;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3}, {Qt::Key_Up, 2},
                 {Qt::Key_PageUp, 1}, {Qt::Key_Left, 1}, {Qt::Key_Right, 1}, {Qt::Key_End, 3},
                 {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
    for (const Step& s : steps) {
        t.Key(s.key);
        ASSERT_TRUE(t.Shows(s.index)) << "key " << s.key;
        EXPECT_EQ(t.v->Status1Text(), QStringLiteral("%1/4").arg(s.index + 1));
    }
    // The painted picture is the row's: its centre has the row's colour.
    const Bitmap24& paint = t.v->PaintPicture();
    // Row 300, column 400 is the centre of the 800 x 600 display; the bytes are blue, green, red,
    // so + 2 is red. The steps ended on row 0, written with the value 0, and the red is that value
    // plus 80.
    EXPECT_EQ(paint.Row(300)[400 * 3 + 2], 80);

    // Zoom steps start from the turned picture: 800 x 1200 fitted is 360
    // wide, 45 % of 800, so zooming in gives 50 (not 33 from the unturned width).
    t.v->Button("B90R")->click();
    EXPECT_EQ(t.v->Turn(), 1);
    EXPECT_EQ(t.v->DrawnRect().Width, 360);
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 45 % (eingepasst)"));
    t.Key(Qt::Key_Plus);
    EXPECT_EQ(t.v->Zoom(), 50);
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 50 %"));
    // A zoom entered from the fitted view starts at the picture's top left corner.
    EXPECT_EQ(t.v->ZoomWindow().ZoomRect().X, 0);
    EXPECT_EQ(t.v->ZoomWindow().ZoomRect().Y, 0);
    // The way out uses the same fixed steps as the way in: 50 goes back to 33, not to the fitted
    // 45 from which the zoom began.
    t.Key(Qt::Key_Minus);
    EXPECT_EQ(t.v->Zoom(), 33);
    t.v->Button("BOrgSize")->click();
    EXPECT_EQ(t.v->Zoom(), 100);
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 100 %"));
    t.v->Button("BOptSize")->click();
    // -1 stands for "fitted"; the percentage of a fitted picture appears only in the status text.
    EXPECT_EQ(t.v->Zoom(), -1);
    // A button resets the turn and zoom even when it does not move.
    t.v->Button("BFirstImg")->click();
    EXPECT_EQ(t.v->Turn(), 0);
    EXPECT_TRUE(t.messages.isEmpty());

    t.Key(Qt::Key_Escape);
    EXPECT_FALSE(t.v->isVisible());
}

// Keys pressed faster than pictures decode, also turning back halfway: once
// the keys stop, the row stepped to is shown with its own picture, whatever
// was decoded ahead in the wrong direction meanwhile.
TEST(Vollbild, FastStepsAndDirectionChangesShowTheRowsPicture) {
    // The pictures are large so that decoding takes longer than a key press. Picture i is written
    // with the value 20 * i, which gives each row a red of its own, from 80 up to 220.
    Viewer t;
    for (int i = 0; i < 8; ++i) t.files << WritePicture(t.dir, QStringLiteral("p%1.bmp").arg(i + 1), 2400, 1600, 20 * i);
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    // Each burst starts on the row the one before ended on. The second goes 3, 4, 3, 2, 3. The
    // fourth goes 5, 6, 7, stays on 7 because that is the last row, and then steps back to 6.
    const struct {
        std::vector<int> keys;
        int index;
    } bursts[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 3},
        {{Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}, 3},
        {{Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 5},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, 6},
        {{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 1},
    };
    for (const auto& b : bursts) {
        for (const int key : b.keys) {
            t.Key(key);
            QCoreApplication::processEvents(); // a delivery may come in between
        }
        // Asserted, not just expected: the next burst counts from this row, so a wrong one would
        // make all later results meaningless.
        ASSERT_TRUE(t.Shows(b.index)) << "to " << b.index;
        EXPECT_EQ(t.v->Status2Text(), t.files[b.index]);
        // The centre of the painted picture has the row's colour (red = v + 80).
        EXPECT_EQ(t.v->PaintPicture().Row(300)[400 * 3 + 2], 20 * b.index + 80) << "to " << b.index;
    }
    EXPECT_TRUE(t.messages.isEmpty());
}

// A JPEG shown fitted is decoded only as large as the screen needs; the
// zoom it shows and starts its steps from is that of its full size, and a
// zoom, also of a turned picture, loads the full size first.
TEST(Vollbild, AJpegShownFittedIsDecodedReducedAndLoadedInFullToZoom) {
    // Two equal pictures are enough: the first is taken through the reduced and the full size, the
    // second shows that the next row starts reduced again.
    Viewer t;
    Bitmap24 pic;
    pic.SetSize(3200, 2400, 120);
    for (int i = 0; i < 2; ++i) {
        t.files << t.dir.filePath(QStringLiteral("p%1.jpg").arg(i + 1));
        orvtest::WriteFileBytes(t.files.back(), EncodePicture(PictureFormat::Jpeg, pic));
    }
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    // 3200 x 2400 into the 760 x 540 area: a quarter of its size (800 x 600) covers it.
    EXPECT_EQ(t.v->ViewPicture().Width, 800);
    // The height limits the fit: 540 / 2400 is 0.225, which gives a width of 720 and (760 - 720) /
    // 2 = 20 at the side. The status cuts 22.5 down to 22 and counts from the full 3200 pixels;
    // counted from the reduced 800 it would say 90.
    EXPECT_EQ(t.v->DrawnRect(), (TPlacedRect{20, 0, 720, 540}));
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 22 % (eingepasst)"));
    EXPECT_EQ(t.v->PaintPicture().Row(300)[400 * 3], 120);

    // A turn while a zoom waits for the full size drops the zoom.
    t.Key(Qt::Key_Plus);
    // Clicked without running the event loop in between, so the turn arrives while the full size
    // asked for by the zoom key is still outstanding.
    t.v->Button("B90L")->click();
    Spin(300);
    // Checked only after the event loop has had time to run, since a late delivery of the full
    // size could otherwise still switch the zoom on. Turn 2 is the left turn, 1 the right one.
    EXPECT_EQ(t.v->Zoom(), -1);
    EXPECT_EQ(t.v->Turn(), 2);
    EXPECT_FALSE(t.v->Loading());

    // Turned, 405 of the 2400 pixels wide: 16 %, and one step in is 25 %.
    t.v->Button("B90R")->click();
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 16 % (eingepasst)"));
    t.Key(Qt::Key_Plus);
    // The zoom stays at -1 until the full picture has arrived, so both the end of loading and the
    // changed zoom are waited for.
    ASSERT_TRUE(WaitFor([&] { return !t.v->Loading() && t.v->Zoom() != -1; }));
    EXPECT_EQ(t.v->Zoom(), 25);
    EXPECT_EQ(t.v->Turn(), 1);
    // The view picture is the turned one, so width and height of the 3200 x 2400 file are
    // exchanged.
    EXPECT_EQ(t.v->ViewPicture().Width, 2400);
    EXPECT_EQ(t.v->ViewPicture().Height, 3200);
    t.v->Button("BOrgSize")->click();
    EXPECT_EQ(t.v->Zoom(), 100);
    EXPECT_EQ(t.v->Status4Text(), QStringLiteral("Zoom 100 %"));

    // The next picture is shown reduced again.
    t.Key(Qt::Key_Down);
    ASSERT_TRUE(t.Shows(1));
    EXPECT_EQ(t.v->Zoom(), -1);
    EXPECT_EQ(t.v->ViewPicture().Width, 800);
    EXPECT_TRUE(t.messages.isEmpty());
}

// Covers the two states in which there is nothing to zoom: no list at all, where both indexes and
// zoom stay at -1, and a window too low for a picture.
TEST(Vollbild, WithoutPictureOrRoomNothingIsZoomedOrDrawn) {
    Viewer t;
    t.v->ZoomIn();
    t.v->ZoomOut();
    t.Key(Qt::Key_Plus);
    t.Key(Qt::Key_Down);
    EXPECT_EQ(t.v->Zoom(), -1);
    EXPECT_EQ(t.v->CurrentIndex(), -1);

    // A display area too small for the picture area shows only the strip.
    t.files << WritePicture(t.dir, "a.bmp", 300, 200, 0);
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    // (The top bar keeps the window wide; the height can shrink.)
    for (QSize s : {QSize(800, 69), QSize(800, 65), QSize(800, 5)}) {
        // Adds the same 41 + 17 pixels as the constructor, so that `s` is the size of the display
        // area and not of the window.
        t.v->resize(s.width(), s.height() + 41 + 17);
        ASSERT_TRUE(WaitFor([&] { return t.v->PaintPicture().Width == t.v->ShowImage()->width(); }));
        EXPECT_EQ(t.v->DrawnRect(), TPlacedRect{}) << s.width() << "x" << s.height();
        t.Key(Qt::Key_Plus);
        // With an empty drawn rectangle there is no fitted percentage to step from, so the key
        // must leave the picture fitted.
        EXPECT_EQ(t.v->Zoom(), -1);
    }
}

// Checks that dragging adds up without loss: many small moves out and back must end on the offset
// they started from.
TEST(Vollbild, PanningRightThenLeftReturnsToTheSameOffset) {
    Viewer t;
    t.files << WritePicture(t.dir, "big.bmp", 3000, 2000, 0);
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    // The fitted 3000 x 2000 picture has about 25 %, so 33 is the first step above it and 100 the
    // original size. Zoom() is -1 at the start of each round, so the loop below steps inwards
    // until it meets the value.
    for (int zoom : {33, 100}) {
        while (t.v->Zoom() != zoom) zoom > t.v->Zoom() ? t.v->ZoomIn() : t.v->ZoomOut();
        t.Mouse(QEvent::MouseButtonPress, {300, 300});
        t.Mouse(QEvent::MouseMove, {420, 380}); // away from the corner first
        // The press was at (300, 300) and the move went to (420, 380), so the offset is the
        // mouse's way, 120 and 80, at either zoom.
        const int x0 = t.v->ZoomWindow().OffsetX(), y0 = t.v->ZoomWindow().OffsetY();
        EXPECT_EQ(x0, 120);
        EXPECT_EQ(y0, 80);
        // Thirty moves out and thirty back. If each one-pixel move were converted and rounded by
        // itself, the loss at 33 % would add up and the offset would drift. At 33 % the picture is
        // about 990 x 660, which exceeds the area by 230 and 120, so the farthest offsets of 150
        // and 110 do not reach an edge.
        for (int i = 1; i <= 30; ++i) t.Mouse(QEvent::MouseMove, {420 + i, 380 + i}); // one pixel at a time
        for (int i = 29; i >= 0; --i) t.Mouse(QEvent::MouseMove, {420 + i, 380 + i});
        t.Mouse(QEvent::MouseButtonRelease, {420, 380});
        EXPECT_EQ(t.v->ZoomWindow().OffsetX(), x0) << zoom;
        EXPECT_EQ(t.v->ZoomWindow().OffsetY(), y0) << zoom;
        // Moving without a button held does nothing.
        t.Mouse(QEvent::MouseMove, {10, 10});
        EXPECT_EQ(t.v->ZoomWindow().OffsetX(), x0);
        // Back to -1, from where the next round's loop steps in again.
        t.v->FitSize();
    }
}

// The name with spaces, quotes and a semicolon must arrive as a single list element, unquoted and
// unsplit, because the arguments are passed as a list and not as a command line.
TEST(Vollbild, HandsThePictureToTheArchiveAsOneArgument) {
    Viewer t;
    t.files << WritePicture(t.dir, "a.bmp", 30, 20, 0) << WritePicture(t.dir, "my \"odd\" name; rm x.bmp", 30, 20, 9);
    QString program;
    QStringList arguments;
    // Takes the place of the real process start and only records the call. Returning true reports
    // success, after which the viewer is expected to hide.
    t.v->StartDetached = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    };
    t.v->OpenFile(t.files[1]);
    ASSERT_TRUE(t.Shows(1));
    t.v->Button("BStartORV")->click();
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, (QStringList{"-fimage", t.files[1]}));
    EXPECT_FALSE(t.v->isVisible());
}

// A row without a path can only be loaded by its ID from the archive, and this viewer was given
// none. The message then carries code 4371 and the ID, where a file that fails carries 4370 and
// its path.
TEST(Vollbild, ArchiveRowsWithoutArchiveFailWithTheirNumber) {
    Viewer t;
    TImageListe row;
    row.ID = 42;
    row.Titel = "Stored";
    t.v->SetImages({row}, 0);
    ASSERT_TRUE(WaitFor([&] { return !t.messages.isEmpty(); }));
    EXPECT_EQ(t.messages, QStringList{"4371 42"});
    // Nothing was shown before, and nothing is shown now.
    EXPECT_EQ(t.v->Status1Text(), "");
    EXPECT_EQ(t.v->LoadedIndex(), -1);
}

// The four option values are, in order, the algorithm's row, the seconds per picture, greyscale
// and full screen; the checks take them through the controls, the settings file and back.
TEST(Vollopt, ShowsAndWritesTheOptions) {
    // Must exist before the dialog, so that the options are read from and written to a temporary
    // home instead of the user's.
    orvtest::TempHome home;
    App();
    Tfvollopt d;
    EXPECT_EQ(d.windowTitle(), "Optionen für die Slideshow");
    d.SetOptions({3, 7, 1, 0});
    ASSERT_EQ(d.Algorithmus()->selectedItems().size(), 1);
    EXPECT_EQ(d.Algorithmus()->selectedItems().front()->text(), "Streifen");
    EXPECT_EQ(d.LSec()->text(), "7 Sekunde(n)");
    EXPECT_TRUE(d.Graustufen()->isChecked());
    EXPECT_FALSE(d.GanzerBildschirm()->isChecked());
    // "OK" without changes writes the same values back.
    d.Ok();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(ReadSlideoptionen(), (TSlideOptions{3, 7, 1, 0}));
    // Reads the file directly to pin section and key names, which ReadSlideoptionen alone would
    // not show. The default of -1 tells a missing key from a stored 0.
    const TIniFile ini(home.File("orvsystem.ini"));
    EXPECT_EQ(ini.ReadInteger("SLIDESHOW", "ALGO", -1), 3);
    EXPECT_EQ(ini.ReadInteger("SLIDESHOW", "FENSTER", -1), 0);

    d.Dauer()->setValue(30);
    EXPECT_EQ(d.LSec()->text(), "30 Sekunde(n)");
    d.Algorithmus()->setCurrentRow(1);
    d.GanzerBildschirm()->setChecked(true);
    d.Ok();
    EXPECT_EQ(d.GetOptions(), (TSlideOptions{1, 30, 1, 1}));
    EXPECT_EQ(ReadSlideoptionen(), (TSlideOptions{1, 30, 1, 1}));

    // Options out of range are shown clamped.
    d.SetOptions({9, 0, 5, 5});
    EXPECT_EQ(d.Algorithmus()->currentRow(), 3);
    EXPECT_EQ(d.Dauer()->value(), 1);
}

// ShowFullScreen returns only when its window is closed, so everything there is to see has to be
// looked at from a timer that fires inside its modal loop.
TEST(Vollbild, OpensModallyOnAListAndReturnsWhenClosed) {
    orvtest::TempHome home;
    App();
    QTemporaryDir dir;
    std::vector<TImageListe> list(3);
    for (int i = 0; i < 3; ++i) list[i].Pfad = WritePicture(dir, QStringLiteral("%1.bmp").arg(i), 40, 30, 9);
    QString status, message;
    // Looks at what is shown while the modal loop runs, then closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        }
        // The caller has no pointer to the viewer, so it is searched for among the top-level
        // windows. Waiting for loaded index 2 makes sure the status is read after the picture has
        // come, and closing the window is what lets ShowFullScreen return.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TfrmVollbild*>(w); v && v->isVisible() && v->LoadedIndex() == 2) {
                status = v->Status1Text();
                v->close();
            }
    });
    poll.start(10);
    ShowFullScreen(nullptr, list, 2, nullptr);
    EXPECT_EQ(status, "3/3");
    // An empty list ends in a message box instead of a viewer; the same timer reads and accepts
    // it, without which this call would not return.
    ShowFullScreen(nullptr, {}, 0, nullptr);
    EXPECT_EQ(message, "Es wurden keine Bilder ausgewählt");
}

// The commands here lead to the row already shown, so the index cannot tell whether they did
// anything; the turn, the zoom and the painted pixels have to.
TEST(Vollbild, FirstAndLastOnThePictureShownShowItAgainUnzoomedAndUnturned) {
    Viewer t;
    for (int i = 0; i < 2; ++i) t.files << WritePicture(t.dir, QStringLiteral("p%1.bmp").arg(i), 1200, 800, 20 + 60 * i);
    std::vector<Bitmap24> plain;
    for (int i = 0; i < 2; ++i) {
        t.v->OpenFile(t.files[i]);
        ASSERT_TRUE(t.Shows(i));
        // Keeps a copy of each picture fitted and unturned, as the reference the commands must
        // restore exactly.
        plain.push_back(t.v->PaintPicture());
    }
    struct Case {
        const char* command;
        int index;
        std::function<void()> run;
    } cases[] = {
        {"BFirstImg", 0, [&] { t.v->Button("BFirstImg")->click(); }},
        {"Pos1", 0, [&] { t.Key(Qt::Key_Home); }},
        {"BLastImg", 1, [&] { t.v->Button("BLastImg")->click(); }},
        {"Ende", 1, [&] { t.Key(Qt::Key_End); }},
    };
    for (const Case& c : cases) {
        t.v->OpenFile(t.files[c.index]);
        ASSERT_TRUE(t.Shows(c.index));
        t.v->Button("B90R")->click();
        t.v->ZoomIn();
        ASSERT_EQ(t.v->Turn(), 1);
        // Makes the comparison after the command meaningful: the turned and zoomed picture really
        // differs from the reference.
        ASSERT_NE(t.v->PaintPicture(), plain[c.index]);
        int painted = 0;
        // Counts the repaints: exactly one means that no intermediate state, such as unturned but
        // still zoomed, is painted on the way. The handler refers to a local counter and is
        // disconnected before that goes out of scope.
        const auto counting = QObject::connect(t.v.get(), &TfrmVollbild::Painted, [&] { ++painted; });
        c.run();
        ASSERT_TRUE(t.Shows(c.index)) << c.command;
        QObject::disconnect(counting);
        EXPECT_EQ(t.v->Turn(), 0) << c.command;
        EXPECT_EQ(t.v->Zoom(), -1) << c.command;
        EXPECT_EQ(painted, 1) << c.command;
        EXPECT_EQ(t.v->PaintPicture(), plain[c.index]) << c.command;
        EXPECT_EQ(t.v->DrawnRect(), (TPlacedRect{0, 16, 760, 507})) << c.command;
    }
    EXPECT_TRUE(t.messages.isEmpty());
}

// The failed row becomes the current one while the picture, the rectangle and both status texts
// stay with the last row that loaded.
TEST(Vollbild, APictureThatFailsLeavesThePictureShownWithItsStatus) {
    Viewer t;
    for (int i = 0; i < 3; ++i) t.files << WritePicture(t.dir, QStringLiteral("p%1.bmp").arg(i), 600, 400, 30 * i);
    // Overwrites the middle file with the BMP signature and no usable header, so it is still
    // listed as a picture of the folder and fails only when decoded.
    orvtest::WriteFileBytes(t.files[1], "BM broken");
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    const Bitmap24 shown = t.v->PaintPicture();
    const TPlacedRect drawn = t.v->DrawnRect();

    t.Key(Qt::Key_Down);
    // Waits for the message and not for Shows(1), which can never hold here because the loaded
    // index stays 0.
    ASSERT_TRUE(WaitFor([&] { return !t.messages.isEmpty(); }));
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("4370 %1").arg(t.files[1])});
    EXPECT_EQ(t.v->CurrentIndex(), 1);
    EXPECT_EQ(t.v->LoadedIndex(), 0);
    EXPECT_EQ(t.v->Status1Text(), "1/3");
    EXPECT_EQ(t.v->Status2Text(), t.files[0]);
    EXPECT_EQ(t.v->PaintPicture(), shown);
    EXPECT_EQ(t.v->DrawnRect(), drawn);
    // The kept picture can still be zoomed; stepping on and back reaches both neighbours.
    t.v->ZoomIn();
    EXPECT_NE(t.v->Zoom(), -1);
    // Steps from the failed row 1, not from the picture still shown: one step down reaches row 2,
    // where counting from row 0 would try the broken file again.
    t.Key(Qt::Key_Down);
    ASSERT_TRUE(t.Shows(2));
    EXPECT_EQ(t.v->Status1Text(), "3/3");
    t.v->Button("BFirstImg")->click();
    ASSERT_TRUE(t.Shows(0));
    EXPECT_EQ(t.v->Status2Text(), t.files[0]);
    // Still only the first message: passing the broken row on the way back reports nothing more.
    EXPECT_EQ(t.messages.size(), 1);
}

// Runs through enough states to reach each traced step: the big picture is turned, made grey,
// optimised, reduced and zoomed, and the small one, 100 x 80, fits the area and is drawn centred
// in its original size.
TEST(Vollbild, TracesEachStepOfBuildingThePicture) {
    Viewer t;
    t.files << WritePicture(t.dir, "big.bmp", 1200, 800, 10) << WritePicture(t.dir, "small.bmp", 100, 80, 90);
    StartTrace();
    const QString path = TraceFilePath();
    t.v->OpenFile(t.files[0]);
    ASSERT_TRUE(t.Shows(0));
    for (const char* b : {"B90R", "B90L", "BGrau", "BOpt"}) t.v->Button(b)->click();
    t.v->ZoomIn();
    t.Key(Qt::Key_Down);
    // Kept in a variable so that the trace is stopped before a failing assertion can leave the
    // test with tracing still on.
    const bool small = t.Shows(1);
    StopTrace();
    ASSERT_TRUE(small);
    const QString trace = orvtest::ReadFileText(path);
    const struct {
        const char* modul;
        const char* text;
    } expected[] = {
        {"BuildViewImage", "Rotate90DegreesCounterClockwise"},
        {"BuildViewImage", "Rotate270DegreesCounterClockwise"},
        {"BuildViewImage", "Erstelle Graustufen Bild"},
        {"BuildViewImage", "Erstelle optimiertes Bild"},
        {"BuildViewImage", "Initialisiere Zoomfaktor/Zoomrect"},
        {"BuildHintergrund", "Zeichne Hintergrund"},
        {"BuildHintergrund", "Zeichne Filmstreifen"},
        {"BuildHintergrund", "Zeichen Löcher im Filmstreifen"},
        {"BuildScreenImage", "Hintergrund zeichnen"},
        {"BuildScreenImage", "Bildgröße anpassen"},
        {"BuildScreenImage", "Bild verkleinern"},
        {"BuildScreenImage", "Zeichne in Originalgröße zentriert ausgeben"},
        {"BuildScreenImage", "Zoomfaktor"},
    };
    // Looks for each text anywhere in the trace; the order and number of the entries are not
    // checked.
    for (const auto& e : expected)
        EXPECT_TRUE(trace.contains(QStringLiteral("TfrmVollbild.%1 - Information: %2")
                                       .arg(QString::fromLatin1(e.modul), QString::fromUtf8(e.text))))
            << e.modul << " " << e.text;
}

// Each handler of the viewer runs under its own error-log code: a failure
// made to happen in it is logged with that code, and the window goes on.
TEST(Vollbild, EachHandlerLogsItsFailureUnderItsOwnCode) {
    // The middle of three pictures is shown, so that stepping in either direction has a row to go
    // to and really loads a picture.
    Viewer t;
    for (int i = 0; i < 3; ++i) t.files << WritePicture(t.dir, QStringLiteral("p%1.bmp").arg(i), 300, 200, 40 * i);
    t.v->OpenFile(t.files[1]);
    ASSERT_TRUE(t.Shows(1));
    t.v->StartDetached = [](const QString&, const QStringList&) { return true; };
    // A dialog a handler opens because it ran under another code is closed again.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start(50);
    std::vector<TImageListe> list;
    for (const QString& f : t.files) {
        TImageListe row;
        row.Pfad = f;
        list.push_back(row);
    }
    // Makes a deferred click. The name is captured by value because the returned function runs
    // long after this call has ended; the viewer is captured by reference.
    const auto click = [&](const char* name) { return [&t, name] { t.v->Button(name)->click(); }; };
    // The order matters: closing and BStartORV hide the window and therefore come last. The
    // entries with a second viewer, `other`, create and destroy it within the function, which
    // reaches the codes for creation, reading the options and destruction without touching `t`.
    struct Case {
        std::uint16_t code;
        const char* handler;
        std::function<void()> run;
    } cases[] = {
        {3200, "SetImages", [&] { t.v->SetImages(list, 1); }},
        {3203, "BuildHintergrund", click("BNormal")},
        {3204, "ReadSlideoptionen", [] { TfrmVollbild other; }},
        {3205, "BuildImageList", [&] { t.v->OpenFile(t.files[1]); }},
        {3206, "LoadImage", click("BNextImg")},
        {3207, "BuildViewImage", click("BGrau")},
        {3208, "BuildZoomImage", click("BZoomIN")},
        {3210, "BuildPaintImage", click("BOptSize")},
        {3211, "PaintImage", click("BNormal")},
        {3220, "creation", [] { TfrmVollbild other; }},
        {3221, "resizing", [&] { t.v->resize(t.v->width() - 10, t.v->height()); }},
        {3222, "slideshow tick", [&] { t.v->SlideshowTick(); }},
        {3224, "BFirstImg", click("BFirstImg")},
        {3225, "BNextImg", click("BNextImg")},
        {3226, "BPrevImg", click("BPrevImg")},
        {3227, "BLastImg", click("BLastImg")},
        {3228, "BSlideshow", click("BSlideshow")},
        {3229, "BNormal", click("BNormal")},
        {3230, "BGrau", click("BGrau")},
        {3231, "BOpt", click("BOpt")},
        {3232, "B90L", click("B90L")},
        {3233, "BNor", click("BNor")},
        {3234, "B90R", click("B90R")},
        {3237, "BVollOpt", click("BVollOpt")},
        {3238, "BOrgSize", click("BOrgSize")},
        {3239, "BOptSize", click("BOptSize")},
        {3240, "zoom in", [&] { t.Key(Qt::Key_Plus); }},
        {3241, "zoom out", [&] { t.Key(Qt::Key_Minus); }},
        {3242, "destruction", [] { TfrmVollbild other; }},
        {3243, "mouse button down", [&] { t.Mouse(QEvent::MouseButtonPress, {200, 200}); }},
        {3244, "mouse move", [&] {
             // A move has something to do only during a drag, so the button goes down first; the
             // failure is armed for the move's code, and the press passes normally.
             t.Mouse(QEvent::MouseButtonPress, {200, 200});
             t.Mouse(QEvent::MouseMove, {210, 210});
         }},
        {3245, "mouse button up", [&] { t.Mouse(QEvent::MouseButtonRelease, {210, 210}); }},
        {3246, "keys", [&] { t.Key(Qt::Key_Left); }},
        {3235, "closing", [&] { t.v->close(); }},
        {3236, "BStartORV", [&] {
             // The entry before closed the window, so it is shown again before its button is used.
             t.v->show();
             t.v->Button("BStartORV")->click();
         }},
    };
    for (const Case& c : cases) {
        // Arms one failure for this code. It counts as used up when Armed() is back to 0, which
        // may happen only in the event loop, as with a picture loaded later, hence the wait of up
        // to 2 seconds.
        failtest::FailNextAt(c.code);
        c.run();
        EXPECT_TRUE(WaitFor([] { return failtest::Armed() == 0; }, 2000)) << c.handler << " did not run under " << c.code;
        // Disarms a failure that was not reached, so it cannot strike in a later case; stopping
        // the slideshow likewise keeps its ticks from running handlers there.
        failtest::FailNextAt(0);
        t.v->SlideshowTimer().stop();
    }
    // Read once after all cases: the handlers were reached above, and this shows that each failure
    // was also written under its code.
    const QString log = orvtest::ReadFileText(t.home.File("orverror.log"));
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QStringLiteral(" : 2 - %1 - ").arg(c.code))) << c.handler;
}

// The Adobe RGB test chart, as JPEG and as AVIF, is shown as Little CMS's
// jpgicc converts the JPEG to sRGB: the middle of each of its twelve 16 x 16
// tiles within 3 levels (the JPEG's rounding) of jpgicc's picture, within 6
// for the AVIF coded from it.
TEST(Vollbild, ShowsAnAdobeRgbChartAsJpgiccConvertsIt) {
    const QString jpgicc = QStandardPaths::findExecutable(QStringLiteral("jpgicc"));
    if (jpgicc.isEmpty()) GTEST_SKIP() << "jpgicc (liblcms2-utils) is not installed";
    QTemporaryDir elsewhere;
    const QString converted = elsewhere.filePath(QStringLiteral("srgb.jpg"));
    QProcess p;
    // Quality 100 keeps the loss of the reference's own JPEG coding small, so that the tolerance
    // is left for the picture under test.
    p.start(jpgicc, {QStringLiteral("-q100"), QStringLiteral(ORV_TEST_DATA "/pictures/adobergb_chart.jpg"), converted});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const Bitmap24 reference = DecodePictureFile(converted);
    ASSERT_EQ(reference.Width, 64);

    const struct {
        const char* file;
        int tolerance;
    } charts[] = {{"adobergb_chart.jpg", 3}, {"adobergb_chart.avif", 6}};
    for (const auto& c : charts) {
        SCOPED_TRACE(c.file);
        // A new viewer for each chart gives it an empty folder, so the chart is row 0 whatever its
        // name.
        Viewer t; // the chart alone in its folder
        const QString chart = t.dir.filePath(QLatin1String(c.file));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(c.file), chart));
        t.v->OpenFile(chart);
        ASSERT_TRUE(t.Shows(0));
        const TPlacedRect r = t.v->DrawnRect();
        const Bitmap24& shown = t.v->PaintPicture();
        ASSERT_GT(r.Width, 0);
        for (int ty = 0; ty < 3; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                // The middle of the tile, 8 pixels from its edges, stays clear of the colours that
                // coding blurs across borders. Tile (3, 2) is read at (56, 40) of the 64 x 48
                // chart.
                const int x = tx * 16 + 8, y = ty * 16 + 8;
                const std::uint8_t* want = reference.Row(y) + 3 * x;
                // Maps the chart's pixel to the display: the area's corner, plus the drawn
                // rectangle's offset, plus the position scaled to the drawn size. Drawn 128 wide,
                // for example, x = 56 would be read at 56 * 128 / 64 = 112 from the rectangle's
                // left edge.
                const std::uint8_t* got = shown.Row(TfrmVollbild::kAreaTop + r.Y + y * r.Height / 48) +
                                          3 * (TfrmVollbild::kAreaLeft + r.X + x * r.Width / 64);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(got[ch], want[ch], c.tolerance) << "tile " << tx << "," << ty << " channel " << ch;
            }
    }
}
