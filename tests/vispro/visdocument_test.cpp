// The program as an editable document: connecting with its checks, moving,
// removing, the change notification, and a test image that cannot be read.
#include "imaging/orvdibimage.h"
#include "testsupport.h"
#include "vispro/visprogram.h"

#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace {

using orv::TVisConnection;
using orv::TVisDocument;
using orv::TVisPoint;

// Start (1) -> Rahmen (2) -> Ende (3), and Zwei Kopien (4) unconnected.
void Chain(TVisDocument& doc) {
    doc.AddComponent(orv::kVisStart, 100, 10);
    doc.AddComponent(orv::kVisEinfacherRahmen, 100, 100);
    doc.AddComponent(orv::kVisEnde, 100, 200);
    doc.AddComponent(orv::kVisZweiKopien, 300, 100);
    ASSERT_TRUE(doc.Connect(1, 0, 2, 0, {160, 48}, {160, 102}));
    ASSERT_TRUE(doc.Connect(2, 0, 3, 0, {160, 138}, {160, 202}));
}

TEST(VisDocument, ConnectChecksComponentsAndPorts) {
    struct Case {
        const char* what;
        int from, output, to, input;
        bool ok;
    };
    const Case cases[] = {
        {"output to input", 1, 0, 4, 0, true},
        {"second output of Zwei Kopien", 4, 1, 2, 0, true},
        {"into its own input", 2, 0, 2, 0, true},
        {"a second connection into the same input", 1, 0, 3, 0, true},
        {"no such output", 1, 1, 2, 0, false},
        {"Ende has no output", 3, 0, 2, 0, false},
        {"Start has no input", 2, 0, 1, 0, false},
        {"no such input", 1, 0, 2, 1, false},
        {"negative port", 1, -1, 2, 0, false},
        {"no such start component", 5, 0, 2, 0, false},
        {"no such end component", 1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVisDocument doc;
        Chain(doc);
        const std::vector<TVisConnection> before = doc.Connections();
        EXPECT_EQ(doc.Connect(c.from, c.output, c.to, c.input, {1, 2}, {3, 4}), c.ok);
        if (!c.ok) {
            EXPECT_EQ(doc.Connections(), before);
            continue;
        }
        ASSERT_EQ(doc.Connections().size(), before.size() + 1);
        EXPECT_EQ(doc.Connections().back(), (TVisConnection{c.from, c.output, c.to, c.input, {{1, 2}, {3, 4}}}));
    }
}

// A connection read from a file may have inner points and fewer than two
// points: moving a component moves only the first point of what leaves it and
// the last point of what reaches it.
TEST(VisDocument, MovingMovesOnlyTheEndPointsAndTheirLinesInTheText) {
    TVisDocument doc;
    Chain(doc);
    doc.AddStoredConnection({1, 0, 4, 0, {{160, 48}, {250, 60}, {330, 80}, {340, 102}}}); // 3
    doc.AddStoredConnection({4, 0, 2, 0, {{340, 138}}});                                  // 4: one point
    doc.AddStoredConnection({2, 0, 2, 0, {{150, 138}, {90, 120}, {150, 102}}});           // 5: to itself
    doc.AddStoredConnection({4, 1, 2, 0, {}});                                            // 6: none
    QString before;
    ASSERT_TRUE(doc.SaveToText(QStringLiteral("p"), before));

    ASSERT_TRUE(doc.Move(2, 110, 95)); // by (10, -5)
    const auto& c = doc.Connections();
    EXPECT_EQ(doc.Components()[1].Left, 110);
    EXPECT_EQ(doc.Components()[1].Top, 95);
    EXPECT_EQ(c[0].Points, (std::vector<TVisPoint>{{160, 48}, {170, 97}}));   // reaches 2: last point
    EXPECT_EQ(c[1].Points, (std::vector<TVisPoint>{{170, 133}, {160, 202}})); // leaves 2: first point
    EXPECT_EQ(c[2].Points, (std::vector<TVisPoint>{{160, 48}, {250, 60}, {330, 80}, {340, 102}}));
    EXPECT_EQ(c[3].Points, (std::vector<TVisPoint>{{340, 138}}));
    EXPECT_EQ(c[4].Points, (std::vector<TVisPoint>{{160, 133}, {90, 120}, {160, 97}}));
    EXPECT_TRUE(c[5].Points.empty());

    // The saved text differs in exactly the moved values.
    QString after;
    ASSERT_TRUE(doc.SaveToText(QStringLiteral("p"), after));
    const QStringList a = before.split(QStringLiteral("\n\r")), b = after.split(QStringLiteral("\n\r"));
    ASSERT_EQ(a.size(), b.size());
    QStringList changed;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) changed << a[i] + QStringLiteral(" -> ") + b[i];
    EXPECT_EQ(changed, (QStringList{"Left=100 -> Left=110", "Top=100 -> Top=95",
                                    // CONN1: its last point
                                    "PKTX1=160 -> PKTX1=170", "PKTY1=102 -> PKTY1=97",
                                    // CONN2: its first point
                                    "PKTX0=160 -> PKTX0=170", "PKTY0=138 -> PKTY0=133",
                                    // CONN5: first and last point
                                    "PKTX0=150 -> PKTX0=160", "PKTY0=138 -> PKTY0=133", "PKTX2=150 -> PKTX2=160",
                                    "PKTY2=102 -> PKTY2=97"}));
    EXPECT_FALSE(doc.Move(7, 0, 0));
}

TEST(VisDocument, RemovingAComponentTakesItsConnectionsAndRenumbers) {
    TVisDocument doc;
    Chain(doc);
    ASSERT_TRUE(doc.Connect(4, 1, 3, 0, {1, 1}, {2, 2}));
    ASSERT_TRUE(doc.Connect(1, 0, 4, 0, {3, 3}, {4, 4}));
    ASSERT_TRUE(doc.RemoveComponent(2));
    ASSERT_EQ(doc.Components().size(), 3u);
    EXPECT_EQ(doc.Components()[1].Kind(), orv::kVisEnde);
    EXPECT_EQ(doc.Components()[1].Identifier, 2);
    EXPECT_EQ(doc.Components()[2].Kind(), orv::kVisZweiKopien);
    EXPECT_EQ(doc.Components()[2].Identifier, 3);
    EXPECT_EQ(doc.Connections(),
              (std::vector<TVisConnection>{{3, 1, 2, 0, {{1, 1}, {2, 2}}}, {1, 0, 3, 0, {{3, 3}, {4, 4}}}}));

    // What is left still runs as connected: Start -> Zwei Kopien -> Ende.
    orv::TVisRun run;
    orv::Bitmap24 picture;
    picture.SetSize(3, 2);
    run.SetSource(picture);
    EXPECT_EQ(run.Run(doc), orv::kVisRunComplete);

    EXPECT_TRUE(doc.RemoveConnection(0));
    EXPECT_EQ(doc.Connections().size(), 1u);
    EXPECT_FALSE(doc.RemoveConnection(1));
    EXPECT_FALSE(doc.RemoveComponent(0));
    EXPECT_FALSE(doc.RemoveComponent(4));
}

TEST(VisDocument, OneNotificationPerChangeAndNoneForARefusedOne) {
    TVisDocument doc;
    int calls = 0;
    doc.SetChangeListener([&] { ++calls; });
    Chain(doc); // 4 components, 2 connections
    EXPECT_EQ(calls, 6);
    EXPECT_TRUE(doc.Modified());
    struct Edit {
        const char* what;
        std::function<bool()> apply; // true when it did what it should
        int notifications;
    };
    const Edit edits[] = {
        {"move", [&] { return doc.Move(1, 5, 5); }, 1},
        {"remove connection", [&] { return doc.RemoveConnection(0); }, 1},
        {"remove component", [&] { return doc.RemoveComponent(4); }, 1},
        {"test image", [&] { return doc.SetTestImage(-1, QStringLiteral("/x.jpg")), true; }, 1},
        {"the same test image again", [&] { return doc.SetTestImage(-1, QStringLiteral("/x.jpg")), true; }, 0},
        {"refused connect", [&] { return !doc.Connect(1, 3, 2, 0, {}, {}); }, 0},
        {"refused move", [&] { return !doc.Move(9, 0, 0); }, 0},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const int before = calls;
        ASSERT_TRUE(e.apply());
        EXPECT_EQ(calls - before, e.notifications);
    }

    // A read is one notification and leaves the program unchanged; a copy
    // (for a run on a worker) calls nobody.
    QString text;
    ASSERT_TRUE(doc.SaveToText(QStringLiteral("p"), text));
    TVisDocument other;
    int otherCalls = 0;
    other.SetChangeListener([&] { ++otherCalls; });
    ASSERT_TRUE(other.LoadFromText(text));
    EXPECT_EQ(otherCalls, 1);
    other.SetTestImage(other.TestImageId(), other.TestImagePfad()); // the editor sets the test image it read
    EXPECT_FALSE(other.Modified());
    TVisDocument copy(doc);
    const int before = calls;
    copy.Move(1, 50, 50);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(doc.Components()[0].Left, 5);
}

// A program whose test picture is gone still loads: the program is there, the
// test image is empty, and id and path stay for the next store.
TEST(VisDocument, AnUnreadableTestImageLeavesTheProgramAndItsPath) {
    orvtest::TempHome home;
    const QString picture = home.File(QStringLiteral("test.png"));
    orv::TOrvDIBImage png;
    png.Picture.SetSize(4, 3);
    png.SaveAsPng(picture, 6);
    struct Case {
        const char* what;
        QString path;
        QByteArray bytes; // written there first unless empty
        bool ok;
        int width;
    };
    const Case cases[] = {
        {"readable", picture, {}, true, 4},
        {"missing", home.File(QStringLiteral("fehlt.jpg")), {}, false, 0},
        {"damaged", home.File(QStringLiteral("kaputt.jpg")), QByteArray("\xFF\xD8\xFF garbage", 12), false, 0},
        {"no path", QString(), {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.isEmpty()) orvtest::WriteFileBytes(c.path, c.bytes);
        orv::TORVInvisibleVisPro source;
        source.AddComponent(orv::kVisStart, 0, 0);
        source.AddComponent(orv::kVisEnde, 0, 100);
        source.SetTestImage(-1, c.path);
        const QString vis = home.File(QStringLiteral("prog.vis"));
        ASSERT_TRUE(source.SaveToIniFile(vis));

        orv::TORVInvisibleVisPro p;
        ASSERT_TRUE(p.LoadFromIniFile(vis));
        EXPECT_EQ(p.LoadTestImage(), c.ok);
        EXPECT_EQ(p.Components().size(), 2u);
        EXPECT_EQ(p.TestImageId(), -1);
        EXPECT_EQ(p.TestImagePfad(), c.path);
        EXPECT_EQ(p.SourceImage().Width, c.width);
        EXPECT_EQ(p.TestImageError().isEmpty(), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(p.TestImageError().contains(c.path)) << p.TestImageError().toStdString();
        }
    }
}

} // namespace
