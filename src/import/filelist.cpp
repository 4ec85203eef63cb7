#include "import/filelist.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/options.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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
        const QDir dir(folder);
        if (folder.isEmpty() || !dir.exists())
            throw std::runtime_error(QStringLiteral("Der Ordner \"%1\" existiert nicht").arg(folder).toStdString());
        if (!dir.isReadable())
            throw std::runtime_error(
                QStringLiteral("Der Ordner \"%1\" kann nicht gelesen werden").arg(folder).toStdString());
        // Regular files (and links to them), hidden ones included, in the
        // order the file system lists them.
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (!IsKnownPictureFile(info.fileName())) continue;
            TImageListe row;
            row.Pfad = JoinPath(folder, info.fileName());
            row.ID = -1;
            row.Titel = info.fileName();
            row.Autor = Optionen().AutorVorgabe;
            row.Zeit = LogDateTime(info.lastModified());
            row.Groesse = QStringLiteral("<unbekannt>");
            list.push_back(std::move(row));
        }
        return 0;
    });
}

} // namespace orv
