/*
 * Saves an archive as a backup set, reading it through Tdatabackup and streaming it into the tar
 * parts. RunBackupSet has the folder checked and brought into its final form, then a BackupRun
 * does the work within one snapshot: the three lists first, then each picture, then the list of
 * picture data files. The run's methods share one tar writer, one progress state and one report.
 * The index is written twice, at the start without parts and again once the last part is closed. A
 * picture that cannot be read is skipped; a failure of the set itself ends the run and removes its
 * files.
 */
#include "backupwriter.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "backupformat.h"
#include "backuptar.h"
#include "db/databackup.h"
#include "imaging/picturecodecs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Creates folder and the folders above it that are missing, by the path's
// own bytes; true when it is a folder then.
bool MakeFolders(const QString& folder) {
    // Each prefix that ends before a "/" is tried in turn, then the whole path. Starting at 1
    // keeps the leading "/" from giving an empty path. "/a/b/" tries "/a", "/a/b" and "/a/b/", the
    // last answered with EEXIST.
    const QByteArray bytes = FileNameBytes(folder);
    for (qsizetype at = 1; at <= bytes.size(); ++at) {
        if (at < bytes.size() && bytes[at] != '/') continue;
        if (::mkdir(bytes.left(at).constData(), 0777) != 0 && errno != EEXIST) return false;
    }
    // EEXIST tells only that the name is taken, perhaps by a plain file, so the status of the
    // finished path decides.
    return FileStatusOf(folder).Folder;
}

} // namespace

QString CheckBackupDir(QString& folder) {
    if (folder.trimmed().isEmpty()) return QStringLiteral("Es ist kein Backupverzeichnis angegeben.");
    // cleanPath drops a trailing "/" except for the root itself, so the next line leaves exactly
    // one at the end.
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    // Counted in bytes, not characters: an "ä" in UTF-8 takes two. At the limit, the folder of an
    // image entry has 149 + 5 ("image") = 154 bytes, within the 155 a header's name prefix can
    // hold.
    if (FileNameBytes(f).size() > kMaxBackupDirLength)
        return QStringLiteral("Der Pfad des Backupverzeichnisses ist zu lang (höchstens %1 Bytes).")
            .arg(kMaxBackupDirLength);
    // By the path's bytes: a folder whose name is not valid UTF-8 is the one meant.
    const TFileStatus status = FileStatusOf(f);
    if (status.Exists) {
        if (!status.Folder) return QStringLiteral("%1 ist kein Verzeichnis.").arg(DisplayFileName(f));
        std::vector<TFolderEntry> entries;
        QString error;
        if (!ListFolder(f, entries, &error, TListDetail::Kind)) return error;
        if (!entries.empty()) return QStringLiteral("Das Verzeichnis %1 ist nicht leer.").arg(DisplayFileName(f));
    } else if (!MakeFolders(f)) {
        return QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden.").arg(DisplayFileName(f));
    }
    // The caller's text is changed only here, so a refused folder keeps the form it was given in.
    folder = f;
    return {};
}

namespace {

constexpr std::uint16_t kRunBackup = 7040;

// State of one run. Progress, tar writer and report are never reset, so an object serves for a
// single Run(). It keeps references to data and progress, which must outlive it, and builds paths
// by plain concatenation, so folder must end with "/".
class BackupRun {
public:
    BackupRun(Tdatabackup& data, const QString& folder, const QString& name, int limitMb,
              const TBackupProgressFn& progress)
        : data_(data), folder_(folder), name_(name), limitMb_(limitMb), progress_(progress) {}

    TBackupReport Run();

private:
    // An empty callback is allowed and skipped; calling an empty std::function would throw. The
    // callback may also end the run by throwing, so a call to Report() is a point where the run
    // can stop.
    void Report() {
        if (progress_) progress_(p_);
    }
    void WriteIndex(bool withParts);
    void CsvStep(const char* fileName, const QString& label, const QString& table,
                 std::vector<QStringList> (Tdatabackup::*read)());
    void PictureStep();
    // One picture: its line for backup.csv, or empty with skip set.
    QString BackupBild(int id, QString& skip);
    // extension brings its own dot or is empty: id 17 with ".jpg" gives "image/17.jpg" under the
    // folder, without an extension "image/17".
    QString ImagePath(int imageId, const QString& extension) const {
        return folder_ + QStringLiteral("image/") + QString::number(imageId) + extension;
    }
    void DeleteCreated() noexcept;

    Tdatabackup& data_;
    QString folder_, name_;
    int limitMb_;
    const TBackupProgressFn& progress_;
    TBackupProgress p_;
    TBackupTar tar_;
    TBackupReport report_;
    // Taken once, so that the entries made from memory carry the same time throughout the set.
    std::int64_t mtime_ = QDateTime::currentSecsSinceEpoch();
    QString time_;
    bool iniWritten_ = false;
};

// GCOUNT is the number of pictures in the snapshot, including those skipped later. With parts, the
// numbering starts at 0 while the part names start at 1: FILE0 is the path of backup1.tar.
void BackupRun::WriteIndex(bool withParts) {
    TBackupIni ini;
    ini.Section(QStringLiteral("BACKUP"));
    ini.Set(QStringLiteral("NAME"), name_);
    ini.Set(QStringLiteral("TIME"), time_);
    ini.Set(QStringLiteral("MODI"), QStringLiteral("BACKUPALL"));
    ini.Set(QStringLiteral("GCOUNT"), report_.Bilder);
    ini.Set(QStringLiteral("ORGDIR"), folder_);
    ini.Set(QStringLiteral("VERSION"), kBackupFormatVersion);
    if (withParts) {
        QStringList parts;
        tar_.GetPartList(parts);
        ini.Section(QStringLiteral("FILES"));
        ini.Set(QStringLiteral("ANZAHL"), static_cast<int>(parts.size()));
        for (int i = 0; i < parts.size(); ++i) ini.Set(QStringLiteral("FILE%1").arg(i), parts[i]);
    }
    // Set before the write, so that an index whose writing fails halfway is deleted too; unlinking
    // a name that does not exist does no harm.
    iniWritten_ = true;
    // Through a temporary file beside it, by the path's bytes (the folder's
    // name need not be valid UTF-8).
    WritePictureFile(folder_ + QStringLiteral("backup.ini"), ini.ToBytes());
}

// table only gives the length of the bar; the rows come from read. The text is collected whole
// because a tar header states the size ahead of the bytes. A table without rows still gives an
// entry, of size 0.
void BackupRun::CsvStep(const char* fileName, const QString& label, const QString& table,
                        std::vector<QStringList> (Tdatabackup::*read)()) {
    p_.Schritt = label;
    p_.Wert = 0;
    p_.Max = std::max(1, data_.RowCount(table));
    Report();
    QByteArray csv;
    for (const QStringList& row : (data_.*read)()) {
        csv += CsvLine(row).toUtf8() + "\r\n";
        ++p_.Wert;
        Report();
    }
    tar_.AddData(folder_ + QString::fromLatin1(fileName), csv, mtime_);
    ++p_.Gesamt;
    Report();
}

// When skip stays empty and the result is empty too, the picture is neither counted nor named.
// Failures to write a part are not turned into skip: they leave as exceptions and end the whole
// backup.
QString BackupRun::BackupBild(int id, QString& skip) {
    QString missing;
    const std::optional<TBackupBild> bild = data_.ReadBild(id, missing);
    if (!bild) return {}; // deleted after the snapshot began: not part of it
    if (!missing.isEmpty()) {
        skip = missing;
        return {};
    }
    // Read everything the picture needs before anything of it is written.
    struct Role {
        const char* Key;
        int ImageId;
        std::optional<TBackupImage> Image;
    };
    // The original must stay first, as the code below takes it with front(). A preview or
    // thumbnail that shares the original's image id gets no role, and so no key in the data file.
    std::vector<Role> roles{{"OIMAGE", bild->OImageID, {}}};
    if (bild->HImageID != bild->OImageID) roles.push_back({"HIMAGE", bild->HImageID, {}});
    if (bild->TImageID != bild->OImageID) roles.push_back({"TIMAGE", bild->TImageID, {}});
    for (Role& r : roles) {
        r.Image = data_.ReadImage(r.ImageId);
        if (!r.Image) {
            skip = QStringLiteral("das gespeicherte Bild %1 fehlt").arg(r.ImageId);
            return {};
        }
        // A value kept in the archive begins with a four-byte prefix, so one of 4 bytes or fewer
        // holds no picture data.
        if (r.Image->Art == 0 && r.Image->Bild.size() <= 4) {
            skip = QStringLiteral("das gespeicherte Bild %1 ist leer").arg(r.ImageId);
            return {};
        }
    }
    std::optional<TVisProRow> vispro;
    if (bild->OptImageID > 0) vispro = data_.ReadVisPro(bild->OptImageID);

    // The linked original goes first: when its file cannot be read nothing
    // else of the picture has been written.
    const TBackupImage& original = *roles.front().Image;
    QString originalEntry;
    if (original.Art != 0) {
        const QString suffix = QFileInfo(original.Pfad).suffix();
        originalEntry = ImagePath(roles.front().ImageId, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        // ESourceFile is thrown before anything of the file is written, so the part is intact and
        // the picture can be skipped. A file that changes its size during the copy is a failure of
        // another kind and ends the backup.
        const std::optional<QString> unreadable =
            FailureOf<ESourceFile>([&] { tar_.AddFile(original.Pfad, originalEntry); });
        if (unreadable) {
            skip = QStringLiteral("die verknüpfte Originaldatei kann nicht gesichert werden: %1").arg(*unreadable);
            return {};
        }
    }

    // Built in memory and added last, because the names of the image entries are filled in while
    // the images are written.
    TBackupIni ini;
    ini.Section(QStringLiteral("HAUPT"));
    ini.Set(QStringLiteral("ID"), bild->ID);
    ini.Set(QStringLiteral("RUBRIK"), bild->RubrikID);
    // Display mode and orientation (the orientation a camera gave or the
    // preview's turn); a set without the key restores 0.
    ini.Set(QStringLiteral("FORMAT"), bild->Format);
    const tinfos& f = bild->Info;
    ini.Section(QStringLiteral("BILDINFO"));
    ini.Set(QStringLiteral("BREITE"), int(f.Breite));
    ini.Set(QStringLiteral("HOEHE"), int(f.Hoehe));
    ini.Set(QStringLiteral("HDPI"), f.HDpi);
    ini.Set(QStringLiteral("VDPI"), f.VDpi);
    ini.Set(QStringLiteral("BITTIEFE"), f.Bittiefe);
    ini.Set(QStringLiteral("HERSTELLER"), f.Hersteller);
    ini.Set(QStringLiteral("KAMERA"), f.Kamera);
    ini.Set(QStringLiteral("BLENDE"), f.Blende);
    ini.Set(QStringLiteral("ABSTAND"), FormatDecimal(f.Abstand));
    ini.Set(QStringLiteral("BLITZ"), f.Blitz);
    ini.Set(QStringLiteral("BRENNWEITE"), f.Brennweite);
    ini.Set(QStringLiteral("BZEIT"), FormatDecimal(f.BZeit));
    ini.Set(QStringLiteral("MESSMODUS"), f.Messmodus);
    ini.Set(QStringLiteral("TITEL"), f.Titel);
    ini.Set(QStringLiteral("AUTHOR"), f.Autor);
    ini.Set(QStringLiteral("QUALITAET"), f.Qualitaet);
    ini.Set(QStringLiteral("STATUS"), f.Status);
    ini.Set(QStringLiteral("WHITEPOINT"), FormatDecimal(f.WhitePoint));
    ini.Set(QStringLiteral("EXPOSUREPROGRAM"), f.Exposureprogram);
    ini.Set(QStringLiteral("ISOSPEED"), f.Isospeed);
    ini.Set(QStringLiteral("LIGHTSOURCE"), f.Lightsource);
    ini.Set(QStringLiteral("FLASHENERGY"), FormatDecimal(f.Flashenergy));
    // A picture that could not be decoded has no texture row: the section
    // stays empty and the restore stores none either.
    ini.Section(QStringLiteral("TEXTUR"));
    if (bild->Textur)
        for (int k = 0; k < 32; ++k)
            ini.Set(QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0')), int((*bild->Textur)[k]));
    ini.Section(QStringLiteral("KOMMENTAR"));
    ini.Set(QStringLiteral("TEXT"), bild->Kommentar);
    ini.Section(QStringLiteral("FAVORIT"));
    ini.Set(QStringLiteral("FAVORIT"), bild->Favorit ? QStringLiteral("YES") : QStringLiteral("NO"));
    ini.Section(QStringLiteral("ZEITEN"));
    ini.Set(QStringLiteral("ZEIT"), bild->Zeit);
    ini.Section(QStringLiteral("VISPRO"));
    // The bare file name, without the folder: the restore puts ORGDIR in front of it. The image
    // keys, in contrast, hold the full entry name.
    ini.Set(QStringLiteral("FILE"), vispro ? QStringLiteral("%1.vis").arg(id) : QString());
    if (vispro) ini.Set(QStringLiteral("NAME"), vispro->Name);
    ini.Section(QStringLiteral("SCHLAGWORTE"));
    // The keys are the positions: three keywords give 0, 1 and 2, with ANZAHL 3.
    for (std::size_t i = 0; i < bild->Schluessel.size(); ++i)
        ini.Set(QString::number(i), bild->Schluessel[i]);
    ini.Set(QStringLiteral("ANZAHL"), static_cast<int>(bild->Schluessel.size()));
    // Must stay the last section opened, since the loop over the roles still adds its keys here.
    ini.Section(QStringLiteral("IMAGE"));
    ini.Set(QStringLiteral("ART"), original.Art != 0 ? 1 : 0);
    // The place of the original on disk, which the restore tries to link again; OIMAGE names the
    // copy inside the set.
    if (original.Art != 0) ini.Set(QStringLiteral("ORGIMAGE"), original.Pfad);

    if (vispro) tar_.AddData(folder_ + QStringLiteral("%1.vis").arg(id), vispro->Programm.toUtf8(), mtime_);
    for (const Role& r : roles) {
        if (r.Image->Art != 0) {
            // Only the original is copied from its file; a linked preview or
            // thumbnail is made anew from the original when needed.
            if (&r == &roles.front()) ini.Set(QString::fromLatin1(r.Key), originalEntry);
            continue;
        }
        // The first three bytes become the extension and the four-byte prefix is cut off: a value
        // of 1004 bytes starting with "jpg" gives a .jpg entry of 1000 bytes. The restore rebuilds
        // the prefix from the entry's name, so the extension must keep this tag.
        const QString tag = QString::fromUtf8(r.Image->Bild.left(3));
        const QString entry = ImagePath(r.ImageId, QLatin1Char('.') + tag);
        tar_.AddData(entry, r.Image->Bild.mid(4), mtime_);
        ini.Set(QString::fromLatin1(r.Key), entry);
    }
    const QString dataPath = folder_ + QStringLiteral("data/%1.data").arg(id);
    tar_.AddData(dataPath, ini.ToBytes(), mtime_);
    return dataPath;
}

void BackupRun::PictureStep() {
    const std::vector<int> ids = data_.BilderIds();
    QByteArray csv;
    const int count = static_cast<int>(ids.size());
    for (int k = 0; k < count; ++k) {
        // The step bar starts anew every hundred pictures. With 250 pictures the blocks begin at
        // 0, 100 and 200, with Max 100, 100 and 50, and the total bar moves three steps.
        if (k % 100 == 0) {
            p_.Max = std::min(100, count - k);
            p_.Wert = 0;
            p_.Schritt = QStringLiteral("Sichere Bilder %1-%2").arg(k).arg(k + p_.Max);
            ++p_.Gesamt;
            Report();
        }
        QString skip;
        const QString line = BackupBild(ids[k], skip);
        if (!skip.isEmpty())
            report_.Uebersprungen << QStringLiteral("Bild %1: %2").arg(ids[k]).arg(skip);
        else if (!line.isEmpty())
            ++report_.Gesichert;
        // Written for every id, so line n belongs to the nth picture; a skipped one leaves an
        // empty line, which the restore passes over.
        csv += EscapeBackupText(line).toUtf8() + "\r\n";
        ++p_.Wert;
        Report();
    }
    tar_.AddData(folder_ + QStringLiteral("backup.csv"), csv, mtime_);
    ++p_.Gesamt;
    Report();
}

// Takes the names from the tar writer's own list, so other files in the folder are not touched.
// The folder itself stays, even if the check created it. Must not throw, as it also runs in a
// destructor during unwinding.
void BackupRun::DeleteCreated() noexcept {
    QStringList parts;
    tar_.GetPartList(parts);
    for (const QString& p : parts) ::unlink(FileNameBytes(p).constData());
    if (iniWritten_) ::unlink(FileNameBytes(folder_ + QStringLiteral("backup.ini")).constData());
}

TBackupReport BackupRun::Run() {
    p_.Schritt = QStringLiteral("Initialisiere Backup");
    Report();
    const QDateTime now = QDateTime::currentDateTime();
    time_ = QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            QLocale::system().toString(now.time(), QLocale::LongFormat);
    // Moved on before each phase and put in front of the failure text. The first value also covers
    // starting the snapshot, creating part 1 and writing the first index.
    QString step = QStringLiteral("Fehler beim Sichern des Wörterbuchs");
    // A run ended from outside (the progress callback stops it when the
    // program is asked to end) leaves the folder as a failed run does.
    struct Unfinished {
        BackupRun& run;
        bool done = false;
        ~Unfinished() {
            if (!done) run.DeleteCreated();
        }
    } unfinished{*this};
    const QString failure = ProtectText({kRunBackup, kLayerData, nullptr}, [&] {
        data_.StartSnapshot();
        // Declared after StartSnapshot(), so a snapshot that failed to start is not ended, while
        // one that did start is ended on every way out of the lambda.
        struct EndSnapshot {
            Tdatabackup& data;
            ~EndSnapshot() { data.EndSnapshot(); }
        } end{data_};
        report_.Bilder = data_.RowCount(QStringLiteral("BILDER"));
        // The 5 stands for the three lists, backup.csv and a last block of fewer than a hundred:
        // 250 pictures give 2 + 5 = 7 steps.
        p_.GesamtMax = report_.Bilder / 100 + 5;
        tar_.StartWrite(folder_, QStringLiteral("backup"), limitMb_);
        WriteIndex(false);
        p_.Wert = 1;
        Report();
        CsvStep("woerter.csv", QStringLiteral("Sichere Wörterbuch"), QStringLiteral("WOERTER"),
                &Tdatabackup::ReadWoerter);
        step = QStringLiteral("Fehler beim Sichern der Rubriken");
        CsvStep("rubriken.csv", QStringLiteral("Sichere Rubriken"), QStringLiteral("TREE"),
                &Tdatabackup::ReadRubriken);
        step = QStringLiteral("Fehler beim Sichern der Schlagworte");
        CsvStep("schlagworte.csv", QStringLiteral("Sichere Schlagworte"), QStringLiteral("SCHLUESSEL"),
                &Tdatabackup::ReadSchluessel);
        step = QStringLiteral("Fehler beim Sichern der Bilder");
        PictureStep();
        step = QStringLiteral("Fehler beim Abschließen der Sicherung");
        // Finish() comes before the second index, so parts are listed only after the last one has
        // its end block and was closed without error.
        tar_.Finish();
        WriteIndex(true);
    });
    // Reached when ProtectText returns, with a failure or without. Otherwise the guard would
    // delete a complete set on return; a failed one is deleted just below.
    unfinished.done = true;
    if (!failure.isEmpty()) {
        report_.Fehler = step + QStringLiteral(": ") + failure;
        // The pictures counted so far went with the deleted parts.
        report_.Gesichert = 0;
        DeleteCreated();
    } else {
        tar_.GetPartList(report_.Teile);
    }
    return report_;
}

} // namespace

// folder is a copy that the check replaces with the absolute form ending in "/", which BackupRun
// relies on. If the check fails, progress is never called and the report holds nothing but the
// error.
TBackupReport RunBackupSet(Tdatabackup& data, QString folder, const QString& name, int limitMb,
                           const TBackupProgressFn& progress) {
    const QString reason = CheckBackupDir(folder);
    if (!reason.isEmpty()) {
        TBackupReport r;
        r.Fehler = QStringLiteral("Fehler mit Backupdir: ") + reason;
        return r;
    }
    return BackupRun(data, folder, name, limitMb, progress).Run();
}

} // namespace orv
