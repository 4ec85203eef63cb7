// Enhanced metafile reader: the header record (bounds, frame, reference
// device), then records of a 32-bit type and size with 32-bit little-endian
// fields. Each record is handed to the playback; records it has no use for
// (EMF+ comments among them: files that carry EMF+ carry the same drawing as
// plain records too) are skipped.
#include "imaging/codecs/codecbytes.h"
#include "imaging/codecs/metafileplayback.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace orv {

namespace {

using namespace metafile;

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("EMF: " + why); }


// One record (type and size included); fields past its end read as 0 (the
// callers check the size they need first).
struct Record {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> b;

    bool Has(std::size_t bytes) const { return b.size() >= bytes; }
    std::uint32_t U(std::size_t at) const { return at + 4 <= b.size() ? codec::Le32(b.data() + at) : 0; }
    std::int32_t I(std::size_t at) const { return std::int32_t(U(at)); }
    std::int16_t I16(std::size_t at) const {
        return at + 2 <= b.size() ? std::int16_t(b[at] | (b[at + 1] << 8)) : 0;
    }
    float F(std::size_t at) const { return std::bit_cast<float>(U(at)); }
    QPointF Point(std::size_t at) const { return QPointF(I(at), I(at + 4)); }
    QSizeF Size(std::size_t at) const { return QSizeF(I(at), I(at + 4)); }
    QRectF Box(std::size_t at) const { return QRectF(Point(at), Point(at + 8)); }
    QTransform Xform(std::size_t at) const {
        return QTransform(F(at), F(at + 4), F(at + 8), F(at + 12), F(at + 16), F(at + 20));
    }
    // count points of 32-bit (or 16-bit) coordinates from at, as many as the record holds.
    QPolygonF Points(std::size_t at, std::uint64_t count, bool small) const {
        const std::size_t each = small ? 4 : 8;
        const std::uint64_t room = at < b.size() ? (b.size() - at) / each : 0;
        count = std::min(count, room);
        QPolygonF points;
        points.reserve(qsizetype(count));
        for (std::size_t i = 0; i < count; ++i, at += each)
            points.append(small ? QPointF(I16(at), I16(at + 2)) : Point(at));
        return points;
    }
    // The bytes at offset off (from the record's start) of length len; empty
    // when they do not lie inside the record.
    std::span<const std::uint8_t> Part(std::uint32_t off, std::uint32_t len) const {
        if (len == 0 || off > b.size() || len > b.size() - off) return {};
        return b.subspan(off, len);
    }
};

QColor ColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

struct Layout {
    int width = 0, height = 0;
    std::size_t objects = 0;
    QTransform deviceToPicture;
    QSizeF pixelsPerMm;
};

Layout ReadLayout(std::span<const std::uint8_t> f) {
    if (f.size() < 88) Fail("the file is too short for an enhanced metafile header");
    const Record h{codec::Le32(f.data()), f.subspan(0, 88)};
    if (h.type != 1 || h.U(40) != 0x464D4520) Fail("not an enhanced metafile (no EMF header)");
    const std::uint32_t headerSize = h.U(4);
    if (headerSize < 88 || headerSize > f.size()) Fail("the header record has the impossible size " + std::to_string(headerSize));
    Layout l;
    l.objects = h.U(56) & 0xFFFF;
    const QRectF bounds = h.Box(8);         // reference-device pixels, inclusive
    const QRectF frame = h.Box(24);         // hundredths of a millimetre, inclusive
    const double devW = h.I(72), devH = h.I(76), mmW = h.I(80), mmH = h.I(84);
    l.pixelsPerMm = devW > 0 && devH > 0 && mmW > 0 && mmH > 0 ? QSizeF(devW / mmW, devH / mmH)
                                                               : QSizeF(96 / 25.4, 96 / 25.4);
    // The frame at 96 dots per inch gives the picture's size; the frame in
    // the device's pixels is stretched over it.
    const std::int64_t w = std::llround(std::abs(double(frame.width())) * 96 / 2540);
    const std::int64_t hh = std::llround(std::abs(double(frame.height())) * 96 / 2540);
    QRectF device(frame.left() * l.pixelsPerMm.width() / 100, frame.top() * l.pixelsPerMm.height() / 100,
                  frame.width() * l.pixelsPerMm.width() / 100, frame.height() * l.pixelsPerMm.height() / 100);
    if (w > 0 && hh > 0) {
        l.width = int(std::min<std::int64_t>(w, kMaxPictureSide + 1));
        l.height = int(std::min<std::int64_t>(hh, kMaxPictureSide + 1));
    } else { // no frame: the bounds, in the device's pixels
        l.width = int(std::clamp<double>(std::abs(bounds.width()) + 1, 0, kMaxPictureSide + 1));
        l.height = int(std::clamp<double>(std::abs(bounds.height()) + 1, 0, kMaxPictureSide + 1));
        device = bounds.normalized().adjusted(0, 0, 1, 1);
    }
    CheckPictureSize(l.width, l.height, "EMF");
    const double sx = device.width() != 0 ? l.width / device.width() : 1;
    const double sy = device.height() != 0 ? l.height / device.height() : 1;
    l.deviceToPicture = QTransform(sx, 0, 0, sy, -device.left() * sx, -device.top() * sy);
    return l;
}

template <class F>
void ForEachRecord(std::span<const std::uint8_t> f, F&& each) {
    std::size_t at = 0;
    while (at + 8 <= f.size()) {
        const std::uint32_t type = codec::Le32(f.data() + at), size = codec::Le32(f.data() + at + 4);
        if (size < 8 || size > f.size() - at)
            Fail("the file is damaged: a record at byte " + std::to_string(at) + " has the impossible size of " +
                 std::to_string(size) + " bytes");
        if (type == 14) return; // end of the metafile
        each(Record{type, f.subspan(at, size)});
        at += (std::size_t(size) + 3) & ~std::size_t(3);
    }
}

QBrush HatchBrush(QColor color, std::uint32_t hatch) {
    static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(color, hatch < 6 ? kHatches[hatch] : Qt::SolidPattern);
}

QBrush LogBrush(std::uint32_t style, QColor color, std::uint32_t hatch) {
    switch (style) {
    case 0: return QBrush(color);
    case 1: return QBrush(Qt::NoBrush);
    case 2: return HatchBrush(color, hatch);
    default: return QBrush(Qt::gray); // patterns without their bitmap
    }
}

// The bitmap of a record (header and colour table at offBmi, pixels at
// offBits), decoded once its size was charged; empty when there is none or
// it cannot be read.
Bitmap24 RecordBitmap(MetafilePlayback& play, const Record& r, std::size_t fields, int* dibHeight = nullptr) {
    Bitmap24 bitmap;
    const auto info = r.Part(r.U(fields), r.U(fields + 4));
    const auto bits = r.Part(r.U(fields + 8), r.U(fields + 12));
    int w = 0, h = 0;
    if (info.empty() || bits.empty() || !DibSize(info, w, h)) return bitmap;
    if (dibHeight) *dibHeight = h;
    play.ChargeBitmap(std::int64_t(std::abs(w)) * std::abs(h));
    try {
        DecodeDib(info, bits, bitmap);
    } catch (const EPictureError&) {
        bitmap = Bitmap24(); // a damaged bitmap is left out, the drawing goes on
    }
    return bitmap;
}

// A source rectangle of a DIB call: its y counts from the bottom row of a
// bitmap stored bottom up.
QRectF DibSource(double x, double y, double w, double h, int dibHeight) {
    if (dibHeight > 0) y = dibHeight - y - h;
    return QRectF(x, y, w, h);
}

void Play(MetafilePlayback& play, const Record& r) {
    switch (r.type) {
    case 2: case 3: case 4: case 5: case 6: // bounds, count, 32-bit points
    case 85: case 86: case 87: case 88: case 89: { // the same with 16-bit points
        if (!r.Has(28)) break;
        const bool small = r.type >= 85;
        const QPolygonF points = r.Points(28, r.U(24), small);
        switch (small ? r.type - 83 : r.type) {
        case 2: play.PolyBezier(points, false); break;
        case 3: play.Polygon(points); break;
        case 4: play.Polyline(points); break;
        case 5: play.PolyBezier(points, true); break;
        case 6: play.PolylineTo(points); break;
        }
        break;
    }
    case 7: case 8: case 90: case 91: { // bounds, polygons, points, counts, points
        if (!r.Has(32)) break;
        const bool small = r.type >= 90;
        const std::uint64_t polygons = std::min<std::uint64_t>(r.U(24), (r.b.size() - 32) / 4);
        std::size_t at = 32 + std::size_t(polygons) * 4;
        std::vector<QPolygonF> all;
        all.reserve(std::size_t(polygons));
        for (std::size_t k = 0; k < polygons; ++k) {
            all.push_back(r.Points(at, r.U(32 + 4 * k), small));
            at += std::size_t(all.back().size()) * (small ? 4 : 8);
        }
        if (r.type == 8 || r.type == 91) play.PolyPolygon(all);
        else play.PolyPolyline(all);
        break;
    }
    case 9: if (r.Has(16)) play.SetWindowExt(r.Size(8)); break;
    case 10: if (r.Has(16)) play.SetWindowOrg(r.Point(8)); break;
    case 11: if (r.Has(16)) play.SetViewportExt(r.Size(8)); break;
    case 12: if (r.Has(16)) play.SetViewportOrg(r.Point(8)); break;
    case 15: if (r.Has(20)) play.SetPixel(r.Point(8), ColorRef(r.U(16))); break;
    case 17: if (r.Has(12)) play.SetMapMode(r.I(8)); break;
    case 18: if (r.Has(12)) play.SetBkMode(r.I(8)); break;
    case 19: if (r.Has(12)) play.SetPolyFillMode(r.I(8)); break;
    case 22: if (r.Has(12)) play.SetTextAlign(r.U(8)); break;
    case 24: if (r.Has(12)) play.SetTextColor(ColorRef(r.U(8))); break;
    case 25: if (r.Has(12)) play.SetBkColor(ColorRef(r.U(8))); break;
    case 27: if (r.Has(16)) play.MoveTo(r.Point(8)); break;
    case 54: if (r.Has(16)) play.LineTo(r.Point(8)); break;
    case 30: if (r.Has(24)) play.IntersectClipRect(r.Box(8)); break;
    case 75: { // region size, mode (and: 1, copy: 5), region: header with its bounds, rectangles
        if (!r.Has(16)) break;
        const std::uint32_t size = r.U(8), mode = r.U(12);
        if (mode != 1 && mode != 5) break; // unions and differences are not followed
        if (size == 0) {
            play.SelectClipRect(nullptr, mode == 5);
            break;
        }
        if (size < 32 || !r.Has(16 + 32)) break;
        const QRectF bounds = r.Box(16 + 16);
        play.SelectClipRect(&bounds, mode == 5);
        break;
    }
    case 31: if (r.Has(24)) play.ScaleViewportExt(r.I(8), r.I(12), r.I(16), r.I(20)); break;
    case 32: if (r.Has(24)) play.ScaleWindowExt(r.I(8), r.I(12), r.I(16), r.I(20)); break;
    case 33: play.SaveDc(); break;
    case 34: if (r.Has(12)) play.RestoreDc(r.I(8)); break;
    case 35: if (r.Has(32)) play.SetWorldTransform(r.Xform(8)); break;
    case 36: if (r.Has(36)) play.ModifyWorldTransform(r.Xform(8), r.I(32)); break;
    case 37:
        if (!r.Has(12)) break;
        if (r.U(8) & 0x80000000u) play.SelectStockObject(r.U(8) & 0x7FFFFFFFu);
        else play.SelectObject(r.U(8));
        break;
    case 40: if (r.Has(12)) play.DeleteObject(r.U(8)); break;
    case 38: // index, style, width (x, y), colour
        if (r.Has(28)) play.PutObject(r.U(8), Pen{r.U(12), double(r.I(16)), ColorRef(r.U(24))});
        break;
    case 95: // index, bitmap fields, style, width, brush style, colour, hatch (a hollow brush draws nothing)
        if (r.Has(48))
            play.PutObject(r.U(8), r.U(36) == 1 ? Pen{5, 0, Qt::black}
                                                : Pen{r.U(28), double(r.U(32)), ColorRef(r.U(40))});
        break;
    case 39: // index, style, colour, hatch
        if (r.Has(24)) play.PutObject(r.U(8), Brush{LogBrush(r.U(12), ColorRef(r.U(16)), r.U(20))});
        break;
    case 93: case 94: { // index, usage, bitmap fields
        if (!r.Has(32)) break;
        const Bitmap24 bitmap = RecordBitmap(play, r, 16);
        if (bitmap.Empty()) {
            play.PutObject(r.U(8), Brush{QBrush(Qt::gray)});
        } else {
            const QImage image(bitmap.Data.data(), bitmap.Width, bitmap.Height, bitmap.RowBytes(),
                               QImage::Format_BGR888);
            play.PutObject(r.U(8), Brush{QBrush(image.copy())});
        }
        break;
    }
    case 82: { // index, then the logical font: height, width, escapement, orientation, weight, flags, face
        if (!r.Has(40)) break;
        Font font;
        font.height = r.I(12);
        font.escapement = r.I(20);
        font.weight = r.I(28);
        font.italic = r.b[32] != 0;
        font.underline = r.b[33] != 0;
        font.strikeOut = r.b[34] != 0;
        const std::size_t chars = std::min<std::size_t>(32, (r.b.size() - 40) / 2);
        for (std::size_t i = 0; i < chars; ++i) {
            const char16_t c = char16_t(r.b[40 + 2 * i] | (r.b[41 + 2 * i] << 8));
            if (c == 0) break;
            font.face += QChar(c);
        }
        play.PutObject(r.U(8), font);
        break;
    }
    case 49: if (r.Has(12)) play.PutObject(r.U(8), Other{}); break; // palette
    case 42: if (r.Has(24)) play.Ellipse(r.Box(8)); break;
    case 43: if (r.Has(24)) play.Rectangle(r.Box(8)); break;
    case 44: if (r.Has(32)) play.RoundRect(r.Box(8), r.Size(24)); break;
    case 45: case 46: case 47:
        if (r.Has(40))
            play.Arc(r.Box(8), r.Point(24), r.Point(32),
                     r.type == 45 ? ArcKind::Arc : r.type == 46 ? ArcKind::Chord : ArcKind::Pie);
        break;
    case 59: play.BeginPath(); break;
    case 60: play.EndPath(); break;
    case 61: play.CloseFigure(); break;
    case 62: play.FillPath(false, true); break;
    case 63: play.FillPath(true, true); break;
    case 64: play.FillPath(true, false); break;
    case 67: // the path becomes the clip region, which is not followed: dropped
    case 68: play.AbortPath(); break;
    case 83: case 84: { // bounds, graphics mode, scales, then the text: reference, count, offset, options, rectangle
        if (!r.Has(76)) break;
        const bool wide = r.type == 84;
        const std::uint32_t count = r.U(44), options = r.U(52);
        const auto bytes = r.Part(r.U(48), wide ? std::min<std::uint32_t>(count, 0x7FFFFFFF) * 2 : count);
        QString text;
        if (!bytes.empty()) {
            if (wide) {
                text.resize(qsizetype(bytes.size() / 2));
                for (std::size_t i = 0; i < bytes.size() / 2; ++i)
                    text[qsizetype(i)] = QChar(char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
            } else {
                text = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            }
        }
        const QRectF rect = r.Box(56);
        const bool hasRect = (options & 0x0006) && !rect.isNull();
        play.TextOut(r.Point(36), text, hasRect ? &rect : nullptr, options & 0x0002, options & 0x0004);
        break;
    }
    case 81: { // bounds, destination x, y, source x, y, w, h, bitmap fields, usage, operation, destination w, h
        if (!r.Has(80) || r.U(64) != 0) break; // colours by palette index are not drawn
        int dibHeight = 0;
        const Bitmap24 bitmap = RecordBitmap(play, r, 48, &dibHeight);
        play.DrawBitmap(QRectF(r.I(24), r.I(28), r.I(72), r.I(76)),
                        DibSource(r.I(32), r.I(36), r.I(40), r.I(44), dibHeight), bitmap, r.U(68));
        break;
    }
    case 80: { // bounds, destination x, y, source x, y, w, h, bitmap fields, usage, first scan line, lines
        if (!r.Has(76) || r.U(64) != 0) break;
        int dibHeight = 0;
        const Bitmap24 bitmap = RecordBitmap(play, r, 48, &dibHeight);
        play.DrawBitmap(QRectF(r.I(24), r.I(28), r.I(40), r.I(44)),
                        DibSource(r.I(32), r.I(36), r.I(40), r.I(44), dibHeight), bitmap, 0x00CC0020);
        break;
    }
    case 76: case 77: { // bounds, destination x, y, w, h, operation, source x, y, transform, colour, usage, bitmap fields[, source w, h]
        if (!r.Has(100)) break;
        const QRectF dest(r.I(24), r.I(28), r.I(32), r.I(36));
        if (r.U(88) == 0) {
            play.PatBlt(dest, r.U(40));
            break;
        }
        if (r.U(80) != 0) break;
        const Bitmap24 bitmap = RecordBitmap(play, r, 84);
        const bool stretch = r.type == 77 && r.Has(108);
        const QRectF src(r.I(44), r.I(48), stretch ? r.I(100) : r.I(32), stretch ? r.I(104) : r.I(36));
        play.DrawBitmap(dest, src, bitmap, r.U(40));
        break;
    }
    default: break; // not part of the drawing model played back
    }
}

} // namespace

TPictureHeader ReadEmfHeader(std::span<const std::uint8_t> bytes) {
    const Layout l = ReadLayout(bytes);
    return {l.width, l.height, std::int64_t(l.width) * l.height * 3};
}

void DecodeEmf(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Layout l = ReadLayout(bytes);
    MetafilePlayback play(out, l.width, l.height, "EMF");
    play.SetObjectCount(l.objects);
    play.SetDevice(l.deviceToPicture, l.pixelsPerMm);
    ForEachRecord(bytes, [&](const Record& r) { Play(play, r); });
}

// The header record's type; its signature lies beyond the first bytes.
extern const TPictureCodec kEmfCodec{
    PictureFormat::Emf, "EMF", {"emf"}, {"emf"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {1, 0, 0, 0}); },
    ReadEmfHeader, DecodeEmf};

} // namespace orv
