/*
 * Keeps the layers, the composite, the image type and the undo list in step. An edit changes the
 * layers through ApplyToLayers, then Record rebuilds the composite, adds the cost and appends the
 * action, in that order. SetBaseImage has to come first, as it creates the background and snapshot
 * 0 on which the rest builds. Restore goes the other way: it takes layers and image type from the
 * undo list, replays actions and rebuilds the composite.
 */
#include "processing/workimagemodel.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <cstring>

namespace orv {

using namespace ops;

namespace {

// A copy of the picture as a new layer: masks off, visible, to be stored.
TWorkLayer LayerFrom(const TPixelImage& picture) {
    // Only the picture is copied; the masks keep the defaults of a fresh layer.
    TWorkLayer l;
    l.Image.Picture = picture.Picture;
    l.Visible = true;
    l.Changed = true;
    l.BuildIcons();
    return l;
}

// Draws the layer's picture at (x, y) onto the composite, alpha-blended by
// its alpha mask when it has one: a = 0 takes the layer, 255 keeps the
// composite, in between (L * (255 - a) + P * a) shr 8.
void Compose(Bitmap24& composite, const TPixelImage& layer, int x, int y) {
    if (!layer.HasAlphaMask) {
        DrawAt(composite, layer.Picture, x, y);
        return;
    }
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(layer.Width(), composite.Width - x), y1 = std::min(layer.Height(), composite.Height - y);
    for (int ly = y0; ly < y1; ++ly) {
        const std::uint8_t* src = layer.Picture.Row(ly);
        const std::uint8_t* alpha = layer.AlphaMask.Row(ly);
        std::uint8_t* dst = composite.Row(ly + y) + std::size_t(x) * 3;
        for (int lx = x0; lx < x1; ++lx) {
            const int a = alpha[lx];
            // The two end values bypass the blend because its weights add up to 255 while the
            // shift divides by 256: at a = 0 a white pixel would become 65025 >> 8 = 254. For a =
            // 128, L = 200 and P = 100 the blend gives 38200 >> 8 = 149.
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = std::size_t(lx) * 3 + std::size_t(c);
                dst[i] = a == 0 ? src[i] : static_cast<std::uint8_t>((src[i] * (255 - a) + dst[i] * a) >> 8);
            }
        }
    }
}

// The code must be one the registry knows, since the result is dereferenced directly.
const TOperation& Op(const char* code) { return *FindOperation(code); }

} // namespace

void TWorkImageModel::SetBaseImage(const TPixelImage& picture) {
    Layers.clear();
    TWorkLayer background = LayerFrom(picture);
    background.Kind = kLayerBackground;
    background.Name = QStringLiteral("Hintergrund");
    background.StoredIn = 0;
    Layers.push_back(std::move(background));
    CurrentLayer = 0;
    ImageType = 0;
    // Comes before StartList, which is handed the composite for snapshot 0.
    Recompose();
    UndoList.StartList(Layers, Composite, ImageType);
}

int TWorkImageModel::AddObject(const TPixelImage& picture, int x, int y, std::int32_t kind) {
    if (Layers.empty() || picture.Picture.Empty()) return -1;
    TWorkLayer l = LayerFrom(picture);
    l.X = static_cast<std::uint16_t>(std::clamp(x, 0, 65535));
    l.Y = static_cast<std::uint16_t>(std::clamp(y, 0, 65535));
    l.Kind = kind;
    // The number is taken before the layer is appended, so the first object above the background
    // is "Objekt0".
    l.Name = (QStringLiteral("Objekt") + QString::number(Layers.size() - 1)).left(kLayerNameLength);
    // Changed: the next snapshot stores it, so it belongs to that snapshot.
    l.StoredIn = UndoList.SnapshotCount();
    Layers.push_back(std::move(l));
    Recompose();
    return int(Layers.size()) - 1;
}

TWorkImageModel::TApplied TWorkImageModel::Apply(const TOperation& op, TOpArgs args) {
    if (CurrentLayer < 0 || CurrentLayer >= int(Layers.size()) || op.Scope == TOpScope::Marker) return {};
    args.ImageType = ImageType;
    TWorkLayer& layer = Layers[std::size_t(CurrentLayer)];
    const int oldW = layer.Image.Width(), oldH = layer.Image.Height();
    if (ApplyToLayers(op, args, Layers, CurrentLayer) != TOpResult::Done) return {};
    // Set before Record, so that a snapshot taken there and the action itself carry the new type.
    if (op.TypeAfter) ImageType = op.TypeAfter(ImageType, args);
    // Keep a turned object centred where it was: the size change is split
    // evenly, and the corner stays at 0 or more.
    bool moved = false;
    if (op.KeepsCentre && CurrentLayer > 0) {
        TWorkLayer& l = Layers[std::size_t(CurrentLayer)];
        // Growing from 100 x 60 to 120 x 90 at (50, 10) gives x = 50 - 10 = 40 and y = 10 - 15 =
        // -5, held at 0.
        auto corrected = [](int pos, int grow) { return pos - grow / 2 < 1 ? 0 : pos - grow / 2; };
        const int x = corrected(l.X, l.Image.Width() - oldW), y = corrected(l.Y, l.Image.Height() - oldH);
        moved = x != l.X || y != l.Y;
        l.X = static_cast<std::uint16_t>(std::min(x, 65535));
        l.Y = static_cast<std::uint16_t>(std::min(y, 65535));
    }
    TApplied applied = Record(op, args, CurrentLayer, op.Cost);
    // The centring is done here, outside ApplyToLayers, so a replay needs the resulting position
    // as an action of its own. It goes in without cost, so no snapshot can fall between the two
    // actions.
    if (moved) {
        const TOperation& pos = Op("EBENE_POS");
        TOpArgs at;
        at.Values = {double(Layers[std::size_t(CurrentLayer)].X), double(Layers[std::size_t(CurrentLayer)].Y)};
        UndoList.AddAction(std::string(pos.Code), WriteParamStrings(pos, at), ImageType, CurrentLayer);
    }
    return applied;
}

// The cost is added before the action. If that takes a snapshot, the layers in it already contain
// the operation, and the action becomes its entry 0, which a replay leaves out. The other order
// would leave the new snapshot without that entry.
TWorkImageModel::TApplied TWorkImageModel::Record(const TOperation& op, const TOpArgs& args, int layer, int cost) {
    Recompose(); // before the cost, which may take a snapshot of the composite
    TApplied applied;
    applied.Result = TOpResult::Done;
    applied.Snapshot = UndoList.AddCost(Layers, Composite, ImageType, cost);
    UndoList.AddAction(std::string(op.Code), WriteParamStrings(op, args), ImageType, layer);
    return applied;
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeBinary(int mode) {
    if (ImageType == 2) return {};
    TOpArgs args;
    args.Values = {double(mode)};
    return Apply(Op("IMGTYP_BINAER"), args);
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeGrey(int variant) {
    if (ImageType == 1) return {};
    TOpArgs args;
    args.Values = {double(variant)};
    return Apply(Op("IMGTYP_GRAU"), args);
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeRGB() { return Apply(Op("IMGTYP_TRUE"), {}); }

TWorkImageModel::TApplied TWorkImageModel::PaintLine(int x1, int y1, int x2, int y2, TColour colour, int penWidth) {
    // Checked here as well as in Apply, because the layer's position is read first.
    if (CurrentLayer < 0 || CurrentLayer >= int(Layers.size())) return {};
    const TWorkLayer& l = Layers[std::size_t(CurrentLayer)];
    TOpArgs args;
    // Background points become layer points by subtracting the layer's corner: x = 120 on a layer
    // at X = 50 is column 70.
    args.Values = {double(x1 - l.X), double(y1 - l.Y), double(x2 - l.X), double(y2 - l.Y), double(colour), 0, 4,
                   double(penWidth)};
    return Apply(Op("PAINTLINE"), args);
}

TWorkImageModel::TApplied TWorkImageModel::MoveLayer(int layer, int x, int y) {
    if (layer < 1 || layer >= int(Layers.size())) return {};
    const TOperation& op = Op("EBENE_POS");
    TOpArgs args;
    // The clamped values are both applied and recorded, so a replay puts the layer in the same
    // place.
    args.Values = {double(std::clamp(x, 0, 65535)), double(std::clamp(y, 0, 65535))};
    ApplyToLayers(op, args, Layers, layer);
    return Record(op, args, layer, op.Cost);
}

int TWorkImageModel::TakeManualSnapshot() {
    const int index = UndoList.TakeSnapshot(Layers, Composite, ImageType);
    // Becomes entry 0 of the new snapshot. Without the check, a failed snapshot would put MANUELL
    // among the previous snapshot's actions. The layer number is kept at 0 or more because an
    // action stores it unsigned.
    if (index >= 0) UndoList.AddAction("MANUELL", {}, ImageType, std::max(CurrentLayer, 0));
    return index;
}

// Discards history: later snapshots and the actions after k are gone afterwards. k = 0 gives the
// snapshot as it was taken.
bool TWorkImageModel::Restore(int snapshot, int k) {
    if (!UndoList.RestoreSnapshot(Layers, ImageType, snapshot)) return false;
    UndoList.ReplayActions(Layers, ImageType, k, snapshot);
    // With two layers restored, a current layer of 3 becomes 1. The empty case is separate because
    // clamp needs an upper bound not below the lower one.
    CurrentLayer = Layers.empty() ? -1 : std::clamp(CurrentLayer, 0, int(Layers.size()) - 1);
    Recompose();
    return true;
}

void TWorkImageModel::Recompose() {
    if (Layers.empty()) {
        Composite.Clear();
        return;
    }
    const TPixelImage& background = Layers[0].Image;
    if (background.HasAlphaMask) {
        Composite = Sized<3>(background.Width(), background.Height(), 255);
        Compose(Composite, background, 0, 0);
    } else {
        Composite = background.Picture;
    }
    // Starts at 1, so the background is drawn whatever its Visible flag says. Vector order is
    // stacking order, with later layers covering earlier ones.
    for (std::size_t i = 1; i < Layers.size(); ++i)
        if (Layers[i].Visible) Compose(Composite, Layers[i].Image, Layers[i].X, Layers[i].Y);
}

} // namespace orv
