// orvctl exif / info: the EXIF lines of a picture file and the picture
// information taken from them.
#include "orvctl.h"

#include "app/failure.h"
#include "app/records.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/imageinfos.h"
#include "import/filelist.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <optional>

namespace {

// Shortest text that reads back as the same double (at most 17 significant digits).
QString Real(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// Returns 2 and not 1, because exif uses 1 for a file that was read but has no EXIF.
int CannotOpen(const QString& command, const QString& file) {
    orvctl::err() << "orvctl " << command << ": cannot open " << file << "\n";
    return 2;
}

// One file's lines; 0 with a record, 1 without one, 2 when it cannot be opened.
int PrintExif(const QString& file, bool withName) {
    QStringList lines;
    const std::optional<bool> found =
        orv::Silently(std::optional<bool>(), [&] { return std::optional(orv::ReadExif(file, lines)); });
    if (!found) return CannotOpen(QStringLiteral("exif"), file);
    if (withName) orvctl::out() << "== " << file << "\n";
    for (const QString& line : lines) orvctl::out() << line << "\n";
    if (!*found) {
        orvctl::out() << "no EXIF\n";
        return 1;
    }
    return 0;
}

// The picture files under folder and its subfolders (links to folders are
// not followed, so a loop of links ends), in the order of their paths.
QStringList PicturesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (orv::IsKnownPictureFile(it.fileName())) files << file;
    }
    files.sort();
    return files;
}

} // namespace

ORVCTL_COMMAND("exif", "exif [-r] FILE|FOLDER...   the EXIF lines of picture files: JPEG, WebP, HEIF, camera RAW (Name=Value, walk order); with "
                       "several files or -r each file's lines follow a line \"== FILE\", -r reads the picture "
                       "files in folders and their subfolders") {
    QStringList a = args;
    const bool recursive = orvctl::TakeFlag(a, QStringLiteral("-r"));
    if (a.isEmpty()) {
        orvctl::err() << "usage: orvctl exif [-r] FILE|FOLDER...\n";
        return 2;
    }
    // One file alone prints its lines without a name, as it always has.
    if (a.size() == 1 && !recursive) return PrintExif(a[0], false);
    // Every file is read; the exit code is the worst of them (2 when one
    // could not be opened, 1 when one has no record).
    int worst = 0;
    for (const QString& arg : a) {
        if (!QFileInfo(arg).isDir()) {
            worst = std::max(worst, PrintExif(arg, true));
            continue;
        }
        if (!recursive) {
            orvctl::err() << "orvctl exif: " << arg << " is a folder (-r reads the pictures in it)\n";
            worst = 2;
            continue;
        }
        for (const QString& file : PicturesUnder(arg)) worst = std::max(worst, PrintExif(file, true));
    }
    return worst;
}

// Unlike exif, this has no exit code of its own for a picture without EXIF: once ReadImageInfos
// has delivered a record, all fields are printed and the result is 0.
ORVCTL_COMMAND("info", "info FILE                 the picture information read from a file's EXIF record") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl info FILE\n";
        return 2;
    }
    // The same pattern as in exif: an empty optional can only be the fallback, so it stands for a
    // failed read and not for a record with empty fields.
    const std::optional<orv::tinfos> info =
        orv::Silently(std::optional<orv::tinfos>(), [&] { return std::optional(orv::ReadImageInfos(args[0])); });
    if (!info) return CannotOpen(QStringLiteral("info"), args[0]);
    const orv::tinfos& i = *info;
    // The order of this table is the order of the output. Floating-point fields go through Real,
    // so 0.1 prints as 0.1 and still reads back exactly; Favorit is written as 1 or 0.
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
