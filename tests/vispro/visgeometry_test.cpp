// The editor's geometry: port squares, what a point hits, the new program.
#include "vispro/visgeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::TVisHit;
using orv::TVisHitPart;

TEST(VisGeometry, PortSquaresForOneToThreePorts) {
    // Kinds with 1, 2 and 3 inputs; their squares are 10 x 10 in the top rows.
    struct Case {
        int kind;
        std::vector<int> lefts;
    };
    const Case inputs[] = {
        {orv::kVisEnde, {55}},
        {orv::kVisUebereinander, {47, 62}},
        {orv::kVisAddieren, {40, 55, 70}},
    };
    for (const Case& c : inputs) {
        SCOPED_TRACE(c.kind);
        for (size_t i = 0; i < c.lefts.size(); ++i)
            EXPECT_EQ(orv::VisInputRect(c.kind, static_cast<int>(i)), QRect(c.lefts[i], 0, 10, 10));
        EXPECT_TRUE(orv::VisInputRect(c.kind, static_cast<int>(c.lefts.size())).isEmpty());
        EXPECT_TRUE(orv::VisInputRect(c.kind, -1).isEmpty());
    }
    // Outputs stand in the bottom ten rows of the 120 x 40 control.
    EXPECT_EQ(orv::VisControlSize(orv::kVisStart), QSize(120, 40));
    EXPECT_EQ(orv::VisOutputRect(orv::kVisStart, 0), QRect(55, 30, 10, 10));
    EXPECT_EQ(orv::VisOutputRect(orv::kVisZweiKopien, 1), QRect(62, 30, 10, 10));
    EXPECT_TRUE(orv::VisOutputRect(orv::kVisEnde, 0).isEmpty());
}

// Every pixel of a painted square hits its port, the first column and row
// included; the gap between two squares and the pixel after the last hit the
// body.
TEST(VisGeometry, HitsExactlyThePaintedSquares) {
    const TVisHit body{TVisHitPart::Body, 0, -1}, none{};
    const auto in = [](int i) { return TVisHit{TVisHitPart::Input, 0, i}; };
    const auto out = [](int i) { return TVisHit{TVisHitPart::Output, 0, i}; };
    struct Case {
        int kind, x, y;
        TVisHit hit;
    };
    const Case cases[] = {
        {orv::kVisAddieren, 40, 0, in(0)},  // first column, first row
        {orv::kVisAddieren, 39, 0, body},
        {orv::kVisAddieren, 49, 9, in(0)},  // last column, last row
        {orv::kVisAddieren, 50, 5, body},   // the gap
        {orv::kVisAddieren, 54, 5, body},
        {orv::kVisAddieren, 55, 5, in(1)},  // the middle port is ten pixels wide
        {orv::kVisAddieren, 64, 5, in(1)},
        {orv::kVisAddieren, 65, 5, body},
        {orv::kVisAddieren, 79, 5, in(2)},
        {orv::kVisAddieren, 80, 5, body},
        {orv::kVisAddieren, 55, 10, body},  // below the inputs
        {orv::kVisAddieren, 55, 30, out(0)},
        {orv::kVisAddieren, 55, 29, body},
        {orv::kVisAddieren, 64, 39, out(0)},
        {orv::kVisZweiKopien, 62, 35, out(1)},
        {orv::kVisZweiKopien, 58, 35, body},
        {orv::kVisStart, 55, 0, body},      // no inputs
        {orv::kVisEnde, 55, 35, body},      // no outputs
        {orv::kVisStart, 0, 0, body},
        {orv::kVisStart, 119, 39, body},
        {orv::kVisStart, 120, 20, none},
        {orv::kVisStart, -1, 20, none},
        {orv::kVisStart, 60, 40, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << ", " << c.y);
        EXPECT_EQ(orv::HitControl(c.kind, {c.x, c.y}), c.hit);
    }
}

// On the surface: the last created of overlapping controls wins, then the
// lines of connections.
TEST(VisGeometry, SurfaceHitTopMostControlThenLines) {
    orv::TVisDocument doc;
    orv::VisNewProgram(doc, {400, 300}); // Start 1 at (140, 10), Ende 2 at (140, 250)
    const int over = doc.AddComponent(orv::kVisUebereinander, 100, 0); // covers Start's left part
    ASSERT_TRUE(doc.Connect(1, 0, 2, 0, {200, 50}, {200, 250}));
    struct Case {
        int x, y;
        TVisHit hit;
    };
    const Case cases[] = {
        {150, 20, {TVisHitPart::Body, over, -1}},     // both contain it: the later one
        {147, 5, {TVisHitPart::Input, over, 0}},      // its port square, over Start
        {219, 5, {TVisHitPart::Body, over, -1}},      // its right border column
        {220, 15, {TVisHitPart::Body, 1, -1}},        // only Start
        {200, 45, {TVisHitPart::Output, 1, 0}},       // Start's output square
        {200, 250, {TVisHitPart::Input, 2, 0}},       // the line ends on Ende's input: the control wins
        {202, 150, {TVisHitPart::Connection, 0, 0}},  // on the line, within tolerance
        {204, 150, {}},
        {5, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(orv::HitTest(doc, {c.x, c.y}), c.hit);
    }
}

TEST(VisGeometry, NewProgramHasStartEndeThenTheNextComponent) {
    orv::TVisDocument doc;
    doc.AddComponent(orv::kVisOrangeFilter, 0, 0);
    orv::VisNewProgram(doc, {600, 400});
    ASSERT_EQ(doc.Components().size(), 2u);
    EXPECT_EQ(doc.Components()[0].Identifier, 1);
    EXPECT_EQ(doc.Components()[0].Kind(), orv::kVisStart);
    EXPECT_EQ(orv::VisControlRect(doc.Components()[0]), QRect(240, 10, 120, 40));
    EXPECT_EQ(doc.Components()[1].Identifier, 2);
    EXPECT_EQ(doc.Components()[1].Kind(), orv::kVisEnde);
    EXPECT_EQ(orv::VisControlRect(doc.Components()[1]), QRect(240, 350, 120, 40));
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.AddComponent(orv::kVisEinfacherRahmen, 5, 5), 3);
    EXPECT_TRUE(doc.Modified());
}

} // namespace
