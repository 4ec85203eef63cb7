#include "vispro/ui/visprosurface.h"

#include "app/errorcodes.h"
#include "app/failure.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

// Pixels from point to the segment a-b.
double Distance(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

QPoint ToPoint(const TVisPoint& p) { return {p.X, p.Y}; }

} // namespace

QRect VisPortRect(int count, int index, bool input) {
    const int span = 15 * count - 5;
    const int start = (kVisKompWidth - span) / 2;
    return {start + 15 * index, input ? 0 : kVisKompHeight - kVisPortSize, kVisPortSize, kVisPortSize};
}

TVisHit VisHitTest(const TORVInVisibleVisKomp& k, QPoint point) {
    if (!QRect(0, 0, kVisKompWidth, kVisKompHeight).contains(point)) return {};
    for (int i = 0; i < k.InputCount(); ++i)
        if (VisPortRect(k.InputCount(), i, true).contains(point)) return {TVisHit::Input, i};
    for (int i = 0; i < k.OutputCount(); ++i)
        if (VisPortRect(k.OutputCount(), i, false).contains(point)) return {TVisHit::Output, i};
    return {TVisHit::Body, -1};
}

TOrvVispro::TOrvVispro(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    SetProgram(std::make_unique<TORVInvisibleVisPro>());
}

TOrvVispro::~TOrvVispro() {
    program_->SetChangeListener({});
}

void TOrvVispro::SetProgram(std::unique_ptr<TORVInvisibleVisPro> program) {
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

QRect TOrvVispro::KompRect(const TORVInVisibleVisKomp& k) const { return {k.Left, k.Top, kVisKompWidth, kVisKompHeight}; }

int TOrvVispro::AddKind(int typ, QPoint at) { return program_->AddComponent(typ, at.x(), at.y()); }

int TOrvVispro::ComponentAt(QPoint point) const {
    const auto& ks = program_->Components();
    for (int i = static_cast<int>(ks.size()) - 1; i >= 0; --i)
        if (KompRect(ks[i]).contains(point)) return i + 1;
    return 0;
}

int TOrvVispro::ConnectionAt(QPoint point) const {
    const auto& cs = program_->Connections();
    for (int j = static_cast<int>(cs.size()) - 1; j >= 0; --j) {
        const auto& pts = cs[j].Points;
        for (std::size_t n = 1; n < pts.size(); ++n)
            if (Distance(point, ToPoint(pts[n - 1]), ToPoint(pts[n])) <= 4.0) return j;
    }
    return -1;
}

void TOrvVispro::MoveComponent(int id, QPoint delta) {
    const TORVInVisibleVisKomp* k = program_->Component(id);
    if (k && !delta.isNull()) program_->Move(id, k->Left + delta.x(), k->Top + delta.y());
}

void TOrvVispro::RemoveComponent(int id) {
    Select(0, -1);
    program_->RemoveComponent(id);
}

void TOrvVispro::RemoveConnection(int index) {
    Select(0, -1);
    program_->RemoveConnection(index);
}

void TOrvVispro::CancelDrag() {
    drag_ = Drag::None;
    dragKomp_ = 0;
    dragOutput_ = -1;
    update();
}

void TOrvVispro::FitSize(QSize minimum) {
    QSize need = minimum;
    for (const auto& k : program_->Components()) need = need.expandedTo(QSize(k.Left + kVisKompWidth + 10, k.Top + kVisKompHeight + 10));
    if (need != size()) resize(need);
}

void TOrvVispro::Select(int komp, int conn) {
    if (komp == selectedKomp_ && conn == selectedConn_) return;
    selectedKomp_ = komp;
    selectedConn_ = conn;
    update();
}

void TOrvVispro::PaintKomp(QPainter& p, const TORVInVisibleVisKomp& k) const {
    const QRect r = KompRect(k);
    p.fillRect(r, StateColour(program_->LastRun().State(k.Identifier)));
    const bool selected = k.Identifier == selectedKomp_;
    p.setPen(QPen(selected ? kSelection : kBorder, selected ? 2 : 1));
    p.drawRect(selected ? r.adjusted(1, 1, -1, -1) : r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(r.adjusted(2, kVisPortSize, -2, -kVisPortSize), Qt::AlignCenter | Qt::TextSingleLine, k.Caption());
    auto port = [&](QRect q, const QColor& fill) {
        q.translate(r.topLeft());
        p.fillRect(q, fill);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(q.topRight(), q.bottomRight());
        p.drawLine(q.bottomLeft(), q.bottomRight());
    };
    for (int i = 0; i < k.InputCount(); ++i) port(VisPortRect(k.InputCount(), i, true), kInputFill);
    for (int i = 0; i < k.OutputCount(); ++i) port(VisPortRect(k.OutputCount(), i, false), kOutputFill);
}

void TOrvVispro::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), kSurface);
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
        if (KompRect(k).intersects(e->rect())) PaintKomp(p, k);
    if (drag_ == Drag::Connect) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawLine(dragStart_, mouse_);
    }
}

void TOrvVispro::mousePressEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMousePress, kLayerWindow}, [&] {
        if (e->button() != Qt::LeftButton) return;
        const QPoint at = e->position().toPoint();
        const int id = ComponentAt(at);
        if (id == 0) {
            Select(0, ConnectionAt(at));
            return;
        }
        const TORVInVisibleVisKomp& k = program_->Components()[id - 1];
        const TVisHit hit = VisHitTest(k, at - KompRect(k).topLeft());
        if (hit.What == TVisHit::Body) {
            Select(id, -1);
            drag_ = Drag::Move;
            dragKomp_ = id;
            grab_ = at - KompRect(k).topLeft();
        } else if (hit.What == TVisHit::Output) {
            drag_ = Drag::Connect;
            dragKomp_ = id;
            dragOutput_ = hit.Index;
            dragStart_ = mouse_ = at;
        }
    });
}

void TOrvVispro::mouseMoveEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMouseMove, kLayerWindow}, [&] {
        const QPoint at = e->position().toPoint();
        if (drag_ == Drag::Move) {
            const auto& k = program_->Components()[dragKomp_ - 1];
            const QPoint before = KompRect(k).topLeft();
            // Controls stay on the surface: a drag beyond its left or top
            // edge stops there.
            const QPoint to(std::max(0, at.x() - grab_.x()), std::max(0, at.y() - grab_.y()));
            MoveComponent(dragKomp_, to - before);
            if (KompRect(k).right() >= width() || KompRect(k).bottom() >= height()) FitSize(size());
        } else if (drag_ == Drag::Connect) {
            mouse_ = at;
            update();
        }
    });
}

void TOrvVispro::mouseReleaseEvent(QMouseEvent* e) {
    ProtectVoid({err::kVisproMouseRelease, kLayerWindow}, [&] {
        if (drag_ == Drag::Connect) {
            const QPoint at = e->position().toPoint();
            const int id = ComponentAt(at);
            if (id > 0) {
                const TORVInVisibleVisKomp& k = program_->Components()[id - 1];
                const TVisHit hit = VisHitTest(k, at - KompRect(k).topLeft());
                if (hit.What == TVisHit::Input)
                    program_->Connect(dragKomp_, dragOutput_, id, hit.Index, {dragStart_.x(), dragStart_.y()}, {at.x(), at.y()});
            }
        }
        CancelDrag();
    });
}

void TOrvVispro::keyPressEvent(QKeyEvent* e) {
    ProtectVoid({err::kVisproDelete, kLayerWindow}, [&] {
        if (e->key() != Qt::Key_Delete) return QWidget::keyPressEvent(e);
        if (drag_ != Drag::None) return;
        if (selectedKomp_ > 0) RemoveComponent(selectedKomp_);
        else if (selectedConn_ >= 0) RemoveConnection(selectedConn_);
    });
}

} // namespace orv
