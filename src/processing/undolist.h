#pragma once
// The undo list of a work image: snapshots of its layers, taken automatically
// as the costs of recorded operations add up (2000) or on request, the
// actions recorded after each snapshot, and the restoring of any snapshot
// followed by the replay of any prefix of its actions.
//
// A snapshot stores a full copy only of the layers changed since they were
// last stored; every other layer refers to the earlier snapshot's copy. Stored
// copies are immutable and shared (a reference holds the same copy), so a
// reference stays valid whatever happens to other snapshots. Position and
// visibility, which change without the pixels, are kept per snapshot.
//
// Replaying an action runs the registry's operation through the same path the
// work image uses when the user applies it (ApplyToLayers).
#include "processing/operations.h"
#include "processing/worklayer.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// One recorded operation.
struct RAktion {
    std::string Code;                // operation code
    std::uint16_t Layer = 0;         // layer it applied to
    std::vector<std::string> Params; // parameter strings ("I|20", ...)
    TImageType ImageType = TImageType::Rgb; // image type after the operation
};

struct TLayerState {
    std::shared_ptr<const TWorkLayer> Content; // the stored layer
    std::int32_t StoredIn = 0;                 // snapshot that stored it
    bool Full = false;                         // stored by this snapshot
    std::uint16_t X = 0, Y = 0;
    bool Visible = true;
};

struct TSnapshot {
    Bitmap24 Thumbnail; // the composite, longer side 200
    std::vector<TLayerState> LayerStates;
    std::vector<RAktion> Actions; // entry 0: how the snapshot came about
    TImageType ImageType = TImageType::Rgb;
};

// Applies the operation to layer `layer` (or, for the colour-mode changes, to
// every layer), marks what it changed and rebuilds the icons; a position
// change sets the layer's X and Y. Unchanged when the layer does not exist or
// the operation refused.
TOpResult ApplyToLayers(const TOperation& op, const TOpArgs& args, std::vector<TWorkLayer>& layers, int layer);

class TOrvUndoList {
public:
    static constexpr int kSnapshotThreshold = 2000;

    // Snapshot 0 with full copies of every layer and the action START.
    void StartList(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType);
    // Appends a snapshot; its index, or -1 when StartList has not run yet or
    // it could not be made (logged; recording goes on into the last snapshot).
    int TakeSnapshot(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType);
    // Adds cost; at the threshold it is subtracted and a snapshot taken.
    // The new snapshot's index or -1.
    int AddCost(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType, int cost);
    // Appends an action to the last snapshot; nothing for an empty code.
    void AddAction(const std::string& code, const std::vector<std::string>& params, TImageType imageType, int layer);

    int SnapshotCount() const { return int(snapshots_.size()); }
    // Memory the snapshots hold: every stored layer copy (pixels, masks,
    // icons) once however many snapshots refer to it, and the thumbnails.
    std::size_t SnapshotBytes() const;
    const TSnapshot& Snapshot(int index) const { return snapshots_.at(std::size_t(index)); }
    int CostSinceSnapshot() const { return cost_; }
    // Labels of the actions of a snapshot, one per action (empty for an
    // unknown code); none for an index outside the list.
    std::vector<QString> ActionLabels(int index) const;
    // The rows of the action grid of a snapshot: per action its label and its
    // parameters as text ("Breite 20, Farbe 0x0000FF, transparent ja"); none
    // for an index outside the list. The last row is the one to select.
    struct TActionRow {
        QString Label;
        QString Parameters;
    };
    std::vector<TActionRow> FillActionGrid(int index) const;
    // The snapshot's thumbnail fitted into width x height keeping its aspect
    // ratio (area-averaged when it shrinks; never enlarged); empty for an
    // index outside the list, an empty thumbnail or a size below 1.
    Bitmap24 DrawSnapshot(int index, int width, int height) const;

    // Replaces the layers by the snapshot's and sets the image type; later
    // snapshots are dropped and the cost starts at 0. False (nothing done) for
    // an index outside the list.
    bool RestoreSnapshot(std::vector<TWorkLayer>& layers, TImageType& imageType, int index);
    // Replays actions 1..k of the snapshot (entry 0 is contained in it) and
    // drops the actions after k. Actions for a layer that does not exist are
    // skipped.
    void ReplayActions(std::vector<TWorkLayer>& layers, TImageType& imageType, int k, int index);

private:
    int Store(std::vector<TWorkLayer>& layers, const Bitmap24& composite, TImageType imageType);

    std::vector<TSnapshot> snapshots_;
    int cost_ = 0;
};

} // namespace orv
