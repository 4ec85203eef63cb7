/*
 * Keeps the history of a layered picture as snapshots plus the operations recorded after each one,
 * and turns that history into labels, rows and thumbnails for display. StartList must come first:
 * until a snapshot exists, TakeSnapshot returns -1 and AddAction records nothing. Store decides
 * from each layer's Changed and StoredIn whether to copy it or share an earlier copy, and
 * ApplyToLayers sets Changed so that this decision is right. Going back takes RestoreSnapshot
 * first and then ReplayActions on the same index, which repeats the recorded operations on the
 * restored layers.
 */
#include "processing/undolist.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "processing/pixels.h"
#include "processing/viewscale.h"

#include <QStringList>

#include <algorithm>

namespace orv {

// The index is checked before the scope is told apart, so even an operation on every layer needs a
// valid one; ReplayActions passes 0 for these. With no layers everything but a marker yields
// Unchanged.
TOpResult ApplyToLayers(const TOperation& op, const TOpArgs& args, std::vector<TWorkLayer>& layers, int layer) {
    if (op.Scope == TOpScope::Marker) return TOpResult::Done;
    if (layer < 0 || layer >= int(layers.size())) return TOpResult::Unchanged;
    if (op.Scope == TOpScope::Position) {
        if (!CheckArgs(op, args)) return TOpResult::Unchanged;
        TOpArgs bound = args;
        // Int finds a value by its key, so the copy of the arguments first gets the operation's
        // own declarations.
        bound.Params = op.Params;
        TWorkLayer& l = layers[std::size_t(layer)];
        l.X = static_cast<std::uint16_t>(bound.Int("x"));
        l.Y = static_cast<std::uint16_t>(bound.Int("y"));
        return TOpResult::Done;
    }
    // Changed makes the next Store copy the layer in full; without it the snapshot would share the
    // pixels from before the operation.
    auto done = [](TWorkLayer& l) {
        l.Changed = true;
        l.BuildIcons();
    };
    if (op.Scope == TOpScope::Layer) {
        TWorkLayer& l = layers[std::size_t(layer)];
        if (ApplyOperation(op, l.Image, args) != TOpResult::Done) return TOpResult::Unchanged;
        done(l);
        return TOpResult::Done;
    }
    // Every layer or none: the results are kept aside until all succeeded.
    std::vector<TPixelImage> results;
    results.reserve(layers.size());
    for (const TWorkLayer& l : layers) {
        TPixelImage im = l.Image;
        if (ApplyOperation(op, im, args) != TOpResult::Done) return TOpResult::Unchanged;
        results.push_back(std::move(im));
    }
    // Only moves and icon building are left here, so a refusal on the last layer has not altered
    // the first.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].Image = std::move(results[i]);
        done(layers[i]);
    }
    return TOpResult::Done;
}

void TOrvUndoList::StartList(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType) {
    snapshots_.clear();
    cost_ = 0;
    for (TWorkLayer& l : layers) l.Changed = true; // snapshot 0 stores every layer
    Store(layers, composite, imageType);
    AddAction("START", {}, imageType, 0);
}

// Records no action itself. ReplayActions skips entry 0, so the first action added after this must
// describe the snapshot, not an operation to be repeated.
int TOrvUndoList::TakeSnapshot(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType) {
    return snapshots_.empty() ? -1 : Store(layers, composite, imageType);
}

// The list grows only at push_back, after every copy has been made; on failure Protect yields -1
// and the earlier snapshots stand.
int TOrvUndoList::Store(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType) {
    const FailureSite site{err::kUndoList, kLayerUnit, nullptr};
    return Protect(site, -1, [&] {
        const int index = int(snapshots_.size());
        TSnapshot snap;
        snap.ImageType = imageType;
        const TPixelSize thumb = SnapshotThumbnailSize(composite.Width, composite.Height);
        if (thumb.Width > 0) snap.Thumbnail = ScaledCopy(composite, thumb.Width, thumb.Height);
        // Everything is built before any layer is touched, so a failure
        // (memory) leaves the layers' bookkeeping as it was.
        for (const TWorkLayer& l : layers) {
            TLayerState state;
            state.X = l.X;
            state.Y = l.Y;
            state.Visible = l.Visible;
            const TLayerState* earlier = nullptr;
            // A layer unchanged since snapshot 1 refers to 1 from snapshots 2 and 3 alike, so the
            // copy is found in one step, not along a chain.
            if (!l.Changed && l.StoredIn >= 0 && l.StoredIn < index) {
                const auto& states = snapshots_[std::size_t(l.StoredIn)].LayerStates;
                // The earlier copy is looked up by position in the layer list. A layer that has
                // moved to another position must therefore be marked Changed, or it would share
                // another layer's pixels.
                const std::size_t pos = snap.LayerStates.size();
                if (pos < states.size()) earlier = &states[pos];
            }
            if (earlier) {
                state.Content = earlier->Content;
                state.StoredIn = l.StoredIn;
            } else {
                TWorkLayer copy = l.Clone();
                copy.StoredIn = index;
                copy.Changed = false;
                state.Content = std::make_shared<const TWorkLayer>(std::move(copy));
                state.StoredIn = index;
                state.Full = true;
            }
            snap.LayerStates.push_back(std::move(state));
        }
        snapshots_.push_back(std::move(snap));
        // Plain assignments that cannot fail, so layers and list stay in step once the snapshot is
        // in.
        for (std::size_t i = 0; i < layers.size(); ++i) {
            layers[i].StoredIn = snapshots_.back().LayerStates[i].StoredIn;
            layers[i].Changed = false;
        }
        return index;
    });
}

// The excess carries over: 1900 + 300 gives 2200, a snapshot and 200 left. The threshold is
// subtracted once per call, so a cost of 4500 leaves 2500 and the next call takes a snapshot
// again. It is also subtracted when the snapshot fails.
int TOrvUndoList::AddCost(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType, int cost) {
    cost_ += cost;
    if (cost_ < kSnapshotThreshold) return -1;
    cost_ -= kSnapshotThreshold;
    return TakeSnapshot(layers, composite, imageType);
}

void TOrvUndoList::AddAction(const std::string& code, const std::vector<std::string>& params, TImageType imageType,
                             int layer) {
    if (code.empty() || snapshots_.empty()) return;
    snapshots_.back().Actions.push_back(
        RAktion{code, static_cast<std::uint16_t>(std::clamp(layer, 0, 65535)), params, imageType});
}

std::vector<QString> TOrvUndoList::ActionLabels(int index) const {
    std::vector<QString> labels;
    if (index < 0 || index >= SnapshotCount()) return labels;
    for (const RAktion& a : snapshots_[std::size_t(index)].Actions) {
        const TOperation* op = FindOperation(a.Code);
        labels.push_back(op ? QString::fromUtf8(op->Label.data(), qsizetype(op->Label.size())) : QString());
    }
    return labels;
}

// Counts a copy only at the snapshot marked Full. References point only to earlier snapshots, so
// dropping later ones never loses the entry that is counted.
std::size_t TOrvUndoList::SnapshotBytes() const {
    auto layerBytes = [](const TWorkLayer& l) {
        return l.Image.Picture.Data.size() + l.Image.AlphaMask.Data.size() + l.Image.SelectionMask.Data.size() +
               l.Icon.Data.size() + l.IconSelected.Data.size();
    };
    std::size_t bytes = 0;
    for (const TSnapshot& s : snapshots_) {
        bytes += s.Thumbnail.Data.size();
        for (const TLayerState& state : s.LayerStates)
            if (state.Full && state.Content) bytes += layerBytes(*state.Content);
    }
    return bytes;
}

namespace {

// "Breite 20", "Farbe 0x0000FF", "transparent ja", "Winkel 0,5".
QString ParameterText(const TOperation& op, const std::vector<std::string>& strings) {
    const TOpArgs args = ReadParamStrings(op, strings);
    QStringList parts;
    for (std::size_t i = 0; i < op.Params.size(); ++i) {
        const TParamDecl& p = op.Params[i];
        const double v = args.Values[i];
        QString value;
        switch (p.Kind) {
        case TParamKind::Boolean: value = v != 0.0 ? QStringLiteral("ja") : QStringLiteral("nein"); break;
        case TParamKind::Colour:
            value = QStringLiteral("0x") +
                    QString::number(args.Colour(p.Key), 16).toUpper().rightJustified(6, QLatin1Char('0'));
            break;
        case TParamKind::Real: value = QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); break;
        case TParamKind::Integer: {
            const int n = args.Int(p.Key);
            // Choices are numbered from Min: with Min 1 the value 3 shows Choices[2]. A value
            // outside the list is shown as a number.
            const int choice = n - int(p.Min);
            value = p.Role == TParamRole::Choice && choice >= 0 && choice < int(p.Choices.size())
                        ? QString::fromUtf8(p.Choices[std::size_t(choice)])
                        : QString::number(n);
            break;
        }
        }
        parts << QString::fromUtf8(p.Name) + QLatin1Char(' ') + value;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// An unknown code still gets an empty row, so that row i remains action i.
std::vector<TOrvUndoList::TActionRow> TOrvUndoList::FillActionGrid(int index) const {
    std::vector<TActionRow> rows;
    if (index < 0 || index >= SnapshotCount()) return rows;
    for (const RAktion& a : snapshots_[std::size_t(index)].Actions) {
        TActionRow row;
        if (const TOperation* op = FindOperation(a.Code)) {
            row.Label = QString::fromUtf8(op->Label.data(), qsizetype(op->Label.size()));
            row.Parameters = ParameterText(*op, a.Params);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Bitmap24 TOrvUndoList::DrawSnapshot(int index, int width, int height) const {
    if (index < 0 || index >= SnapshotCount() || width < 1 || height < 1) return {};
    const Bitmap24& thumb = snapshots_[std::size_t(index)].Thumbnail;
    if (thumb.Empty()) return {};
    // A 200 x 100 thumbnail in a 100 x 100 box gets the scale 0.5 and becomes 100 x 50. The clamps
    // below keep a very flat picture at least one pixel high.
    const double scale = std::min({1.0, double(width) / thumb.Width, double(height) / thumb.Height});
    const int w = std::clamp(int(thumb.Width * scale), 1, width);
    const int h = std::clamp(int(thumb.Height * scale), 1, height);
    Bitmap24 out;
    out.SetSize(w, h);
    DrawScaled(out, 0, 0, w, h, thumb, {0, 0, thumb.Width, thumb.Height});
    return out;
}

bool TOrvUndoList::RestoreSnapshot(std::vector<TWorkLayer>& layers, TImageType& imageType, int index) {
    if (index < 0 || index >= SnapshotCount()) return false;
    const TSnapshot& snap = snapshots_[std::size_t(index)];
    std::vector<TWorkLayer> restored;
    restored.reserve(snap.LayerStates.size());
    for (const TLayerState& s : snap.LayerStates) {
        TWorkLayer l = s.Content->Clone();
        // Lets the next Store share this copy again as long as the layer stays unchanged.
        l.StoredIn = s.StoredIn;
        l.Changed = false;
        // The shared copy may hold an older position and visibility, so the snapshot's own values
        // replace them.
        l.X = s.X;
        l.Y = s.Y;
        l.Visible = s.Visible;
        restored.push_back(std::move(l));
    }
    // All clones exist by now; a failure while cloning leaves the caller's layers and the list
    // untouched.
    layers = std::move(restored);
    imageType = snap.ImageType;
    // Makes this snapshot the last one, so new actions are appended to it. Its own actions stay
    // for ReplayActions to repeat or cut.
    snapshots_.erase(snapshots_.begin() + index + 1, snapshots_.end());
    cost_ = 0;
    return true;
}

void TOrvUndoList::ReplayActions(std::vector<TWorkLayer>& layers, TImageType& imageType, int k, int index) {
    if (index < 0 || index >= SnapshotCount()) return;
    std::vector<RAktion>& actions = snapshots_[std::size_t(index)].Actions;
    if (actions.empty()) return;
    // With 4 actions, k = 10 replays entries 1 to 3; k = 0 or below replays none and keeps only
    // entry 0.
    const int last = std::clamp(k, 0, int(actions.size()) - 1);
    for (int i = 1; i <= last; ++i) {
        const RAktion& a = actions[std::size_t(i)];
        const TOperation* op = FindOperation(a.Code);
        if (!op || op->Scope == TOpScope::Marker) continue;
        if (op->Scope != TOpScope::AllLayers && a.Layer >= layers.size()) continue;
        TOpArgs args = ReadParamStrings(*op, a.Params);
        // The operation sees the image type as it was before it ran; the recorded type, valid
        // after it, is taken over below for the next action.
        args.ImageType = imageType;
        ApplyToLayers(*op, args, layers, op->Scope == TOpScope::AllLayers ? 0 : a.Layer);
        imageType = a.ImageType;
    }
    if (last + 1 < int(actions.size())) actions.erase(actions.begin() + last + 1, actions.end());
}

} // namespace orv
