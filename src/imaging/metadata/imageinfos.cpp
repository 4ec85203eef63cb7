#include "imaging/metadata/imageinfos.h"

#include "app/failure.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/mdfilestream.h"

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

// The first of a list of values ("100,100" -> "100"), for the entries a
// camera may repeat.
QStringView FirstValue(QStringView r) {
    const qsizetype comma = r.indexOf(QLatin1Char(','));
    return comma < 0 ? r : r.left(comma);
}

enum class TKey {
    PixelX, PixelY, XRes, YRes, Make, Model, ExposureTime, FNumber, SubjectDistance, Flash,
    FocalLength, ShutterSpeed, SensingMethod, BitsPerSample, Iso, ExposureProgram, LightSource, WhitePoint,
    FlashEnergy
};

struct TKeyName {
    const char* Key;
    TKey Field;
};

constexpr TKeyName kKeys[] = {
    {"PixelXDimension", TKey::PixelX},
    {"PixelYDimension", TKey::PixelY},
    {"XResolution", TKey::XRes},
    {"YResolution", TKey::YRes},
    {"Make", TKey::Make},
    {"Model", TKey::Model},
    {"ExposureTime", TKey::ExposureTime},
    {"FNumber", TKey::FNumber},
    {"SubjectDistance", TKey::SubjectDistance},
    {"Flash", TKey::Flash},
    {"FocalLength", TKey::FocalLength},
    {"ShutterSpeedValue", TKey::ShutterSpeed},
    {"SensingMethod", TKey::SensingMethod},
    {"BitsPerSample", TKey::BitsPerSample},
    {"ISOSpeedRatings", TKey::Iso},
    {"ExposureProgram", TKey::ExposureProgram},
    {"LightSource", TKey::LightSource},
    {"WhitePoint", TKey::WhitePoint},
    {"FlashEnergy", TKey::FlashEnergy},
};

// The field a line's name stands for (names compared without case).
const TKeyName* KeyOf(QStringView name) {
    for (const TKeyName& k : kKeys)
        if (name.compare(QLatin1String(k.Key), Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}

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
    case TKey::BitsPerSample: {
        // Bits of every channel: "8,8,8" is a 24-bit picture.
        int bits = 0;
        for (QStringView channel : r.split(QLatin1Char(','))) {
            const auto b = Int32Of(channel);
            if (!b || *b <= 0 || *b > 32) {
                bits = 0;
                break;
            }
            bits += *b;
        }
        info.Bittiefe = bits;
        break;
    }
    case TKey::Iso: info.Isospeed = Int32Of(FirstValue(r)).value_or(0); break;
    case TKey::ExposureProgram: info.Exposureprogram = Int32Of(r).value_or(0); break;
    case TKey::LightSource: info.Lightsource = Int32Of(r).value_or(0); break;
    case TKey::WhitePoint: info.WhitePoint = QuotientOf(FirstValue(r)).value_or(0.0); break;
    case TKey::FlashEnergy: info.Flashenergy = QuotientOf(FirstValue(r)).value_or(0.0); break;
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
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (const TKeyName* k = KeyOf(QStringView(line).left(eq))) Assign(info, k->Field, QStringView(line).mid(eq + 1));
    }
    return info;
}

QDateTime ExifDateTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 19) return {};
    // Read as local time, as cameras keep it.
    return QDateTime::fromString(t, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

TPictureExif PictureExifFromLines(const QStringList& lines) {
    TPictureExif e;
    e.Info = ImageInfosFromExif(lines);
    // The first directory's values are the picture's; IFD1 (the embedded
    // thumbnail) may repeat them for itself.
    QDateTime original, digitized, changed;
    bool orientationSeen = false;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QStringView name = QStringView(line).left(eq);
        const QString value = line.mid(eq + 1);
        const auto date = [&](const char* key, QDateTime& into) {
            if (!into.isValid() && name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) into = ExifDateTime(value);
        };
        date("DateTimeOriginal", original);
        date("DateTimeDigitized", digitized);
        date("DateTime", changed);
        if (!orientationSeen && name.compare(QLatin1String("Orientation"), Qt::CaseInsensitive) == 0) {
            orientationSeen = true;
            const int o = Int32Of(FirstValue(value)).value_or(0);
            e.Orientation = o >= 1 && o <= 8 ? o : 0;
        }
    }
    e.Aufnahme = original.isValid() ? original : digitized.isValid() ? digitized : changed;
    return e;
}

namespace {

// The record's orientation turns the picture when showing it; the decoders of
// the other containers have turned it already.
bool OrientationIsShown(TExifContainer c) { return c == TExifContainer::Jpeg || c == TExifContainer::Webp; }

// Bits per pixel of a JPEG from its frame header (precision times
// components); 0 when the file is no JPEG or none is found before the scan.
int JpegBitDepth(const QString& path) {
    TmdFileStream s(path);
    if (s.Eof() || s.ReadWord() != 0xFFD8) return 0;
    // A handful of segments lie before the frame; a damaged file ends the
    // search early instead of hopping through it.
    for (int segments = 0; segments < 64; ++segments) {
        if (s.ReadByte() != 0xFF) return 0;
        std::uint8_t marker = s.ReadByte();
        while (marker == 0xFF && !s.Eof()) marker = s.ReadByte(); // fill bytes
        if (marker == 0xD9 || marker == 0xDA || s.Eof()) return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        const std::uint16_t length = s.ReadWord();
        if (length < 2) return 0;
        const qint64 next = s.Position() + length - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const int precision = s.ReadByte();
            s.ReadWord(); // height
            s.ReadWord(); // width
            const int components = s.ReadByte();
            return precision * components;
        }
        s.SetPosition(next);
    }
    return 0;
}

} // namespace

TPictureExif ReadPictureExif(const QString& path) {
    QStringList lines;
    TPictureExif e;
    TExifContainer container = TExifContainer::None;
    if (ReadExif(path, lines, &container)) {
        e = PictureExifFromLines(lines);
        if (!OrientationIsShown(container)) e.Orientation = 0;
    } else {
        e.Info.Blitz = -1;
    }
    if (e.Info.Bittiefe == 0) e.Info.Bittiefe = JpegBitDepth(path);
    return e;
}

tinfos ReadImageInfos(const QString& path) { return ReadPictureExif(path).Info; }

TTurn ExifTurnOfFile(const QString& path) {
    return Silently(TTurn::None, [&] {
        QStringList lines;
        TExifContainer container = TExifContainer::None;
        if (!ReadExif(path, lines, &container) || !OrientationIsShown(container)) return TTurn::None;
        return TurnOfExifOrientation(PictureExifFromLines(lines).Orientation);
    });
}

} // namespace orv
