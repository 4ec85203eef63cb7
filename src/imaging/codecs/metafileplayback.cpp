/*
 * Plays metafile records as painting into a caller's 24-bit raster through a QPainter. State calls
 * change the top entry of a stack of drawing states, and drawing calls read that entry. Shapes are
 * built as logical paths, and DrawPath maps them to picture coordinates, charges their cost
 * against a budget and paints them; between BeginPath and EndPath they are collected in path_
 * instead, for FillPath to paint later. Pixels, text and bitmaps go to the painter directly after
 * the same charge. The raster must stay alive and keep its buffer for as long as the playback
 * object exists. The functions at the end size and decode the bitmaps embedded in records.
 */
#include "imaging/codecs/metafileplayback.h"

#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace orv::metafile {

namespace {

// Painted pixels a file may cost: this many times the picture's area, plus a
// fixed amount for small pictures. Real drawings stay far below it (a
// background and a few layers of shapes); a file of a hundred thousand
// records each filling the whole picture does not.
constexpr std::int64_t kPaintedAreas = 32;
// 67,108,864 pixels. A 100 by 100 picture gets 320,000 + 67,108,864, so a small picture may still
// be painted over thousands of times.
constexpr std::int64_t kPaintedExtra = std::int64_t(1) << 26;
// Coordinates beyond this (picture pixels) are not handed to the painter:
// such a shape is a damaged record, not a drawing.
constexpr double kFarAway = double(1 << 22);

// Extreme extents or transforms can multiply up to infinity or NaN. Drawing calls test the
// combined mapping with this and leave the shape out when it fails.
bool Finite(const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22()) &&
           std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Both conditions are needed: NaN and infinity are refused by isfinite, finite but huge edges by
// the limit of 4,194,304 pixels.
bool Near(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom()) && std::abs(r.left()) < kFarAway && std::abs(r.right()) < kFarAway &&
           std::abs(r.top()) < kFarAway && std::abs(r.bottom()) < kFarAway;
}

// The scale of a transform along its axes on average (for pen widths and
// font sizes, which the files give in logical units).
double Scale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

// A Qt angle (degrees, counter-clockwise on the picture) of the point where
// the ray from the box's centre through p meets the ellipse in the box.
double EllipseAngle(const QRectF& box, QPointF p) {
    // Dividing by the radii gives the angle Qt's arcs use, which is not the plain angle of the
    // ray. In a box 200 wide and 100 high, the top right corner gives atan2(1, 1), so 45 degrees,
    // although the ray itself rises by about 27. The y term is negated because y grows downwards,
    // and the tiny minimum radius keeps a flat box from dividing by zero.
    const QPointF c = box.center();
    const double rx = std::max(std::abs(box.width()) / 2, 1e-9), ry = std::max(std::abs(box.height()) / 2, 1e-9);
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / M_PI;
}

} // namespace

// Everything that saving and restoring covers. Pen, brush and font are held as copies, not as
// references into the object table, so deleting an object leaves the selected one usable.
struct MetafilePlayback::State {
    int mapMode = kText;
    QPointF windowOrg{0, 0};
    // Extents carry a sign: one negative extent in a window and viewport pair flips that axis.
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    // 2 paints the background behind text and in the gaps of dashed lines, 1 leaves it alone.
    int bkMode = 2;
    std::uint32_t textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    // In logical units, so a later change of the mapping moves the picture point it stands for.
    QPointF current;
    std::optional<QRectF> clip; // picture coordinates
};

namespace {

// The QImage does not own its pixels: it points into out.Data, so painting lands in the caller's
// bitmap without a copy. The raster must therefore be prepared before the pointer is taken, and
// not be resized afterwards. Rows are packed at exactly three bytes a pixel, which is why the
// stride is given instead of leaving Qt to assume padding to four bytes.
QImage Wrap(Bitmap24& out, int width, int height) {
    PrepareRaster(out, width, height, true);
    return QImage(out.Data.data(), width, height, qsizetype(width) * 3, QImage::Format_BGR888);
}

} // namespace

// painter_ opens on image_, so the class must declare image_ first: members are initialised in
// order of declaration, whatever the order written here. The budget is computed in 64 bits because
// kPaintedAreas comes first in the product; 1000 by 800 pixels give 25,600,000 + 67,108,864.
MetafilePlayback::MetafilePlayback(Bitmap24& out, int width, int height, const char* format)
    : out_(out), format_(format), image_(Wrap(out, width, height)), painter_(&image_),
      budget_(kPaintedAreas * width * height + kPaintedExtra), picture_(0, 0, width, height) {
    // The stack has at least this one state from here on. S() and each use of back() rely on it,
    // and RestoreDc keeps at least one entry.
    states_.emplace_back();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

// The body runs before the members are destroyed, so painting ends while the image still exists.
MetafilePlayback::~MetafilePlayback() { painter_.end(); }

MetafilePlayback::State& MetafilePlayback::S() { return states_.back(); }

// From here on the window alone decides the mapping: map mode, viewport and device transform are
// still recorded but no longer used.
void MetafilePlayback::StretchWindowOverPicture(const QRectF& window) {
    stretchWindow_ = true;
    S().windowOrg = window.topLeft();
    S().windowExt = window.size();
}

// Each argument is checked by itself, and an unusable one leaves the earlier value in force.
void MetafilePlayback::SetDevice(const QTransform& deviceToPicture, QSizeF pixelsPerMm) {
    if (Finite(deviceToPicture)) device_ = deviceToPicture;
    if (pixelsPerMm.width() > 0 && pixelsPerMm.height() > 0 && std::isfinite(pixelsPerMm.width()) &&
        std::isfinite(pixelsPerMm.height()))
        pixelsPerMm_ = pixelsPerMm;
}

// Combines the mapping afresh on each call, so a record always sees the current state. Qt applies
// the left factor first: world transform, then window to viewport, then device to picture.
QTransform MetafilePlayback::LogicalToPicture() const {
    const State& s = states_.back();
    // A zero extent counts as a scale of 1 instead of dividing by zero.
    const auto ratio = [](double num, double denom) { return denom != 0 ? num / denom : 1.0; };
    double sx = 1, sy = 1;
    QPointF origin = s.viewportOrg;
    if (stretchWindow_) {
        sx = ratio(picture_.width(), s.windowExt.width());
        sy = ratio(picture_.height(), s.windowExt.height());
        origin = {0, 0};
    } else {
        const double mmX = pixelsPerMm_.width(), mmY = pixelsPerMm_.height();
        switch (s.mapMode) {
        // These modes have fixed physical units and a y axis that points up, hence the minus. At 4
        // pixels per millimetre, 100 units of a tenth of a millimetre give 100 * 0.4 = 40 pixels.
        case kLoMetric: sx = mmX * 0.1, sy = -mmY * 0.1; break;
        case kHiMetric: sx = mmX * 0.01, sy = -mmY * 0.01; break;
        case kLoEnglish: sx = mmX * 0.254, sy = -mmY * 0.254; break;
        case kHiEnglish: sx = mmX * 0.0254, sy = -mmY * 0.0254; break;
        case kTwips: sx = mmX * 25.4 / 1440, sy = -mmY * 25.4 / 1440; break;
        case kIsotropic:
        case kAnisotropic:
            sx = ratio(s.viewportExt.width(), s.windowExt.width());
            sy = ratio(s.viewportExt.height(), s.windowExt.height());
            // Both axes take the smaller scale but keep their own direction: 2 and -3 become 2 and
            // -2.
            if (s.mapMode == kIsotropic) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;
        }
    }
    // The offset puts the window origin on the viewport origin. With window origin 100, viewport
    // origin 10 and scale 2, the offset is 10 - 200 = -190, so x = 150 lands on 110 and x = 100 on
    // 10.
    const QTransform windowToViewport(sx, 0, 0, sy, origin.x() - s.windowOrg.x() * sx,
                                      origin.y() - s.windowOrg.y() * sy);
    return stretchWindow_ ? s.world * windowToViewport : s.world * windowToViewport * device_;
}

// --- state ------------------------------------------------------------------

void MetafilePlayback::SaveDc() {
    // The stack is bounded by the records (one each); a cap keeps a file of
    // nothing but saves from taking memory in proportion.
    if (states_.size() < 4096) states_.push_back(states_.back());
}

void MetafilePlayback::RestoreDc(int which) {
    // Saved states are numbered from 1; the current one is not among them.
    const std::int64_t saved = std::int64_t(states_.size()) - 1;
    // A negative number counts back from the latest save, a positive one names a save. With two
    // saves, -1 gives keep = 1 and 1 gives keep = 0; 0 gives -1 and is ignored.
    const std::int64_t keep = which < 0 ? saved + which : std::int64_t(which) - 1;
    if (keep < 0 || keep >= saved) return;
    // The saved copy at index keep becomes the top of the stack and so the current state; later
    // saves are dropped with it.
    states_.resize(std::size_t(keep) + 1);
}

void MetafilePlayback::SetMapMode(int mode) {
    if (mode >= kText && mode <= kAnisotropic) S().mapMode = mode;
}
void MetafilePlayback::SetWindowOrg(QPointF p) { S().windowOrg = p; }
// A zero extent is ignored and the old one stays. ScaleWindowExt ends here too, so a scale down to
// zero has no effect either.
void MetafilePlayback::SetWindowExt(QSizeF s) {
    if (s.width() != 0 && s.height() != 0) S().windowExt = s;
}
void MetafilePlayback::SetViewportOrg(QPointF p) { S().viewportOrg = p; }
void MetafilePlayback::SetViewportExt(QSizeF s) {
    if (s.width() != 0 && s.height() != 0) S().viewportExt = s;
}
void MetafilePlayback::OffsetWindowOrg(QPointF d) { S().windowOrg += d; }
void MetafilePlayback::OffsetViewportOrg(QPointF d) { S().viewportOrg += d; }
void MetafilePlayback::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0)
        SetWindowExt({S().windowExt.width() * xNum / xDenom, S().windowExt.height() * yNum / yDenom});
}
void MetafilePlayback::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0)
        SetViewportExt({S().viewportExt.width() * xNum / xDenom, S().viewportExt.height() * yNum / yDenom});
}
// A world transform that flattens the plane is refused, because FillPath and TextOut need to map
// back from the picture.
void MetafilePlayback::SetWorldTransform(const QTransform& t) {
    if (Finite(t) && t.isInvertible()) S().world = t;
}
// 1 resets to the identity, 2 applies t before the present transform, 3 applies it after, and 4
// replaces the transform. The products pass the same check as a directly set transform.
void MetafilePlayback::ModifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
    case 1: S().world = QTransform(); break;
    case 2: SetWorldTransform(t * S().world); break;
    case 3: SetWorldTransform(S().world * t); break;
    case 4: SetWorldTransform(t); break;
    default: break;
    }
}
void MetafilePlayback::SetTextColor(QColor c) { S().textColor = c; }
void MetafilePlayback::SetBkColor(QColor c) { S().bkColor = c; }
void MetafilePlayback::SetBkMode(int mode) {
    if (mode == 1 || mode == 2) S().bkMode = mode;
}
void MetafilePlayback::SetTextAlign(std::uint32_t align) { S().textAlign = align; }
void MetafilePlayback::SetPolyFillMode(int mode) { S().fillRule = mode == 2 ? Qt::WindingFill : Qt::OddEvenFill; }

// The result is kept in picture coordinates, so later mapping changes do not move the clip.
// mapRect returns the upright box around a rotated rectangle, which keeps the clip a plain
// rectangle.
void MetafilePlayback::IntersectClipRect(const QRectF& logical) {
    const QTransform t = LogicalToPicture();
    if (!Finite(t)) return;
    const QRectF r = t.mapRect(logical.normalized()).intersected(QRectF(picture_).adjusted(-1, -1, 1, 1));
    S().clip = S().clip ? S().clip->intersected(r) : r;
}

// Takes device coordinates, so only the device transform applies, not window or world. Without a
// rectangle, replace removes the clip and otherwise nothing changes.
void MetafilePlayback::SelectClipRect(const QRectF* device, bool replace) {
    if (!device) {
        if (replace) S().clip.reset();
        return;
    }
    const QTransform t = stretchWindow_ ? QTransform() : device_;
    const QRectF r = t.mapRect(device->normalized()).intersected(QRectF(picture_).adjusted(-1, -1, 1, 1));
    S().clip = S().clip && !replace ? S().clip->intersected(r) : r;
}

// --- objects ----------------------------------------------------------------

void MetafilePlayback::SetObjectCount(std::size_t count) {
    // Discards the whole table. The cap of 65,536 slots limits taken_ to 1,024 words; 100 slots
    // need (100 + 63) / 64 = 2 words.
    objects_.assign(std::min<std::size_t>(count, 65536), {});
    taken_.assign((objects_.size() + 63) / 64, 0);
}

// The taken slots as bits, so that finding the lowest free one looks at a
// thousand words at most, however the file fills and empties the table.
int MetafilePlayback::FreeSlot() const {
    for (std::size_t w = 0; w < taken_.size(); ++w) {
        if (taken_[w] == ~std::uint64_t(0)) continue;
        // The run of ones from the lowest bit ends at the first free slot: a word ending in 0111
        // gives 3.
        const std::size_t slot = w * 64 + std::size_t(std::countr_one(taken_[w]));
        // The last word may have bits past the table, which are never set. With 100 slots all
        // taken, the second word holds 36 ones and gives 64 + 36 = 100, which means full.
        return slot < objects_.size() ? int(slot) : -1;
    }
    return -1;
}

// Table and bits must change together, so DeleteObject also comes through here with an empty
// object. Whether it is empty is read before the move, and an index outside the table is ignored.
void MetafilePlayback::PutObject(std::size_t index, Object object) {
    if (index >= objects_.size()) return;
    const bool empty = std::holds_alternative<std::monostate>(object);
    objects_[index] = std::move(object);
    const std::uint64_t bit = std::uint64_t(1) << (index % 64);
    taken_[index / 64] = empty ? taken_[index / 64] & ~bit : taken_[index / 64] | bit;
}

// Copies the object into the current state. An empty slot or one past the table leaves the
// selection as it was.
void MetafilePlayback::SelectObject(std::size_t index) {
    if (index >= objects_.size()) return;
    const Object& o = objects_[index];
    if (const auto* pen = std::get_if<Pen>(&o)) S().pen = *pen;
    else if (const auto* brush = std::get_if<Brush>(&o)) S().brush = *brush;
    else if (const auto* font = std::get_if<Font>(&o)) S().font = *font;
}

void MetafilePlayback::SelectStockObject(std::uint32_t which) {
    const auto grey = [](int v) { return Brush{QBrush(QColor(v, v, v))}; };
    switch (which) {
    case 0: S().brush = grey(255); break;
    case 1: S().brush = grey(192); break;
    case 2: S().brush = grey(128); break;
    case 3: S().brush = grey(64); break;
    case 4: S().brush = grey(0); break;
    case 5: S().brush = Brush{QBrush(Qt::NoBrush)}; break;
    case 6: S().pen = Pen{0, 0, Qt::white}; break;
    case 7: S().pen = Pen{0, 0, Qt::black}; break;
    // Style 5 is the pen that draws nothing; Stroke() tests for it.
    case 8: S().pen = Pen{5, 0, Qt::black}; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: S().font = Font{}; break;
    case 18: S().brush = grey(255); break;
    case 19: S().pen = Pen{0, 0, Qt::black}; break;
    default: break;
    }
}

void MetafilePlayback::DeleteObject(std::size_t index) { PutObject(index, std::monostate{}); }

// --- drawing ------------------------------------------------------------------

void MetafilePlayback::Charge(const QRectF& pictureRect) {
    // The bounding box inside the picture is charged, not the exact shape, plus 1 so that shapes
    // outside the picture still cost something. A box of 100 by 50 costs 5,001. Callers charge
    // before they paint, so an excessive file stops before the expensive step.
    const QRectF r = pictureRect.intersected(picture_);
    budget_ -= 1 + std::int64_t(std::max(0.0, r.width()) * std::max(0.0, r.height()));
    if (budget_ < 0)
        throw EPictureError(std::string(format_) + ": the drawing paints more than " +
                            std::to_string(kPaintedAreas) + " times the picture's area (the file is damaged)");
}

// Draws on the same budget as painting. A negative count is taken as zero, so it cannot add to the
// budget.
void MetafilePlayback::ChargeBitmap(std::int64_t pixels) {
    budget_ -= std::max<std::int64_t>(pixels, 0);
    if (budget_ < 0)
        throw EPictureError(std::string(format_) + ": the bitmaps of the drawing are larger than " +
                            std::to_string(kPaintedAreas) + " times the picture (the file is damaged)");
}

// The low four bits of the style hold the line pattern; the cap and join bits above must be masked
// off before comparing.
bool MetafilePlayback::Stroke() const { return (states_.back().pen.style & 0x0F) != 5; }
bool MetafilePlayback::Fill() const { return states_.back().brush.brush.style() != Qt::NoBrush; }

// The painter keeps its clip from one call to the next, so this must run before each paint, also
// to undo the narrower clip TextOut may leave. The clip is in picture coordinates and Qt reads it
// through the painter's transform, so the transform must be the identity here; that is why TextOut
// and DrawBitmap reset it when done.
void MetafilePlayback::Apply() {
    const State& s = states_.back();
    if (s.clip) painter_.setClipRect(*s.clip);
    else painter_.setClipping(false);
    painter_.setBackgroundMode(s.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_.setBackground(s.bkColor);
}

// Maps the geometry itself instead of setting a painter transform, so pen widths and the clip can
// be worked out in picture pixels.
void MetafilePlayback::DrawPath(const QPainterPath& logical, bool stroke, bool fill) {
    const QTransform t = LogicalToPicture();
    if (!Finite(t)) return;
    QPainterPath p = t.map(logical);
    // This comes before the test for stroke and fill: a shape joins the open path even if no pen
    // or brush is selected, and nothing is painted or charged yet.
    if (inPath_) {
        path_.addPath(p);
        return;
    }
    if (!stroke && !fill) return;
    const State& s = states_.back();
    const double width = s.pen.width * Scale(t);
    const QRectF bounds = p.boundingRect().adjusted(-width, -width, width, width);
    if (!Near(bounds)) return;
    Charge(bounds);
    // A path with very many points takes time however small its area. The deduction has no check
    // of its own; the next charge notices if the budget has fallen below zero.
    budget_ -= p.elementCount();
    Apply();
    p.setFillRule(s.fillRule);
    if (fill) painter_.fillPath(p, s.brush.brush);
    if (stroke) {
        static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                   Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
        const std::uint32_t style = s.pen.style & 0x0F;
        // Width 0 is Qt's one-pixel pen, so thin lines do not vanish when scaled down: a width of
        // 3 at scale 0.25 is 0.75 and is drawn one pixel wide.
        QPen pen(s.pen.color, width < 1.5 ? 0 : width, style < 7 ? kStyles[style] : Qt::SolidLine);
        const std::uint32_t cap = s.pen.style & 0x0F00, join = s.pen.style & 0xF000;
        pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
        painter_.strokePath(p, pen);
    }
}

// While a path is open this also starts a new figure in it, under the mapping in force now.
void MetafilePlayback::MoveTo(QPointF p) {
    S().current = p;
    if (inPath_) {
        const QTransform t = LogicalToPicture();
        if (Finite(t)) path_.moveTo(t.map(p));
    }
}

void MetafilePlayback::LineTo(QPointF p) {
    PolylineTo(QPolygonF{p});
}

void MetafilePlayback::Polyline(const QPolygonF& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(points);
    DrawPath(path, Stroke(), false);
}

void MetafilePlayback::PolylineTo(const QPolygonF& points) {
    if (points.isEmpty()) return;
    QPolygonF line = points;
    // The old position has to be read before the next line overwrites it with the last point.
    line.prepend(S().current);
    S().current = points.back();
    // DrawPath would add the line as a separate figure. Appending the points one by one keeps the
    // figure connected, so CloseFigure closes it as a whole.
    if (inPath_) {
        const QTransform t = LogicalToPicture();
        if (!Finite(t)) return;
        if (path_.elementCount() == 0) path_.moveTo(t.map(line.front()));
        for (qsizetype i = 1; i < line.size(); ++i) path_.lineTo(t.map(line[i]));
        return;
    }
    Polyline(line);
}

void MetafilePlayback::PolyBezier(const QPolygonF& points, bool fromCurrent) {
    QPolygonF pts = points;
    if (fromCurrent) pts.prepend(S().current);
    if (pts.size() < 4) return;
    QPainterPath path(pts[0]);
    // One start point, then three points a curve; an incomplete rest is ignored. Six points give
    // one curve from the first four.
    for (qsizetype i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    // The end of the last complete curve, not the last point given.
    if (fromCurrent) S().current = path.currentPosition();
    if (inPath_ && fromCurrent && path_.elementCount() > 0) {
        // Continues the figure being recorded.
        const QTransform t = LogicalToPicture();
        if (!Finite(t)) return;
        const QPainterPath mapped = t.map(path);
        path_.connectPath(mapped);
        return;
    }
    DrawPath(path, Stroke(), false);
}

void MetafilePlayback::Polygon(const QPolygonF& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    DrawPath(path, Stroke(), Fill());
}

// All polygons go into one path so that the fill rule works across them: with the even-odd rule, a
// polygon inside another becomes a hole.
void MetafilePlayback::PolyPolygon(const std::vector<QPolygonF>& polygons) {
    QPainterPath path;
    for (const QPolygonF& polygon : polygons) {
        if (polygon.size() < 2) continue;
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    DrawPath(path, Stroke(), Fill());
}

void MetafilePlayback::PolyPolyline(const std::vector<QPolygonF>& lines) {
    QPainterPath path;
    for (const QPolygonF& line : lines)
        if (line.size() >= 2) path.addPolygon(line);
    DrawPath(path, Stroke(), false);
}

void MetafilePlayback::Rectangle(const QRectF& r) {
    QPainterPath path;
    path.addRect(r.normalized());
    DrawPath(path, Stroke(), Fill());
}

void MetafilePlayback::RoundRect(const QRectF& r, QSizeF corner) {
    QPainterPath path;
    // The corner size is the full width and height of the corner ellipse while Qt wants radii, so
    // 20 becomes 10.
    path.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    DrawPath(path, Stroke(), Fill());
}

void MetafilePlayback::Ellipse(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r.normalized());
    DrawPath(path, Stroke(), Fill());
}

QPainterPath MetafilePlayback::ArcPath(const QRectF& box, QPointF start, QPointF end, ArcKind kind) const {
    // Arcs run counter-clockwise on the picture from the start ray to the end
    // ray; in logical coordinates that is the other way round when the
    // mapping mirrors them.
    const QRectF b = box.normalized();
    const double a0 = EllipseAngle(b, start), a1 = EllipseAngle(b, end);
    // Brings an angle into the range above 0 up to 360. Equal start and end rays thus give 360, a
    // full ellipse and not an empty arc, and -90 gives 270.
    const auto turn = [](double d) {
        d = std::fmod(d, 360.0);
        return d <= 0 ? d + 360 : d;
    };
    // Positive sweeps are counter-clockwise in Qt. From 0 to 90 degrees the sweep is 90, or -270
    // under a mirroring mapping, which the mirroring turns back to counter-clockwise on the
    // picture.
    const double sweep = LogicalToPicture().determinant() >= 0 ? turn(a1 - a0) : -turn(a0 - a1);
    QPainterPath path;
    // Starting a pie at the centre makes arcTo add the first radius, and closing it adds the
    // second. A chord starts on the ellipse, so closing joins its two ends.
    if (kind == ArcKind::Pie) path.moveTo(b.center());
    else path.arcMoveTo(b, a0);
    path.arcTo(b, a0, sweep);
    if (kind != ArcKind::Arc) path.closeSubpath();
    return path;
}

void MetafilePlayback::Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind) {
    DrawPath(ArcPath(box, start, end, kind), Stroke(), kind != ArcKind::Arc && Fill());
}

void MetafilePlayback::SetPixel(QPointF p, QColor c) {
    const QTransform t = LogicalToPicture();
    if (!Finite(t)) return;
    const QPointF q = t.map(p);
    if (!picture_.contains(q)) return;
    Charge(QRectF(q, QSizeF(1, 1)));
    Apply();
    painter_.fillRect(QRectF(std::floor(q.x()), std::floor(q.y()), 1, 1), c);
}

void MetafilePlayback::TextOut(QPointF p, const QString& text, const QRectF* rect, bool opaque, bool clip) {
    const State& s = states_.back();
    const QTransform t = LogicalToPicture();
    if (!Finite(t)) return;
    // Done before the font check, since the background rectangle needs no font and is painted even
    // with empty text.
    if (rect && opaque && !inPath_) {
        const QRectF r = t.mapRect(rect->normalized());
        if (Near(r)) {
            Charge(r);
            Apply();
            painter_.fillRect(r, s.bkColor);
        }
    }
    // Fonts need the GUI library's font database, which a program without a
    // QGuiApplication lacks; such a program shows the drawing without text.
    if (text.isEmpty() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    const bool updateCp = s.textAlign & kAlignUpdateCp;
    const QPointF anchor = t.map(updateCp ? s.current : p);
    // The height follows the mapping's vertical scale; text stays upright
    // even where the mapping turns the y axis upwards.
    const double vertical = std::hypot(t.m12(), t.m22());
    // A negative height is the character height itself, a positive one the cell height. At a
    // vertical scale of 2, -20 gives 40 pixels and 20 gives 32; height 0 falls back to 16 pixels.
    double pixels = s.font.height == 0 ? 16 : std::abs(s.font.height) * vertical;
    if (s.font.height > 0) pixels *= 0.8; // a cell height holds the internal leading too
    if (!std::isfinite(pixels) || pixels < 1 || pixels > 16384 || !Near(QRectF(anchor, QSizeF(1, 1)))) return;
    QFont font(s.font.face.isEmpty() ? QStringLiteral("Sans Serif") : s.font.face);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::Weight(std::clamp(s.font.weight, 1, 1000)));
    font.setItalic(s.font.italic);
    font.setUnderline(s.font.underline);
    font.setStrikeOut(s.font.strikeOut);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double x = 0, y = 0;
    // In the Windows alignment flags centre (6) contains the bit for right (2), and baseline (24)
    // the bit for bottom (8), so the fuller value must be tested first and compared whole.
    if ((s.textAlign & kAlignCenter) == kAlignCenter) x = -width / 2;
    else if (s.textAlign & kAlignRight) x = -width;
    // y is the baseline relative to the anchor: for top alignment the baseline lies one ascent
    // below it.
    if ((s.textAlign & kAlignBaseline) == kAlignBaseline) y = 0;
    else if (s.textAlign & kAlignBottom) y = -metrics.descent();
    else y = metrics.ascent();
    QTransform place;
    place.translate(anchor.x(), anchor.y());
    // The escapement is in tenths of a degree counter-clockwise, whereas Qt turns clockwise with y
    // pointing down: 900 becomes -90.
    place.rotate(-s.font.escapement / 10);
    const QRectF box(x, y - metrics.ascent(), width, metrics.height());
    const QRectF bounds = place.mapRect(box);
    if (!Near(bounds)) return;
    // Left-aligned text that starts at the current position moves it on.
    if (updateCp && (s.textAlign & kAlignCenter) == 0 && t.isInvertible())
        S().current = t.inverted().map(place.map(QPointF(x + width, 0)));
    budget_ -= text.size();
    if (inPath_) { // the outlines of the letters join the path
        QPainterPath outline;
        outline.addText(QPointF(x, y), font, text);
        path_.addPath(place.map(outline));
        return;
    }
    Charge(bounds);
    Apply();
    if (rect && clip) {
        // Set after Apply, which would overwrite it, and before the text transform, which would
        // rotate it. The state's own clip stays unchanged.
        const QRectF r = t.mapRect(rect->normalized());
        painter_.setClipRect(s.clip ? s.clip->intersected(r) : r);
    }
    painter_.setTransform(place);
    // If the opaque rectangle was asked for, it already serves as the background.
    if (s.bkMode == 2 && !(rect && opaque)) painter_.fillRect(box, s.bkColor);
    painter_.setFont(font);
    painter_.setPen(s.textColor);
    painter_.drawText(QPointF(x, y), text);
    painter_.resetTransform();
}

// Bitmaps have no outline to add to a path, so they are skipped while one is open. An operation
// code outside the four below is tried as a plain fill without the source.
void MetafilePlayback::DrawBitmap(const QRectF& dest, const QRectF& src, const Bitmap24& bitmap, std::uint32_t rop) {
    if (bitmap.Empty() || inPath_) return;
    QPainter::CompositionMode mode;
    switch (rop) {
    case 0x00CC0020: mode = QPainter::CompositionMode_SourceOver; break;          // copy
    case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break;      // and
    case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;       // or
    case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break;      // xor
    default: PatBlt(dest, rop); return;
    }
    // An empty source rectangle stands for the whole bitmap; cutting it to the bitmap afterwards
    // keeps the drawing from reading outside the pixels.
    QRectF from = src.isEmpty() ? QRectF(0, 0, bitmap.Width, bitmap.Height) : src.normalized();
    from = from.intersected(QRectF(0, 0, bitmap.Width, bitmap.Height));
    if (from.isEmpty() || dest.width() == 0 || dest.height() == 0) return;
    const QTransform t = LogicalToPicture();
    if (!Finite(t)) return;
    // Source pixels onto the destination rectangle (a negative side mirrors).
    const double sx = dest.width() / from.width(), sy = dest.height() / from.height();
    // A source at x = 10, 20 wide, onto a destination at 100, 40 wide, has scale 2 and offset 100
    // - 20 = 80, so 10 lands on 100 and 30 on 140. The logical mapping follows.
    const QTransform place = QTransform(sx, 0, 0, sy, dest.x() - from.x() * sx, dest.y() - from.y() * sy) * t;
    const QRectF bounds = place.mapRect(from);
    if (!Near(bounds)) return;
    Charge(bounds);
    // Refers to the bitmap's pixels without copying them, so it must not outlive this call.
    const QImage image(bitmap.Data.data(), bitmap.Width, bitmap.Height, bitmap.RowBytes(), QImage::Format_BGR888);
    Apply();
    painter_.setTransform(place);
    painter_.setCompositionMode(mode);
    painter_.drawImage(from.topLeft(), image, from);
    // Apply does not set the composition mode, so without this later shapes would be combined by
    // this bitmap's operation.
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.resetTransform();
}

void MetafilePlayback::PatBlt(const QRectF& dest, std::uint32_t rop) {
    QBrush brush;
    switch (rop) {
    case 0x00F00021: brush = S().brush.brush; break; // the brush
    case 0x00000042: brush = QBrush(Qt::black); break;
    case 0x00FF0062: brush = QBrush(Qt::white); break;
    default: return; // operations on what is already there are left out
    }
    QPainterPath path;
    path.addRect(dest.normalized());
    // DrawPath takes its brush from the state, so the fill brush is put there for the one call and
    // the selected brush restored after it.
    const Brush keep = S().brush;
    S().brush.brush = brush;
    DrawPath(path, false, brush.style() != Qt::NoBrush);
    S().brush = keep;
}

// --- paths ------------------------------------------------------------------

void MetafilePlayback::BeginPath() {
    inPath_ = true;
    path_ = QPainterPath();
}
// Only stops the recording; path_ stays until FillPath uses it, AbortPath drops it or a new path
// begins.
void MetafilePlayback::EndPath() { inPath_ = false; }
void MetafilePlayback::CloseFigure() {
    if (inPath_) path_.closeSubpath();
}
void MetafilePlayback::AbortPath() {
    inPath_ = false;
    path_ = QPainterPath();
}

// Works on a finished path only, and empties it, so a path can be painted once. Stroke and fill
// still depend on the selected pen and brush.
void MetafilePlayback::FillPath(bool stroke, bool fill) {
    if (inPath_) return;
    const QPainterPath picture = path_;
    path_ = QPainterPath();
    // The path is kept in picture coordinates; drawn through the identity.
    const QTransform t = LogicalToPicture();
    if (!Finite(t) || !t.isInvertible()) return;
    // DrawPath maps forward again, so the inverse cancels out and the points stay where they were
    // recorded, while the pen width follows the present mapping.
    DrawPath(t.inverted().map(picture), stroke && Stroke(), fill && Fill());
}

// --- bitmaps ------------------------------------------------------------------

namespace {

using codec::Le16;
using codec::Le32;

} // namespace

// The 12-byte header has unsigned 16-bit sizes, the longer ones signed 32-bit sizes. The height
// can thus come out negative, which in a DIB means rows stored from the top, and callers must
// allow for it. On false, width and height are left untouched.
bool DibSize(std::span<const std::uint8_t> h, int& width, int& height) {
    if (h.size() < 12) return false;
    const std::uint32_t size = Le32(h.data());
    if (size == 12) {
        width = Le16(h.data() + 4);
        height = Le16(h.data() + 6);
        return true;
    }
    if (size < 40 || h.size() < 16) return false;
    width = std::int32_t(Le32(h.data() + 4));
    height = std::int32_t(Le32(h.data() + 8));
    return true;
}

// Takes two forms: header and colour table in info with the pixels in bits, or everything in info
// with bits empty. Only the second form has to work out where the pixels begin.
void DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, Bitmap24& out) {
    if (info.size() < 16) throw EPictureError("bitmap header is truncated");
    const std::uint32_t headerSize = Le32(info.data());
    // 14 is the size of the file header put in front; with separate pixels they follow info
    // directly.
    std::size_t dataOffset = 14 + info.size();
    if (bits.empty()) {
        // Header, colour table and pixels in one: the pixels start after the table.
        if (headerSize != 12 && (headerSize < 40 || info.size() < 36)) throw EPictureError("bitmap header is truncated");
        const int bpp = headerSize == 12 ? Le16(info.data() + 10) : Le16(info.data() + 14);
        const std::uint32_t compression = headerSize == 12 ? 0 : Le32(info.data() + 16);
        const std::uint32_t used = headerSize == 12 ? 0 : Le32(info.data() + 32);
        // A count of 0 means the full table for up to 8 bits a pixel (256 entries at 8 bits) and
        // no table above that.
        std::uint64_t colours = used != 0 ? used : (bpp <= 8 ? (std::uint64_t(1) << bpp) : 0);
        if (used > 256 && bpp <= 8) colours = std::uint64_t(1) << bpp;
        std::uint64_t table = colours * (headerSize == 12 ? 3 : 4);
        // A 40-byte header is followed by three 4-byte colour masks for compression 3 and four for
        // 6; longer headers hold the masks inside themselves.
        if (headerSize == 40 && compression == 3) table += 12;
        if (headerSize == 40 && compression == 6) table += 16;
        // For 8 bits a pixel, a 40-byte header and a full table, 14 + 40 + 1024 = 1078. The sum is
        // made in 64 bits, so a huge header size cannot wrap round and pass the next check.
        const std::uint64_t offset = 14 + std::uint64_t(headerSize) + table;
        if (offset > 14 + info.size()) throw EPictureError("bitmap colour table is truncated");
        dataOffset = std::size_t(offset);
    }
    // The BMP decoder reads files: put a file header in front.
    std::vector<std::uint8_t> file(14 + info.size() + bits.size());
    const std::uint32_t total = std::uint32_t(std::min<std::size_t>(file.size(), 0xFFFFFFFFu));
    file[0] = 'B';
    file[1] = 'M';
    // BMP fields are little-endian: the file size goes to byte 2 and the pixel offset to byte 10.
    // The reserved bytes between them stay zero from the vector's initialisation.
    for (int i = 0; i < 4; ++i) file[2 + i] = std::uint8_t(total >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = std::uint8_t(std::uint32_t(dataOffset) >> (8 * i));
    std::memcpy(file.data() + 14, info.data(), info.size());
    if (!bits.empty()) std::memcpy(file.data() + 14 + info.size(), bits.data(), bits.size());
    DecodeBmp(file, out);
}

} // namespace orv::metafile
