#pragma once
// Tdatabackup: the archive reads of a backup and the writes of a restore.
//
// A backup reads everything in one read-only snapshot transaction (TBackup),
// started by StartSnapshot() and ended by EndSnapshot(): pictures added while
// the backup runs are not part of it, and every picture it does read is
// complete. Every read throws std::runtime_error / fb::DbError on failure;
// the backup run turns that into its message.
//
// A restore writes dictionary words, categories and keywords one row per
// transaction (TRestore), and each picture with all its rows in one
// transaction of the picture store of Tdataimages (its TInsert, through the
// step operations it offers for that). A restored row is matched by its content, never
// by its id alone: an existing row is reused only when it holds the same
// values, so restoring a set twice adds nothing the second time and rows of an
// unrelated archive that happen to carry the same ids are left alone.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class Tdatahaupt;
class Tdataimages;

// One stored image as the backup copies it.
struct TBackupImage {
    int Art = 0;      // 0 stored bytes, else a link to a file
    QByteArray Bild;  // ART 0: three-letter prefix, "|", bytes
    QString Pfad;     // ART 1: the linked file (PFAD, or BILD when PFAD is empty)
};

// One picture as the backup reads it.
struct TBackupBild {
    int ID = 0;
    int RubrikID = 0;
    int OImageID = 0, HImageID = 0, TImageID = 0;
    int OptImageID = 0; // 0: no visual program
    int Format = 0;     // display mode and orientation (BILDER.FORMAT)
    tinfos Info;        // with the photographer, maker and camera names
    std::optional<TTextureVector> Textur;
    bool HasKommentar = false;
    QString Kommentar;
    bool Favorit = false;
    int Zeit = 0; // ZEITEN.ZEIT
    std::vector<int> Schluessel; // SCHLUESSELID of each BILDSCHLUESSEL row, in query order
};

struct TVisProRow {
    QString Name;
    QString Programm;
};

// One picture as the restore writes it. Ids are those of the target archive.
struct TRestoreBild {
    int RubrikID = 0;
    int Format = 0; // display mode and orientation
    tinfos Info;
    std::optional<TTextureVector> Textur;
    QString Kommentar; // empty: none
    bool Favorit = false;
    int Zeit = 0;
    std::vector<int> Schluessel;
    // The original: a link to LinkPfad when it is set, else the stored value
    // (prefix, "|", bytes). Preview and thumbnail: stored values, empty when
    // the original serves.
    QString LinkPfad;
    QByteArray Original, Vorschau, Thumb;
    std::optional<TVisProRow> VisPro;
};

class Tdatabackup {
public:
    // Binds TBackup and TRestore to the connection of haupt; images is used
    // for the rows of a restored picture.
    Tdatabackup(Tdatahaupt& haupt, Tdataimages& images);
    ~Tdatabackup();
    Tdatabackup(const Tdatabackup&) = delete;
    Tdatabackup& operator=(const Tdatabackup&) = delete;

    // ---- backup (all in TBackup) -----------------------------------------

    void StartSnapshot();
    void EndSnapshot() noexcept;
    // SELECT COUNT(ID) of WOERTER, TREE, SCHLUESSEL or BILDER.
    int RowCount(const QString& table);
    // The rows of the three tables as text fields (empty for null), in the
    // order the database returns them: ID, NAME, CRC1..CRC6 / ID, NAME,
    // PARENDID / ID, WORTID, KEYRUBRIKID.
    std::vector<QStringList> ReadWoerter();
    std::vector<QStringList> ReadRubriken();
    std::vector<QStringList> ReadSchluessel();
    std::vector<int> BilderIds();
    // The picture with its rows; none when it has no BILDER row. A row it
    // refers to that is missing (picture information with its names, capture
    // time, comment, visual program) is reported in missing; the texture
    // row may be absent (pictures that could not be decoded have none).
    std::optional<TBackupBild> ReadBild(int bildId, QString& missing);
    std::optional<TBackupImage> ReadImage(int imageId);
    std::optional<TVisProRow> ReadVisPro(int visProId);

    // ---- restore ---------------------------------------------------------

    // Each returns the id in this archive (own transaction). With overwrite,
    // the row with the backup id takes the backup's values; otherwise a row
    // with the same values is reused (the one with the backup id first), or a
    // new row is inserted. Parents are ids of this archive (0: none). Throws
    // on a database failure (the row is rolled back).
    int RestoreWort(int backupId, const QString& name, const std::array<int, 6>& crc, bool overwrite);
    int RestoreRubrik(int backupId, const QString& name, int parentId, bool overwrite);
    int RestoreSchluessel(int backupId, int wortId, int parentId, bool overwrite);

    // Inserts the picture with all its rows in one transaction; the new
    // BILDER.ID, or 0 when a picture with this capture time exists whose
    // original is the same (the same stored value, or a link to the same
    // file). Restores take turns from that check to the commit, so two of
    // them never both store one picture. Any failing step rolls back the
    // whole picture and throws with the step's reason.
    int RestoreBild(const TRestoreBild& bild);

    fb::Transaction* TBackup() { return TBackup_.get(); }
    fb::Transaction* TRestore() { return TRestore_.get(); }

private:
    fb::Transaction& Snapshot();
    int VisProId(const TVisProRow& vispro);

    Tdataimages& images_;
    std::unique_ptr<fb::Transaction> TBackup_;
    std::unique_ptr<fb::Transaction> TRestore_;
};

} // namespace orv
