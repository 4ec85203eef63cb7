#pragma once
// The texts of the information panel: how each camera value of a picture
// reads, and what stands for a missing one.
#include "app/records.h"

#include <QLocale>
#include <QString>

namespace orv {

inline const QString kUnbekannt = QStringLiteral("unbekannt");

struct TInfoTexte {
    QString Breite, Hoehe, HDpi, VDpi, Bittiefe, Hersteller, Kamera, Iso, Blende, Abstand, Blitz, Brennweite,
        Lichtquelle, Belichtungszeit, Messmodus, Belichtungsprogramm, Weisspunkt, Blitzenergie;
};

// The texts of info; a width or height of 0 is taken from the shown picture,
// a resolution of 0 reads 72 dpi. Numbers use the locale's separators.
TInfoTexte FormatImageInfos(const tinfos& info, int pictureWidth, int pictureHeight,
                            const QLocale& locale = QLocale());

QString FormatBelichtungszeit(double seconds, const QLocale& locale = QLocale());
QString FormatBlende(int blende, const QLocale& locale = QLocale());
QString FormatAbstand(double metres, const QLocale& locale = QLocale());
QString FormatBlitz(int blitz);
QString FormatBrennweite(int brennweite, const QLocale& locale = QLocale());
QString FormatMessmodus(int code);
// The EXIF code of the exposure program by name; the number itself for a
// code without one, "unbekannt" for 0.
QString FormatBelichtungsprogramm(int code);

} // namespace orv
