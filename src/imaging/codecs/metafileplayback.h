#pragma once
// The drawing model that Windows metafiles (WMF) and enhanced metafiles (EMF)
// record: an object table of pens, brushes and fonts, the mapping from
// logical coordinates to the picture (map mode, window, viewport, world
// transform), a stack of saved states, and the drawing calls. The record
// readers of both formats translate their records into calls of one
// MetafilePlayback, which paints them with a QPainter straight into the
// 24-bit picture.
//
// Every call is safe for any argument: a hostile file costs at most a fixed
// multiple of the picture's area in painted pixels (beyond that the playback
// is refused), and memory for the objects its header announces.
#include "processing/raster.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace orv::metafile {

// Map modes as the files number them.
enum MapMode { kText = 1, kLoMetric, kHiMetric, kLoEnglish, kHiEnglish, kTwips, kIsotropic, kAnisotropic };

struct Pen {
    std::uint32_t style = 0; // line style, end cap and join bits
    double width = 0;        // logical units; 0 draws one pixel wide
    QColor color = Qt::black;
};
struct Brush {
    QBrush brush{Qt::white};
};
struct Font {
    double height = 12;      // logical units; negative: the em height, positive: the cell height
    double escapement = 0;   // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    QString face;
};
// A slot holding an object the playback does not draw with (palettes,
// regions): it takes its index like any other.
struct Other {};
using Object = std::variant<std::monostate, Pen, Brush, Font, Other>;

enum class ArcKind { Arc, Chord, Pie };

// Text alignment bits.
inline constexpr std::uint32_t kAlignUpdateCp = 1, kAlignRight = 2, kAlignCenter = 6, kAlignBottom = 8,
                               kAlignBaseline = 24;

class MetafilePlayback {
public:
    // Paints onto out, sized width x height and white (the size must have
    // passed CheckPictureSize). format names the file type in reasons.
    MetafilePlayback(Bitmap24& out, int width, int height, const char* format);
    ~MetafilePlayback();
    MetafilePlayback(const MetafilePlayback&) = delete;
    MetafilePlayback& operator=(const MetafilePlayback&) = delete;

    // How device coordinates reach the picture. A WMF has no device: its
    // window is stretched over the whole picture (StretchWindowOverPicture,
    // with the window the file starts with). An EMF's device is the
    // reference device of its header: deviceToPicture maps its pixels onto
    // the picture, pixelsPerMm gives the scale of the fixed map modes.
    void StretchWindowOverPicture(const QRectF& window);
    void SetDevice(const QTransform& deviceToPicture, QSizeF pixelsPerMm);

    // --- state -------------------------------------------------------------
    void SaveDc();
    // relative < 0: that many states back; > 0: the state saved as number n.
    void RestoreDc(int which);
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF p);
    void SetWindowExt(QSizeF s);
    void SetViewportOrg(QPointF p);
    void SetViewportExt(QSizeF s);
    void OffsetWindowOrg(QPointF d);
    void OffsetViewportOrg(QPointF d);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const QTransform& t);
    // mode 1: identity, 2: t before the current one, 3: after it, 4: set.
    void ModifyWorldTransform(const QTransform& t, int mode);
    void SetTextColor(QColor c);
    void SetBkColor(QColor c);
    void SetBkMode(int mode); // 1 transparent, 2 opaque
    void SetTextAlign(std::uint32_t align);
    void SetPolyFillMode(int mode); // 1 alternate, 2 winding
    void IntersectClipRect(const QRectF& logical);
    // The clip region as an EMF selects it, in device coordinates: a
    // region's bounding rectangle intersected with the clip or replacing
    // it; none (replace) removes the clip.
    void SelectClipRect(const QRectF* device, bool replace);

    // --- objects -------------------------------------------------------------
    // The table holds count slots (the file's header says how many).
    void SetObjectCount(std::size_t count);
    // The lowest free slot, as WMF numbers its objects; -1 when all are taken.
    int FreeSlot() const;
    void PutObject(std::size_t index, Object object); // ignored outside the table
    void SelectObject(std::size_t index);
    void SelectStockObject(std::uint32_t which); // the predefined objects 0..19
    void DeleteObject(std::size_t index);

    // --- drawing (logical coordinates) ---------------------------------------
    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    void Polyline(const QPolygonF& points);
    void PolylineTo(const QPolygonF& points);
    void PolyBezier(const QPolygonF& points, bool fromCurrent);
    void Polygon(const QPolygonF& points);
    void PolyPolygon(const std::vector<QPolygonF>& polygons);
    void PolyPolyline(const std::vector<QPolygonF>& lines);
    void Rectangle(const QRectF& r);
    void RoundRect(const QRectF& r, QSizeF corner);
    void Ellipse(const QRectF& r);
    void Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void SetPixel(QPointF p, QColor c);
    // Text at p (or at the current position when the alignment says so);
    // opaque fills the rectangle with the background colour first, clip
    // clips the text to it.
    void TextOut(QPointF p, const QString& text, const QRectF* rect, bool opaque, bool clip);
    // A device-independent bitmap stretched onto dest (logical); src in the
    // bitmap's pixels, empty for all of it. rop: the raster operation; only
    // plain copies draw the bitmap.
    void DrawBitmap(const QRectF& dest, const QRectF& src, const Bitmap24& bitmap, std::uint32_t rop);
    // A raster operation without a source bitmap: the brush, black or white.
    void PatBlt(const QRectF& dest, std::uint32_t rop);

    // --- paths (EMF) ----------------------------------------------------------
    void BeginPath();
    void EndPath();
    void CloseFigure();
    void AbortPath();
    void FillPath(bool stroke, bool fill);

    // Charges the work of decoding a bitmap of that many pixels (refused
    // beyond the budget), before the bitmap is decoded.
    void ChargeBitmap(std::int64_t pixels);

private:
    struct State;
    State& S();
    QTransform LogicalToPicture() const;
    void Apply();
    void Charge(const QRectF& pictureRect);
    bool Stroke() const;
    bool Fill() const;
    void DrawPath(const QPainterPath& logical, bool stroke, bool fill);
    QPainterPath ArcPath(const QRectF& box, QPointF start, QPointF end, ArcKind kind) const;

    Bitmap24& out_;
    const char* format_;
    QImage image_;
    QPainter painter_;
    std::vector<State> states_; // back(): the current one
    std::vector<Object> objects_;
    std::vector<std::uint64_t> taken_; // a bit per slot of objects_
    std::int64_t budget_;
    bool stretchWindow_ = false;
    QRectF picture_;
    QTransform device_;
    QSizeF pixelsPerMm_{96 / 25.4, 96 / 25.4};
    bool inPath_ = false;
    QPainterPath path_; // logical coordinates of the path being recorded
};

// A device-independent bitmap as metafiles embed it (header, colour table,
// pixels, no file header): its size, without decoding it; false when the
// header is not one.
bool DibSize(std::span<const std::uint8_t> header, int& width, int& height);
// Decodes it with the BMP decoder. info: header and colour table; bits: the
// pixels (in a WMF they follow the colour table, pass an empty span and the
// whole bitmap as info). Throws EPictureError when it is damaged.
void DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, Bitmap24& out);

} // namespace orv::metafile
