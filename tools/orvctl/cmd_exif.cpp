// orvctl exif / info: the EXIF lines of a picture file and the picture
// information taken from them.
#include "orvctl.h"

#include "app/failure.h"
#include "app/records.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/imageinfos.h"

#include <QLocale>
#include <optional>

namespace {

// Shortest text that reads back as the same double (at most 17 significant digits).
QString Real(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

int CannotOpen(const QString& command, const QString& file) {
    orvctl::err() << "orvctl " << command << ": cannot open " << file << "\n";
    return 2;
}

} // namespace

ORVCTL_COMMAND("exif", "exif FILE                 the EXIF lines of a picture file: JPEG, WebP, HEIF, camera RAW (Name=Value, walk order)") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl exif FILE\n";
        return 2;
    }
    QStringList lines;
    const std::optional<bool> found =
        orv::Silently(std::optional<bool>(), [&] { return std::optional(orv::ReadExif(args[0], lines)); });
    if (!found) return CannotOpen(QStringLiteral("exif"), args[0]);
    for (const QString& line : lines) orvctl::out() << line << "\n";
    if (!*found) {
        orvctl::out() << "no EXIF\n";
        return 1;
    }
    return 0;
}

ORVCTL_COMMAND("info", "info FILE                 the picture information read from a file's EXIF record") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl info FILE\n";
        return 2;
    }
    const std::optional<orv::tinfos> info =
        orv::Silently(std::optional<orv::tinfos>(), [&] { return std::optional(orv::ReadImageInfos(args[0])); });
    if (!info) return CannotOpen(QStringLiteral("info"), args[0]);
    const orv::tinfos& i = *info;
    const std::pair<const char*, QString> fields[] = {
        {"Breite", QString::number(i.Breite)},
        {"Hoehe", QString::number(i.Hoehe)},
        {"HDpi", QString::number(i.HDpi)},
        {"VDpi", QString::number(i.VDpi)},
        {"Bittiefe", QString::number(i.Bittiefe)},
        {"Hersteller", i.Hersteller},
        {"Kamera", i.Kamera},
        {"Blende", QString::number(i.Blende)},
        {"Abstand", Real(i.Abstand)},
        {"Blitz", QString::number(i.Blitz)},
        {"Brennweite", QString::number(i.Brennweite)},
        {"BZeit", Real(i.BZeit)},
        {"Messmodus", QString::number(i.Messmodus)},
        {"Titel", i.Titel},
        {"Sonstiges", i.Sonstiges},
        {"Autor", i.Autor},
        {"Kommentar", i.Kommentar},
        {"WhitePoint", Real(i.WhitePoint)},
        {"Exposureprogram", QString::number(i.Exposureprogram)},
        {"Isospeed", QString::number(i.Isospeed)},
        {"Lightsource", QString::number(i.Lightsource)},
        {"Flashenergy", Real(i.Flashenergy)},
        {"Qualitaet", QString::number(i.Qualitaet)},
        {"Status", QString::number(i.Status)},
        {"Favorit", QString::number(i.Favorit ? 1 : 0)},
    };
    for (const auto& [name, value] : fields) orvctl::out() << name << "=" << value << "\n";
    return 0;
}
