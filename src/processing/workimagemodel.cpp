/*
 * Keeps a stack of picture layers, layer 0 being the background, together with the composite drawn
 * from them, the image type and an undo list. A change to the picture goes through the same steps:
 * alter the layers, redraw the touched rectangle of the composite, then tell the listener.
 * Operations from the table pass through Run, or MoveLayer for a position, and are also recorded
 * as replayable actions. The order matters, because the undo list and the listener are handed
 * state that must already be complete. Rectangles are half-open and in composite coordinates
 * throughout, while operations receive layer coordinates.
 */
#include "processing/workimagemodel.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orv {

using namespace ops;

namespace {

// A copy of the picture as a new layer: masks off, visible, to be stored.
TWorkLayer LayerFrom(const TPixelImage& picture) {
    TWorkLayer l;
    l.Image.Picture = picture.Picture;
    l.Visible = true;
    l.Changed = true;
    l.BuildIcons();
    return l;
}

// A rectangle of the composite, half-open: columns X0 <= x < X1.
struct TArea {
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

// Rectangles that do not overlap give an inverted result, for example X0 = 50 and X1 = 20, so test
// Empty() before using a width or height.
TArea Intersect(TArea a, TArea b) {
    return {std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)};
}

TArea LayerArea(const TWorkLayer& l) { return {l.X, l.Y, l.X + l.Image.Width(), l.Y + l.Image.Height()}; }

// Turns half-open edges into corner and size: columns 14 to 57 become X = 14, W = 43. An empty
// area leaves the rectangle at its defaults.
TWorkChange ChangeOf(TArea a) {
    TWorkChange c;
    if (a.Empty()) return c;
    c.X = a.X0;
    c.Y = a.Y0;
    c.W = a.X1 - a.X0;
    c.H = a.Y1 - a.Y0;
    return c;
}

// The bounding box of both areas. Empty ones are skipped first, otherwise a {0, 0, 0, 0} would
// stretch the box to the top-left corner.
TArea Union(TArea a, TArea b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.X0, b.X0), std::min(a.Y0, b.Y0), std::max(a.X1, b.X1), std::max(a.Y1, b.Y1)};
}

// Draws the part of the layer's picture at (x, y) that falls into `area` of
// the composite, alpha-blended by its alpha mask when it has one: a = 0 takes
// the layer, 255 keeps the composite, in between (L * (255 - a) + P * a) shr 8.
void Compose(Bitmap24& composite, const TPixelImage& layer, int x, int y, TArea area) {
    // Clips to the layer and to `area`, but not to the composite itself: the caller must pass an
    // area that lies inside the composite, as Recompose does.
    const TArea drawn = Intersect(area, {x, y, x + layer.Width(), y + layer.Height()});
    if (drawn.Empty()) return;
    const std::size_t bytes = std::size_t(drawn.X1 - drawn.X0) * 3;
    for (int cy = drawn.Y0; cy < drawn.Y1; ++cy) {
        const int ly = cy - y;
        const std::uint8_t* src = layer.Picture.Row(ly) + std::size_t(drawn.X0 - x) * 3;
        std::uint8_t* dst = composite.Row(cy) + std::size_t(drawn.X0) * 3;
        if (!layer.HasAlphaMask) {
            std::memcpy(dst, src, bytes);
            continue;
        }
        // The mask holds one byte per pixel, so its offset is not multiplied by 3 as those of the
        // picture rows are.
        const std::uint8_t* alpha = layer.AlphaMask.Row(ly) + (drawn.X0 - x);
        for (int i = 0, n = drawn.X1 - drawn.X0; i < n; ++i, src += 3, dst += 3) {
            const int a = alpha[i];
            // Both ends are handled apart because the shift by 8 divides by 256, not 255: the
            // formula would turn 255 into 255 * 255 >> 8 = 254. In between, a = 128 with a layer
            // value of 200 over 100 gives (200 * 127 + 100 * 128) >> 8 = 149.
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c)
                dst[c] = a == 0 ? src[c] : static_cast<std::uint8_t>((src[c] * (255 - a) + dst[c] * a) >> 8);
        }
    }
}

// The code must be one that FindOperation knows, since its result is dereferenced without a test.
const TOperation& Op(const char* code) { return *FindOperation(code); }

// The narrowest image type that holds every pixel: binary for black and
// white only, grey for equal channels, RGB otherwise.
TImageType TypeHolding(const Bitmap24& picture) {
    // Starts at the narrowest type and only widens. A grey pixel does not end the scan, because a
    // coloured one may still follow; the first coloured pixel does.
    TImageType type = TImageType::Binary;
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* p = picture.Row(y);
        for (int x = 0; x < picture.Width; ++x, p += 3) {
            if (p[0] != p[1] || p[1] != p[2]) return TImageType::Rgb;
            if (p[0] != 0 && p[0] != 255) type = TImageType::Grey;
        }
    }
    return type;
}

} // namespace

bool TWorkImageModel::SetCurrentLayer(int layer) {
    if (layer < 0 || layer >= int(layers_.size())) return false;
    // Choosing the layer that is already current succeeds without a notification.
    if (layer != currentLayer_) {
        currentLayer_ = layer;
        TWorkChange change;
        change.Layers = true;
        Notify(change);
    }
    return true;
}

// Starts afresh: the old layers go, the type is RGB whatever the picture holds, and the undo list
// begins a new list. Recompose must come before StartList, which is handed the composite.
void TWorkImageModel::SetBaseImage(const TPixelImage& picture) {
    layers_.clear();
    TWorkLayer background = LayerFrom(picture);
    background.Kind = kLayerBackground;
    background.Name = QStringLiteral("Hintergrund");
    background.StoredIn = 0;
    layers_.push_back(std::move(background));
    currentLayer_ = 0;
    imageType_ = TImageType::Rgb;
    lastFailure_.clear();
    Recompose();
    undoList_.StartList(layers_, composite_, imageType_);
    Notify({0, 0, 0, 0, true, true});
}

// Returns the index of the new layer, or -1 when there is no background to put it on or the
// picture is empty. The current layer stays as it was; a caller who wants to edit the object must
// select it.
int TWorkImageModel::AddObject(const TPixelImage& picture, int x, int y, std::int32_t kind) {
    if (layers_.empty() || picture.Picture.Empty()) return -1;
    TWorkLayer l = LayerFrom(picture);
    l.X = static_cast<std::uint16_t>(std::clamp(x, 0, 65535));
    l.Y = static_cast<std::uint16_t>(std::clamp(y, 0, 65535));
    l.Kind = kind;
    l.Name = (QStringLiteral("Objekt") + QString::number(layers_.size() - 1)).left(kLayerNameLength);
    // Changed: the next snapshot stores it, so it belongs to that snapshot.
    l.StoredIn = undoList_.SnapshotCount();
    // Area and type are worked out while `l` still owns its picture, as it is moved into the list
    // below. Taking the smaller type value widens where needed: a grey object on a binary picture
    // makes the type grey, a binary object on a grey picture leaves it grey.
    const TArea area = LayerArea(l);
    // The types are ordered from the widest (RGB) to the narrowest (binary).
    if (imageType_ != TImageType::Rgb) imageType_ = std::min(imageType_, TypeHolding(l.Image.Picture));
    layers_.push_back(std::move(l));
    Recompose(area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0);
    TWorkChange change = ChangeOf(Intersect(area, {0, 0, composite_.Width, composite_.Height}));
    change.Layers = true;
    Notify(change);
    return int(layers_.size()) - 1;
}

// The background is refused, and Recompose draws it without looking at its flag. Switching a layer
// on or off adds no action to the undo list.
bool TWorkImageModel::SetLayerVisible(int layer, bool visible) {
    if (layer < 1 || layer >= int(layers_.size())) return false;
    TWorkLayer& l = layers_[std::size_t(layer)];
    if (l.Visible == visible) return true;
    l.Visible = visible;
    const TArea area = LayerArea(l);
    Recompose(area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0);
    TWorkChange change = ChangeOf(Intersect(area, {0, 0, composite_.Width, composite_.Height}));
    change.Layers = true;
    Notify(change);
    return true;
}

// Stores the reason and returns a default result, so that a refusal is a single return statement.
TWorkImageModel::TApplied TWorkImageModel::Refused(std::string why) {
    lastFailure_ = std::move(why);
    return {};
}

TWorkImageModel::TApplied TWorkImageModel::Apply(const TOperation& op, TOpArgs args) { return Run(op, args, nullptr); }

// The common path of the operations on the current layer. `region`, when given, is the part of the
// composite the caller knows will change; null means it is worked out here from the layer's
// position. A refused operation returns before the composite, the image type or the undo list is
// touched.
TWorkImageModel::TApplied TWorkImageModel::Run(const TOperation& op, TOpArgs args, const TWorkChange* region) {
    if (currentLayer_ < 0 || currentLayer_ >= int(layers_.size())) return Refused("Kein Bild geladen");
    if (op.Scope == TOpScope::Marker) return Refused(std::string(op.Code) + " ist keine Bildoperation");
    // Type and parameter table are filled in here, which is why a caller may pass empty arguments,
    // as SetImageTypeRGB does.
    args.ImageType = imageType_;
    args.Params = op.Params;
    // Both areas are copied before the operation runs, because it may change the size of the layer
    // or of the background.
    const TArea before = LayerArea(layers_[std::size_t(currentLayer_)]);
    const TArea backgroundBefore = LayerArea(layers_[0]);
    if (ApplyToLayers(op, args, layers_, currentLayer_) != TOpResult::Done) {
        const std::string why = LastOperationFailure();
        return Refused(why.empty() ? std::string(op.Label) + " wurde abgelehnt" : why);
    }
    lastFailure_.clear();
    if (op.TypeAfter) imageType_ = op.TypeAfter(imageType_, args);
    // Keep a turned object centred where it was: the size change is split
    // evenly, and the corner stays at 0 or more.
    TWorkLayer& l = layers_[std::size_t(currentLayer_)];
    bool moved = false;
    if (op.KeepsCentre && currentLayer_ > 0) {
        // Example: a 300 x 200 object at (100, 100) turned to 200 x 300 grows by -100 and 100, so
        // its corner goes to (150, 50). At position 10 a growth of 50 would give -15, which
        // becomes 0.
        auto corrected = [](int pos, int grow) { return pos - grow / 2 < 1 ? 0 : pos - grow / 2; };
        const int x = corrected(l.X, l.Image.Width() - (before.X1 - before.X0));
        const int y = corrected(l.Y, l.Image.Height() - (before.Y1 - before.Y0));
        moved = x != l.X || y != l.Y;
        l.X = static_cast<std::uint16_t>(std::min(x, 65535));
        l.Y = static_cast<std::uint16_t>(std::min(y, 65535));
    }
    // Only the caller's region, or where a layer above the background lay and
    // lies now, changes; the background's own changes and the colour modes
    // change the whole picture. A background of another size always does.
    TArea changed{0, 0, 0, 0};
    bool whole = true;
    if (op.Scope == TOpScope::Layer && LayerArea(layers_[0]).X1 == backgroundBefore.X1 &&
        LayerArea(layers_[0]).Y1 == backgroundBefore.Y1) {
        if (region) {
            changed = {region->X, region->Y, region->X + region->W, region->Y + region->H};
            whole = false;
        } else if (currentLayer_ > 0) {
            // The old place is included so that what lay beneath the object shows again where it
            // no longer covers it.
            changed = Union(before, LayerArea(l));
            whole = false;
        }
    }
    if (whole) Recompose();
    else Recompose(changed.X0, changed.Y0, changed.X1 - changed.X0, changed.Y1 - changed.Y0);
    TApplied applied = Record(op, args, currentLayer_);
    if (moved) {
        // The centring is done in this method and not by ApplyToLayers, so it is recorded as a
        // position action of its own, after the operation and with the corner actually stored.
        const TOperation& pos = Op("EBENE_POS");
        TOpArgs at = DefaultArgs(pos);
        at.Set("x", l.X);
        at.Set("y", l.Y);
        undoList_.AddAction(std::string(pos.Code), WriteParamStrings(pos, at), imageType_, currentLayer_);
    }
    TWorkChange change = whole ? TWorkChange{} : ChangeOf(Intersect(changed, {0, 0, composite_.Width, composite_.Height}));
    change.Layers = change.History = true;
    Notify(change);
    return applied;
}

// Called after the composite was rebuilt: the cost may take a snapshot of it.
TWorkImageModel::TApplied TWorkImageModel::Record(const TOperation& op, const TOpArgs& args, int layer) {
    TApplied applied;
    applied.Result = TOpResult::Done;
    // Layers, composite and type must already show the result of the operation here, since a
    // snapshot would keep them as they are.
    applied.Snapshot = undoList_.AddCost(layers_, composite_, imageType_, op.Cost);
    undoList_.AddAction(std::string(op.Code), WriteParamStrings(op, args), imageType_, layer);
    return applied;
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeBinary(int mode) {
    if (imageType_ == TImageType::Binary) return Refused("Das Bild ist schon ein Binärbild");
    TOpArgs args = DefaultArgs(Op("IMGTYP_BINAER"));
    args.Set("modus", mode);
    return Apply(Op("IMGTYP_BINAER"), args);
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeGrey(int variant) {
    if (imageType_ == TImageType::Grey) return Refused("Das Bild ist schon ein Graustufenbild");
    TOpArgs args = DefaultArgs(Op("IMGTYP_GRAU"));
    args.Set("variante", variant);
    return Apply(Op("IMGTYP_GRAU"), args);
}

TWorkImageModel::TApplied TWorkImageModel::SetImageTypeRGB() { return Apply(Op("IMGTYP_TRUE"), {}); }

// Takes the end points in composite coordinates and hands them to the operation relative to the
// layer's corner. The layer check is repeated from Run because that corner is read before Run is
// called.
TWorkImageModel::TApplied TWorkImageModel::PaintLine(int x1, int y1, int x2, int y2, TColour colour, int penWidth) {
    if (currentLayer_ < 0 || currentLayer_ >= int(layers_.size())) return Refused("Kein Bild geladen");
    const TWorkLayer& l = layers_[std::size_t(currentLayer_)];
    const TOperation& op = Op("PAINTLINE");
    TOpArgs args = DefaultArgs(op);
    args.Set("x1", x1 - l.X);
    args.Set("y1", y1 - l.Y);
    args.Set("x2", x2 - l.X);
    args.Set("y2", y2 - l.Y);
    args.Set("farbe", colour);
    args.Set("stiftbreite", penWidth);
    // The pen reaches half its width past either end point.
    const int reach = std::clamp(penWidth, 0, 100) / 2 + 1;
    // The region stays in composite coordinates. Example: a pen of 10 has a reach of 6, so a line
    // from (20, 30) to (50, 30) gives X = 14, Y = 24, W = 43, H = 13, that is columns 14 to 56.
    TWorkChange region;
    region.X = std::min(x1, x2) - reach;
    region.Y = std::min(y1, y2) - reach;
    region.W = std::abs(x2 - x1) + 2 * reach + 1;
    region.H = std::abs(y2 - y1) + 2 * reach + 1;
    return Run(op, args, &region);
}

// Works on the layer named by the caller, which need not be the current one; Run handles only the
// current layer, so the redraw, record and notify steps are repeated here.
TWorkImageModel::TApplied TWorkImageModel::MoveLayer(int layer, int x, int y) {
    if (layer < 1 || layer >= int(layers_.size())) return Refused("Nur Objekte über dem Hintergrund lassen sich verschieben");
    const TOperation& op = Op("EBENE_POS");
    TOpArgs args = DefaultArgs(op);
    args.Set("x", std::clamp(x, 0, 65535));
    args.Set("y", std::clamp(y, 0, 65535));
    const TArea before = LayerArea(layers_[std::size_t(layer)]);
    ApplyToLayers(op, args, layers_, layer);
    lastFailure_.clear();
    const TArea changed = Union(before, LayerArea(layers_[std::size_t(layer)]));
    Recompose(changed.X0, changed.Y0, changed.X1 - changed.X0, changed.Y1 - changed.Y0);
    TApplied applied = Record(op, args, layer);
    TWorkChange change = ChangeOf(Intersect(changed, {0, 0, composite_.Width, composite_.Height}));
    change.Layers = change.History = true;
    Notify(change);
    return applied;
}

int TWorkImageModel::TakeManualSnapshot() {
    const int index = undoList_.TakeSnapshot(layers_, composite_, imageType_);
    if (index >= 0) {
        // currentLayer_ is -1 while there are no layers; the action is then filed under layer 0.
        undoList_.AddAction("MANUELL", {}, imageType_, std::max(currentLayer_, 0));
        TWorkChange change;
        change.History = true;
        Notify(change);
    }
    return index;
}

// Loads the snapshot's layers and type, then replays its actions up to index k; a negative k means
// up to the last one. A failed load returns before the composite and the current layer are
// touched, and nobody is notified.
bool TWorkImageModel::Restore(int snapshot, int k) {
    if (!undoList_.RestoreSnapshot(layers_, imageType_, snapshot)) return false;
    if (k < 0) k = int(undoList_.Snapshot(snapshot).Actions.size()) - 1;
    undoList_.ReplayActions(layers_, imageType_, k, snapshot);
    // The restored list may be shorter than the one before, so the selection is pulled back into
    // range.
    currentLayer_ = layers_.empty() ? -1 : std::clamp(currentLayer_, 0, int(layers_.size()) - 1);
    Recompose();
    Notify({0, 0, 0, 0, true, true});
    return true;
}

// Runs the listener directly, inside the changing call. Callers therefore notify last, when layers
// and composite agree again.
void TWorkImageModel::Notify(const TWorkChange& change) const {
    if (listener_) listener_(change);
}

void TWorkImageModel::Recompose() {
    if (layers_.empty()) {
        composite_.Clear();
        return;
    }
    const TPixelImage& background = layers_[0].Image;
    // The composite takes the size of the background. This must happen before the call below,
    // which comes back here on a size mismatch; with equal sizes that cannot repeat.
    if (composite_.Width != background.Width() || composite_.Height != background.Height())
        composite_ = Sized<3>(background.Width(), background.Height(), 255);
    Recompose(0, 0, composite_.Width, composite_.Height);
}

void TWorkImageModel::Recompose(int x, int y, int w, int h) {
    if (layers_.empty()) {
        composite_.Clear();
        return;
    }
    const TPixelImage& background = layers_[0].Image;
    if (composite_.Width != background.Width() || composite_.Height != background.Height()) {
        Recompose();
        return;
    }
    // Callers may pass areas that reach past the picture, such as an object hanging over the edge.
    // The clipping here is what Compose relies on.
    const TArea area = Intersect({x, y, x + std::max(w, 0), y + std::max(h, 0)}, {0, 0, composite_.Width, composite_.Height});
    if (area.Empty()) return;
    // A masked background is blended with what is already in the composite, so the area is reset
    // to white first; otherwise the previous drawing would show through on each redraw. Without a
    // mask the background overwrites the whole area.
    if (background.HasAlphaMask) {
        const std::size_t bytes = std::size_t(area.X1 - area.X0) * 3;
        for (int row = area.Y0; row < area.Y1; ++row) std::memset(composite_.Row(row) + std::size_t(area.X0) * 3, 255, bytes);
    }
    Compose(composite_, background, 0, 0, area);
    // Later layers are drawn over earlier ones, so the index is also the stacking order. All
    // visible layers are redrawn within the area, since any of them may show through or cover the
    // one that changed.
    for (std::size_t i = 1; i < layers_.size(); ++i)
        if (layers_[i].Visible) Compose(composite_, layers_[i].Image, layers_[i].X, layers_[i].Y, area);
}

} // namespace orv
