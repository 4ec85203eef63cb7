// The work image's notifications, partial recomposition, refusals, shared
// snapshot storage and what the snapshot panel is given.
#include "processing/workimagemodel.h"

#include "imagefixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

// The bytes a snapshot has to hold for one layer stored in full: picture, both masks and both
// icons. It must count the same parts as SnapshotBytes, because the sharing test compares the two
// exactly.
std::size_t LayerBytes(const TWorkLayer& l) {
    return l.Image.Picture.Data.size() + l.Image.AlphaMask.Data.size() + l.Image.SelectionMask.Data.size() +
           l.Icon.Data.size() + l.IconSelected.Data.size();
}

// Counts the actions of the latest snapshot only, including its action 0. Counts from before and
// after a step can be compared only if no snapshot was taken in between, as the count then starts
// again at 1. At least one snapshot must exist.
int ActionCount(const TWorkImageModel& w) {
    const TOrvUndoList& u = w.UndoList();
    return int(u.Snapshot(u.SnapshotCount() - 1).Actions.size());
}

// A 40 x 30 background with an 8 x 6 object at (10, 12), and the changes
// reported after it was built.
struct TLayered {
    TWorkImageModel w;
    std::vector<TWorkChange> changes;
    TLayered() {
        w.SetBaseImage(RandomImage(40, 30, 3));
        TPixelImage object = RandomImage(8, 6, 4);
        w.AddObject(object, 10, 12, kLayerPhoto);
        // Registered last, so that loading and adding are not among the changes. The listener
        // holds this object's address: a copied or moved TLayered would still report to the old
        // one, so the tests use it as a local in place.
        w.SetChangeListener([this](const TWorkChange& c) { changes.push_back(c); });
    }
};

TEST(WorkImageModel, EveryChangeIsReportedOnceWithTheRegionThatChanged) {
    struct Case {
        const char* what;
        std::function<void(TWorkImageModel&)> act;
        // In the order X, Y, W, H, then whether layers and history changed.
        TWorkChange expected;
        int layer = 0; // current layer before the change
    };
    // The rectangles can be worked out by hand. The moved object covers columns 10 to 17 before
    // and 20 to 27 after, rows 12 to 17 and 5 to 10, so the region from (10, 5) is 18 x 13 and
    // covers both places. What sticks out is cut off: a 5 x 5 object at (36, 28) leaves 4 x 2 in a
    // 40 x 30 picture. Turning the background and restoring name no part and expect an empty
    // rectangle.
    const Case cases[] = {
        {"object inverted", [](TWorkImageModel& w) { w.Apply(*FindOperation("INVERT"), {}); },
         {10, 12, 8, 6, true, true}, 1},
        // Turned by any angle: it grows to 10 x 10 about its centre and gets an alpha
        // mask that the partial recomposition blends.
        {"object turned", [](TWorkImageModel& w) { w.Apply(*FindOperation("ROT_BEL"), TOpArgs{{0.7}}); },
         {9, 10, 10, 10, true, true}, 1},
        {"object moved", [](TWorkImageModel& w) { w.MoveLayer(1, 20, 5); }, {10, 5, 18, 13, true, true}},
        // Pen 3: one pixel and a half beyond each end, rounded out.
        {"line on the background", [](TWorkImageModel& w) { w.PaintLine(2, 3, 12, 3, 0x0000FF, 3); },
         {0, 1, 15, 5, true, true}},
        {"line near the edge", [](TWorkImageModel& w) { w.PaintLine(38, 28, 45, 40, 0, 1); },
         {37, 27, 3, 3, true, true}},
        {"background turned", [](TWorkImageModel& w) { w.Apply(*FindOperation("ROT_90"), {}); },
         {0, 0, 0, 0, true, true}},
        {"manual snapshot", [](TWorkImageModel& w) { w.TakeManualSnapshot(); }, {0, 0, 0, 0, false, true}},
        {"restored", [](TWorkImageModel& w) { w.Restore(0, 0); }, {0, 0, 0, 0, true, true}},
        {"object added", [](TWorkImageModel& w) { w.AddObject(RandomImage(5, 5, 9), 36, 28, kLayerPhoto); },
         {36, 28, 4, 2, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLayered f;
        f.w.SetCurrentLayer(c.layer);
        // Choosing the layer can itself be reported, so the list is emptied between that and the
        // step under test. Otherwise the count of one would be wrong for the cases on layer 1.
        f.changes.clear();
        c.act(f.w);
        ASSERT_EQ(f.changes.size(), 1u);
        const TWorkChange& got = f.changes.back();
        EXPECT_EQ(std::vector<int>({got.X, got.Y, got.W, got.H}),
                  std::vector<int>({c.expected.X, c.expected.Y, c.expected.W, c.expected.H}));
        EXPECT_EQ(got.Layers, c.expected.Layers);
        EXPECT_EQ(got.History, c.expected.History);
        // What was rebuilt in part equals the whole rebuilt anew.
        const Bitmap24 partial = f.w.Composite();
        // Rebuilding everything shows up a reported region that was too small: pixels outside it
        // would still be the old ones in the copy taken before.
        f.w.Recompose();
        EXPECT_EQ(f.w.Composite(), partial);
    }

    TLayered f;
    EXPECT_TRUE(f.w.SetCurrentLayer(1));
    // Choosing the current layer again succeeds but stays silent, while an index outside the
    // layers returns false. The one change in the list comes from the first call, which also shows
    // that adding the object had left the background current.
    EXPECT_TRUE(f.w.SetCurrentLayer(1)); // already current: nothing to report
    EXPECT_FALSE(f.w.SetCurrentLayer(2));
    EXPECT_FALSE(f.w.SetCurrentLayer(-1));
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_TRUE(f.changes[0].Layers);
    EXPECT_FALSE(f.changes[0].History);
    EXPECT_EQ(f.w.CurrentLayer(), 1);
}

TEST(WorkImageModel, ARefusedStepChangesAndRecordsNothingAndSaysWhy) {
    TWorkImageModel empty;
    // Without a loaded picture an operation is turned down with a reason and does not touch the
    // missing layer.
    EXPECT_EQ(empty.Apply(*FindOperation("INVERT"), {}).Result, TOpResult::Unchanged);
    EXPECT_EQ(empty.LastFailure(), "Kein Bild geladen");
    EXPECT_EQ(empty.PaintLine(0, 0, 1, 1, 0, 3).Result, TOpResult::Unchanged);

    struct Case {
        int pen;
        bool done;
    };
    // Both ends of the range 1 to 100 are accepted, and their neighbours 0 and 101 are refused.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{100, true}, Case{101, false}, Case{-5, false}}) {
        SCOPED_TRACE(c.pen);
        TLayered f;
        const Bitmap24 before = f.w.Composite();
        const int actions = ActionCount(f.w);
        const int cost = f.w.UndoList().CostSinceSnapshot();
        const bool done = f.w.PaintLine(1, 1, 30, 20, 0, c.pen).Result == TOpResult::Done;
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(ActionCount(f.w), actions + (c.done ? 1 : 0));
        // A refusal is silent as well: the listener hears nothing, so a view has no reason to
        // redraw.
        EXPECT_EQ(f.changes.size(), c.done ? 1u : 0u);
        if (c.done) {
            EXPECT_EQ(f.w.LastFailure(), "");
            continue;
        }
        EXPECT_EQ(f.w.Composite(), before);
        // The cost must not grow either, or refused steps would bring the next snapshot forward.
        EXPECT_EQ(f.w.UndoList().CostSinceSnapshot(), cost);
        EXPECT_NE(f.w.LastFailure().find("Stiftbreite außerhalb von 1 bis 100"), std::string::npos)
            << f.w.LastFailure();
    }
    // A frame wider than the dialogs allow, and a second conversion to binary.
    TLayered f;
    // The remaining parameters keep their defaults, so only the width can be the reason for the
    // refusal.
    TOpArgs wide = DefaultArgs(*FindOperation("RAHM_EINFACH"));
    wide.Set("breite", 501);
    EXPECT_EQ(f.w.Apply(*FindOperation("RAHM_EINFACH"), wide).Result, TOpResult::Unchanged);
    EXPECT_NE(f.w.LastFailure().find("Breite"), std::string::npos);
    ASSERT_EQ(f.w.SetImageTypeBinary(0).Result, TOpResult::Done);
    const int actions = ActionCount(f.w);
    EXPECT_EQ(f.w.SetImageTypeBinary(0).Result, TOpResult::Unchanged);
    EXPECT_EQ(ActionCount(f.w), actions);
    EXPECT_FALSE(f.w.LastFailure().empty());
}

TEST(WorkImageModel, SnapshotsShareTheLayersAnOperationLeftAlone) {
    TLayered f;
    f.w.AddObject(RandomImage(6, 6, 11), 2, 2, kLayerPhoto);
    ASSERT_EQ(f.w.TakeManualSnapshot(), 1); // stores both objects
    // Measured after snapshot 1, so that the difference further down holds only what snapshot 2
    // adds.
    const std::size_t before = f.w.SnapshotBytes();
    f.w.SetCurrentLayer(2);
    ASSERT_EQ(f.w.Apply(*FindOperation("FLIP_H"), {}).Result, TOpResult::Done);
    // The index 2 also proves that the flip did not set off a snapshot of its own, which would
    // have stored the layer already.
    ASSERT_EQ(f.w.TakeManualSnapshot(), 2);

    const TSnapshot& s1 = f.w.UndoList().Snapshot(1);
    const TSnapshot& s2 = f.w.UndoList().Snapshot(2);
    ASSERT_EQ(s2.LayerStates.size(), 3u);
    // These compare addresses and not pixels: equal content in a second copy would fail. The
    // background still comes from snapshot 0 and the first object from snapshot 1, while the
    // flipped one has new storage.
    EXPECT_EQ(s2.LayerStates[0].Content.get(), f.w.UndoList().Snapshot(0).LayerStates[0].Content.get());
    EXPECT_EQ(s2.LayerStates[1].Content.get(), s1.LayerStates[1].Content.get());
    EXPECT_NE(s2.LayerStates[2].Content.get(), s1.LayerStates[2].Content.get());
    // The layer has not changed since snapshot 2, so its live size is the stored size. Besides it
    // only the thumbnail is new, as each snapshot has its own.
    EXPECT_EQ(f.w.SnapshotBytes() - before, LayerBytes(f.w.Layers()[2]) + s2.Thumbnail.Data.size());
}

TEST(UndoList, NoSnapshotBeforeTheListIsStarted) {
    TOrvUndoList list;
    std::vector<TWorkLayer> layers;
    layers.emplace_back();
    layers[0].Image = RandomImage(4, 4, 1);
    const Bitmap24 composite = layers[0].Image.Picture;
    EXPECT_EQ(list.TakeSnapshot(layers, composite, TImageType::Rgb), -1);
    // A cost of 5000 lies far above the threshold and still takes no snapshot while there is no
    // list.
    EXPECT_EQ(list.AddCost(layers, composite, TImageType::Rgb, 5000), -1);
    EXPECT_EQ(list.SnapshotCount(), 0);
    list.StartList(layers, composite, TImageType::Rgb);
    // Starting the list made snapshot 0, so the first one taken by hand gets index 1.
    EXPECT_EQ(list.TakeSnapshot(layers, composite, TImageType::Rgb), 1);
}

TEST(UndoList, TheSnapshotPanelGetsItsRowsAndAFittedPicture) {
    TWorkImageModel w;
    w.SetBaseImage(UniformImage(40, 30, {10, 20, 30}));
    TOpArgs soft = DefaultArgs(*FindOperation("RAHM_SOFT"));
    soft.Set("breite", 20);
    soft.Set("farbe", 255);
    soft.Set("transparent", 1);
    ASSERT_EQ(w.Apply(*FindOperation("RAHM_SOFT"), soft).Result, TOpResult::Done);
    ASSERT_EQ(w.SetImageTypeGrey(2).Result, TOpResult::Done);
    ASSERT_EQ(w.Apply(*FindOperation("ROT_BEL"), TOpArgs{{0.5}}).Result, TOpResult::Done);
    // One row for each action of the snapshot, with the loaded picture first and without
    // parameters. The texts are meant for the user: the colour 255 appears as 0x0000FF, a flag as
    // a word and 0.5 with a decimal comma.
    const auto rows = w.UndoList().FillActionGrid(0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Label, "Neues Bild");
    EXPECT_EQ(rows[0].Parameters, "");
    EXPECT_EQ(rows[1].Label, "Weicher Rahmen");
    EXPECT_EQ(rows[1].Parameters, "Breite 20, Farbe 0x0000FF, transparent ja");
    EXPECT_EQ(rows[2].Parameters, "Variante Hoher Kontrast");
    EXPECT_EQ(rows[3].Parameters, "Winkel (Bogenmaß) 0,5");
    EXPECT_TRUE(w.UndoList().FillActionGrid(1).empty());

    // The thumbnail of snapshot 0 is 200 x 150.
    struct Case {
        int w, h, ew, eh;
    };
    // The picture keeps its 4:3 shape inside the given box and is never enlarged. The box 400 x 60
    // is limited by its height and gives 80 x 60, while 500 x 500 gives the thumbnail's own 200 x
    // 150. In a box of 1 x 1 the height would come to less than a pixel and is held at 1.
    for (const Case c : {Case{100, 100, 100, 75}, Case{400, 60, 80, 60}, Case{500, 500, 200, 150}, Case{1, 1, 1, 1}}) {
        const Bitmap24 pic = w.UndoList().DrawSnapshot(0, c.w, c.h);
        EXPECT_EQ(pic.Width, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(pic.Height, c.eh) << c.w << "x" << c.h;
        EXPECT_EQ(PixelAt(pic, pic.Width / 2, pic.Height / 2), (Bgr{10, 20, 30}));
    }
    // A snapshot that does not exist and a box without width both give an empty picture, so a
    // caller has to expect one.
    EXPECT_TRUE(w.UndoList().DrawSnapshot(1, 100, 100).Empty());
    EXPECT_TRUE(w.UndoList().DrawSnapshot(-1, 100, 100).Empty());
    EXPECT_TRUE(w.UndoList().DrawSnapshot(0, 0, 100).Empty());
}

TEST(WorkImageModel, RestoringWithoutASelectedRowKeepsEveryAction) {
    TWorkImageModel w;
    w.SetBaseImage(RandomImage(20, 10, 8));
    w.Apply(*FindOperation("INVERT"), {});
    w.Apply(*FindOperation("FLIP_H"), {});
    const Bitmap24 now = w.Composite();
    // With -1 the whole list is replayed, so three actions remain: the loaded picture, the
    // inversion and the flip. An index of 1 then keeps the first two.
    ASSERT_TRUE(w.Restore(0, -1));
    EXPECT_EQ(w.Composite(), now);
    EXPECT_EQ(ActionCount(w), 3);
    ASSERT_TRUE(w.Restore(0, 1)); // the first recorded step only
    EXPECT_EQ(ActionCount(w), 2);
    EXPECT_FALSE(w.Restore(1, 0));
}

} // namespace

// An object is added in the colours it has: a grey or binary picture becomes
// the narrowest type that holds them, and the manual snapshot after it keeps
// that type for a restore.
TEST(WorkImageModel, AnAddedObjectWidensTheImageTypeToItsColours) {
    TPixelImage blackAndWhite = UniformImage(6, 4, {255, 255, 255});
    PutPixel(blackAndWhite.Picture, 2, 1, {0, 0, 0});
    TPixelImage grey = UniformImage(6, 4, {90, 90, 90});
    TPixelImage oneColouredPixel = UniformImage(6, 4, {90, 90, 90});
    // The odd pixel is the last one of the 6 x 4 picture and its green is off by just 1. A test of
    // colours that stops early or allows a tolerance would take the object for grey.
    PutPixel(oneColouredPixel.Picture, 5, 3, {90, 91, 90});
    struct Case {
        const char* what;
        std::function<void(TWorkImageModel&)> mode;
        // Only a reference, so the pictures above must outlive the table.
        const TPixelImage& object;
        TImageType expected;
    };
    const auto toGrey = [](TWorkImageModel& w) { w.SetImageTypeGrey(0); };
    const auto toBinary = [](TWorkImageModel& w) { w.SetImageTypeBinary(0); };
    // The type only ever widens here: a grey object in an RGB picture leaves it RGB, and black and
    // white fits into binary without a change.
    const Case cases[] = {
        {"colour into grey", toGrey, oneColouredPixel, TImageType::Rgb},
        {"colour into binary", toBinary, oneColouredPixel, TImageType::Rgb},
        {"grey into binary", toBinary, grey, TImageType::Grey},
        {"grey into grey", toGrey, grey, TImageType::Grey},
        {"black and white into binary", toBinary, blackAndWhite, TImageType::Binary},
        {"grey into RGB", [](TWorkImageModel&) {}, grey, TImageType::Rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWorkImageModel w;
        w.SetBaseImage(RandomImage(20, 16, 2));
        c.mode(w);
        ASSERT_GE(w.AddObject(c.object, 3, 3, kLayerPhoto), 1);
        EXPECT_EQ(w.ImageType(), c.expected);
        const int snapshot = w.TakeManualSnapshot();
        ASSERT_GE(snapshot, 1);
        // Gives the restore something to undo. Going back to action 0 drops the inversion, and the
        // type has to come from the snapshot itself.
        w.Apply(*FindOperation("INVERT"), {});
        ASSERT_TRUE(w.Restore(snapshot, 0));
        EXPECT_EQ(w.ImageType(), c.expected);
    }
}

// Hiding and showing an object recomposes where it lies and records nothing;
// the background and indexes past the layers are refused.
TEST(WorkImageModel, HidingAnObjectShowsWhatLiesBelowIt) {
    TLayered f;
    const int actions = ActionCount(f.w);
    const Bitmap24 shown = f.w.Composite();
    ASSERT_TRUE(f.w.SetLayerVisible(1, false));
    EXPECT_FALSE(f.w.Layers()[1].Visible);
    // The point (12, 14) lies inside the object, which covers columns 10 to 17 and rows 12 to 17.
    // The background starts at (0, 0), so the same coordinates apply in its own picture.
    EXPECT_EQ(PixelAt(f.w.Composite(), 12, 14), PixelAt(f.w.Layers()[0].Image.Picture, 12, 14));
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(std::vector<int>({f.changes[0].X, f.changes[0].Y, f.changes[0].W, f.changes[0].H}),
              std::vector<int>({10, 12, 8, 6}));
    EXPECT_TRUE(f.changes[0].Layers);
    EXPECT_FALSE(f.changes[0].History);
    ASSERT_TRUE(f.w.SetLayerVisible(1, true));
    EXPECT_EQ(f.w.Composite(), shown);
    // 0 is the background, 2 lies just past the two layers and -1 before them.
    for (int refused : {0, 2, -1}) EXPECT_FALSE(f.w.SetLayerVisible(refused, false)) << refused;
    EXPECT_TRUE(f.w.Layers()[0].Visible);
    EXPECT_EQ(ActionCount(f.w), actions);
}

// A turn by any angle grows the object about its centre; a corner that would
// come to lie left of or above column and row 1 goes to 0, never wraps round
// to the far end. The composite is rebuilt at the new place at once, and a
// replay puts the object there again.
TEST(WorkImageModel, AnObjectTurnedByAnyAngleStaysCentred) {
    struct Case {
        int x, y;           // before; the 8 x 6 object grows to 10 x 10
        int expectX, expectY;
    };
    // The width grows by 2 and the height by 4, so the corner moves 1 left and 2 up: (10, 12)
    // becomes (9, 10). From (1, 1) the row would be -1 and is set to 0. Column and row are limited
    // separately, as (3, 0) shows with (2, 0).
    for (const Case c : {Case{10, 12, 9, 10}, Case{1, 1, 0, 0}, Case{2, 3, 1, 1}, Case{0, 2, 0, 0}, Case{3, 0, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TWorkImageModel w;
        w.SetBaseImage(RandomImage(40, 30, 3));
        ASSERT_EQ(w.AddObject(RandomImage(8, 6, 4), c.x, c.y, kLayerPhoto), 1);
        // Taken before the turn, so it stores the object at its old place and the replay has to
        // work out the new one again.
        const int snapshot = w.TakeManualSnapshot();
        ASSERT_TRUE(w.SetCurrentLayer(1));
        ASSERT_EQ(w.Apply(*FindOperation("ROT_BEL"), TOpArgs{{0.7}}).Result, TOpResult::Done);
        const TWorkLayer& l = w.Layers()[1];
        // At 0.7 radians the width is 8 cos + 6 sin, about 9.98, and the height 8 sin + 6 cos,
        // about 9.74; both round up to 10. The expected corners rest on this size, so the test
        // stops if it differs.
        ASSERT_EQ(l.Image.Width(), 10);
        ASSERT_EQ(l.Image.Height(), 10);
        EXPECT_EQ(l.X, c.expectX);
        EXPECT_EQ(l.Y, c.expectY);
        const Bitmap24 partial = w.Composite();
        w.Recompose();
        EXPECT_EQ(w.Composite(), partial);
        ASSERT_TRUE(w.Restore(snapshot, -1));
        // The layer is fetched anew instead of through the reference taken earlier, since a
        // restore rebuilds the layers.
        EXPECT_EQ(w.Layers()[1].X, c.expectX);
        EXPECT_EQ(w.Layers()[1].Y, c.expectY);
        EXPECT_EQ(w.Composite(), partial);
    }
}
