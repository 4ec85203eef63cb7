#pragma once
// The work image without its window: layers on a background, the composite,
// the image type (0 RGB, 1 grey, 2 binary), the current layer and the undo
// list. Every change that alters the picture runs through Apply, which uses
// the operation registry, adjusts the image type, recomposes and records the
// operation; replaying the undo list runs the same path.
//
//   TWorkImageModel w;
//   w.SetBaseImage(picture);
//   w.Apply(*FindOperation("ROT_90"), {});
//   w.Restore(0, 0); // back to the loaded picture
#include "processing/undolist.h"

#include <vector>

namespace orv {

class TWorkImageModel {
public:
    std::vector<TWorkLayer> Layers; // 0 is the background; later ones lie above
    int CurrentLayer = -1;          // -1 before a picture is set
    int ImageType = 0;
    Bitmap24 Composite;             // the background's size
    TOrvUndoList UndoList;

    // Layer 0 becomes a copy of the picture without masks ("Hintergrund");
    // image type 0; the undo list starts with snapshot 0.
    void SetBaseImage(const TPixelImage& picture);
    // Appends a copy of the picture (without masks) at (x, y) as "Objekt" n
    // and recomposes;
    // it is stored by the next snapshot. Its index, or -1 without background
    // or for an empty picture.
    int AddObject(const TPixelImage& picture, int x, int y, std::int32_t kind);

    struct TApplied {
        TOpResult Result = TOpResult::Unchanged;
        int Snapshot = -1; // snapshot taken automatically, or -1
    };
    // Applies the operation to the current layer (or every layer), adjusts
    // the image type, recomposes, adds the cost and records the action. A
    // refused operation changes and records nothing. A turn by any angle of a
    // layer above the background keeps the layer centred where it was; the
    // new position is recorded too.
    TApplied Apply(const TOperation& op, TOpArgs args);

    // The colour modes; nothing when the image already has that type.
    TApplied SetImageTypeBinary(int mode);
    TApplied SetImageTypeGrey(int variant);
    TApplied SetImageTypeRGB();
    // A line between two background points, drawn into the current layer.
    TApplied PaintLine(int x1, int y1, int x2, int y2, TColour colour, int penWidth);
    // Moves a layer above the background (recorded).
    TApplied MoveLayer(int layer, int x, int y);

    // A snapshot on request, with the action MANUELL; its index or -1.
    int TakeManualSnapshot();
    // Restores the snapshot and replays its first k actions; the current layer
    // stays within the restored layers. False for an index outside the list.
    bool Restore(int snapshot, int k);

    // Rebuilds the composite: the background (on white where it has an alpha
    // mask), then every visible layer at its place, alpha-blended where it
    // has an alpha mask.
    void Recompose();

private:
    TApplied Record(const TOperation& op, const TOpArgs& args, int layer, int cost);
};

} // namespace orv
