#include "import/filelist.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"

#include <stdexcept>

namespace orv {

const QStringList& KnownPictureMasks() {
    static const QStringList masks = {"*.bmp", "*.ico", "*.emf",  "*.wmf", "*.jpeg", "*.jpg", "*.tif",
                                      "*.tiff", "*.png", "*.eps", "*.psd", "*.pdd",  "*.psp"};
    return masks;
}

bool IsKnownPictureFile(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    // The whole extension must match: "x.jp" or "x.p" are no pictures.
    const QString mask = QLatin1Char('*') + fileName.mid(dot).toLower();
    return KnownPictureMasks().contains(mask);
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

int GetFileList(const QString& folder, std::vector<TImageListe>& list) {
    return Protect({err::kGetFileList, kLayerUnit, nullptr}, -1, [&] {
        if (folder.isEmpty() || !FileStatusOf(folder).Folder)
            throw std::runtime_error(QStringLiteral("Der Ordner \"%1\" existiert nicht").arg(DisplayFileName(folder)).toStdString());
        // Listed by bytes: names that are not valid UTF-8 (a folder from an
        // old camera card) are listed too, under a path that leads back to
        // their bytes and a title with replacement characters.
        std::vector<TFolderEntry> entries;
        if (!CanReadPath(folder) || !ListFolder(folder, entries))
            throw std::runtime_error(
                QStringLiteral("Der Ordner \"%1\" kann nicht gelesen werden").arg(DisplayFileName(folder)).toStdString());
        // Regular files (and links to them), hidden ones included, in the
        // order the file system lists them.
        for (const TFolderEntry& entry : entries) {
            if (!entry.Status.Regular || !IsKnownPictureFile(entry.Name)) continue;
            TImageListe row;
            row.Pfad = JoinPath(folder, entry.Name);
            row.ID = -1;
            row.Titel = DisplayFileName(entry.Name);
            row.Autor = Optionen().AutorVorgabe;
            row.Zeit = LogDateTime(entry.Status.Modified);
            row.Groesse = QStringLiteral("<unbekannt>");
            list.push_back(std::move(row));
        }
        return 0;
    });
}

} // namespace orv
