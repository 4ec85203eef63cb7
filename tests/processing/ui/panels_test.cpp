// The editor's side panels that follow the picture: the histogram, the
// magnifier and the navigator.
#include "editorfixture.h"

#include <QAbstractButton>
#include <QTabWidget>

using namespace orv;
using namespace orvtest;

namespace {

using EditorPanels = EditorFixture;

bool CountsOf(const TfrmEditPicture& editor, const TOrvWorkImage* view) {
    return editor.HistogramPanel()->View()->Counts().Counts == CountHistogram(view->Work()->Shown()).Counts;
}

// Counted when the panel opens, again after every operation while it is open
// and for the active tab; left alone while it is rolled up.
TEST_F(EditorPanels, TheHistogramCountsThePictureShownWhileItsPanelIsOpen) {
    TOrvWorkImage* first = Open(64, 48, 1);
    const THistogramCounts never{};
    EXPECT_EQ(editor.HistogramPanel()->View()->Counts().Counts, never.Counts) << "counted while rolled up";

    editor.SetPanelOpen(QStringLiteral("PHistoPanel"), true);
    EXPECT_TRUE(CountsOf(editor, first));
    Trigger("MInvertieren");
    EXPECT_TRUE(CountsOf(editor, first)) << "stale after an operation";

    TOrvWorkImage* second = Open(30, 20, 2);
    EXPECT_TRUE(CountsOf(editor, second));
    Trigger("MInvertieren");
    EXPECT_TRUE(CountsOf(editor, second));
    editor.findChild<QTabWidget*>()->setCurrentIndex(0);
    EXPECT_TRUE(CountsOf(editor, first)) << "did not follow the tab";

    editor.SetPanelOpen(QStringLiteral("PHistoPanel"), false);
    const auto before = editor.HistogramPanel()->View()->Counts().Counts;
    Trigger("MInvertieren");
    EXPECT_EQ(editor.HistogramPanel()->View()->Counts().Counts, before) << "counted while rolled up";
    editor.SetPanelOpen(QStringLiteral("PHistoPanel"), true);
    EXPECT_TRUE(CountsOf(editor, first));
}

TEST_F(EditorPanels, TheChannelButtonsChooseTheChannelShown) {
    const struct {
        const char* Hint;
        THistogramChannel Channel;
    } buttons[] = {
        {"Rotstufen-Histogramm anzeigen", THistogramChannel::Red},
        {"Grünstufen-Histogramm anzeigen", THistogramChannel::Green},
        {"Blaustufen-Histogramm anzeigen", THistogramChannel::Blue},
        {"Graustufen-Histogramm anzeigen", THistogramChannel::Grey},
    };
    Open();
    editor.SetPanelOpen(QStringLiteral("PHistoPanel"), true);
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.Hint);
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : editor.HistogramPanel()->findChildren<QAbstractButton*>())
            if (candidate->toolTip() == QString::fromUtf8(b.Hint)) button = candidate;
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(editor.HistogramPanel()->View()->Channel(), b.Channel);
        EXPECT_TRUE(button->isChecked());
    }
}

// A white picture with a red 5 x 5 patch around (x, y).
TPixelImage PatchPicture(int w, int h, int x, int y) {
    TPixelImage im = UniformImage(w, h, {255, 255, 255});
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) PutPixel(im.Picture, x + dx, y + dy, {0, 0, 255});
    return im;
}

// In a view zoomed to 400 % and scrolled, the magnifier enlarges the pixels
// under the mouse: the patch lies under its centre, white around it. Nothing
// is drawn while the panel is rolled up.
TEST_F(EditorPanels, TheMagnifierShowsThePixelsUnderTheMouse) {
    // Control point (207, 107) at 400 % from scroll (100, 95), no rulers:
    // picture point (100 + 200 / 4, 95 + 100 / 4) = (150, 120), far enough
    // from the edges for the magnifier's square to be centred on it.
    editor.OpenInTab(PatchPicture(400, 300, 150, 120), QStringLiteral("flecken"));
    TOrvWorkImage* view = editor.CurrentWorkImage();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    view->SetZoom(400);
    view->SetScroll(100, 95);
    ASSERT_EQ(view->Scroll(), QPoint(100, 95));
    const QPoint at(207, 107);
    ASSERT_TRUE(view->ViewRect().contains(at));
    auto move = [&] {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };

    move();
    EXPECT_TRUE(editor.MagnifierPanel()->Image().isNull()) << "drawn while rolled up";

    editor.SetPanelOpen(QStringLiteral("PLupePanel"), true);
    QApplication::processEvents();
    move();
    EXPECT_EQ(editor.MagnifierPanel()->Point(), QPoint(150, 120));
    EXPECT_EQ(editor.MagnifierPanel()->Zoom(), 200);
    for (int zoomIns : {0, 3}) {
        SCOPED_TRACE(zoomIns);
        for (int i = 0; i < zoomIns; ++i) editor.MagnifierPanel()->ZoomIn();
        const QImage shot = editor.MagnifierPanel()->Image();
        ASSERT_FALSE(shot.isNull());
        const QPoint c(shot.width() / 2, shot.height() / 2);
        EXPECT_EQ(QColor(shot.pixel(c)), QColor(Qt::red));
        // 2.5 picture pixels from the patch's centre at the largest zoom
        // still counted: at 200 % that is 5 magnifier pixels.
        const int off = 6 * editor.MagnifierPanel()->Zoom() / 200 + 2;
        for (QPoint d : {QPoint(off, 0), QPoint(-off, 0), QPoint(0, off), QPoint(0, -off)})
            EXPECT_EQ(QColor(shot.pixel(c + d)), QColor(Qt::white)) << d.x() << "," << d.y();
    }
}

TEST_F(EditorPanels, TheMagnifierZoomStaysBetween150And1600Percent) {
    TMagnifierPanel& lupe = *editor.MagnifierPanel();
    for (int i = 0; i < 12; ++i) lupe.ZoomIn();
    EXPECT_EQ(lupe.Zoom(), 1600);
    for (int i = 0; i < 12; ++i) lupe.ZoomOut();
    EXPECT_EQ(lupe.Zoom(), 150);
}

// A navigator squeezed to nothing shows no thumbnail and takes no drag.
TEST_F(EditorPanels, ANavigatorWithoutRoomDrawsNothing) {
    TOrvWorkImage* view = Open(300, 200);
    for (QSize size : {QSize(0, 170), QSize(5, 170), QSize(200, 0), QSize(0, 0)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        TNavigator nav;
        nav.setFixedSize(size);
        nav.SetWorkImage(view);
        nav.resize(size);
        EXPECT_TRUE(nav.ThumbRect().isEmpty());
        EXPECT_TRUE(nav.Outline().isEmpty());
        const QPoint scroll = view->Scroll();
        Mouse(&nav, QEvent::MouseButtonPress, QPoint(0, 0));
        Mouse(&nav, QEvent::MouseMove, QPoint(3, 3));
        Mouse(&nav, QEvent::MouseButtonRelease, QPoint(3, 3));
        EXPECT_EQ(view->Scroll(), scroll);
        (void)nav.grab();
    }
}

} // namespace
