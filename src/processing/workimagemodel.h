#pragma once
// The work image without its window: layers on a background, the composite,
// the image type, the current layer and the undo list. The state is changed
// only through the methods below. Every change that alters the picture runs
// through Apply, which uses the operation registry, adjusts the image type,
// recomposes and records the operation; replaying the undo list runs the same
// path. After every change the listener hears what changed.
//
//   TWorkImageModel w;
//   w.SetChangeListener([&](const TWorkChange& c) { view.Update(c); });
//   w.SetBaseImage(picture);
//   w.Apply(*FindOperation("ROT_90"), {});
//   w.Restore(0, 0); // back to the loaded picture
#include "processing/undolist.h"

#include <functional>
#include <string>
#include <vector>

namespace orv {

// What a change touched: a rectangle of the composite in background pixels
// (W == 0: the whole picture, which may also have changed its size), whether
// the layers or their list entries changed (icons, names, count, current
// layer) and whether the undo list did.
struct TWorkChange {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Layers = false;
    bool History = false;
};

class TWorkImageModel {
public:
    const std::vector<TWorkLayer>& Layers() const { return layers_; } // 0 is the background
    // The layer operations apply to; -1 before a picture is set.
    int CurrentLayer() const { return currentLayer_; }
    // False (nothing changed) for an index outside the layers.
    bool SetCurrentLayer(int layer);
    TImageType ImageType() const { return imageType_; }
    const Bitmap24& Composite() const { return composite_; } // the background's size
    const TOrvUndoList& UndoList() const { return undoList_; }
    // Memory held by the undo list's snapshots (TOrvUndoList::SnapshotBytes).
    std::size_t SnapshotBytes() const { return undoList_.SnapshotBytes(); }
    // Called after every change, on the thread that made it.
    void SetChangeListener(std::function<void(const TWorkChange&)> listener) { listener_ = std::move(listener); }

    // Layer 0 becomes a copy of the picture without masks ("Hintergrund");
    // image type RGB; the undo list starts with snapshot 0.
    void SetBaseImage(const TPixelImage& picture);
    // Appends a copy of the picture (without masks) at (x, y) as "Objekt" n
    // and recomposes;
    // it is stored by the next snapshot. Its index, or -1 without background
    // or for an empty picture. A grey or binary image whose new object has
    // colours outside that type becomes the type that holds them (a colour
    // object makes it RGB, a grey one makes a binary image grey).
    int AddObject(const TPixelImage& picture, int x, int y, std::int32_t kind);
    // Shows or hides a layer above the background and recomposes where it
    // lies; not recorded. False (nothing changed) for the background or an
    // index outside the layers.
    bool SetLayerVisible(int layer, bool visible);

    struct TApplied {
        TOpResult Result = TOpResult::Unchanged;
        int Snapshot = -1; // snapshot taken automatically, or -1
    };
    // Applies the operation to the current layer (or every layer), adjusts
    // the image type, recomposes, adds the cost and records the action. A
    // refused operation changes and records nothing; LastFailure() says why.
    // A turn by any angle of a layer above the background keeps the layer
    // centred where it was; the new position is recorded too.
    TApplied Apply(const TOperation& op, TOpArgs args);
    // Why the last Apply (or a method built on it) gave Unchanged, in German
    // for the status bar; empty after one that ran through.
    const std::string& LastFailure() const { return lastFailure_; }

    // The colour modes; nothing when the image already has that type.
    TApplied SetImageTypeBinary(int mode);
    TApplied SetImageTypeGrey(int variant);
    TApplied SetImageTypeRGB();
    // A line between two background points, drawn into the current layer
    // with a pen 1 to 100 pixels wide (refused outside).
    TApplied PaintLine(int x1, int y1, int x2, int y2, TColour colour, int penWidth);
    // Moves a layer above the background (recorded).
    TApplied MoveLayer(int layer, int x, int y);

    // A snapshot on request, with the action MANUELL; its index or -1.
    int TakeManualSnapshot();
    // Restores the snapshot and replays its actions 1..k (k < 0: all of them,
    // as when no row of the action grid is selected); the current layer stays
    // within the restored layers. False for an index outside the list.
    bool Restore(int snapshot, int k);

    // Rebuilds the composite: the background (on white where it has an alpha
    // mask), then every visible layer at its place, alpha-blended where it
    // has an alpha mask. The second form rebuilds only the rectangle (in
    // background pixels, clipped to the composite) when the composite keeps
    // its size, and the whole otherwise. Neither tells the listener: the
    // methods that change the layers do.
    void Recompose();
    void Recompose(int x, int y, int w, int h);

private:
    // Apply, with the part of the composite that changes when the caller
    // knows it better (a line); null: worked out from the operation.
    TApplied Run(const TOperation& op, TOpArgs args, const TWorkChange* region);
    TApplied Record(const TOperation& op, const TOpArgs& args, int layer);
    TApplied Refused(std::string why);
    void Notify(const TWorkChange& change) const;

    std::vector<TWorkLayer> layers_;
    int currentLayer_ = -1;
    TImageType imageType_ = TImageType::Rgb;
    Bitmap24 composite_;
    TOrvUndoList undoList_;
    std::string lastFailure_;
    std::function<void(const TWorkChange&)> listener_;
};

} // namespace orv
