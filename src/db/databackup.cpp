/*
 * Reads an archive row by row for a backup and writes such rows into an archive again for a
 * restore. The reads share one snapshot transaction and fail unless it has been started. Words,
 * categories and keywords are restored in short transactions of their own, and each returns the id
 * that later rows must refer to, so parents and words go first. A picture comes last, because it
 * takes those target ids; all its rows are written in the transaction of the picture store, under
 * a lock held from the duplicate check to the commit.
 */
#include "databackup.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "dataimages.h"
#include "datasuche.h"
#include "rowhelpers.h"

#include <stdexcept>

namespace orv {

namespace {

QString Col(const char* name) { return QString::fromLatin1(name); }

// Text form of every column of the current row, empty for null.
QStringList RowTexts(const fb::Query& q, const QStringList& columns) {
    QStringList fields;
    fields.reserve(columns.size());
    for (const QString& c : columns) fields << (q.IsNull(c) ? QString() : q.Text(c));
    return fields;
}

// Loads the whole result into memory. The fields follow the order of columns, not that of the
// SELECT, and each name in columns must occur in the SELECT.
std::vector<QStringList> ReadAll(fb::Transaction& tr, const QString& sql, const QStringList& columns) {
    fb::Query q(tr, sql);
    q.Execute();
    std::vector<QStringList> rows;
    while (q.Next()) rows.push_back(RowTexts(q, columns));
    return rows;
}

// The ids of the rows a query finds, the preferred id first when it is among them.
int PickRow(fb::Query& q, int preferred) {
    // The caller binds the values first. With rows 4, 9 and 7, a preferred id of 9 gives 9, and a
    // preferred id of 5 gives 4, the first row found. 0 means no row, which the callers take as
    // the sign to insert one.
    q.Execute();
    int first = 0;
    while (q.Next()) {
        const int id = q.Int(Col("ID"));
        if (id == preferred) return id;
        if (first == 0) first = id;
    }
    return first;
}

bool RowExists(fb::Transaction& tr, const QString& table, int id) {
    // A placeholder can stand for a value but not for a table name, so the name goes into the SQL
    // text; callers pass fixed names.
    fb::Query q(tr, QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(table));
    q.Bind(1, id);
    q.Execute();
    return q.Next();
}

// One step of a restored picture through the picture store: its id, or a
// failure that says what could not be stored and why (the store's message:
// for a full disk the system's reason).
template <class F>
int Step(const char* what, F&& body) {
    // body returns an id and may fill in reason. Only a negative id counts as failure; the
    // exception then leaves RestoreBild before its commit, which undoes the steps already done.
    QString reason;
    const int id = body(&reason);
    if (id < 0)
        throw std::runtime_error(QStringLiteral("%1 konnte nicht gespeichert werden: %2 Das Bild wird nicht "
                                                "wiederhergestellt.")
                                     .arg(QString::fromUtf8(what),
                                          reason.isEmpty() ? QStringLiteral("(Einzelheiten im Fehlerprotokoll).")
                                                           : reason)
                                     .toStdString());
    return id;
}

// For references that may be absent: 0 or less is stored as null, so no row points to an id 0.
void BindOrNull(fb::Query& q, int index, int id) {
    if (id > 0)
        q.Bind(index, id);
    else
        q.BindNull(index);
}

// True when a picture with this capture time exists whose original is the
// same: the same stored value, or a link to the same file.
bool HasPicture(fb::Transaction& tr, int zeit, const QString& linkPfad, const QByteArray& original) {
    // The capture time narrows the candidates, so image values are compared only for pictures
    // taken at the same time. The answer holds only while the caller keeps its lock.
    fb::Query q(tr, QStringLiteral("SELECT I.ART, I.BILD, I.PFAD FROM BILDER B JOIN ZEITEN Z ON Z.ID = B.TIMEID "
                                   "JOIN IMAGES I ON I.ID = B.OIMAGEID WHERE Z.ZEIT = ?"));
    q.Bind(1, zeit);
    q.Execute();
    while (q.Next()) {
        const bool link = q.Int(Col("ART")) != 0;
        // Skips rows of the other kind: a stored link is not compared with picture bytes, nor
        // stored bytes with a path.
        if (link != !linkPfad.isEmpty()) continue;
        if (link) {
            QString pfad = q.Text(Col("PFAD"));
            // The same fallback as in ReadImage, so a link whose path stands in BILD is recognised
            // too.
            if (pfad.isEmpty()) pfad = QString::fromUtf8(q.Bytes(Col("BILD")));
            if (pfad == linkPfad) return true;
        } else if (q.Bytes(Col("BILD")) == original) {
            return true;
        }
    }
    return false;
}

} // namespace

// images is kept as a reference and must outlive this object.
Tdatabackup::Tdatabackup(Tdatahaupt& haupt, Tdataimages& images) : images_(images) {
    fb::Database& db = haupt.Connection();
    TBackup_ = std::make_unique<fb::Transaction>(db, fb::Access::ReadOnlySnapshot);
    TRestore_ = std::make_unique<fb::Transaction>(db);
}

Tdatabackup::~Tdatabackup() = default;

// ---- backup ------------------------------------------------------------------

void Tdatabackup::StartSnapshot() {
    // Drops a snapshot still open from an earlier run, so the new one shows the archive as it is
    // now and not as it was then.
    TBackup_->Rollback();
    TBackup_->Start();
}

// The transaction only reads, so a rollback loses nothing.
void Tdatabackup::EndSnapshot() noexcept { TBackup_->Rollback(); }

// The reads of a backup get their transaction here, so one made before StartSnapshot() or after
// EndSnapshot() throws instead of running outside the snapshot.
fb::Transaction& Tdatabackup::Snapshot() {
    if (!TBackup_->Active()) throw std::logic_error("Die Lesetransaktion der Sicherung ist nicht gestartet.");
    return *TBackup_;
}

int Tdatabackup::RowCount(const QString& table) {
    // The name becomes part of the SQL text, so only these exact spellings are accepted; "woerter"
    // in small letters throws.
    static const QStringList allowed = {QStringLiteral("WOERTER"), QStringLiteral("TREE"),
                                        QStringLiteral("SCHLUESSEL"), QStringLiteral("BILDER")};
    if (!allowed.contains(table)) throw std::invalid_argument("RowCount: unbekannte Tabelle");
    fb::Query q(Snapshot(), QStringLiteral("SELECT COUNT(ID) AS ANZAHL FROM %1").arg(table));
    q.Execute();
    return q.Next() ? q.Int(Col("ANZAHL")) : 0;
}

std::vector<QStringList> Tdatabackup::ReadWoerter() {
    // Fixes the position of each field: 0 is ID, 1 is NAME, and 2 to 7 are CRC1 to CRC6.
    const QStringList cols = {Col("ID"),   Col("NAME"), Col("CRC1"), Col("CRC2"),
                              Col("CRC3"), Col("CRC4"), Col("CRC5"), Col("CRC6")};
    return ReadAll(Snapshot(), QStringLiteral("SELECT ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6 FROM WOERTER"),
                   cols);
}

std::vector<QStringList> Tdatabackup::ReadRubriken() {
    // There is no ORDER BY, so a category may come before its parent. Whoever restores the rows
    // has to put parents first, since RestoreRubrik needs the parent's new id.
    return ReadAll(Snapshot(), QStringLiteral("SELECT ID, NAME, PARENDID FROM TREE"),
                   {Col("ID"), Col("NAME"), Col("PARENDID")});
}

std::vector<QStringList> Tdatabackup::ReadSchluessel() {
    return ReadAll(Snapshot(), QStringLiteral("SELECT ID, WORTID, KEYRUBRIKID FROM SCHLUESSEL"),
                   {Col("ID"), Col("WORTID"), Col("KEYRUBRIKID")});
}

// Returns just the ids, so that pictures can be read one at a time with ReadBild. Within the same
// snapshot each id still has its row then.
std::vector<int> Tdatabackup::BilderIds() {
    fb::Query q(Snapshot(), QStringLiteral("SELECT ID FROM BILDER"));
    q.Execute();
    std::vector<int> ids;
    while (q.Next()) ids.push_back(q.Int(Col("ID")));
    return ids;
}

// Reads the BILDER row first and then follows its references. A missing row does not stop the
// reading: the picture is returned with default values in that place, so the caller must look at
// missing even when it gets a result. The image ids are not checked here; ReadImage returns
// nothing for one without a row.
std::optional<TBackupBild> Tdatabackup::ReadBild(int bildId, QString& missing) {
    fb::Transaction& tr = Snapshot();
    // Cleared before the first return, so the text of the previous picture cannot be taken for
    // this one.
    missing.clear();
    TBackupBild b;
    int bildInfoId = 0, texturId = 0, kommentarId = 0, timeId = 0;
    {
        fb::Query q(tr, QStringLiteral("SELECT OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TEXTURID, "
                                       "KOMMENTARID, TIMEID, OPTIMAGEID, FORMAT FROM BILDER WHERE ID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        if (!q.Next()) return std::nullopt;
        b.ID = bildId;
        b.OImageID = q.Int(Col("OIMAGEID"));
        b.HImageID = q.Int(Col("HIMAGEID"));
        b.TImageID = q.Int(Col("TIMAGEID"));
        b.RubrikID = q.Int(Col("RUBRIKID"));
        b.OptImageID = q.Int(Col("OPTIMAGEID"));
        b.Format = q.IsNull(Col("FORMAT")) ? 0 : q.Int(Col("FORMAT"));
        bildInfoId = q.Int(Col("BILDINFOID"));
        // A null reference becomes 0, and the steps below skip their query for it.
        texturId = q.IsNull(Col("TEXTURID")) ? 0 : q.Int(Col("TEXTURID"));
        kommentarId = q.IsNull(Col("KOMMENTARID")) ? 0 : q.Int(Col("KOMMENTARID"));
        timeId = q.Int(Col("TIMEID"));
    }
    QStringList gaps;
    if (!ReadBildInfo(tr, bildInfoId, b.Info)) gaps << QStringLiteral("Bildinformation");
    if (texturId > 0) {
        fb::Query q(tr, QStringLiteral("SELECT * FROM TEXTUR WHERE ID = ?"));
        q.Bind(1, texturId);
        q.Execute();
        if (q.Next()) {
            TTextureVector v{};
            // Column numbers start at 1 and have two digits: k = 0 reads TEX01 and k = 31 reads
            // TEX32.
            for (int k = 0; k < 32; ++k) v[k] = q.Int(QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0')));
            b.Textur = v;
        }
    }
    if (kommentarId > 0) {
        fb::Query q(tr, QStringLiteral("SELECT TEXT FROM KOMMENTARE WHERE ID = ?"));
        q.Bind(1, kommentarId);
        q.Execute();
        if (q.Next()) {
            // Tells a comment row with empty text from a picture without a comment; Kommentar is
            // empty in both cases.
            b.HasKommentar = true;
            b.Kommentar = q.Text(Col("TEXT"));
        } else {
            gaps << QStringLiteral("Kommentar");
        }
    }
    {
        fb::Query q(tr, QStringLiteral("SELECT COUNT(ID) AS ANZAHL FROM FAVORIT WHERE BILDID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        // Several FAVORIT rows for one picture still make one favourite.
        b.Favorit = q.Next() && q.Int(Col("ANZAHL")) > 0;
    }
    {
        fb::Query q(tr, QStringLiteral("SELECT ZEIT FROM ZEITEN WHERE ID = ?"));
        q.Bind(1, timeId);
        q.Execute();
        // A missing row and a null time are both reported as a gap, and Zeit stays 0.
        if (q.Next() && !q.IsNull(Col("ZEIT")))
            b.Zeit = q.Int(Col("ZEIT"));
        else
            gaps << QStringLiteral("Aufnahmezeit");
    }
    // Checks only that the program exists; its name and text are read with ReadVisPro.
    if (b.OptImageID > 0 && !RowExists(tr, QStringLiteral("VISPRO"), b.OptImageID))
        gaps << QStringLiteral("visuelles Programm");
    {
        fb::Query q(tr, QStringLiteral("SELECT SCHLUESSELID FROM BILDSCHLUESSEL WHERE BILDID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        while (q.Next()) b.Schluessel.push_back(q.Int(Col("SCHLUESSELID")));
    }
    // Example: without picture information and capture time the text is "fehlende Zeilen:
    // Bildinformation, Aufnahmezeit".
    if (!gaps.isEmpty())
        missing = QStringLiteral("fehlende Zeilen: %1").arg(gaps.join(QStringLiteral(", ")));
    return b;
}

std::optional<TBackupImage> Tdatabackup::ReadImage(int imageId) {
    fb::Query q(Snapshot(), QStringLiteral("SELECT BILD, ART, PFAD FROM IMAGES WHERE ID = ?"));
    q.Bind(1, imageId);
    q.Execute();
    if (!q.Next()) return std::nullopt;
    TBackupImage img;
    img.Art = q.Int(Col("ART"));
    img.Bild = q.Bytes(Col("BILD"));
    if (img.Art != 0) {
        img.Pfad = q.Text(Col("PFAD"));
        if (img.Pfad.isEmpty()) img.Pfad = QString::fromUtf8(img.Bild);
        // For a link, BILD can hold the path; it is emptied so that it is not taken for picture
        // bytes.
        img.Bild.clear();
    }
    return img;
}

std::optional<TVisProRow> Tdatabackup::ReadVisPro(int visProId) {
    fb::Query q(Snapshot(), QStringLiteral("SELECT NAME, PROGRAMM FROM VISPRO WHERE ID = ?"));
    q.Bind(1, visProId);
    q.Execute();
    if (!q.Next()) return std::nullopt;
    return TVisProRow{q.Text(Col("NAME")), q.Text(Col("PROGRAMM"))};
}

// ---- restore -----------------------------------------------------------------

int Tdatabackup::RestoreWort(int backupId, const QString& name, const std::array<int, 6>& crc, bool overwrite) {
    fb::Transaction& tr = *TRestore_;
    // The lock is held from the search to the commit, so two writers that take it cannot both find
    // nothing and insert the same word twice.
    rows::StartLocked(tr, {rows::Lock::Keywords});
    fb::WriteScope ws(tr);
    // Name and checksums have the positions 1 to 7 in all three statements below; only the UPDATE
    // has an eighth, the id.
    const auto bindValues = [&](fb::Query& q) {
        q.Bind(1, name);
        for (int k = 0; k < 6; ++k) q.Bind(2 + k, crc[k]);
    };
    int id = 0;
    // Overwriting needs a row with the backup id. If there is none, the word is matched by content
    // as without overwrite, and an inserted row gets a new id, so the caller must go on with the
    // returned id and not with backupId.
    if (overwrite && RowExists(tr, QStringLiteral("WOERTER"), backupId)) {
        fb::Query up(tr, QStringLiteral("UPDATE WOERTER SET NAME = ?, CRC1 = ?, CRC2 = ?, CRC3 = ?, CRC4 = ?, "
                                        "CRC5 = ?, CRC6 = ? WHERE ID = ?"));
        bindValues(up);
        up.Bind(8, backupId);
        up.Execute();
        id = backupId;
    } else {
        fb::Query find(tr, QStringLiteral("SELECT ID FROM WOERTER WHERE NAME = ? AND CRC1 = ? AND CRC2 = ? AND "
                                          "CRC3 = ? AND CRC4 = ? AND CRC5 = ? AND CRC6 = ?"));
        bindValues(find);
        // All seven values must be equal. A row with a null among them is not found, because = is
        // not true for null in SQL.
        id = PickRow(find, backupId);
        if (id == 0) {
            fb::Query ins(
                tr, QStringLiteral(
                        "INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (?, ?, ?, ?, ?, ?, ?) "
                        "RETURNING ID"));
            bindValues(ins);
            id = ins.ExecuteReturningId();
        }
    }
    ws.Commit();
    return id;
}

// parentId is an id of the target archive, so the parent has to be restored before its children.
int Tdatabackup::RestoreRubrik(int backupId, const QString& name, int parentId, bool overwrite) {
    fb::Transaction& tr = *TRestore_;
    rows::StartLocked(tr, {rows::Lock::Categories});
    fb::WriteScope ws(tr);
    int id = 0;
    if (overwrite && RowExists(tr, QStringLiteral("TREE"), backupId)) {
        fb::Query up(tr, QStringLiteral("UPDATE TREE SET NAME = ?, PARENDID = ? WHERE ID = ?"));
        up.Bind(1, name).Bind(2, parentId).Bind(3, backupId);
        up.Execute();
        id = backupId;
    } else {
        // COALESCE lets a top category match whether its parent is stored as null or as 0.
        fb::Query find(tr, QStringLiteral("SELECT ID FROM TREE WHERE NAME = ? AND COALESCE(PARENDID, 0) = ?"));
        find.Bind(1, name).Bind(2, parentId);
        id = PickRow(find, backupId);
        if (id == 0) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID"));
            ins.Bind(1, name).Bind(2, parentId);
            id = ins.ExecuteReturningId();
        }
    }
    ws.Commit();
    return id;
}

// Both wortId and parentId are ids of the target archive, so the word and the parent keyword must
// have been restored before.
int Tdatabackup::RestoreSchluessel(int backupId, int wortId, int parentId, bool overwrite) {
    fb::Transaction& tr = *TRestore_;
    rows::StartLocked(tr, {rows::Lock::Keywords});
    fb::WriteScope ws(tr);
    int id = 0;
    if (overwrite && RowExists(tr, QStringLiteral("SCHLUESSEL"), backupId)) {
        fb::Query up(tr, QStringLiteral("UPDATE SCHLUESSEL SET WORTID = ?, KEYRUBRIKID = ? WHERE ID = ?"));
        up.Bind(1, wortId);
        BindOrNull(up, 2, parentId);
        up.Bind(3, backupId);
        up.Execute();
        id = backupId;
    } else {
        fb::Query find(tr, QStringLiteral(
                               "SELECT ID FROM SCHLUESSEL WHERE WORTID = ? AND COALESCE(KEYRUBRIKID, 0) = ?"));
        // A negative parent is searched as 0 because BindOrNull stores it as null. Searching for
        // -1 would find nothing, and each further restore would add the keyword again.
        find.Bind(1, wortId).Bind(2, parentId > 0 ? parentId : 0);
        id = PickRow(find, backupId);
        if (id == 0) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO SCHLUESSEL (WORTID, KEYRUBRIKID) VALUES (?, ?) RETURNING ID"));
            ins.Bind(1, wortId);
            BindOrNull(ins, 2, parentId);
            id = ins.ExecuteReturningId();
        }
    }
    ws.Commit();
    return id;
}

int Tdatabackup::VisProId(const TVisProRow& vispro) {
    // In the picture's transaction, which holds the lock of the programs.
    fb::Transaction& tr = images_.Store().TInsert();
    // The same program under the same name is reused; a different program
    // never takes over a name in use.
    fb::Query find(tr, QStringLiteral("SELECT ID, PROGRAMM FROM VISPRO WHERE NAME = ? ORDER BY ID"));
    QString name = vispro.Name.isEmpty() ? QStringLiteral("Programm") : vispro.Name;
    // If "Filter" is taken by another program, "Filter (2)" is tried next, then "Filter (3)". The
    // loop ends at the first name that holds this same program, whose id is returned, or at the
    // first free name.
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n);
        find.Bind(1, candidate);
        find.Execute();
        bool taken = false;
        // A name may stand in several rows, so all of them are compared before the name counts as
        // taken.
        while (find.Next()) {
            if (find.Text(Col("PROGRAMM")) == vispro.Programm) return find.Int(Col("ID"));
            taken = true;
        }
        if (!taken) {
            name = candidate;
            break;
        }
    }
    // A new program belongs to the picture's transaction: if a later step fails, it is rolled back
    // together with the picture.
    fb::Query ins(tr, QStringLiteral("INSERT INTO VISPRO (NAME, PROGRAMM) VALUES (?, ?) RETURNING ID"));
    ins.Bind(1, name).Bind(2, vispro.Programm);
    return ins.ExecuteReturningId();
}

// The order follows the references: images, information, time and date nodes come first because
// the BILDER row needs their ids; favourite and keyword links come after it because they need the
// id of the picture.
int Tdatabackup::RestoreBild(const TRestoreBild& b) {
    TdataImageStore& store = images_.Store();
    fb::Transaction& tr = store.TInsert();
    // With a program the programs' lock as well: VisProId finds or makes it
    // in this transaction.
    if (b.VisPro)
        rows::StartLocked(tr, {rows::Lock::RestoredPictures, rows::Lock::Programs});
    else
        rows::StartLocked(tr, {rows::Lock::RestoredPictures});
    fb::WriteScope ws(tr); // rolled back unless every step went through
    // Leaves without a commit; nothing has been written up to here.
    if (HasPicture(tr, b.Zeit, b.LinkPfad, b.Original)) return 0;
    const auto image = [&](const char* what, const QByteArray& bild) {
        return Step(what, [&](QString* r) { return store.AddOrgImageBytes(bild, r); });
    };
    const int o = b.LinkPfad.isEmpty() ? image("Das Originalbild", b.Original)
                                       : Step("Der Verweis auf das Originalbild",
                                              [&](QString* r) { return store.AddOrgImageLink(b.LinkPfad, r); });
    // Without a preview or thumbnail of its own the picture refers to the original: if that got id
    // 50 and both are empty, all three image columns hold 50.
    const int h = b.Vorschau.isEmpty() ? o : image("Die Vorschau", b.Vorschau);
    const int t = b.Thumb.isEmpty() ? o : image("Das Thumbnail", b.Thumb);
    const int info = Step("Die Bildinformation", [&](QString* r) { return store.AddBildInfo(b.Info, r); });
    fb::Query zeit(tr, QStringLiteral("INSERT INTO ZEITEN (ZEIT) VALUES (?) RETURNING ID"));
    zeit.Bind(1, b.Zeit);
    const int z = zeit.ExecuteReturningId();
    // 0 stands for no texture and becomes null in the BILDER row, as do k and v below.
    const int x = b.Textur ? Step("Der Texturvektor", [&](QString* r) { return store.AddTextur(*b.Textur, r); }) : 0;
    const QDateTime when = ZeitToDateTime(b.Zeit);
    // The month node needs the id of the year node and the day node that of the month, so these
    // three steps cannot change places.
    const int j = Step("Der Jahresknoten", [&](QString* r) { return store.AddJahrNode(when, r); });
    const int m = Step("Der Monatsknoten", [&](QString* r) { return store.AddMonatNode(j, when, r); });
    const int d = Step("Der Tagesknoten", [&](QString* r) { return store.AddTagNode(m, when, r); });
    int k = 0;
    if (!b.Kommentar.isEmpty()) {
        fb::Query ins(tr, QStringLiteral("INSERT INTO KOMMENTARE (TEXT) VALUES (?) RETURNING ID"));
        ins.Bind(1, b.Kommentar);
        k = ins.ExecuteReturningId();
    }
    // VisProId relies on the lock of the programs, which was taken at the start only because
    // b.VisPro is set.
    const int v = b.VisPro ? VisProId(*b.VisPro) : 0;

    fb::Query ins(tr, QStringLiteral(
                          "INSERT INTO BILDER (OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, BACKUP, "
                          "JAHRID, MONATID, TAGID, TEXTURID, KOMMENTARID, OPTIMAGEID, FORMAT) "
                          "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
    // BACKUP is the constant 1 in the statement and takes no parameter, so from there on the
    // numbers run one behind the columns: JAHRID is the eighth column but parameter 7, and FORMAT
    // is the fourteenth but parameter 13.
    ins.Bind(1, o).Bind(2, h).Bind(3, t).Bind(4, b.RubrikID).Bind(5, info).Bind(6, z);
    ins.Bind(7, j).Bind(8, m).Bind(9, d);
    BindOrNull(ins, 10, x);
    BindOrNull(ins, 11, k);
    BindOrNull(ins, 12, v);
    ins.Bind(13, b.Format);
    const int id = ins.ExecuteReturningId();
    if (b.Favorit) {
        fb::Query fav(tr, QStringLiteral("INSERT INTO FAVORIT (BILDID) VALUES (?)"));
        fav.Bind(1, id);
        fav.Execute();
    }
    if (!b.Schluessel.empty()) {
        fb::Query link(tr, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (?, ?)"));
        for (int s : b.Schluessel) {
            // An id of 0 or less refers to no keyword; it is left out and the other links are
            // still written.
            if (s <= 0) continue;
            link.Bind(1, id).Bind(2, s);
            link.Execute();
        }
    }
    ws.Commit();
    return id;
}

} // namespace orv
