#pragma once
// The restore of a backup set into the current archive: dictionary words,
// categories, keywords, then every picture with its images, data, capture
// time, date nodes, comment, favourite mark, keywords and visual program.
//
// Ids of the set are translated through maps built while restoring; a row is
// reused only when the archive holds one with the same content (see
// Tdatabackup), so a set restored twice adds nothing the second time.
// Categories and keywords are restored parents first, whatever the order of
// their lines. A picture is left out as already present only when the
// archive has one with the same capture time and the same original.
//
// Nothing is written to the file system: the set's files are read straight
// out of the parts, looked up by the names they were stored under, and read
// by the checking readers of backupread.h. A linked original is linked again
// when it passes the check of a reference made at import (an existing,
// readable regular file of a picture type, by an absolute path); otherwise
// the copy in the set becomes a stored picture, with a problem reported
// unless the file is simply gone.
//
// What the set says is not trusted: a category or keyword in a cycle of
// parents or deeper than kMaxSetTreeDepth levels is not restored, nor a
// keyword whose word the set lacks, nor anything below these; ids that point
// to nothing are left out; a program is stored only when the program reader
// takes it within its limits. Each of these is named in Probleme (at most
// 100 per file, then their number).
//
// Each picture is its own transaction. A picture whose data file or image is
// missing from the parts, whose image cannot be a picture (larger than any
// file the decoders take, without its format's signature, or with a header
// the decoder refuses), whose capture time is missing, or one of whose rows
// cannot be written is not restored (nothing of it stays) and is reported as
// failed with the reason; the run goes on with the next picture. Every file
// of the set is read within a limit for its kind, and one past it is refused
// by name before it is read: a list larger than 256 MB ends the restore, a
// data file or program larger than 16 MB fails its picture.
#include "backupwriter.h"

#include <QString>
#include <QStringList>

namespace orv {

class Tdatabackup;

struct TRestoreReport {
    QString Name;                 // [BACKUP] NAME
    QString Fehler;               // a step that failed as a whole
    int Bilder = 0;               // pictures listed in the set
    int Wiederhergestellt = 0;
    QStringList Vorhanden;        // pictures already in the archive
    QStringList Fehlgeschlagen;   // "<data file>: <reason>"
    QStringList Probleme;         // damaged parts, missing programs
    bool Ok() const { return Fehler.isEmpty() && Fehlgeschlagen.isEmpty() && Probleme.isEmpty(); }
};

TRestoreReport RunRestoreSet(Tdatabackup& data, QString folder, bool overwrite = false,
                             const TBackupProgressFn& progress = {});

} // namespace orv
