#pragma once
// The complete backup: the dictionary, the categories, the keywords and every
// picture of the archive, as a backup set in an empty folder:
//
//   backup.ini                  [BACKUP] NAME, TIME, MODI, GCOUNT, ORGDIR, VERSION
//                               [FILES]  ANZAHL, FILE0 ... (the parts)
//   backup1.tar, backup2.tar    the parts (TBackupTar), holding under the
//                               folder's path:
//     woerter.csv, rubriken.csv, schlagworte.csv   one "|"-separated row per line
//     data/<picture id>.data    one INI file per picture
//     image/<image id>.<ext>    its original, preview and thumbnail (linked
//                               originals copied in)
//     <picture id>.vis          the text of its visual program
//     backup.csv                the data file of every picture, in order; an
//                               empty line for a picture that was skipped
//
// Everything is read in one read-only snapshot of the archive, so pictures
// added meanwhile are simply not part of the set. The files are streamed
// into the parts; nothing is written to the folder besides the index and
// the parts.
//
// A picture that cannot be saved (a row it refers to is missing, its
// original is gone) is skipped, counted and named with the reason. Any
// failure to write the set (full disk, a folder that went away, an archive
// that cannot be read) ends the backup with its message, and the files this
// run created are deleted again; nothing else in the folder is touched.
#include <QString>
#include <QStringList>
#include <functional>

namespace orv {

class Tdatabackup;

// What a progress display shows: the step's text and bar, and the total bar.
struct TBackupProgress {
    QString Schritt;
    int Wert = 0, Max = 1;
    int Gesamt = 0, GesamtMax = 1;
};
using TBackupProgressFn = std::function<void(const TBackupProgress&)>;

// The longest backup folder path (bytes of UTF-8, with the trailing "/"): the
// entry names under it must still fit the tar header.
inline constexpr int kMaxBackupDirLength = 149;

// The folder check of a backup: an empty text fails; a trailing "/" is added
// and the path made absolute; an existing folder passes only when it is empty;
// a missing one is created with its parents. Empty on success (folder then
// holds the checked form), otherwise the reason.
QString CheckBackupDir(QString& folder);

struct TBackupReport {
    QString Fehler;             // empty: the set is complete
    int Bilder = 0;             // pictures in the snapshot
    int Gesichert = 0;          // pictures written
    QStringList Uebersprungen;  // "Bild <id>: <reason>" per skipped picture
    QStringList Teile;          // the parts written
    bool Ok() const { return Fehler.isEmpty(); }
};

// Runs the whole backup into folder (checked with CheckBackupDir first: a
// folder that fails gives the error text "Fehler mit Backupdir" and the
// reason). progress is called at every step and after every row or picture.
TBackupReport RunBackupSet(Tdatabackup& data, QString folder, const QString& name, int limitMb,
                           const TBackupProgressFn& progress = {});

} // namespace orv
