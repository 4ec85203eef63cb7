/*
 * Shows an edited picture at a zoom and scroll position and turns mouse input into changes of that
 * view or into jobs for the work image. Three coordinate systems meet here: control points, points
 * of the image area (control minus Origin()) and picture pixels, in which scroll_ is kept. Zoom,
 * scroll, ruler and size changes follow one pattern: clamp scroll_, mark view_ stale, bring the
 * scroll bars in line and emit ViewChanged. Rendering waits for paintEvent, which refreshes view_
 * and then draws grid and outlines over it, so these never enter the raster.
 */
#include "processing/ui/orvworkimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace orv {

namespace {

// The editor's background, the colour 0xFADEDA (0x00BBGGRR: red 218, green
// 222, blue 250), as the viewer and the panels draw it.
constexpr TColour kBackgroundColour = 0xFADEDA;

} // namespace

// The work image is neither owned nor checked for null, and nearly every method reads it, so it
// has to outlive the painting and input of this control. Mouse tracking delivers moves without a
// pressed button, which PointerMoved depends on. With WA_OpaquePaintEvent Qt no longer erases the
// background, so paintEvent must cover the whole control itself.
TOrvWorkImage::TOrvWorkImage(TWorkImage* work, QWidget* parent) : QWidget(parent), work_(work) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(80, 80);
    connect(work_, &TWorkImage::Changed, this, &TOrvWorkImage::PictureChanged);
}

QSize TOrvWorkImage::Area() const {
    // The margin is Origin() on the near side plus 7 on the far side: 32 + 7 = 39 with rulers, 7 +
    // 7 = 14 without. A change to Origin() has to be repeated here.
    const int margin = rulers_ ? 39 : 14;
    return {std::max(0, width() - margin), std::max(0, height() - margin)};
}

TZoomView TOrvWorkImage::View() const {
    const Bitmap24& pic = work_->Shown();
    const QSize area = Area();
    return FitZoomView(pic.Width, pic.Height, area.width(), area.height(), zoom_, scroll_.x(), scroll_.y());
}

QRect TOrvWorkImage::ViewRect() const {
    const Bitmap24& pic = work_->Shown();
    if (pic.Empty()) return {};
    const QSize area = Area();
    const TZoomView v = View();
    // The drawn part ends at the edge of the area or of the zoomed picture, whichever comes first.
    // A picture 200 wide at 50 % in an area of 300 with offset 100 gives min(300 - 100, 100) =
    // 100.
    const int w = std::min(area.width() - v.OffsetX, ZoomedSide(pic.Width, zoom_));
    const int h = std::min(area.height() - v.OffsetY, ZoomedSide(pic.Height, zoom_));
    return {Origin() + v.OffsetX, Origin() + v.OffsetY, std::max(0, w), std::max(0, h)};
}

// The limits depend on picture size, area and zoom, so a stored position has to pass through here
// again whenever one of these changes. std::clamp also requires that MaxScroll never returns less
// than 0.
QPoint TOrvWorkImage::ClampScroll(QPoint s) const {
    const Bitmap24& pic = work_->Shown();
    const QSize area = Area();
    return {std::clamp(s.x(), 0, MaxScroll(pic.Width, area.width(), zoom_)),
            std::clamp(s.y(), 0, MaxScroll(pic.Height, area.height(), zoom_))};
}

QRect TOrvWorkImage::VisiblePicture() const {
    const QRect v = ViewRect();
    if (v.isEmpty()) return {};
    // QRect's bottomRight() is the last point inside, so both corners map to real pixels and the
    // result includes its right and bottom pixel. Callers that need the end add 1.
    return QRect(MapToPicture(v.topLeft()), MapToPicture(v.bottomRight()));
}

QPoint TOrvWorkImage::MapToPicture(QPoint p) const {
    // Callers test for a negative coordinate to learn that the point missed the picture, so the
    // clamp below must not run for outside points: it would turn them into edge pixels.
    if (!ViewRect().contains(p)) return {-1, -1};
    const Bitmap24& pic = work_->Shown();
    const TPixelPoint at = ViewToPicture(View(), p.x() - Origin(), p.y() - Origin());
    return {std::clamp(at.X, 0, pic.Width - 1), std::clamp(at.Y, 0, pic.Height - 1)};
}

QPoint TOrvWorkImage::MapFromPicture(int x, int y) const {
    const TPixelPoint at = PictureToView(View(), x, y);
    return {at.X + Origin(), at.Y + Origin()};
}

void TOrvWorkImage::SetZoom(int percent, QPoint anchor) {
    percent = std::clamp(percent, kEditorZoomSteps.front(), kEditorZoomSteps.back());
    // With an equal zoom or no picture there is nothing to hold in place or redraw; the value is
    // stored and ViewChanged is not emitted.
    if (percent == zoom_ || work_->Shown().Empty()) {
        zoom_ = percent;
        return;
    }
    QRect v = ViewRect();
    // The default anchor (-1, -1) lies outside the view and so ends up here as its centre, as does
    // a pointer over the background beside the picture.
    if (!v.contains(anchor)) anchor = v.center();
    // This must be read while zoom_ and scroll_ still describe the old view.
    const QPoint fixed = MapToPicture(anchor);
    zoom_ = percent;
    // The picture pixel that was under the anchor goes back under it.
    scroll_ = {0, 0};
    // View() reads scroll_, hence the reset before it; the offsets are those of the new zoom. The
    // anchor's distance from the picture's corner, turned into picture pixels, is then taken off
    // the fixed pixel: with fixed x = 500 and dx = 200 at 200 %, the scroll becomes 500 - 100 =
    // 400 before clamping. The 64-bit product keeps dx * 100 from overflowing.
    const TZoomView fresh = View();
    const int dx = anchor.x() - Origin() - fresh.OffsetX, dy = anchor.y() - Origin() - fresh.OffsetY;
    scroll_ = ClampScroll({fixed.x() - int(std::int64_t(dx) * 100 / zoom_), fixed.y() - int(std::int64_t(dy) * 100 / zoom_)});
    stale_ = true;
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

bool TOrvWorkImage::ZoomIn(QPoint anchor) {
    if (!CanZoomIn()) return false;
    SetZoom(NextZoomStep(zoom_), anchor);
    return true;
}

bool TOrvWorkImage::ZoomOut(QPoint anchor) {
    if (!CanZoomOut()) return false;
    SetZoom(PreviousZoomStep(zoom_), anchor);
    return true;
}

void TOrvWorkImage::ZoomToFit() {
    const Bitmap24& pic = work_->Shown();
    if (pic.Empty()) return;
    const QSize area = Area();
    // The steps ascend, so the last one that fits is the largest. If none fits, the smallest step
    // stays chosen and the picture remains scrollable.
    int best = kEditorZoomSteps.front();
    for (int z : kEditorZoomSteps)
        if (ZoomedSide(pic.Width, z) <= area.width() && ZoomedSide(pic.Height, z) <= area.height()) best = z;
    SetZoom(best);
}

void TOrvWorkImage::SetRulers(bool on) {
    if (on == rulers_) return;
    rulers_ = on;
    // Switching rulers changes the area by 25 pixels each way, which moves the scroll limits.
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
    // A line or drag in progress is dropped without being recorded, so its later release does
    // nothing for the new tool.
    lining_ = dragging_ = false;
    setCursor(tool_ == ToolLine ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void TOrvWorkImage::SetLineWidth(int width) { lineWidth_ = std::clamp(width, 1, 100); }

void TOrvWorkImage::SetScroll(int x, int y) {
    const QPoint s = ClampScroll({x, y});
    // Leaving early on an unchanged position spares a full render when a scroll attempt is already
    // at its limit.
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
            // Both bars are read together, whichever one moved. The syncing_ test keeps the bars'
            // own updates from coming back as scroll requests.
            if (!syncing_ && hbar_ && vbar_) SetScroll(hbar_->value(), vbar_->value());
        });
    UpdateScrollBars();
}

void TOrvWorkImage::UpdateScrollBars() {
    if (!hbar_ || !vbar_) return;
    // Setting range and value can emit valueChanged while the bars are only half updated; without
    // the flag SetScroll would take a mix of old and new values as the position.
    syncing_ = true;
    // Clamping a position far beyond any picture yields the largest scroll on both axes.
    const QPoint max = ClampScroll({1 << 30, 1 << 30});
    const QRect vis = VisiblePicture();
    hbar_->setRange(0, max.x());
    vbar_->setRange(0, max.y());
    hbar_->setPageStep(std::max(1, vis.width()));
    vbar_->setPageStep(std::max(1, vis.height()));
    // Bars count picture pixels, so the step shrinks as the zoom grows to stay near 10 view
    // pixels: 10 at 100 %, 5 at 200 %, and at least 1 at high zoom.
    const int line = std::max(1, 1000 / zoom_);
    hbar_->setSingleStep(line);
    vbar_->setSingleStep(line);
    hbar_->setValue(scroll_.x());
    vbar_->setValue(scroll_.y());
    syncing_ = false;
}

// Decides how much of view_ a change costs: nothing but a repaint, a part collected in pending_,
// or a full render. The part is only usable if the scroll did not move and view_ is otherwise up
// to date; a width of 0 in the change stands for the whole picture.
void TOrvWorkImage::PictureChanged() {
    // A picture that changed size keeps its offset as far as it can.
    const QPoint before = scroll_;
    scroll_ = ClampScroll(scroll_);
    const TWorkChange& c = work_->ShownChange();
    if (!work_->ShownChanged() && scroll_ == before) {
        update(); // the outline of another current layer
        return;
    }
    if (c.W > 0 && scroll_ == before && !stale_ && !view_.isNull()) {
        // The view pixels that show the changed picture pixels, with one more
        // on every side for a view pixel whose box (below 100 %) reaches into
        // them from outside.
        const QPoint a = MapFromPicture(c.X, c.Y) - QPoint(Origin() + 1, Origin() + 1);
        // Subtracting Origin() - 1 adds the extra pixel on the far side. At 100 % without offset
        // or scroll, changed columns 10 to 14 give a = 9 and b = 16. Several changes before the
        // next paint merge into one bounding rectangle, cut to the raster so that Render cannot
        // write outside it.
        const QPoint b = MapFromPicture(c.X + c.W, c.Y + c.H) - QPoint(Origin() - 1, Origin() - 1);
        pending_ |= QRect(a, b).intersected(QRect(QPoint(0, 0), view_.size()));
    } else {
        stale_ = true;
    }
    UpdateScrollBars();
    update();
    emit ViewChanged();
}

// No update() is needed, since Qt sends a paint event after a resize.
void TOrvWorkImage::resizeEvent(QResizeEvent*) {
    scroll_ = ClampScroll(scroll_);
    stale_ = true;
    UpdateScrollBars();
    emit ViewChanged();
}

// Brings view_ up to date and clears stale_ and pending_. It reads the shown picture, so
// paintEvent calls it only while no job is running; until then both marks are kept and the render
// is made up for later.
void TOrvWorkImage::Render() {
    const QSize area = Area();
    if (area.isEmpty()) {
        view_ = QImage();
        stale_ = false;
        pending_ = QRect();
        return;
    }
    if (!stale_ && view_.size() == area && !pending_.isEmpty()) {
        // Only the changed part: the same view moved by the part's corner
        // renders exactly the pixels the whole view has there.
        TZoomView part = View();
        part.OffsetX -= pending_.left();
        part.OffsetY -= pending_.top();
        // The target pointer starts at the part's first pixel, 4 bytes per pixel in Format_RGB32,
        // while the stride stays that of the whole raster so that rows land below each other.
        RenderZoomed(work_->Shown(), part, view_.bits() + std::ptrdiff_t(pending_.top()) * view_.bytesPerLine() +
                                               std::ptrdiff_t(pending_.left()) * 4,
                     view_.bytesPerLine(), pending_.width(), pending_.height(), kBackgroundColour);
        pending_ = QRect();
        return;
    }
    stale_ = false;
    pending_ = QRect();
    // The whole image area, the picture centred on the background where it
    // is smaller; drawn straight into the raster the control paints.
    if (view_.size() != area) view_ = QImage(area, QImage::Format_RGB32);
    RenderZoomed(work_->Shown(), View(), view_.bits(), view_.bytesPerLine(), area.width(), area.height(),
                 kBackgroundColour);
}

QRect TOrvWorkImage::LayerRect(int layer) const {
    const auto& layers = work_->Model().Layers();
    if (layer < 0 || layer >= int(layers.size())) return {};
    const TWorkLayer& l = layers[std::size_t(layer)];
    // The base layer sits at the picture's corner whatever its X and Y say. An index out of range
    // gives an empty rectangle, which contains no point.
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
        // Rounds up to the first multiple of step that is visible: from 13 with step 10 gives (13
        // + 9) / 10 * 10 = 20. Marks therefore stick to picture coordinates while scrolling.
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
                // The label ends 2 pixels before its mark and is left out if it would run over the
                // start of the band. The vertical ruler applies the same test to text turned to
                // read upwards.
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
    // XOR with white inverts what is below, so the lines show on dark and on light pictures. The
    // clip keeps them off the background around the picture.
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
    if ((stale_ || !pending_.isEmpty()) && !work_->Busy()) Render();
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kEditorBackground));
    if (rulers_) DrawRulers(p);
    const QSize area = Area();
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The frame lies one pixel outside the area, because drawRect draws its right and bottom line
    // at width and height; view_ does not cover it.
    p.drawRect(Origin() - 1, Origin() - 1, area.width() + 1, area.height() + 1);
    const QRect v = ViewRect();
    if (view_.isNull()) return;
    p.drawImage(Origin(), Origin(), view_);
    if (grid_) DrawGrid(p);
    // The outlines need the layer list, which the worker may be changing at this moment.
    if (work_->Busy()) return;
    p.setClipRect(v);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int current = work_->CurrentLayer();
    if (current > 0 && !dragging_) {
        const QRect r = LayerRect(current);
        // right() + 1 is the first column after the layer, so the outline takes in the last pixel
        // at its full zoomed size.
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
        // The drag offset is in control pixels and is added after mapping. The layer itself stays
        // where it is until the button is released.
        const QPoint at = MapFromPicture(r.left(), r.top()) + (dragNow_ - dragStart_);
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(QRect(at, QSize(ZoomedSide(r.width(), zoom_), ZoomedSide(r.height(), zoom_))));
    }
}

void TOrvWorkImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || work_->Busy() || work_->Empty()) return;
    const QPoint at = MapToPicture(e->position().toPoint());
    if (at.x() < 0) return;
    if (tool_ == ToolLine) {
        // A line can only start inside the current layer.
        if (!LayerRect(work_->CurrentLayer()).contains(at)) return;
        lining_ = true;
        lineStart_ = lineEnd_ = at;
    } else if (tool_ == ToolPointer) {
        const int layer = work_->LayerAt(at.x(), at.y());
        // Clicking selects the topmost layer at that point. Layer 0, the result where no other
        // layer lies, can be selected but not dragged.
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
        // The pointer is first pulled into the view, because MapToPicture answers (-1, -1) outside
        // it and the line's end would jump to the layer's corner.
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
        // Takes the release position as the line's end; this has to happen while lining_ is still
        // set.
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
        // Control pixels become picture pixels: 50 at 200 % move the layer by 25. Its corner
        // cannot go left of or above the picture.
        const int x = std::max(0, r.left() + int(std::int64_t(delta.x()) * 100 / zoom_));
        const int y = std::max(0, r.top() + int(std::int64_t(delta.y()) * 100 / zoom_));
        const int layer = dragLayer_;
        // A plain click selects a layer without recording a move.
        if (delta != QPoint())
            work_->Execute([=](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.MoveLayer(layer, x, y)); }, false);
    }
    update();
}

void TOrvWorkImage::wheelEvent(QWheelEvent* e) {
    // Qt reports 120 for one notch of a usual wheel; smaller deltas come to 0 steps and leave the
    // view alone.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0) return;
    if (e->modifiers() & Qt::ControlModifier) {
        for (int i = 0; i < std::abs(steps); ++i)
            steps > 0 ? ZoomIn(e->position().toPoint()) : ZoomOut(e->position().toPoint());
    } else {
        // About 30 view pixels per notch, expressed in picture pixels: 30 at 100 %, 15 at 200 %.
        // Turning the wheel up gives positive steps and so lowers the scroll position.
        const int line = std::max(1, 3000 / zoom_);
        if (e->modifiers() & Qt::ShiftModifier)
            SetScroll(scroll_.x() - steps * line, scroll_.y());
        else
            SetScroll(scroll_.x(), scroll_.y() - steps * line);
    }
    e->accept();
}

} // namespace orv
