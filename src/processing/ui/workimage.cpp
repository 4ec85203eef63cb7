#include "processing/ui/workimage.h"

#include "processing/viewscale.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace orv {

namespace {

// The view of one pixel row of the current layer in the alpha view (mode 1:
// red stays, green and blue lighten and fade with the transparency) or the
// selection view (mode 2: blue stays, green and red fade where unselected).
void TintRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, int n, int mode, int none) {
    const int keep = mode == 1 ? 2 : 0, other = mode == 1 ? 0 : 2;
    for (int x = 0; x < n; ++x, dst += 3, src += 3) {
        const int f = 255 - (mask ? mask[x] : none);
        dst[keep] = src[keep];
        dst[1] = std::uint8_t((std::min(255, src[1] + 40) * f) >> 8);
        dst[other] = std::uint8_t((std::min(255, src[other] + 40) * f) >> 8);
    }
}

// Mode 0's blend of one row: a = 0 takes the layer, 255 keeps what is below.
void BlendRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, int n) {
    if (!alpha) {
        std::copy_n(src, std::size_t(n) * 3, dst);
        return;
    }
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c) {
            const int a = alpha[x];
            std::uint8_t& p = dst[std::size_t(x) * 3 + std::size_t(c)];
            const int l = src[std::size_t(x) * 3 + std::size_t(c)];
            p = a == 0 ? std::uint8_t(l) : a == 255 ? p : std::uint8_t((l * (255 - a) + p * a) >> 8);
        }
}

// The composite of a view mode 1 or 2: on white, every visible layer as in
// mode 0 except the current one, which shows its mask. A layer without the
// mask counts as fully opaque (alpha 0) or fully selected (255).
void ComposeView(const TWorkImageModel& m, int mode, Bitmap24& out) {
    out.SetSize(m.Composite().Width, m.Composite().Height, 255);
    for (std::size_t i = 0; i < m.Layers().size(); ++i) {
        const TWorkLayer& l = m.Layers()[i];
        const bool current = int(i) == m.CurrentLayer();
        if (!l.Visible && !current) continue;
        const TPixelImage& img = l.Image;
        const Bitmap8* mask = mode == 1 ? (img.HasAlphaMask ? &img.AlphaMask : nullptr)
                                        : (img.HasSelection ? &img.SelectionMask : nullptr);
        const int x = i == 0 ? 0 : l.X, y = i == 0 ? 0 : l.Y;
        const int x0 = std::max(0, -x), y0 = std::max(0, -y);
        const int x1 = std::min(img.Width(), out.Width - x), y1 = std::min(img.Height(), out.Height - y);
        if (x1 <= x0) continue;
        for (int ly = y0; ly < y1; ++ly) {
            std::uint8_t* dst = out.Row(ly + y) + std::size_t(x + x0) * 3;
            const std::uint8_t* src = img.Picture.Row(ly) + std::size_t(x0) * 3;
            if (current)
                TintRow(dst, src, mask ? mask->Row(ly) + x0 : nullptr, x1 - x0, mode, mode == 1 ? 0 : 255);
            else
                BlendRow(dst, src, img.HasAlphaMask ? img.AlphaMask.Row(ly) + x0 : nullptr, x1 - x0);
        }
    }
}

// The rectangle grown to hold part as well; W == 0 stands for the whole
// picture on either side.
void Grow(TWorkChange& rect, const TWorkChange& part) {
    if (rect.W <= 0 || part.W <= 0) {
        rect.W = 0;
        return;
    }
    const int x1 = std::max(rect.X + rect.W, part.X + part.W), y1 = std::max(rect.Y + rect.H, part.Y + part.H);
    rect.X = std::min(rect.X, part.X);
    rect.Y = std::min(rect.Y, part.Y);
    rect.W = x1 - rect.X;
    rect.H = y1 - rect.Y;
}

std::int64_t Bytes(const TPixelImage& img) {
    return std::int64_t(img.Picture.Data.size() + img.AlphaMask.Data.size() + img.SelectionMask.Data.size());
}

} // namespace

TWorkImage::TWorkImage(QObject* parent) : QObject(parent) {
    // Heard on the thread that made the change; reported once the job is done.
    model_.SetChangeListener([this](const TWorkChange& c) {
        touched_ = true;
        if (!c.Layers) return; // the undo list alone
        if (!pixels_)
            dirty_ = c;
        else
            Grow(dirty_, c);
        pixels_ = true;
    });
}

TWorkImage::~TWorkImage() {
    if (worker_.joinable()) worker_.join();
}

void TWorkImage::SetBaseImage(TPixelImage picture, bool async) {
    Finish();
    Execute(
        [picture = std::move(picture)](TWorkImageModel& m) {
            m.SetBaseImage(picture);
            TWorkOutcome o;
            o.Done = !m.Layers().empty();
            return o;
        },
        async, [this](const TWorkOutcome&) {
            shownSnapshot_ = 0;
            modified_ = false;
        });
}

void TWorkImage::SetCurrentLayer(int layer) {
    if (busy_ || layer == model_.CurrentLayer() || !model_.SetCurrentLayer(layer)) return;
    // The plain composite does not depend on the current layer.
    if (viewMode_ != 0) RebuildView();
    Report(viewMode_ != 0);
}

int TWorkImage::LayerAt(int x, int y) const {
    for (int i = int(model_.Layers().size()) - 1; i >= 1; --i) {
        const TWorkLayer& l = model_.Layers()[std::size_t(i)];
        if (x >= l.X && x <= l.X + l.Image.Width() && y >= l.Y && y <= l.Y + l.Image.Height()) return i;
    }
    return 0;
}

void TWorkImage::SetViewMode(int mode) {
    if (busy_ || mode < 0 || mode > 2 || mode == viewMode_) return;
    viewMode_ = mode;
    RebuildView();
    Report(true);
}

void TWorkImage::SetShownSnapshot(int index) {
    shownSnapshot_ = std::clamp(index, 0, std::max(0, model_.UndoList().SnapshotCount() - 1));
}

std::int64_t TWorkImage::LayerBytes() const {
    std::int64_t sum = 0;
    for (const TWorkLayer& l : model_.Layers()) sum += Bytes(l.Image);
    return sum;
}

TWorkImage::TJob TWorkImage::ApplyJob(const TOperation& op, TOpArgs args) {
    return [&op, args](TWorkImageModel& m) { return Outcome(m, m.Apply(op, args)); };
}

TWorkOutcome TWorkImage::Outcome(const TWorkImageModel& model, const TWorkImageModel::TApplied& applied) {
    TWorkOutcome o;
    o.Done = applied.Result == TOpResult::Done;
    o.Snapshot = applied.Snapshot;
    if (!o.Done) o.Reason = QString::fromStdString(model.LastFailure());
    return o;
}

bool TWorkImage::Execute(TJob job, bool async, std::function<void(const TWorkOutcome&)> done) {
    if (busy_) return false;
    FlushPreview();
    const int typeBefore = ImageType(), snapshotsBefore = model_.UndoList().SnapshotCount();
    touched_ = pixels_ = false;
    if (!async) {
        const TWorkOutcome outcome = job(model_);
        RebuildChanged(true);
        Completed(outcome, typeBefore, snapshotsBefore);
        if (done) done(outcome);
        return true;
    }
    if (worker_.joinable()) worker_.join();
    busy_ = true;
    pendingDone_ = std::move(done);
    pendingType_ = typeBefore;
    pendingSnapshots_ = snapshotsBefore;
    emit BusyChanged(true);
    QPointer<TWorkImage> self(this);
    worker_ = std::thread([this, self, job = std::move(job)] {
        pending_ = job(model_);
        // The derived pictures are made here too, off the window's thread.
        RebuildChanged(false);
        // Delivered by the event loop; Finish delivers at once instead.
        QMetaObject::invokeMethod(this, [this, self] {
            if (self && busy_) Finish();
        }, Qt::QueuedConnection);
    });
    return true;
}

void TWorkImage::Finish() {
    if (!busy_) return;
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    auto done = std::move(pendingDone_);
    pendingDone_ = {};
    const TWorkOutcome outcome = pending_;
    Completed(outcome, pendingType_, pendingSnapshots_);
    emit BusyChanged(false);
    if (done) done(outcome);
}

void TWorkImage::Completed(const TWorkOutcome& outcome, int typeBefore, int snapshotsBefore) {
    if (outcome.Done && touched_) modified_ = true;
    // A restore drops later snapshots: the list then shows the last one.
    const int count = model_.UndoList().SnapshotCount();
    if (shownSnapshot_ >= count || count < snapshotsBefore) shownSnapshot_ = std::max(0, count - 1);
    // The view modes 1 and 2 are rebuilt whole.
    Report(pixels_, viewMode_ == 0 && pixels_ ? dirty_ : TWorkChange{});
    if (ImageType() != typeBefore) emit ImageTypeChanged(ImageType());
    if (outcome.Snapshot >= 0) emit SnapshotTaken(outcome.Snapshot);
}

void TWorkImage::Recompose() {
    if (busy_) return;
    model_.Recompose();
    RebuildView();
    Report(true);
}

void TWorkImage::RebuildChanged(bool defer) {
    if (!pixels_) return;
    const Bitmap24& shown = model_.Composite();
    const double s = shown.Empty() ? 0 : std::min(1.0, double(kPreviewSide) / std::max(shown.Width, shown.Height));
    const int pw = std::max(1, int(shown.Width * s)), ph = std::max(1, int(shown.Height * s));
    if (viewMode_ != 0 || dirty_.W <= 0 || shown.Empty() || preview_.Width != pw || preview_.Height != ph) {
        RebuildView();
        return;
    }
    // The preview pixels the changed picture pixels feed: picture column x
    // lies in preview column x * pw / W and may spill into the next one.
    const auto first = [](int v, int side, int to) { return int(std::int64_t(v) * to / side); };
    const int x0 = first(dirty_.X, shown.Width, pw), x1 = first(dirty_.X + dirty_.W - 1, shown.Width, pw) + 2;
    const int y0 = first(dirty_.Y, shown.Height, ph), y1 = first(dirty_.Y + dirty_.H - 1, shown.Height, ph) + 2;
    const TWorkChange part{x0, y0, x1 - x0, y1 - y0};
    if (previewPending_.W <= 0)
        previewPending_ = part;
    else
        Grow(previewPending_, part);
    if (!defer) {
        FlushPreview();
    } else if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            flushQueued_ = false;
            if (busy_) return;
            FlushPreview();
            TellPreview();
        }, Qt::QueuedConnection);
    }
}

void TWorkImage::FlushPreview() {
    if (previewPending_.W <= 0) return;
    const Bitmap24& shown = model_.Composite();
    const TSourceRect only{previewPending_.X, previewPending_.Y, previewPending_.W, previewPending_.H};
    DrawScaled(preview_, 0, 0, preview_.Width, preview_.Height, shown, {0, 0, shown.Width, shown.Height}, &only);
    previewPending_ = {};
    previewFresh_ = true;
}

void TWorkImage::Report(bool shownChanged, const TWorkChange& part) {
    shownChanged_ = shownChanged;
    shownChange_ = part;
    emit Changed();
    TellPreview();
}

void TWorkImage::TellPreview() {
    if (previewFresh_) {
        previewFresh_ = false;
        emit PreviewChanged();
    }
}

void TWorkImage::RebuildView() {
    previewPending_ = {}; // drawn whole below
    previewFresh_ = true;
    if (viewMode_ == 0 || model_.Layers().empty())
        viewComposite_.Clear();
    else
        ComposeView(model_, viewMode_, viewComposite_);
    // The small copy the navigator shows, so that it never scales the whole
    // picture on the window's thread.
    const Bitmap24& shown = Shown();
    if (shown.Empty()) {
        preview_.Clear();
        return;
    }
    const double s = std::min(1.0, double(kPreviewSide) / std::max(shown.Width, shown.Height));
    preview_.SetSize(std::max(1, int(shown.Width * s)), std::max(1, int(shown.Height * s)));
    DrawScaled(preview_, 0, 0, preview_.Width, preview_.Height, shown, {0, 0, shown.Width, shown.Height});
}

} // namespace orv
