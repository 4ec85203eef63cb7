#pragma once
// The editor's handle on one work image: the model with the state only the
// window needs (view mode, shown snapshot, unsaved changes), one change
// signal for the widgets that show it, and a worker for the commands that take
// long. Every change of the model goes through Execute, on the worker or at
// once; while a command runs on the worker (Busy) the widgets keep showing
// what they drew last and never read the model.
#include "processing/workimagemodel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <thread>

namespace orv {

// What a command did: done or refused (with the reason for the status bar),
// and the snapshot it took automatically, or -1.
struct TWorkOutcome {
    bool Done = false;
    QString Reason;
    int Snapshot = -1;
};

class TWorkImage : public QObject {
    Q_OBJECT
public:
    explicit TWorkImage(QObject* parent = nullptr);
    ~TWorkImage() override;

    // Loads the picture as the background and starts the undo list; on the
    // worker when async.
    void SetBaseImage(TPixelImage picture, bool async = false);

    const TWorkImageModel& Model() const { return model_; }
    bool Empty() const { return model_.Layers().empty(); }
    int ImageType() const { return int(model_.ImageType()); }
    int CurrentLayer() const { return model_.CurrentLayer(); }
    void SetCurrentLayer(int layer);
    // The composite as the view mode shows it, and the plain one (view mode
    // 0) that is saved and copied.
    const Bitmap24& Shown() const { return viewMode_ == 0 ? model_.Composite() : viewComposite_; }
    const Bitmap24& Composite() const { return model_.Composite(); }
    // The shown composite scaled to fit kPreviewSide (for the navigator).
    static constexpr int kPreviewSide = 480;
    const Bitmap24& Preview() const { return preview_; }
    // The top-most layer above the background whose rectangle (both ends
    // included) holds the background point; 0 when none does.
    int LayerAt(int x, int y) const;

    // 0 the composite, 1 the current layer's alpha mask, 2 its selection.
    int ViewMode() const { return viewMode_; }
    void SetViewMode(int mode);

    // The snapshot the snapshot list shows.
    int ShownSnapshot() const { return shownSnapshot_; }
    void SetShownSnapshot(int index);

    // Changes since the picture was opened or last saved.
    bool Modified() const { return modified_; }
    void MarkSaved() { modified_ = false; }

    // Bytes held by the snapshots (shared copies once).
    std::int64_t SnapshotBytes() const { return std::int64_t(model_.SnapshotBytes()); }
    // Bytes a snapshot of every layer would add.
    std::int64_t LayerBytes() const;
    // Whether the user has been warned that the snapshots grow large.
    bool SnapshotWarningGiven() const { return warned_; }
    void SetSnapshotWarningGiven() { warned_ = true; }

    using TJob = std::function<TWorkOutcome(TWorkImageModel&)>;
    // Runs the job on the model: on the worker when async (done is called
    // on this object's thread afterwards), else here and now. Refused while
    // another job runs. Jobs see an empty model before the picture is loaded. Afterwards Changed, and ImageTypeChanged or
    // SnapshotTaken where they apply.
    bool Execute(TJob job, bool async, std::function<void(const TWorkOutcome&)> done = {});
    bool Busy() const { return busy_; }
    // Waits for the worker's job and delivers its outcome.
    void Finish();

    // The common jobs.
    static TJob ApplyJob(const TOperation& op, TOpArgs args);
    static TWorkOutcome Outcome(const TWorkImageModel& model, const TWorkImageModel::TApplied& applied);

    // Rebuilds the composite after a change made outside a job (layer
    // visibility) and reports it.
    void Recompose();

    // What the last Changed concerned: whether the shown composite changed
    // at all, and if so the rectangle of it (in picture pixels) that did;
    // W == 0: the whole of it, which may also have changed its size.
    bool ShownChanged() const { return shownChanged_; }
    const TWorkChange& ShownChange() const { return shownChange_; }

signals:
    void Changed();
    void ImageTypeChanged(int type);
    void SnapshotTaken(int index);
    void BusyChanged(bool busy);
    // The preview was rebuilt: after Changed, or a moment later when a
    // small change let the view show it first (see RebuildChanged).
    void PreviewChanged();

private:
    void Completed(const TWorkOutcome& outcome, int typeBefore, int snapshotsBefore);
    // Rebuilds the view mode's composite and the preview; after a job only
    // where its changes lay.
    void RebuildView();
    // With defer, the preview's part is drawn once the event loop turns
    // again, so that the view shows a small change first.
    void RebuildChanged(bool defer);
    void FlushPreview();
    // Emits Changed for what the shown composite did (ShownChange), then
    // PreviewChanged if the preview was rebuilt since that was last told.
    void Report(bool shownChanged, const TWorkChange& part = {});
    void TellPreview();

    TWorkImageModel model_;
    Bitmap24 viewComposite_;
    Bitmap24 preview_;
    int viewMode_ = 0;
    int shownSnapshot_ = 0;
    bool modified_ = false;
    bool warned_ = false;
    bool busy_ = false;
    bool touched_ = false; // the model reported a change during the job
    // The part of the composite the job's changes touched (W == 0: all of it).
    TWorkChange dirty_;
    bool pixels_ = false; // they touched pixels at all
    TWorkChange previewPending_; // preview pixels still to draw (W == 0: none)
    bool flushQueued_ = false;
    bool previewFresh_ = false;
    bool shownChanged_ = true;
    TWorkChange shownChange_;
    std::thread worker_;
    TWorkOutcome pending_;
    std::function<void(const TWorkOutcome&)> pendingDone_;
    int pendingType_ = 0, pendingSnapshots_ = 0;
};

} // namespace orv
