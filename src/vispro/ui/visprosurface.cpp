/*
 * Draws one visual program and turns mouse and key input into edits of it. A press hit-tests the
 * point and either sets the selection or opens a drag; the move and release handlers then work
 * from the drag fields it filled. Edits go to the program object, whose listener, installed by
 * SetProgram, repaints the surface and emits Changed, so the handlers do not announce edits
 * themselves. Selection and drag hold identifiers and indices of the current program, not
 * pointers, and so are reset when it is replaced.
 */
#include "vispro/ui/visprosurface.h"

#include "app/errorcodes.h"
#include "app/failure.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace orv {

namespace {

const QColor kSurface(218, 222, 250);
const QColor kBorder(42, 50, 105);
const QColor kInputFill(100, 100, 255);
const QColor kOutputFill(255, 170, 60);
const QColor kSelection(230, 110, 0);

// Idle before any run; yellow once executed; red where the last run could
// not get to it or could not execute it.
QColor StateColour(TRunState state) {
    switch (state) {
    case TRunState::Done: return QColor(255, 255, 0);
    case TRunState::Running: return QColor(255, 200, 80);
    case TRunState::Waiting:
    case TRunState::Failed: return QColor(255, 0, 0);
    case TRunState::Idle: break;
    }
    return QColor(161, 170, 227);
}

QPoint ToPoint(const TVisPoint& p) { return {p.X, p.Y}; }

} // namespace

TOrvVispro::TOrvVispro(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Starts with an empty program because Program() and the handlers dereference program_ without
    // a check.
    SetProgram(std::make_unique<TORVInvisibleVisPro>());
}

TOrvVispro::~TOrvVispro() {
    program_->SetChangeListener({});
}

void TOrvVispro::SetProgram(std::unique_ptr<TORVInvisibleVisPro> program) {
    // The listener captures this, so the outgoing program is detached before it is released.
    if (program_) program_->SetChangeListener({});
    program_ = std::move(program);
    program_->SetChangeListener([this] {
        update();
        emit Changed();
    });
    CancelDrag();
    Select(0, -1);
    update();
}

int TOrvVispro::AddKind(int typ, QPoint at) { return program_->AddComponent(typ, at.x(), at.y()); }

void TOrvVispro::MoveComponent(int id, QPoint delta) {
    const TORVInVisibleVisKomp* k = program_->Component(id);
    if (k && !delta.isNull()) program_->Move(id, k->Left + delta.x(), k->Top + delta.y());
}

void TOrvVispro::RemoveComponent(int id) {
    // Cleared before the removal: the program calls its listener from within the edit, and a slot
    // of Changed that reads the selection must not find an identifier that has gone.
    Select(0, -1);
    program_->RemoveComponent(id);
}

void TOrvVispro::RemoveConnection(int index) {
    Select(0, -1);
    program_->RemoveConnection(index);
}

// Also the normal end of a drag. A move keeps the position it reached, since each mouse move has
// already written it to the program.
void TOrvVispro::CancelDrag() {
    drag_ = Drag::None;
    dragKomp_ = 0;
    dragOutput_ = -1;
    update();
}

void TOrvVispro::FitSize(QSize minimum) {
    QSize need = minimum;
    // QRect::right() is the last pixel inside the rectangle: a control ending at 419 asks for a
    // width of 429. With size() as the minimum the surface can only grow.
    for (const auto& k : program_->Components()) need = need.expandedTo(QSize(VisControlRect(k).right() + 10, VisControlRect(k).bottom() + 10));
    if (need != size()) resize(need);
}

void TOrvVispro::Select(int komp, int conn) {
    if (komp == selectedKomp_ && conn == selectedConn_) return;
    selectedKomp_ = komp;
    selectedConn_ = conn;
    update();
}

void TOrvVispro::PaintKomp(QPainter& p, const TORVInVisibleVisKomp& k) const {
    const QRect r = VisControlRect(k);
    p.fillRect(r, StateColour(program_->LastRun().State(k.Identifier)));
    const bool selected = k.Identifier == selectedKomp_;
    p.setPen(QPen(selected ? kSelection : kBorder, selected ? 2 : 1));
    // The outline is centred on its path, so the two-pixel one is drawn one pixel further in and
    // the thin one stops a pixel short on the right and bottom; both stay inside the control.
    p.drawRect(selected ? r.adjusted(1, 1, -1, -1) : r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(r.adjusted(2, kVisPortSize, -2, -kVisPortSize), Qt::AlignCenter | Qt::TextSingleLine, k.Caption());
    auto port = [&](const QRect& q, const QColor& fill) {
        p.fillRect(q, fill);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(q.topRight(), q.bottomRight());
        p.drawLine(q.bottomLeft(), q.bottomRight());
    };
    for (int i = 0; i < k.InputCount(); ++i) port(VisInputRect(k, i), kInputFill);
    for (int i = 0; i < k.OutputCount(); ++i) port(VisOutputRect(k, i), kOutputFill);
}

void TOrvVispro::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), kSurface);
    // Lines come first so that the controls cover them, and the dashed line of a new connection
    // last so that it lies on top.
    const auto& cs = program_->Connections();
    for (int j = 0; j < static_cast<int>(cs.size()); ++j) {
        const auto& pts = cs[j].Points;
        if (pts.size() < 2) continue;
        p.setPen(j == selectedConn_ ? QPen(kSelection, 2) : QPen(Qt::black, 1));
        QPolygon line;
        for (const TVisPoint& q : pts) line << ToPoint(q);
        p.drawPolyline(line);
    }
    for (const auto& k : program_->Components())
        if (VisControlRect(k).intersects(e->rect())) PaintKomp(p, k);
    if (drag_ == Drag::Connect) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawLine(dragStart_, mouse_);
    }
}

void TOrvVispro::mousePressEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMousePress, kLayerWindow}, [&] {
        if (e->button() != Qt::LeftButton) return;
        const QPoint at = e->position().toPoint();
        const TVisHit hit = HitTest(*program_, at);
        switch (hit.Part) {
        case TVisHitPart::Body:
            Select(hit.KompId, -1);
            drag_ = Drag::Move;
            dragKomp_ = hit.KompId;
            // Keeps the pointer at the same spot of the control: a press at (130, 90) on a control
            // at (100, 80) gives (30, 10), so a move to (150, 95) puts the corner at (120, 85).
            grab_ = at - VisControlRect(*program_->Component(hit.KompId)).topLeft();
            break;
        case TVisHitPart::Output:
            drag_ = Drag::Connect;
            dragKomp_ = hit.KompId;
            dragOutput_ = hit.Index;
            dragStart_ = mouse_ = at;
            break;
        case TVisHitPart::Connection: Select(0, hit.Index); break;
        case TVisHitPart::None: Select(0, -1); break;
        case TVisHitPart::Input: break;
        }
    });
}

void TOrvVispro::mouseMoveEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMouseMove, kLayerWindow}, [&] {
        const QPoint at = e->position().toPoint();
        if (drag_ == Drag::Move) {
            // Controls stay on the surface: a drag beyond its left or top
            // edge stops there; the surface grows to the right and down.
            program_->Move(dragKomp_, std::max(0, at.x() - grab_.x()), std::max(0, at.y() - grab_.y()));
            const QRect r = VisControlRect(*program_->Component(dragKomp_));
            if (r.right() >= width() || r.bottom() >= height()) FitSize(size());
        } else if (drag_ == Drag::Connect) {
            // The program stays untouched until the release; only the dashed line follows the
            // mouse.
            mouse_ = at;
            update();
        }
    });
}

void TOrvVispro::mouseReleaseEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMouseRelease, kLayerWindow}, [&] {
        if (drag_ == Drag::Connect) {
            const QPoint at = e->position().toPoint();
            const TVisHit hit = HitTest(*program_, at);
            if (hit.Part == TVisHitPart::Input)
                program_->Connect(dragKomp_, dragOutput_, hit.KompId, hit.Index, {dragStart_.x(), dragStart_.y()}, {at.x(), at.y()});
        }
        CancelDrag();
    });
}

void TOrvVispro::keyPressEvent(QKeyEvent* e) {
    ProtectVoid({err::kVisproDelete, kLayerWindow}, [&] {
        if (e->key() != Qt::Key_Delete) return QWidget::keyPressEvent(e);
        // Removing a component renumbers those after it, while mouseMoveEvent dereferences the
        // component with dragKomp_ unchecked.
        if (drag_ != Drag::None) return;
        if (selectedKomp_ > 0) RemoveComponent(selectedKomp_);
        else if (selectedConn_ >= 0) RemoveConnection(selectedConn_);
    });
}

} // namespace orv
