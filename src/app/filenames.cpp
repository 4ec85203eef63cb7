#include "filenames.h"

#include <QFile>
#include <sys/stat.h>

namespace orv {

bool LostFileName(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter)) return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

QString LostFileNameText() {
    return QStringLiteral("Der Dateiname ist kein gültiges UTF-8 und kann nicht verarbeitet werden.");
}

} // namespace orv
