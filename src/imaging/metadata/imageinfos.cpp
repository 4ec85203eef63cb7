#include "imaging/metadata/imageinfos.h"

#include "imaging/metadata/exif.h"

#include <climits>
#include <cmath>
#include <optional>

namespace orv {

namespace {

// A signed 32-bit decimal: an optional sign and at least one digit, nothing else.
std::optional<std::int32_t> Int32Of(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) negative = s[i++] == QLatin1Char('-');
    if (i == s.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// n/d of a rational text: split at the first "/"; without one, n and d are
// both the whole text. A zero denominator is no value.
std::optional<double> QuotientOf(QStringView r) {
    const qsizetype slash = r.indexOf(QLatin1Char('/'));
    const auto n = Int32Of(slash < 0 ? r : r.left(slash));
    const auto d = Int32Of(slash < 0 ? r : r.mid(slash + 1));
    if (!n || !d || *d == 0) return std::nullopt;
    return double(*n) / double(*d);
}

// Trunc(x) as an int; a value outside the int range is no value.
std::optional<int> TruncOf(std::optional<double> x) {
    if (!x) return std::nullopt;
    const double t = std::trunc(*x);
    if (!(t >= INT_MIN && t <= INT_MAX)) return std::nullopt;
    return static_cast<int>(t);
}

enum class TKey {
    PixelX, PixelY, XRes, YRes, Make, Model, ExposureTime, FNumber, SubjectDistance, Flash,
    FocalLength, ShutterSpeed, SensingMethod
};

struct TKeyName {
    const char* Key;
    TKey Field;
};

constexpr TKeyName kKeys[] = {
    {"PIXELXDIMENSION=", TKey::PixelX},
    {"PIXELYDIMENSION=", TKey::PixelY},
    {"XRESOLUTION=", TKey::XRes},
    {"YRESOLUTION=", TKey::YRes},
    {"MAKE=", TKey::Make},
    {"MODEL=", TKey::Model},
    {"EXPOSURETIME=", TKey::ExposureTime},
    {"FNUMBER=", TKey::FNumber},
    {"SUBJECTDISTANCE=", TKey::SubjectDistance},
    {"FLASH=", TKey::Flash},
    {"FOCALLENGTH=", TKey::FocalLength},
    {"SHUTTERSPEEDVALUE=", TKey::ShutterSpeed},
    {"SENSINGMETHOD=", TKey::SensingMethod},
};

void Assign(tinfos& info, TKey key, QStringView r) {
    switch (key) {
    case TKey::PixelX:
        // The record holds the size in 16 bits.
        info.Breite = static_cast<std::uint16_t>(Int32Of(r).value_or(0));
        break;
    case TKey::PixelY:
        info.Hoehe = static_cast<std::uint16_t>(Int32Of(r).value_or(0));
        break;
    case TKey::XRes: info.HDpi = TruncOf(QuotientOf(r)).value_or(0); break;
    case TKey::YRes: info.VDpi = TruncOf(QuotientOf(r)).value_or(0); break;
    case TKey::Make: info.Hersteller = r.toString(); break;
    case TKey::Model: info.Kamera = r.toString(); break;
    case TKey::ExposureTime: info.BZeit = QuotientOf(r).value_or(0.0); break;
    case TKey::FNumber: {
        const auto q = QuotientOf(r);
        info.Blende = TruncOf(q ? std::optional(*q * 10) : std::nullopt).value_or(0);
        break;
    }
    case TKey::SubjectDistance: info.Abstand = QuotientOf(r).value_or(0.0); break;
    case TKey::Flash: info.Blitz = Int32Of(r).value_or(-1); break;
    case TKey::FocalLength: {
        // Tenths of a millimetre.
        const auto q = QuotientOf(r);
        info.Brennweite = TruncOf(q ? std::optional(*q * 10) : std::nullopt).value_or(0);
        break;
    }
    case TKey::ShutterSpeed: {
        // The APEX time value: 1 / 2^value seconds. Cameras write 0/0 when
        // they have no value; such a value, and one whose time is not a
        // finite number, leaves the exposure time as it was.
        const auto apex = QuotientOf(r);
        if (!apex) break;
        const double t = 1.0 / std::exp2(*apex);
        if (std::isfinite(t)) info.BZeit = t;
        break;
    }
    case TKey::SensingMethod: info.Messmodus = Int32Of(r).value_or(0); break;
    }
}

} // namespace

tinfos ImageInfosFromExif(const QStringList& lines) {
    tinfos info;
    info.Blitz = -1;
    // Every matching line assigns, so the last occurrence of a name wins (IFD1
    // after IFD0), and ShutterSpeedValue, which follows ExposureTime in the
    // Exif directory, overrides it.
    for (const QString& line : lines) {
        for (const TKeyName& k : kKeys) {
            const qsizetype n = qsizetype(std::char_traits<char>::length(k.Key));
            if (line.size() >= n && QStringView(line).left(n).toString().toUpper() == QLatin1String(k.Key))
                Assign(info, k.Field, QStringView(line).mid(n));
        }
    }
    return info;
}

tinfos ReadImageInfos(const QString& path) {
    QStringList lines;
    if (!ReadExif(path, lines)) {
        tinfos empty;
        empty.Blitz = -1;
        return empty;
    }
    return ImageInfosFromExif(lines);
}

} // namespace orv
