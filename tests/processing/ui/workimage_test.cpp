// The work image control: ruler steps, the mapping between control and
// picture points in zoomed and scrolled views, zooming about a point, the
// line tool driven by mouse events, and the navigator's panning.
#include "editorfixture.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>

using namespace orv;
using namespace orvtest;

namespace {

using WorkImageControl = EditorFixture;

TEST(WorkImageRulers, StepFollowsTheZoom) {
    const std::pair<int, int> cases[] = {{2, 150}, {5, 150}, {10, 50}, {25, 25}, {50, 25}, {75, 10}, {150, 10},
                                         {200, 5}, {350, 5}, {400, 2}, {600, 2}, {800, 1}, {1600, 1}};
    for (auto [zoom, step] : cases) EXPECT_EQ(RulerStep(zoom), step) << zoom;
}

// A view of the picture as the control shows it, in control coordinates.
QImage Grab(TOrvWorkImage* view) { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// In every zoomed, scrolled view the picture pixel a control point maps to
// is the one drawn there (a zoom above 100 % samples the nearest pixel).
TEST_F(WorkImageControl, ControlPointsMapToThePixelDrawnThere) {
    struct Case {
        int zoom, scrollX, scrollY;
        bool rulers;
    };
    const Case cases[] = {{100, 0, 0, false}, {400, 30, 20, false}, {250, 13, 9, true}, {1600, 55, 41, true}};
    TOrvWorkImage* view = Open(120, 90, 3);
    editor.show();
    view->setFixedSize(300, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << "% at " << c.scrollX << "," << c.scrollY);
        view->SetRulers(c.rulers);
        view->SetZoom(c.zoom);
        view->SetScroll(c.scrollX, c.scrollY);
        ASSERT_EQ(view->Scroll(), QPoint(c.scrollX, c.scrollY));
        const QImage shot = Grab(view);
        const QRect v = view->ViewRect();
        const Bitmap24& pic = view->Work()->Composite();
        for (QPoint p : {v.topLeft(), v.center(), v.bottomRight(), v.topLeft() + QPoint(13, 7)}) {
            const QPoint at = view->MapToPicture(p);
            ASSERT_GE(at.x(), c.scrollX);
            const std::uint8_t* px = pic.Row(at.y()) + std::size_t(at.x()) * 3;
            EXPECT_EQ(shot.pixel(p), qRgb(px[2], px[1], px[0])) << p.x() << "," << p.y();
        }
        EXPECT_EQ(view->MapToPicture(v.topLeft() - QPoint(1, 1)), QPoint(-1, -1));
    }
}

// Zooming keeps the picture point under the mouse (or, from the buttons,
// the centre of the view) where it was, to the pixel.
TEST_F(WorkImageControl, ZoomingKeepsThePointUnderTheMouse) {
    TOrvWorkImage* view = Open(400, 300, 5);
    editor.show();
    view->setFixedSize(320, 240);
    view->SetZoom(200);
    view->SetScroll(100, 80);
    const QPoint mouse(90, 70);
    for (int i = 0; i < 6; ++i) {
        const QPoint before = view->MapToPicture(mouse);
        view->ZoomIn(mouse);
        const QPoint after = view->MapToPicture(mouse);
        EXPECT_LE(std::abs(after.x() - before.x()), 1) << view->Zoom();
        EXPECT_LE(std::abs(after.y() - before.y()), 1) << view->Zoom();
    }
    const QPoint centre = view->ViewRect().center();
    const QPoint before = view->MapToPicture(centre);
    editor.ZoomOutButton()->click();
    EXPECT_LE((view->MapToPicture(centre) - before).manhattanLength(), 2);
}

// A line drawn with the mouse in a view zoomed to 400 % and scrolled to
// (30, 20) lands at the pixels under the pointer, not at the scroll offset.
TEST_F(WorkImageControl, LineDrawnInAScrolledZoomedView) {
    TOrvWorkImage* view = Open(200, 150, 6);
    editor.show();
    view->setFixedSize(300, 240);
    // Without rulers the picture starts 7 pixels in.
    editor.findChild<QToolButton*>(QStringLiteral("BToolLine"))->click();
    editor.ToolOptions()->SetColour(0x0000FF); // red
    editor.ToolOptions()->findChild<QSpinBox*>(QStringLiteral("LineWidth"))->setValue(1);
    view->SetZoom(400);
    view->SetScroll(30, 20);
    // Picture pixel (x, y) covers control columns 7 + 4 (x - 30) .. + 3.
    auto control = [](int x, int y) { return QPoint(7 + 4 * (x - 30) + 1, 7 + 4 * (y - 20) + 2); };
    Mouse(view, QEvent::MouseButtonPress, control(40, 30));
    Mouse(view, QEvent::MouseMove, control(50, 33));
    Mouse(view, QEvent::MouseButtonRelease, control(60, 35));
    const RAktion& a = LastAction(view);
    EXPECT_EQ(a.Code, "PAINTLINE");
    EXPECT_EQ(a.Params, (std::vector<std::string>{"I|40", "I|30", "I|60", "I|35", "C|255", "I|0", "I|4", "I|1"}));
    const Bitmap24& pic = view->Work()->Composite();
    for (QPoint p : {QPoint(40, 30), QPoint(60, 35)}) {
        const std::uint8_t* px = pic.Row(p.y()) + std::size_t(p.x()) * 3;
        EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{0, 0, 255})) << p.x();
    }
    // The pixels of the old mapping (clamped to the scroll offset) stay as they were.
    EXPECT_EQ(PixelAt(pic, 30, 20), PixelAt(RandomImage(200, 150, 6).Picture, 30, 20));
}

// The pointer chooses the top-most layer under it and drags an object by the
// mouse's way in picture pixels, never to a negative position.
TEST_F(WorkImageControl, PointerChoosesAndDragsAnObject) {
    TOrvWorkImage* view = Open(200, 150, 6);
    editor.show();
    view->setFixedSize(300, 240);
    QApplication::clipboard()->setImage(ToQImage(RandomImage(40, 30, 2).Picture));
    Trigger("MEinfuegen");
    view->SetZoom(200);
    view->SetScroll(0, 0);
    TWorkImage* work = view->Work();
    auto control = [](int x, int y) { return QPoint(7 + 2 * x + 1, 7 + 2 * y + 1); };
    Mouse(view, QEvent::MouseButtonPress, control(100, 100)); // the background
    Mouse(view, QEvent::MouseButtonRelease, control(100, 100));
    EXPECT_EQ(work->CurrentLayer(), 0);
    Mouse(view, QEvent::MouseButtonPress, control(10, 10));
    EXPECT_EQ(work->CurrentLayer(), 1);
    Mouse(view, QEvent::MouseMove, control(30, 20));
    Mouse(view, QEvent::MouseButtonRelease, control(30, 20));
    EXPECT_EQ(work->Model().Layers()[1].X, 20);
    EXPECT_EQ(work->Model().Layers()[1].Y, 10);
    Mouse(view, QEvent::MouseButtonPress, control(25, 15));
    Mouse(view, QEvent::MouseButtonRelease, control(0, 0));
    EXPECT_EQ(work->Model().Layers()[1].X, 0);
    EXPECT_EQ(work->Model().Layers()[1].Y, 0);
}

TEST_F(WorkImageControl, LineWidthStaysWithinOneToHundred) {
    TOrvWorkImage* view = Open();
    auto* width = editor.ToolOptions()->findChild<QSpinBox*>(QStringLiteral("LineWidth"));
    EXPECT_EQ(width->minimum(), 1);
    EXPECT_EQ(width->maximum(), 100);
    for (auto [asked, kept] : {std::pair{0, 1}, {1, 1}, {100, 100}, {5000, 100}}) {
        view->SetLineWidth(asked);
        EXPECT_EQ(view->LineWidth(), kept);
    }
}

// Dragging the red frame pans the view by the picture's scale and never past
// its edges.
TEST_F(WorkImageControl, NavigatorDragPansTheView) {
    TOrvWorkImage* view = Open(800, 600, 7);
    editor.show();
    view->setFixedSize(300, 240);
    TNavigator* nav = editor.Navigator();
    const QRect frame = nav->Outline();
    ASSERT_FALSE(frame.isEmpty());
    const double scale = 800.0 / nav->ThumbRect().width();
    Mouse(nav, QEvent::MouseButtonPress, frame.center());
    Mouse(nav, QEvent::MouseMove, frame.center() + QPoint(20, 10));
    EXPECT_NEAR(view->Scroll().x(), 20 * scale, 1);
    EXPECT_NEAR(view->Scroll().y(), 10 * scale, 1);
    Mouse(nav, QEvent::MouseButtonRelease, frame.center() + QPoint(5000, 5000));
    const QRect vis = view->VisiblePicture();
    EXPECT_EQ(vis.right(), 799);
    EXPECT_EQ(vis.bottom(), 599);
}

} // namespace
