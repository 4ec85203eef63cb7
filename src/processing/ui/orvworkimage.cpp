#include "processing/ui/orvworkimage.h"

#include "processing/viewscale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace orv {

int ZoomStepIndex(int zoom) {
    for (std::size_t i = 0; i < kEditZoomSteps.size(); ++i)
        if (kEditZoomSteps[i] >= zoom) return int(i);
    return int(kEditZoomSteps.size()) - 1;
}

int RulerStep(int zoom) {
    struct TStep {
        int UpTo, Step;
    };
    static constexpr TStep kSteps[] = {{5, 150}, {10, 50}, {50, 25}, {150, 10}, {350, 5}, {600, 2}};
    for (const TStep& s : kSteps)
        if (zoom <= s.UpTo) return s.Step;
    return 1;
}

namespace {

// Zoomed length of n picture pixels, and the picture pixel a zoomed
// coordinate shows (the renderer's mapping).
int ZoomedLength(int n, int zoom) { return int(std::int64_t(n) * zoom / 100); }
int PictureCoord(int u, int zoom) { return int(std::int64_t(u) * 100 / zoom); }
// The first zoomed coordinate that shows picture pixel n.
int FirstZoomed(int n, int zoom) { return int((std::int64_t(n) * zoom + 99) / 100); }

} // namespace

TOrvWorkImage::TOrvWorkImage(TWorkImage* work, QWidget* parent) : QWidget(parent), work_(work) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(80, 80);
    connect(work_, &TWorkImage::Changed, this, &TOrvWorkImage::PictureChanged);
}

QSize TOrvWorkImage::Area() const {
    const int margin = rulers_ ? 39 : 14;
    return {std::max(0, width() - margin), std::max(0, height() - margin)};
}

QSize TOrvWorkImage::Zoomed() const {
    const Bitmap24& pic = work_->Shown();
    if (pic.Empty()) return {0, 0};
    return {std::max(1, ZoomedLength(pic.Width, zoom_)), std::max(1, ZoomedLength(pic.Height, zoom_))};
}

// The scroll offset's pixel is the first one wholly in view.
QPoint TOrvWorkImage::ZoomedScroll() const { return {FirstZoomed(scroll_.x(), zoom_), FirstZoomed(scroll_.y(), zoom_)}; }

QRect TOrvWorkImage::ViewRect() const {
    const QSize area = Area(), zoomed = Zoomed();
    const int w = std::min(area.width(), zoomed.width()), h = std::min(area.height(), zoomed.height());
    return {Origin() + (area.width() - w) / 2, Origin() + (area.height() - h) / 2, w, h};
}

QPoint TOrvWorkImage::ClampScroll(QPoint s) const {
    const QSize area = Area(), zoomed = Zoomed();
    // The largest offset whose zoomed position still leaves a full view.
    const int maxX = std::max(0, PictureCoord(zoomed.width() - area.width(), zoom_));
    const int maxY = std::max(0, PictureCoord(zoomed.height() - area.height(), zoom_));
    return {std::clamp(s.x(), 0, maxX), std::clamp(s.y(), 0, maxY)};
}

QRect TOrvWorkImage::VisiblePicture() const {
    const QRect v = ViewRect();
    if (v.isEmpty()) return {};
    const QPoint z = ZoomedScroll();
    const Bitmap24& pic = work_->Shown();
    const int x0 = PictureCoord(z.x(), zoom_), y0 = PictureCoord(z.y(), zoom_);
    const int x1 = std::min(pic.Width - 1, PictureCoord(z.x() + v.width() - 1, zoom_));
    const int y1 = std::min(pic.Height - 1, PictureCoord(z.y() + v.height() - 1, zoom_));
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

QPoint TOrvWorkImage::MapToPicture(QPoint p) const {
    const QRect v = ViewRect();
    if (!v.contains(p)) return {-1, -1};
    const QPoint z = ZoomedScroll();
    const Bitmap24& pic = work_->Shown();
    return {std::min(pic.Width - 1, PictureCoord(z.x() + p.x() - v.x(), zoom_)),
            std::min(pic.Height - 1, PictureCoord(z.y() + p.y() - v.y(), zoom_))};
}

QPoint TOrvWorkImage::MapFromPicture(int x, int y) const {
    const QRect v = ViewRect();
    const QPoint z = ZoomedScroll();
    return {v.x() + FirstZoomed(x, zoom_) - z.x(), v.y() + FirstZoomed(y, zoom_) - z.y()};
}

void TOrvWorkImage::SetZoom(int percent, QPoint anchor) {
    percent = std::clamp(percent, kEditZoomSteps.front(), kEditZoomSteps.back());
    if (percent == zoom_ || work_->Shown().Empty()) {
        zoom_ = percent;
        return;
    }
    QRect v = ViewRect();
    if (!v.contains(anchor)) anchor = v.center();
    const QPoint fixed = MapToPicture(anchor);
    zoom_ = percent;
    // The picture pixel that was under the anchor goes back under it.
    v = ViewRect();
    const QPoint offset = anchor - v.topLeft();
    scroll_ = ClampScroll({fixed.x() - PictureCoord(offset.x(), zoom_), fixed.y() - PictureCoord(offset.y(), zoom_)});
    stale_ = true;
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

bool TOrvWorkImage::ZoomIn(QPoint anchor) {
    const int i = ZoomStepIndex(zoom_);
    const int next = kEditZoomSteps[std::size_t(i)] > zoom_ ? i : i + 1;
    if (next >= int(kEditZoomSteps.size())) return false;
    SetZoom(kEditZoomSteps[std::size_t(next)], anchor);
    return true;
}

bool TOrvWorkImage::ZoomOut(QPoint anchor) {
    const int i = ZoomStepIndex(zoom_);
    if (i == 0) return false;
    SetZoom(kEditZoomSteps[std::size_t(i - 1)], anchor);
    return true;
}

void TOrvWorkImage::ZoomToFit() {
    const Bitmap24& pic = work_->Shown();
    if (pic.Empty()) return;
    const QSize area = Area();
    int best = kEditZoomSteps.front();
    for (int z : kEditZoomSteps)
        if (ZoomedLength(pic.Width, z) <= area.width() && ZoomedLength(pic.Height, z) <= area.height()) best = z;
    SetZoom(best);
}

void TOrvWorkImage::SetRulers(bool on) {
    if (on == rulers_) return;
    rulers_ = on;
    scroll_ = ClampScroll(scroll_);
    stale_ = true;
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

void TOrvWorkImage::SetGrid(bool on) {
    grid_ = on;
    update();
}

void TOrvWorkImage::SetTool(int tool) {
    tool_ = std::clamp(tool, 0, 2);
    lining_ = dragging_ = false;
    setCursor(tool_ == ToolLine ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void TOrvWorkImage::SetLineWidth(int width) { lineWidth_ = std::clamp(width, 1, 100); }

void TOrvWorkImage::SetScroll(int x, int y) {
    const QPoint s = ClampScroll({x, y});
    if (s == scroll_) return;
    scroll_ = s;
    stale_ = true;
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

void TOrvWorkImage::AttachScrollBars(QScrollBar* horizontal, QScrollBar* vertical) {
    hbar_ = horizontal;
    vbar_ = vertical;
    for (QScrollBar* bar : {horizontal, vertical})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!syncing_ && hbar_ && vbar_) SetScroll(hbar_->value(), vbar_->value());
        });
    UpdateScrollBars();
}

void TOrvWorkImage::UpdateScrollBars() {
    if (!hbar_ || !vbar_) return;
    syncing_ = true;
    const QPoint max = ClampScroll({1 << 30, 1 << 30});
    const QRect vis = VisiblePicture();
    hbar_->setRange(0, max.x());
    vbar_->setRange(0, max.y());
    hbar_->setPageStep(std::max(1, vis.width()));
    vbar_->setPageStep(std::max(1, vis.height()));
    const int line = std::max(1, 1000 / zoom_);
    hbar_->setSingleStep(line);
    vbar_->setSingleStep(line);
    hbar_->setValue(scroll_.x());
    vbar_->setValue(scroll_.y());
    syncing_ = false;
}

void TOrvWorkImage::PictureChanged() {
    // A picture that changed size keeps its offset as far as it can.
    scroll_ = ClampScroll(scroll_);
    stale_ = true;
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

void TOrvWorkImage::resizeEvent(QResizeEvent*) {
    scroll_ = ClampScroll(scroll_);
    stale_ = true;
    UpdateScrollBars();
    emit ViewChanged();
}

void TOrvWorkImage::Render() {
    stale_ = false;
    const QRect v = ViewRect();
    if (v.isEmpty()) {
        view_ = QImage();
        return;
    }
    if (view_.size() != v.size()) view_ = QImage(v.size(), QImage::Format_RGB32);
    const QPoint z = ZoomedScroll();
    Bitmap24 rows;
    rows.SetSize(v.width(), v.height());
    DrawZoomedWindow(rows, 0, 0, v.width(), v.height(), work_->Shown(), zoom_, z.x(), z.y());
    for (int y = 0; y < v.height(); ++y) {
        const std::uint8_t* src = rows.Row(y);
        auto* dst = reinterpret_cast<QRgb*>(view_.scanLine(y));
        for (int x = 0; x < v.width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
    }
}

QRect TOrvWorkImage::LayerRect(int layer) const {
    const auto& layers = work_->Model().Layers();
    if (layer < 0 || layer >= int(layers.size())) return {};
    const TWorkLayer& l = layers[std::size_t(layer)];
    return layer == 0 ? QRect(0, 0, l.Image.Width(), l.Image.Height())
                      : QRect(l.X, l.Y, l.Image.Width(), l.Image.Height());
}

void TOrvWorkImage::DrawRulers(QPainter& p) const {
    const QRect v = ViewRect(), vis = VisiblePicture();
    const int step = RulerStep(zoom_);
    const QRect top(26, 2, width() - 2 - 26, 22), left(2, 26, 22, height() - 2 - 26);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    for (const QRect& band : {top, left}) {
        p.fillRect(band, QColor(0xC0, 0xC0, 0xC0));
        const bool h = band == top;
        const QRect white = h ? QRect(v.left(), band.top(), v.width(), band.height()).intersected(band)
                              : QRect(band.left(), v.top(), band.width(), v.height()).intersected(band);
        p.fillRect(white, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(band.adjusted(0, 0, -1, -1));
        if (vis.isEmpty()) continue;
        const int from = h ? vis.left() : vis.top(), to = h ? vis.right() : vis.bottom();
        for (int n = (from + step - 1) / step * step; n <= to; n += step) {
            const int at = h ? MapFromPicture(n, 0).x() : MapFromPicture(0, n).y();
            const bool major = n % (10 * step) == 0;
            const int depth = major ? 19 : n % (5 * step) == 0 ? 15 : 11;
            if (h)
                p.drawLine(at, 3, at, 3 + depth - 1);
            else
                p.drawLine(3, at, 3 + depth - 1, at);
            if (!major) continue;
            const QString label = QString::number(n);
            const int w = p.fontMetrics().horizontalAdvance(label);
            if (h) {
                if (at - 2 - w > band.left()) p.drawText(at - 2 - w, 12, label);
            } else if (at - 2 - w > band.top()) {
                p.save();
                p.translate(12, at - 2);
                p.rotate(-90);
                p.drawText(0, 0, label);
                p.restore();
            }
        }
    }
}

void TOrvWorkImage::DrawGrid(QPainter& p) const {
    const QRect v = ViewRect(), vis = VisiblePicture();
    if (vis.isEmpty()) return;
    const int step = RulerStep(zoom_);
    p.save();
    p.setClipRect(v);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (int n = (vis.left() + step - 1) / step * step; n <= vis.right() + 1; n += step) {
        const int x = MapFromPicture(n, 0).x();
        p.fillRect(x, v.top(), n % (10 * step) == 0 ? 2 : 1, v.height(), Qt::white);
    }
    for (int n = (vis.top() + step - 1) / step * step; n <= vis.bottom() + 1; n += step) {
        const int y = MapFromPicture(0, n).y();
        p.fillRect(v.left(), y, v.width(), n % (10 * step) == 0 ? 2 : 1, Qt::white);
    }
    p.restore();
}

void TOrvWorkImage::paintEvent(QPaintEvent*) {
    // While a command runs on the worker the model is not read: the view
    // last drawn stays.
    if (stale_ && !work_->Busy()) Render();
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kEditorBackground));
    if (rulers_) DrawRulers(p);
    const QSize area = Area();
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(Origin() - 1, Origin() - 1, area.width() + 1, area.height() + 1);
    const QRect v = ViewRect();
    if (view_.isNull()) return;
    p.drawImage(v.topLeft(), view_);
    if (grid_) DrawGrid(p);
    if (work_->Busy()) return;
    p.setClipRect(v);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int current = work_->CurrentLayer();
    if (current > 0 && !dragging_) {
        const QRect r = LayerRect(current);
        const QRect outline(MapFromPicture(r.left(), r.top()), MapFromPicture(r.right() + 1, r.bottom() + 1));
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(outline.adjusted(0, 0, -1, -1));
    }
    if (lining_) {
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(MapFromPicture(lineStart_.x(), lineStart_.y()), MapFromPicture(lineEnd_.x(), lineEnd_.y()));
    }
    if (dragging_) {
        const QRect r = LayerRect(dragLayer_);
        const QPoint at = MapFromPicture(r.left(), r.top()) + (dragNow_ - dragStart_);
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(QRect(at, QSize(ZoomedLength(r.width(), zoom_), ZoomedLength(r.height(), zoom_))));
    }
}

void TOrvWorkImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || work_->Busy() || work_->Empty()) return;
    const QPoint at = MapToPicture(e->position().toPoint());
    if (at.x() < 0) return;
    if (tool_ == ToolLine) {
        if (!LayerRect(work_->CurrentLayer()).contains(at)) return;
        lining_ = true;
        lineStart_ = lineEnd_ = at;
    } else if (tool_ == ToolPointer) {
        const int layer = work_->LayerAt(at.x(), at.y());
        work_->SetCurrentLayer(layer);
        if (layer > 0) {
            dragging_ = true;
            dragLayer_ = layer;
            dragStart_ = dragNow_ = e->position().toPoint();
        }
    }
    update();
}

void TOrvWorkImage::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (lining_) {
        // The end stays inside the layer's visible part: the position is
        // clamped there, the pointer itself is never held.
        const QRect layer = LayerRect(work_->CurrentLayer()).intersected(VisiblePicture());
        const QPoint at = MapToPicture(QPoint(std::clamp(pos.x(), ViewRect().left(), ViewRect().right()),
                                              std::clamp(pos.y(), ViewRect().top(), ViewRect().bottom())));
        lineEnd_ = QPoint(std::clamp(at.x(), layer.left(), layer.right()), std::clamp(at.y(), layer.top(), layer.bottom()));
        update();
    } else if (dragging_) {
        dragNow_ = pos;
        update();
    }
    const QPoint at = MapToPicture(pos);
    if (at.x() >= 0) emit PointerMoved(at);
}

void TOrvWorkImage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (lining_) {
        mouseMoveEvent(e);
        lining_ = false;
        const QPoint a = lineStart_, b = lineEnd_;
        const std::uint32_t colour = lineColour_;
        const int width = lineWidth_;
        work_->Execute(
            [=](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.PaintLine(a.x(), a.y(), b.x(), b.y(), colour, width)); },
            false, [this](const TWorkOutcome& o) { emit LineRecorded(o); });
    } else if (dragging_) {
        dragging_ = false;
        const QRect r = LayerRect(dragLayer_);
        const QPoint delta = e->position().toPoint() - dragStart_;
        const int x = std::max(0, r.left() + PictureCoord(delta.x(), zoom_));
        const int y = std::max(0, r.top() + PictureCoord(delta.y(), zoom_));
        const int layer = dragLayer_;
        if (delta != QPoint())
            work_->Execute([=](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.MoveLayer(layer, x, y)); }, false);
    }
    update();
}

void TOrvWorkImage::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0) return;
    if (e->modifiers() & Qt::ControlModifier) {
        for (int i = 0; i < std::abs(steps); ++i)
            steps > 0 ? ZoomIn(e->position().toPoint()) : ZoomOut(e->position().toPoint());
    } else {
        const int line = std::max(1, 3000 / zoom_);
        if (e->modifiers() & Qt::ShiftModifier)
            SetScroll(scroll_.x() - steps * line, scroll_.y());
        else
            SetScroll(scroll_.x(), scroll_.y() - steps * line);
    }
    e->accept();
}

} // namespace orv
