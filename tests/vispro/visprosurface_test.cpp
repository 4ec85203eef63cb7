// The drawing surface of the program editor on the offscreen platform, driven
// by synthetic mouse events: which drags join, move or do nothing, what
// moving does to the lines, and deleting.
#include "vispro/ui/visprosurface.h"
#include "vispro/visprogram.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <optional>

using namespace orv;

namespace {

void Send(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press at from, move in two steps to to, release there.
void Drag(QWidget* w, QPoint from, QPoint to) {
    Send(w, QEvent::MouseButtonPress, from);
    Send(w, QEvent::MouseMove, (from + to) / 2);
    Send(w, QEvent::MouseMove, to);
    Send(w, QEvent::MouseButtonRelease, to);
}

void PressKey(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A surface with "Zwei Kopien" (1 input, 2 outputs) at (100, 100), "Übereinanderzeichnen"
// (2 inputs) at (300, 100) and, created last, "Einfacher Rahmen" at (360, 95),
// whose control covers the second input of the one before.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface_.resize(800, 600);
        copies_ = surface_.AddKind(kVisZweiKopien, {100, 100});
        overlay_ = surface_.AddKind(kVisUebereinander, {300, 100});
        frame_ = surface_.AddKind(kVisEinfacherRahmen, {360, 95});
        QObject::connect(&surface_, &TOrvVispro::Changed, &surface_, [this] { ++changes_; });
    }
    // The middle of port index of the component with id.
    QPoint Port(int id, int index, bool input) const {
        const TORVInVisibleVisKomp& k = *surface_.Program().Component(id);
        return (input ? VisInputRect(k, index) : VisOutputRect(k, index)).center();
    }
    QPoint Body(int id) const {
        const TORVInVisibleVisKomp& k = surface_.Program().Components()[id - 1];
        return {k.Left + 8, k.Top + 20};
    }

    TOrvVispro surface_;
    int copies_ = 0, overlay_ = 0, frame_ = 0;
    int changes_ = 0;
};

} // namespace

TEST_F(SurfaceTest, DragsJoinOnlyOutputToInputAndTheLastCreatedControlWins) {
    struct Case {
        const char* What;
        QPoint From, To;
        std::optional<TVisConnection> Made; // points: From, To
    };
    const Case cases[] = {
        {"output to input", Port(copies_, 0, false), Port(overlay_, 0, true), TVisConnection{copies_, 0, overlay_, 0, {}}},
        {"second output to the input", Port(copies_, 1, false), Port(overlay_, 0, true), TVisConnection{copies_, 1, overlay_, 0, {}}},
        {"output to its own input", Port(copies_, 1, false), Port(copies_, 0, true), TVisConnection{copies_, 1, copies_, 0, {}}},
        // The second input of "Übereinanderzeichnen" lies under "Einfacher Rahmen",
        // created later: the drop lands on the frame's body.
        {"output to a covered input", Port(copies_, 0, false), Port(overlay_, 1, true), std::nullopt},
        // And the frame's own input, over the other control, is taken.
        {"output to the input on top", Port(copies_, 0, false), Port(frame_, 0, true), TVisConnection{copies_, 0, frame_, 0, {}}},
        {"output to a body", Port(copies_, 0, false), Body(overlay_), std::nullopt},
        {"output to an output", Port(copies_, 0, false), Port(overlay_, 0, false), std::nullopt},
        {"output to the empty surface", Port(copies_, 0, false), {600, 500}, std::nullopt},
        {"input to an input", Port(overlay_, 0, true), Port(copies_, 0, true), std::nullopt},
        {"input to an output", Port(copies_, 0, true), Port(overlay_, 0, false), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::size_t before = surface_.Program().Connections().size();
        const auto positions = surface_.Program().Components();
        Drag(&surface_, c.From, c.To);
        const auto& conns = surface_.Program().Connections();
        if (c.Made) {
            ASSERT_EQ(conns.size(), before + 1);
            TVisConnection want = *c.Made;
            want.Points = {{c.From.x(), c.From.y()}, {c.To.x(), c.To.y()}};
            EXPECT_EQ(conns.back(), want);
        } else {
            EXPECT_EQ(conns.size(), before);
        }
        // A drag that starts on a port never moves a control.
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(surface_.Program().Components()[i].Left, positions[i].Left);
            EXPECT_EQ(surface_.Program().Components()[i].Top, positions[i].Top);
        }
    }
}

TEST_F(SurfaceTest, DraggingTheBodyMovesTheControlAndOnlyTheEndsOfItsLines) {
    TORVInvisibleVisPro& program = surface_.Program();
    const auto& conns = program.Connections();
    // Lines read from a file with inner points, one leaving the component,
    // one arriving at it, and one of a single point (no ends to move).
    program.AddStoredConnection({copies_, 0, overlay_, 0, {{155, 140}, {200, 300}, {305, 100}}});
    program.AddStoredConnection({frame_, 0, copies_, 0, {{385, 135}, {150, 50}, {155, 100}}});
    program.AddStoredConnection({copies_, 1, frame_, 0, {{170, 140}}});
    changes_ = 0;

    Drag(&surface_, Body(copies_), Body(copies_) + QPoint(40, -30));

    const TORVInVisibleVisKomp& k = surface_.Program().Components()[copies_ - 1];
    EXPECT_EQ(QPoint(k.Left, k.Top), QPoint(140, 70));
    EXPECT_EQ(conns[0].Points, (std::vector<TVisPoint>{{195, 110}, {200, 300}, {305, 100}}));
    EXPECT_EQ(conns[1].Points, (std::vector<TVisPoint>{{385, 135}, {150, 50}, {195, 70}}));
    EXPECT_EQ(conns[2].Points, (std::vector<TVisPoint>{{170, 140}}));
    EXPECT_GT(changes_, 0);
    EXPECT_EQ(surface_.SelectedComponent(), copies_);

    // The stored text carries the moved ends and nothing else new.
    QString text;
    ASSERT_TRUE(surface_.Program().SaveToIniText(text));
    TORVInvisibleVisPro back;
    ASSERT_TRUE(back.LoadFromIniText(text));
    EXPECT_EQ(back.Connections(), conns);
    EXPECT_EQ(back.Components()[copies_ - 1].Left, 140);
    EXPECT_EQ(back.Components()[copies_ - 1].Top, 70);
}

TEST_F(SurfaceTest, DelRemovesTheSelectedComponentWithItsLinesOrTheSelectedLine) {
    TORVInvisibleVisPro& program = surface_.Program();
    const auto& conns = program.Connections();
    program.AddStoredConnection({copies_, 0, overlay_, 0, {{155, 140}, {305, 100}}});
    program.AddStoredConnection({overlay_, 0, frame_, 0, {{355, 140}, {385, 95}}});
    program.AddStoredConnection({copies_, 1, frame_, 0, {{170, 140}, {170, 400}, {385, 400}}});

    // A click on the last line's lower leg selects it; Del takes only it.
    Drag(&surface_, {300, 401}, {300, 401});
    EXPECT_EQ(surface_.SelectedConnection(), 2);
    PressKey(&surface_, Qt::Key_Delete);
    ASSERT_EQ(conns.size(), 2u);

    // The middle component goes with both its lines; the frame moves up to id 2.
    Drag(&surface_, Body(overlay_), Body(overlay_));
    ASSERT_EQ(surface_.SelectedComponent(), overlay_);
    PressKey(&surface_, Qt::Key_Delete);
    const auto& ks = surface_.Program().Components();
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(ks[1].Kind(), kVisEinfacherRahmen);
    EXPECT_EQ(ks[1].Identifier, 2);
    EXPECT_TRUE(conns.empty());
    EXPECT_EQ(surface_.SelectedComponent(), 0);

    // Del with nothing selected does nothing.
    PressKey(&surface_, Qt::Key_Delete);
    EXPECT_EQ(ks.size(), 2u);
}

TEST_F(SurfaceTest, RemovingAComponentRenumbersTheLinesOfTheOthers) {
    const int fourth = surface_.AddKind(kVisOrangeFilter, {500, 300});
    TORVInvisibleVisPro& program = surface_.Program();
    const auto& conns = program.Connections();
    program.AddStoredConnection({frame_, 0, fourth, 0, {{385, 135}, {555, 300}}});
    surface_.RemoveComponent(copies_);
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].StartKompId, frame_ - 1);
    EXPECT_EQ(conns[0].EndKompId, fourth - 1);
}
