/*
 * Checks how a work image records its operations and gets earlier states back. Loading a picture
 * starts snapshot 0, whose action 0 stands for the picture itself. Each operation done after that
 * joins the actions of the latest snapshot and adds a cost, and at a cost of 2000 a new snapshot
 * is taken. Restoring snapshot s with action k takes the layers stored for s, replays actions 1 to
 * k on them and drops what was recorded later. The tests therefore copy a state while it is live
 * and restore from the latest point back to the earliest.
 */
#include "processing/workimagemodel.h"

#include "processing/transforms.h"

#include "imagefixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

// The values are positional: they must stand in the order in which the operation takes its
// parameters.
TOpArgs Args(std::initializer_list<double> v) {
    TOpArgs a;
    a.Values.assign(v.begin(), v.end());
    return a;
}
// Goes through the same Apply as the other callers, so cost and recording are exercised too. The
// lookup is dereferenced unchecked, so the code must name an existing operation. In the result,
// Snapshot is the index of a snapshot the step set off, or -1 if there was none.
TWorkImageModel::TApplied Do(TWorkImageModel& w, const char* code, std::initializer_list<double> v = {}) {
    return w.Apply(*FindOperation(code), Args(v));
}
std::vector<QString> Labels(const TWorkImageModel& w, int snapshot) { return w.UndoList().ActionLabels(snapshot); }

// What a user sees of a work image: the layers' pixels, masks, places and
// visibility, the image type and the composite.
struct TState {
    std::vector<TPixelImage> Images;
    std::vector<std::pair<int, int>> Places;
    std::vector<bool> Visible;
    int ImageType = 0;
    Bitmap24 Composite;
    friend bool operator==(const TState&, const TState&) = default;
};
// Copies everything, so the result stays valid while the model goes on changing. The current layer
// and the undo list are left out on purpose of the comparison: two states are equal if they look
// the same, however they were reached.
TState StateOf(const TWorkImageModel& w) {
    TState s;
    for (const TWorkLayer& l : w.Layers()) {
        s.Images.push_back(l.Image);
        s.Places.emplace_back(l.X, l.Y);
        s.Visible.push_back(l.Visible);
    }
    s.ImageType = int(w.ImageType());
    s.Composite = w.Composite();
    return s;
}

TEST(UndoList, CostsTakeSnapshotsAtTheThreshold) {
    TWorkImageModel w;
    w.SetBaseImage(RandomImage(40, 30, 1));
    EXPECT_EQ(Labels(w, 0), std::vector<QString>{"Neues Bild"});
    // An inversion costs 400, so three of them reach 1200 and stay below the threshold. The list
    // then holds four labels, because the loaded picture counts as the first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Do(w, "INVERT").Snapshot, -1);
    EXPECT_EQ(Labels(w, 0).size(), 4u);
    EXPECT_EQ(Do(w, "INVERT").Snapshot, -1); // 1600
    const auto fifth = Do(w, "INVERT");     // 2000
    EXPECT_EQ(fifth.Snapshot, 1);
    // The new snapshot already contains the fifth inversion. That step becomes its action 0, the
    // one a replay does not run again.
    EXPECT_EQ(Labels(w, 1), std::vector<QString>{"Invertieren"});
    EXPECT_EQ(w.UndoList().CostSinceSnapshot(), 0);

    // Five frames and two turns reach 2050: one snapshot, 50 left.
    TWorkImageModel f;
    f.SetBaseImage(RandomImage(40, 30, 2));
    int snapshots = 0;
    // The comparison adds 1 for a step that took a snapshot and 0 for the usual -1, so the sum
    // counts snapshots and not their indexes.
    for (int i = 0; i < 5; ++i) snapshots += Do(f, "RAHM_EINFACH", {1, 0}).Snapshot >= 0;
    for (int i = 0; i < 2; ++i) snapshots += Do(f, "ROT_90").Snapshot >= 0;
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(f.UndoList().CostSinceSnapshot(), 50);

    // A refused operation is neither applied nor recorded.
    EXPECT_EQ(Do(f, "TRANS_TWIST", {90, 0, 0, 0}).Result, TOpResult::Unchanged);
    EXPECT_EQ(f.UndoList().CostSinceSnapshot(), 50);
}

TEST(UndoList, RestoreGivesTheLoadedPictureOrReplaysAPrefix) {
    TWorkImageModel w;
    const TPixelImage loaded = RandomImage(40, 30, 3);
    w.SetBaseImage(loaded);
    Do(w, "ROT_90");
    const TState afterOne = StateOf(w);
    Do(w, "RAHM_SOFT", {5, 255, 1});
    const TState afterTwo = StateOf(w);
    Do(w, "FLIP_H");
    // Index 2 is the soft frame, after the loaded picture (0) and the turn (1). Its numbers 5, 255
    // and 1 are stored as text with a type letter in front, and the flag becomes TRUE.
    EXPECT_EQ(w.UndoList().Snapshot(0).Actions[2].Params, (std::vector<std::string>{"I|5", "C|255", "B|TRUE"}));

    // The prefixes are restored from long to short, since each restore cuts the list: after action
    // 2 is gone it could not be replayed any more.
    ASSERT_TRUE(w.Restore(0, 2));
    EXPECT_EQ(StateOf(w), afterTwo);
    EXPECT_EQ(Labels(w, 0).size(), 3u); // the actions after the second are gone
    ASSERT_TRUE(w.Restore(0, 1));
    EXPECT_EQ(StateOf(w), afterOne);
    ASSERT_TRUE(w.Restore(0, 0));
    EXPECT_EQ(w.Layers()[0].Image.Picture, loaded.Picture);
    EXPECT_EQ(Labels(w, 0), std::vector<QString>{"Neues Bild"});
    // Only snapshot 0 exists here, so an index past the end is refused with false.
    EXPECT_FALSE(w.Restore(5, 0));
}

TEST(UndoList, UnchangedLayersReferToTheSnapshotThatStoredThem) {
    TWorkImageModel w;
    w.SetBaseImage(RandomImage(60, 40, 4));
    const int obj = w.AddObject(RandomImage(10, 8, 5), 3, 4, kLayerPhoto);
    ASSERT_EQ(obj, 1);
    EXPECT_EQ(w.Layers()[1].Name, "Objekt0");
    ASSERT_EQ(w.TakeManualSnapshot(), 1); // stores the new object
    EXPECT_EQ(Labels(w, 1), std::vector<QString>{"Manueller Snapshot"});
    const TPixelImage object = w.Layers()[1].Image;
    // The inversions must hit the background alone. With the object current it would change as
    // well, and snapshot 2 would have to store it anew.
    w.SetCurrentLayer(0);
    for (int i = 0; i < 5; ++i) Do(w, "INVERT"); // snapshot 2 stores only the background
    ASSERT_EQ(w.UndoList().SnapshotCount(), 3);
    // Full marks a layer whose content this snapshot stored itself. For the others StoredIn names
    // the snapshot that did, here 1 for the object, and Content points to that same storage.
    const TSnapshot& s2 = w.UndoList().Snapshot(2);
    EXPECT_TRUE(s2.LayerStates[0].Full);
    EXPECT_FALSE(s2.LayerStates[1].Full);
    EXPECT_EQ(s2.LayerStates[1].StoredIn, 1);
    EXPECT_EQ(s2.LayerStates[1].Content, w.UndoList().Snapshot(1).LayerStates[1].Content); // shared, not copied

    // Choosing the object first makes the last check meaningful: after going back to a single
    // layer, index 1 would lie past the end.
    w.SetCurrentLayer(1);
    ASSERT_TRUE(w.Restore(2, 0));
    ASSERT_EQ(w.Layers().size(), 2u);
    EXPECT_EQ(w.Layers()[1].Image, object);
    // The restored layer keeps the index of the snapshot that holds its content, which is 1 and
    // not the restored 2.
    EXPECT_EQ(w.Layers()[1].StoredIn, 1);
    // Snapshot 0 knew only the background: the current layer is clamped.
    ASSERT_TRUE(w.Restore(0, 0));
    EXPECT_EQ(w.Layers().size(), 1u);
    EXPECT_EQ(w.CurrentLayer(), 0);
}

TEST(UndoList, ReplaySkipsActionsForLayersThatDoNotExist) {
    TWorkImageModel w;
    const TPixelImage loaded = RandomImage(30, 20, 6);
    w.SetBaseImage(loaded);
    w.SetCurrentLayer(w.AddObject(RandomImage(5, 5, 7), 1, 1, kLayerPhoto)); // no snapshot stores it
    Do(w, "INVERT");
    w.SetCurrentLayer(0);
    Do(w, "FLIP_V");
    // Snapshot 0 has the actions loaded picture, inversion of layer 1 and flip of layer 0.
    // Replaying up to 2 skips the inversion and must still carry out the flip that follows it, on
    // the background.
    ASSERT_TRUE(w.Restore(0, 2)); // the object's inversion has no layer to go to
    ASSERT_EQ(w.Layers().size(), 1u);
    TPixelImage expected = loaded;
    FlipVertical(expected);
    EXPECT_EQ(w.Layers()[0].Image.Picture, expected.Picture);
}

TEST(WorkImageModel, ColourModesAndTheImageTypeAfterFramesAndFilters) {
    TWorkImageModel w;
    w.SetBaseImage(RandomImage(20, 16, 8));
    ASSERT_EQ(w.SetImageTypeBinary(0).Result, TOpResult::Done);
    EXPECT_EQ(int(w.ImageType()), 2);
    // Looks at each colour byte on its own, so a grey value left in one channel would be found.
    for (std::uint8_t v : w.Layers()[0].Image.Picture.Data) ASSERT_TRUE(v == 0 || v == 255);
    const std::size_t recorded = Labels(w, 0).size();
    EXPECT_EQ(w.SetImageTypeBinary(0).Result, TOpResult::Unchanged); // already binary: nothing recorded
    EXPECT_EQ(Labels(w, 0).size(), recorded);
    EXPECT_EQ(Labels(w, 0).back(), "Farbmodus: Binär");

    struct Case {
        int typeBefore;
        const char* code;
        std::vector<double> values;
        int typeAfter;
    };
    // The type numbers are 0 for RGB, 1 for grey and 2 for binary. A frame colour that is not grey
    // widens the type to 0. For RAHM_SCHLAG and TRANS_FISHEYE the last value decides whether the
    // colour before it counts: the red 0x0000FF gives 0 with a flag of 0, but the picture stays
    // grey with a flag of 1.
    const Case cases[] = {
        {2, "RAHM_EINFACH", {2, 0xFFFFFF}, 2},
        {2, "RAHM_EINFACH", {2, 0x000000}, 0},
        {1, "RAHM_EINFACH", {2, 0x808080}, 1},
        {1, "RAHM_EINFACH", {2, 0x0000FF}, 0},
        {2, "RAHM_SOFT", {2, 0x000000, 1}, 1},
        {1, "RAHM_SCHLAG", {2, 0x404040, 0x0000FF, 4, 0}, 0},
        {1, "RAHM_SCHLAG", {2, 0x404040, 0x0000FF, 4, 1}, 1},
        {2, "WEICH_LEICHT", {}, 1},
        {2, "TRANS_FISHEYE", {0x00FF00, 0}, 0},
        {2, "TRANS_FISHEYE", {0x00FF00, 1}, 2},
        {1, "INVERT", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " on type " << c.typeBefore);
        TWorkImageModel m;
        m.SetBaseImage(RandomImage(20, 16, 9));
        if (c.typeBefore == 1) m.SetImageTypeGrey(0);
        if (c.typeBefore == 2) m.SetImageTypeBinary(0);
        TOpArgs args;
        args.Values = c.values;
        ASSERT_EQ(m.Apply(*FindOperation(c.code), args).Result, TOpResult::Done);
        EXPECT_EQ(int(m.ImageType()), c.typeAfter);
        // The type is also written into the recorded action and must agree with the live one, or
        // the history would tell another type than the picture has.
        EXPECT_EQ(m.UndoList().Snapshot(m.UndoList().SnapshotCount() - 1).Actions.back().ImageType, TImageType(c.typeAfter));
    }
}

// Random sequences of operations on a background and an object, with moves,
// turns by any angle, lines, colour modes and manual snapshots: restoring any
// snapshot and replaying any prefix of its actions gives exactly the state the
// live work image had at that point.
TEST(UndoList, RestoringAndReplayingReproducesEveryRecordedState) {
    struct Step {
        const char* code;
        std::vector<double> values;
    };
    const Step steps[] = {
        {"INVERT", {}}, {"ROT_90", {}}, {"ROT_270", {}}, {"ROT_180", {}}, {"FLIP_H", {}}, {"FLIP_V", {}},
        {"ROT_BEL", {0.3}}, {"ROT_BEL", {-1.234567890123456}}, {"RAHM_EINFACH", {2, 0x00FF00}},
        {"RAHM_SOFT", {3, 0x0000FF, 0}}, {"RAHM_SOFT", {3, 0, 1}}, {"RAHM_SCHLAG", {3, 0x333333, 0xFFFFFF, 2, 1}},
        {"RAHM_SOFTSCHLAG", {4, 0, 0x808080, 3, 0}}, {"GRAUSTUFEN", {30, 59, 11}}, {"WEICH_LEICHT", {}},
        {"WEICH_NORMAL", {}}, {"KANTE_SOBEL", {}}, {"KANTE_CROSS", {}}, {"TRANS_TWIST", {120, 15, 0xFF0000, 0}},
        {"TRANS_LINCOLN", {10, 10, 15, 4}}, {"TRANS_FISHEYE", {0, 1}}, {"BIN_SHIFT_LEFT", {}}, {"BIN_BLOW", {}},
        {"BIN_RANDPIXEL", {}}, {"BIN_2_NACHBARN", {}},
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TWorkImageModel w;
        w.SetBaseImage(RandomImage(36, 28, seed));
        struct Point {
            int snapshot, k;
            TState state;
        };
        std::vector<Point> points;
        // Notes where the live state can be found again: the latest snapshot and the index of its
        // last action. A refused step records nothing, so it yields the same pair and the same
        // state once more.
        auto note = [&] {
            const int s = w.UndoList().SnapshotCount() - 1;
            points.push_back({s, int(w.UndoList().Snapshot(s).Actions.size()) - 1, StateOf(w)});
        };
        note();
        for (int i = 0; i < 60; ++i) {
            const unsigned pick = rng() % 100;
            // A branch whose second condition fails passes its share on to the next. With three
            // layers a pick of 3 chooses a layer instead of adding one, and with the background
            // alone a pick of 17 draws a line instead of moving an object.
            if (pick < 5 && w.Layers().size() < 3) {
                w.AddObject(RandomImage(8 + int(rng() % 6), 6 + int(rng() % 6), rng()), int(rng() % 20),
                            int(rng() % 20), kLayerPhoto);
                // Adding an object is not a recorded action. Without a snapshot right after it, no
                // replay could bring the object back and the noted state would be out of reach.
                w.TakeManualSnapshot(); // as the editor does after inserting
            } else if (pick < 15) {
                w.SetCurrentLayer(int(rng() % w.Layers().size()));
                // Choosing a layer records nothing and is not part of TState, so there is no new
                // point to note.
                continue;
            } else if (pick < 20 && w.Layers().size() > 1) {
                w.MoveLayer(1, int(rng() % 30), int(rng() % 30));
            } else if (pick < 24) {
                w.PaintLine(int(rng() % 40), int(rng() % 40), int(rng() % 40), int(rng() % 40), rng() & 0xFFFFFF,
                            1 + int(rng() % 4));
            } else if (pick < 27) {
                w.SetImageTypeBinary(0);
            } else if (pick < 30) {
                w.SetImageTypeGrey(int(rng() % 4));
            } else if (pick < 32) {
                w.SetImageTypeRGB();
            } else if (pick < 35) {
                w.TakeManualSnapshot();
            } else {
                const Step& s = steps[rng() % std::size(steps)];
                TOpArgs args;
                args.Values = s.values;
                // The result is ignored, since an operation may well refuse the picture it meets.
                w.Apply(*FindOperation(s.code), args);
            }
            note();
        }
        // Latest first: restoring drops everything recorded later.
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            SCOPED_TRACE(testing::Message() << "snapshot " << it->snapshot << " action " << it->k);
            ASSERT_TRUE(w.Restore(it->snapshot, it->k));
            ASSERT_EQ(StateOf(w), it->state);
        }
    }
}

} // namespace
