// Windows metafile reader: the optional placeable header, the metafile
// header, then records of 16-bit words (size in words, function number,
// parameters in reverse order of the drawing call's arguments). Each record
// is handed to the playback; records it has no use for are skipped.
#include "imaging/codecs/codecbytes.h"
#include "imaging/codecs/metafileplayback.h"
#include "imaging/picturecodecs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv {

namespace {

using namespace metafile;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("WMF: " + why); }


// One record's parameters: word i, 0 past the end (the callers check the
// count they need first).
struct Record {
    std::uint16_t function = 0;
    const std::uint8_t* p = nullptr;
    std::size_t words = 0;

    std::int16_t S(std::size_t i) const { return i < words ? std::int16_t(codec::Le16(p + 2 * i)) : 0; }
    std::uint16_t W(std::size_t i) const { return i < words ? codec::Le16(p + 2 * i) : 0; }
    std::uint32_t L(std::size_t i) const { return W(i) | (std::uint32_t(W(i + 1)) << 16); }
    QPointF Point(std::size_t yAt) const { return QPointF(S(yAt + 1), S(yAt)); } // y first
    // The rectangle of the words bottom, right, top, left from i on.
    QRectF Box(std::size_t i) const { return QRectF(QPointF(S(i + 3), S(i + 2)), QPointF(S(i + 1), S(i))); }
    std::span<const std::uint8_t> BytesFrom(std::size_t word) const {
        return word < words ? std::span(p + 2 * word, 2 * (words - word)) : std::span<const std::uint8_t>();
    }
};

QColor ColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

struct Layout {
    bool placeable = false;
    QRectF box;             // the placeable header's box (logical units)
    std::size_t records = 0; // offset of the first record
    std::size_t objects = 0;
    int width = 0, height = 0;
};

// Calls f for each record after the header; stops at the end record.
template <class F>
void ForEachRecord(std::span<const std::uint8_t> f, std::size_t at, F&& each) {
    while (at + 6 <= f.size()) {
        const std::uint32_t size = codec::Le32(f.data() + at);
        const std::uint16_t function = codec::Le16(f.data() + at + 4);
        if (function == 0) return; // end of the metafile
        if (size < 3 || std::uint64_t(size) * 2 > f.size() - at)
            Fail("the file is damaged: a record at byte " + std::to_string(at) + " has the impossible size of " +
                 std::to_string(size) + " words");
        each(Record{function, f.data() + at + 6, std::size_t(size) - 3});
        at += std::size_t(size) * 2;
    }
}

Layout ReadLayout(std::span<const std::uint8_t> f) {
    Layout l;
    std::size_t at = 0;
    if (f.size() >= 4 && codec::Le32(f.data()) == kPlaceableKey) {
        if (f.size() < 22) Fail("the file is truncated inside its placeable header");
        const auto s16 = [&](std::size_t o) { return double(std::int16_t(codec::Le16(f.data() + o))); };
        l.placeable = true;
        l.box = QRectF(QPointF(s16(6), s16(8)), QPointF(s16(10), s16(12)));
        std::uint16_t inch = codec::Le16(f.data() + 14);
        if (inch == 0) inch = 1440;
        l.width = int(std::lround(std::abs(l.box.width()) * 96 / inch));
        l.height = int(std::lround(std::abs(l.box.height()) * 96 / inch));
        at = 22;
    }
    if (f.size() < at + 18) Fail("the file is too short for a metafile header");
    const std::uint16_t type = codec::Le16(f.data() + at), headerWords = codec::Le16(f.data() + at + 2);
    if ((type != 1 && type != 2) || headerWords != 9) Fail("not a Windows metafile (no metafile header)");
    l.objects = codec::Le16(f.data() + at + 10);
    l.records = at + 18;
    if (!l.placeable) {
        // Without a placeable header the window the drawing sets up gives the size.
        bool found = false;
        ForEachRecord(f, l.records, [&](const Record& r) {
            if (found) return;
            if (r.function == 0x020B && r.words >= 2) l.box.moveTopLeft(r.Point(0));
            if (r.function == 0x020C && r.words >= 2) {
                l.box.setSize(QSizeF(r.S(1), r.S(0)));
                found = true;
            }
        });
        if (!found) Fail("the file has neither a placeable header nor a window extent to give its size");
        double w = std::abs(l.box.width()), h = std::abs(l.box.height());
        const double longer = std::max(w, h);
        if (longer > kMetafileSideWithoutSize) {
            w = w * kMetafileSideWithoutSize / longer;
            h = h * kMetafileSideWithoutSize / longer;
        }
        l.width = int(std::lround(w));
        l.height = int(std::lround(h));
    }
    CheckPictureSize(l.width, l.height, "WMF");
    return l;
}

QString Text8(std::span<const std::uint8_t> bytes, std::size_t length) {
    length = std::min(length, bytes.size());
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(length));
}

Font ReadFont(const Record& r) {
    Font f;
    f.height = r.S(0);
    f.escapement = r.S(2);
    f.weight = r.S(4);
    const auto bytes = r.BytesFrom(5);
    if (bytes.size() >= 3) {
        f.italic = bytes[0] != 0;
        f.underline = bytes[1] != 0;
        f.strikeOut = bytes[2] != 0;
    }
    if (bytes.size() > 8) {
        const auto face = bytes.subspan(8, std::min<std::size_t>(32, bytes.size() - 8));
        const auto end = std::find(face.begin(), face.end(), std::uint8_t(0));
        f.face = Text8(face, std::size_t(end - face.begin()));
    }
    return f;
}

QBrush HatchBrush(QColor color, std::uint16_t hatch) {
    static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(color, hatch < 6 ? kHatches[hatch] : Qt::SolidPattern);
}

// A bitmap of a record, decoded once its size was charged; empty when the
// record holds none or it cannot be read.
Bitmap24 RecordBitmap(MetafilePlayback& play, std::span<const std::uint8_t> dib) {
    Bitmap24 bitmap;
    int w = 0, h = 0;
    if (!DibSize(dib, w, h)) return bitmap;
    play.ChargeBitmap(std::int64_t(std::abs(w)) * std::abs(h));
    try {
        DecodeDib(dib, {}, bitmap);
    } catch (const EPictureError&) {
        bitmap = Bitmap24(); // a damaged bitmap is left out, the drawing goes on
    }
    return bitmap;
}

void Play(MetafilePlayback& play, const Record& r) {
    const std::size_t n = r.words;
    switch (r.function) {
    case 0x001E: play.SaveDc(); break;
    case 0x0127: if (n >= 1) play.RestoreDc(r.S(0)); break;
    case 0x0201: if (n >= 2) play.SetBkColor(ColorRef(r.L(0))); break;
    case 0x0209: if (n >= 2) play.SetTextColor(ColorRef(r.L(0))); break;
    case 0x0102: if (n >= 1) play.SetBkMode(r.S(0)); break;
    case 0x0103: if (n >= 1) play.SetMapMode(r.S(0)); break;
    case 0x0106: if (n >= 1) play.SetPolyFillMode(r.S(0)); break;
    case 0x012E: if (n >= 1) play.SetTextAlign(r.W(0)); break;
    case 0x020B: if (n >= 2) play.SetWindowOrg(r.Point(0)); break;
    case 0x020C: if (n >= 2) play.SetWindowExt(QSizeF(r.S(1), r.S(0))); break;
    case 0x020D: if (n >= 2) play.SetViewportOrg(r.Point(0)); break;
    case 0x020E: if (n >= 2) play.SetViewportExt(QSizeF(r.S(1), r.S(0))); break;
    case 0x020F: if (n >= 2) play.OffsetWindowOrg(r.Point(0)); break;
    case 0x0211: if (n >= 2) play.OffsetViewportOrg(r.Point(0)); break;
    case 0x0410: if (n >= 4) play.ScaleWindowExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case 0x0412: if (n >= 4) play.ScaleViewportExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case 0x0416: if (n >= 4) play.IntersectClipRect(r.Box(0)); break;
    case 0x0213: if (n >= 2) play.LineTo(r.Point(0)); break;
    case 0x0214: if (n >= 2) play.MoveTo(r.Point(0)); break;
    case 0x0418: if (n >= 4) play.Ellipse(r.Box(0)); break;
    case 0x041B: if (n >= 4) play.Rectangle(r.Box(0)); break;
    case 0x061C: if (n >= 6) play.RoundRect(r.Box(2), QSizeF(r.S(1), r.S(0))); break;
    case 0x041F: if (n >= 4) play.SetPixel(r.Point(2), ColorRef(r.L(0))); break;
    case 0x0817:
    case 0x081A:
    case 0x0830:
        if (n >= 8)
            play.Arc(r.Box(4), r.Point(2), r.Point(0),
                     r.function == 0x0817 ? ArcKind::Arc : r.function == 0x081A ? ArcKind::Pie : ArcKind::Chord);
        break;
    case 0x0324:
    case 0x0325: {
        if (n < 1) break;
        const std::size_t count = std::min<std::size_t>(r.W(0), (n - 1) / 2);
        QPolygonF points;
        points.reserve(qsizetype(count));
        for (std::size_t i = 0; i < count; ++i) points.append(QPointF(r.S(1 + 2 * i), r.S(2 + 2 * i)));
        if (r.function == 0x0324) play.Polygon(points);
        else play.Polyline(points);
        break;
    }
    case 0x0538: {
        if (n < 1) break;
        const std::size_t polygons = std::min<std::size_t>(r.W(0), n - 1);
        std::size_t at = 1 + polygons; // the points follow the counts
        std::vector<QPolygonF> all;
        all.reserve(polygons);
        for (std::size_t k = 0; k < polygons; ++k) {
            const std::size_t count = std::min<std::size_t>(r.W(1 + k), at < n ? (n - at) / 2 : 0);
            QPolygonF points;
            points.reserve(qsizetype(count));
            for (std::size_t i = 0; i < count; ++i, at += 2) points.append(QPointF(r.S(at), r.S(at + 1)));
            all.push_back(std::move(points));
        }
        play.PolyPolygon(all);
        break;
    }
    case 0x0521: { // length, text padded to whole words, then y, x
        if (n < 1) break;
        const std::size_t length = r.W(0), textWords = (length + 1) / 2;
        if (n < 1 + textWords + 2) break;
        play.TextOut(r.Point(1 + textWords), Text8(r.BytesFrom(1), length), nullptr, false, false);
        break;
    }
    case 0x0A32: { // y, x, length, options, [rectangle], text
        if (n < 4) break;
        const std::size_t length = r.W(2);
        const std::uint16_t options = r.W(3);
        const bool hasRect = options & 0x0006;
        std::size_t at = 4;
        QRectF rect;
        if (hasRect) {
            if (n < 8) break;
            rect = QRectF(QPointF(r.S(4), r.S(5)), QPointF(r.S(6), r.S(7)));
            at = 8;
        }
        play.TextOut(r.Point(0), Text8(r.BytesFrom(at), length), hasRect ? &rect : nullptr, options & 0x0002,
                     options & 0x0004);
        break;
    }
    case 0x012D: if (n >= 1) play.SelectObject(r.W(0)); break;
    case 0x01F0: if (n >= 1) play.DeleteObject(r.W(0)); break;
    case 0x02FA: { // style, width (x, y), colour
        const int slot = play.FreeSlot();
        if (slot >= 0 && n >= 5) play.PutObject(std::size_t(slot), Pen{r.W(0), double(r.S(1)), ColorRef(r.L(3))});
        else if (slot >= 0) play.PutObject(std::size_t(slot), Other{});
        break;
    }
    case 0x02FC: { // style, colour, hatch
        const int slot = play.FreeSlot();
        if (slot < 0) break;
        if (n < 4) {
            play.PutObject(std::size_t(slot), Other{});
            break;
        }
        const QColor color = ColorRef(r.L(1));
        switch (r.W(0)) {
        case 0: play.PutObject(std::size_t(slot), Brush{QBrush(color)}); break;
        case 1: play.PutObject(std::size_t(slot), Brush{QBrush(Qt::NoBrush)}); break;
        case 2: play.PutObject(std::size_t(slot), Brush{HatchBrush(color, r.W(3))}); break;
        default: play.PutObject(std::size_t(slot), Brush{QBrush(Qt::gray)}); break;
        }
        break;
    }
    case 0x02FB: {
        const int slot = play.FreeSlot();
        if (slot >= 0) play.PutObject(std::size_t(slot), n >= 5 ? Object(ReadFont(r)) : Object(Other{}));
        break;
    }
    case 0x0142: { // style, colour usage, bitmap
        const int slot = play.FreeSlot();
        if (slot < 0) break;
        const Bitmap24 bitmap = RecordBitmap(play, r.BytesFrom(2));
        if (bitmap.Empty()) {
            play.PutObject(std::size_t(slot), Brush{QBrush(Qt::gray)});
        } else {
            const QImage image(bitmap.Data.data(), bitmap.Width, bitmap.Height, bitmap.RowBytes(),
                               QImage::Format_BGR888);
            play.PutObject(std::size_t(slot), Brush{QBrush(image.copy())});
        }
        break;
    }
    case 0x00F7: // palette
    case 0x01F9: // pattern brush of a device-dependent bitmap
    case 0x06FF: { // region
        const int slot = play.FreeSlot();
        if (slot >= 0) play.PutObject(std::size_t(slot), Other{});
        break;
    }
    case 0x061D: // pattern block transfer: operation, height, width, y, x
        if (n >= 6) play.PatBlt(QRectF(r.S(5), r.S(4), r.S(3), r.S(2)), r.L(0));
        break;
    case 0x0F43: { // operation, colour usage, source h, w, y, x, destination h, w, y, x, bitmap
        if (n < 11 || r.W(2) != 0) break; // colours by palette index are not drawn
        const Bitmap24 bitmap = RecordBitmap(play, r.BytesFrom(11));
        play.DrawBitmap(QRectF(r.S(10), r.S(9), r.S(8), r.S(7)), QRectF(r.S(6), r.S(5), r.S(4), r.S(3)), bitmap,
                        r.L(0));
        break;
    }
    case 0x0B41: { // operation, source h, w, y, x, destination h, w, y, x, bitmap
        if (n == 11) { // no bitmap: a reserved word before the destination
            play.PatBlt(QRectF(r.S(10), r.S(9), r.S(8), r.S(7)), r.L(0));
            break;
        }
        if (n < 10) break;
        const Bitmap24 bitmap = RecordBitmap(play, r.BytesFrom(10));
        play.DrawBitmap(QRectF(r.S(9), r.S(8), r.S(7), r.S(6)), QRectF(r.S(5), r.S(4), r.S(3), r.S(2)), bitmap,
                        r.L(0));
        break;
    }
    case 0x0940: { // operation, source y, x, height, width, destination y, x, bitmap
        if (n == 9) {
            play.PatBlt(QRectF(r.S(8), r.S(7), r.S(6), r.S(5)), r.L(0));
            break;
        }
        if (n < 8) break;
        const Bitmap24 bitmap = RecordBitmap(play, r.BytesFrom(8));
        play.DrawBitmap(QRectF(r.S(7), r.S(6), r.S(5), r.S(4)), QRectF(r.S(3), r.S(2), r.S(5), r.S(4)), bitmap,
                        r.L(0));
        break;
    }
    default: break; // not part of the drawing model played back
    }
}

} // namespace

TPictureHeader ReadWmfHeader(std::span<const std::uint8_t> bytes) {
    const Layout l = ReadLayout(bytes);
    return {l.width, l.height, std::int64_t(l.width) * l.height * 3};
}

void DecodeWmf(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Layout l = ReadLayout(bytes);
    MetafilePlayback play(out, l.width, l.height, "WMF");
    play.SetObjectCount(l.objects);
    play.StretchWindowOverPicture(l.box);
    ForEachRecord(bytes, l.records, [&](const Record& r) { Play(play, r); });
}

// A placeable header, or the metafile header of a file in memory or on disk.
extern const TPictureCodec kWmfCodec{
    PictureFormat::Wmf, "WMF", {"wmf"}, {"wmf"},
    [](std::span<const std::uint8_t> start) {
        return codec::StartsWith(start, {0xD7, 0xCD, 0xC6, 0x9A}) || codec::StartsWith(start, {1, 0, 9, 0}) ||
               codec::StartsWith(start, {2, 0, 9, 0});
    },
    ReadWmfHeader, DecodeWmf};

} // namespace orv
