/*
 * Turns a component's kind into rectangles and a mouse position into the thing under it. Port
 * counts come from the kind table, PortRect spreads them along an edge, and HitControl tests the
 * resulting squares in control coordinates. HitTest shifts a surface point into each control
 * before asking HitControl, and turns to connection lines only when no control was hit.
 */
#include "visgeometry.h"


namespace orv {

namespace {

// The square of port `index` among `count` on an edge starting at row y.
QRect PortRect(int count, int index, int y) {
    if (index < 0 || index >= count) return {};
    // The last port has no gap after it, hence the subtraction. Three ports span 15 * 3 - 5 = 40,
    // start at (120 - 40) / 2 = 40 and stand at x 40, 55 and 70.
    const int span = kVisPortPitch * count - (kVisPortPitch - kVisPortSize);
    const int start = (kVisControlWidth - span) / 2;
    return {start + kVisPortPitch * index, y, kVisPortSize, kVisPortSize};
}

// A kind without a table row counts as having no ports, so its control can still be hit, but only
// as Body.
int Inputs(int kind) {
    const TVisKind* k = FindVisKind(kind);
    return k ? k->Inputs : 0;
}

int Outputs(int kind) {
    const TVisKind* k = FindVisKind(kind);
    return k ? k->Outputs : 0;
}

// Squared distance from p to the segment a-b (doubles: stored points may lie
// anywhere within 32 bits).
double Distance2(QPoint p, QPoint a, QPoint b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    // The projection of p onto the segment, 0 at a and 1 at b. Coinciding ends would divide by
    // zero, so t stays 0 and the distance is the one to a.
    double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

} // namespace

QSize VisControlSize(int) { return {kVisControlWidth, kVisControlHeight}; }

QRect VisInputRect(int kind, int index) { return PortRect(Inputs(kind), index, 0); }

QRect VisOutputRect(int kind, int index) {
    return PortRect(Outputs(kind), index, kVisControlHeight - kVisPortSize);
}

QRect VisControlRect(const TORVInVisibleVisKomp& k) { return {QPoint(k.Left, k.Top), VisControlSize(k.Kind())}; }

QRect VisInputRect(const TORVInVisibleVisKomp& k, int index) {
    const QRect r = VisInputRect(k.Kind(), index);
    return r.isEmpty() ? r : r.translated(k.Left, k.Top);
}

QRect VisOutputRect(const TORVInVisibleVisKomp& k, int index) {
    const QRect r = VisOutputRect(k.Kind(), index);
    return r.isEmpty() ? r : r.translated(k.Left, k.Top);
}

void VisNewProgram(TVisDocument& document, QSize surface) {
    document.Clear();
    const int left = (surface.width() - kVisControlWidth) / 2;
    document.AddComponent(kVisStart, left, 10);
    document.AddComponent(kVisEnde, left, surface.height() - kVisControlHeight - 10);
    // Has to come last: emptying and adding count as changes, and a new program should start
    // unmodified.
    document.MarkSaved();
}

TVisHit HitControl(int kind, QPoint local) {
    if (!QRect(QPoint(0, 0), VisControlSize(kind)).contains(local)) return {};
    // Ports go before the body because their squares lie inside the control; a body test placed
    // first would hide them.
    for (int i = 0; i < Inputs(kind); ++i)
        if (VisInputRect(kind, i).contains(local)) return {TVisHitPart::Input, 0, i};
    for (int i = 0; i < Outputs(kind); ++i)
        if (VisOutputRect(kind, i).contains(local)) return {TVisHitPart::Output, 0, i};
    return {TVisHitPart::Body, 0, -1};
}

TVisHit HitTest(const TVisDocument& document, QPoint surface) {
    const auto& komps = document.Components();
    // Backwards, since later components are painted over earlier ones.
    for (auto k = komps.rbegin(); k != komps.rend(); ++k) {
        TVisHit hit = HitControl(k->Kind(), surface - QPoint(k->Left, k->Top));
        if (hit.Part == TVisHitPart::None) continue;
        hit.KompId = k->Identifier;
        return hit;
    }
    const auto& conns = document.Connections();
    constexpr double tolerance2 = double{kVisLineTolerance} * kVisLineTolerance;
    for (int j = static_cast<int>(conns.size()) - 1; j >= 0; --j) {
        const auto& points = conns[static_cast<size_t>(j)].Points;
        // Starting at 1 pairs each point with its predecessor; a connection with fewer than two
        // points has no segment and cannot be hit.
        for (size_t i = 1; i < points.size(); ++i)
            if (Distance2(surface, {points[i - 1].X, points[i - 1].Y}, {points[i].X, points[i].Y}) <= tolerance2)
                return {TVisHitPart::Connection, 0, j};
    }
    return {};
}

} // namespace orv
