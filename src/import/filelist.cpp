#include "import/filelist.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "app/settings.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>

namespace orv {

namespace {
// File-manager order: letters without regard to case, runs of digits by their
// value ("img2" before "img10"); names equal so far by their plain text.
int NameOrder(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            // Compare the runs by value: without leading zeros, the longer is larger.
            QStringView ra = QStringView(a).mid(i, ie - i), rb = QStringView(b).mid(j, je - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0')) ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0')) rb = rb.mid(1);
            if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb); c != 0) return c;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return a.compare(b);
}

const QString kStartSection = QStringLiteral("DATEIMODUS");
const QString kStartKey = QStringLiteral("ORDNER");
} // namespace

const QStringList& KnownPictureMasks() {
    static const QStringList masks = [] {
        QStringList m = {"*.bmp", "*.ico", "*.emf", "*.wmf", "*.jpeg", "*.jpg", "*.tif",
                         "*.tiff", "*.png", "*.eps", "*.psd", "*.pdd", "*.psp"};
        // Formats added since, in the codec table's order.
        for (const QString& ext : PictureExtensions(PictureFormat::Unknown))
            if (!m.contains(QStringLiteral("*.") + ext)) m << QStringLiteral("*.") + ext;
        return m;
    }();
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

void SortByFileName(std::vector<TImageListe>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TImageListe& a, const TImageListe& b) { return NameOrder(a.Titel, b.Titel) < 0; });
    for (std::size_t i = 0; i < list.size(); ++i) list[i].Index = static_cast<int>(i);
}

QString FileModeStartFolder() {
    const TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
    const QString last = ini.ReadString(kStartSection, kStartKey);
    if (!last.isEmpty() && FileStatusOf(last).Folder) return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && FileStatusOf(pictures).Folder) return pictures;
    return QDir::homePath();
}

void RememberFileModeFolder(const QString& folder) {
    // The settings file holds text: a folder whose name is not valid UTF-8 is
    // remembered by the nearest folder above it that has a valid name.
    QString kept = folder;
    while (HasEscapedBytes(kept) && kept.lastIndexOf(QLatin1Char('/')) > 0) kept.truncate(kept.lastIndexOf(QLatin1Char('/')));
    if (kept.isEmpty() || HasEscapedBytes(kept)) return;
    TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
    if (ini.ReadString(kStartSection, kStartKey) != kept) ini.WriteString(kStartSection, kStartKey, kept);
}

} // namespace orv
