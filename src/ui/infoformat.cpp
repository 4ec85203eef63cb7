/*
 * Turns the raw camera values of a picture into the display strings of the information panel.
 * FormatImageInfos walks through one tinfos record, puts in defaults where it has them and hands
 * most other values to one small formatter per kind of value. The functions keep no state between
 * calls. Values that may carry decimals go through the QLocale passed in, while whole numbers use
 * QString::number and so get no group separators.
 */
#include "infoformat.h"

#include <cmath>
#include <iterator>

namespace orv {

namespace {
QString NumberOrUnknown(int v) { return v == 0 ? kUnbekannt : QString::number(v); }
QString TextOrUnknown(const QString& s) { return s.isEmpty() ? kUnbekannt : s; }
// Whole units of a decimal value; the small lift keeps 0.29 m at 290 mm
// although 0.29 * 1000 is 289.999... in binary.
long long TruncUnits(double v) { return static_cast<long long>(std::trunc(v + (v >= 0 ? 1e-9 : -1e-9))); }
} // namespace

QString FormatBelichtungszeit(double seconds, const QLocale& locale) {
    // Besides marking the missing value, this keeps zero away from the division below.
    if (seconds == 0) return kUnbekannt;
    if (seconds > 1) return locale.toString(seconds, 'f', 2) + QStringLiteral(" sec");
    // Up to one second the reciprocal is rounded to the nearest whole number: 0.008 gives 1/125,
    // and 0.0166 gives 60.24 and so 1/60.
    return QStringLiteral("1/") + QString::number(std::llrint(1.0 / seconds)) + QStringLiteral(" sec");
}

QString FormatBlende(int blende, const QLocale& locale) {
    if (blende == 0) return kUnbekannt;
    // The value is held in tenths, so 28 reads F/2.8 where the locale uses a decimal point.
    return QStringLiteral("F/") + locale.toString(blende / 10.0, 'f', 1);
}

QString FormatAbstand(double metres, const QLocale& locale) {
    if (metres == 0) return kUnbekannt;
    // The two small ranges cut off instead of rounding: 0.29 reads 290 mm and 1.759 reads 175 cm.
    // From 2 on, metres are shown with two decimals.
    if (metres < 0.5) return QString::number(TruncUnits(metres * 1000)) + QStringLiteral(" mm");
    if (metres < 2) return QString::number(TruncUnits(metres * 100)) + QStringLiteral(" cm");
    return locale.toString(metres, 'f', 2) + QStringLiteral(" m");
}

QString FormatBlitz(int blitz) {
    // Here -1 stands for a missing value, because 0 is a real one. Of the rest only bit 0 decides:
    // 9 reads "Ja", 16 reads "Nein".
    if (blitz == -1) return kUnbekannt;
    return (blitz & 1) ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

QString FormatBrennweite(int brennweite, const QLocale& locale) {
    if (brennweite == 0) return kUnbekannt;
    // Tenths of a millimetre: 350 reads 35 mm without a decimal, 58 reads 5.8 mm.
    if (brennweite % 10 == 0) return QString::number(brennweite / 10) + QStringLiteral(" mm");
    return locale.toString(brennweite / 10.0, 'f', 1) + QStringLiteral(" mm");
}

QString FormatMessmodus(int code) {
    switch (code) {
    case 0: return kUnbekannt;
    case 1: return QStringLiteral("nicht definiert");
    case 2: return QStringLiteral("One Chip color area sensor");
    case 3: return QStringLiteral("Two Chip color area sensor");
    case 4: return QStringLiteral("Tree Chip color area sensor");
    case 5: return QStringLiteral("Color seqential area sensor");
    case 7: return QStringLiteral("Trilinear sensor");
    case 8: return QStringLiteral("Color seqential linear sensor");
    // A code without a case, such as 6, gives an empty text, not its number.
    default: return {};
    }
}

QString FormatBelichtungsprogramm(int code) {
    static const char* const kNames[] = {nullptr,          "manuell",      "Programmautomatik",
                                         "Zeitautomatik", "Blendenautomatik", "Kreativprogramm",
                                         "Actionprogramm", "Porträt",     "Landschaft"};
    if (code == 0) return kUnbekannt;
    // The code is the index, so the order of kNames matters; 8 still has a name, while 9 and
    // negative codes fall through to the number.
    if (code > 0 && code < int(std::size(kNames))) return QString::fromUtf8(kNames[code]);
    return QString::number(code);
}

TInfoTexte FormatImageInfos(const tinfos& info, int pictureWidth, int pictureHeight, const QLocale& locale) {
    TInfoTexte t;
    const int breite = info.Breite != 0 ? info.Breite : pictureWidth;
    const int hoehe = info.Hoehe != 0 ? info.Hoehe : pictureHeight;
    t.Breite = QString::number(breite) + QStringLiteral(" Pixel");
    t.Hoehe = QString::number(hoehe) + QStringLiteral(" Pixel");
    t.HDpi = QString::number(info.HDpi != 0 ? info.HDpi : 72) + QStringLiteral(" dpi");
    t.VDpi = QString::number(info.VDpi != 0 ? info.VDpi : 72) + QStringLiteral(" dpi");
    t.Bittiefe = info.Bittiefe == 0 ? kUnbekannt : QString::number(info.Bittiefe) + QStringLiteral(" bit");
    t.Hersteller = TextOrUnknown(info.Hersteller);
    t.Kamera = TextOrUnknown(info.Kamera);
    t.Iso = NumberOrUnknown(info.Isospeed);
    t.Blende = FormatBlende(info.Blende, locale);
    t.Abstand = FormatAbstand(info.Abstand, locale);
    t.Blitz = FormatBlitz(info.Blitz);
    t.Brennweite = FormatBrennweite(info.Brennweite, locale);
    t.Lichtquelle = NumberOrUnknown(info.Lightsource);
    t.Belichtungszeit = FormatBelichtungszeit(info.BZeit, locale);
    t.Messmodus = FormatMessmodus(info.Messmodus);
    t.Belichtungsprogramm = FormatBelichtungsprogramm(info.Exposureprogram);
    // The x chromaticity of the white point.
    t.Weisspunkt = info.WhitePoint > 0 ? locale.toString(info.WhitePoint, 'f', 4) : kUnbekannt;
    t.Blitzenergie = info.Flashenergy > 0 ? locale.toString(info.Flashenergy, 'g', 4) + QStringLiteral(" BCPS") : kUnbekannt;
    return t;
}

} // namespace orv
