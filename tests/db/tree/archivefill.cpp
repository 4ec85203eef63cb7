/*
 * Fills an archive's tables for tests and reads counts and tree texts back. The writing methods
 * each open a transaction with a write scope and commit it themselves. AddPicture therefore calls
 * NodeFor and Images, which do the same, before it opens its own transaction for the remaining
 * rows. Insert binds the values and returns the new ID, which later statements use as a foreign
 * key, so referenced rows are written before the rows that point to them.
 */
#include "archivefill.h"

using orv::fb::Query;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace orvtest {

namespace {

// The table name goes into the SQL text because a parameter cannot stand for an identifier;
// Category and DateNode pass fixed names. A positive id is stored as given, otherwise the database
// chooses it and RETURNING hands it back.
int InsertNamed(orv::fb::Database& db, const QString& table, const QString& name, int parent, int id) {
    Transaction tr(db);
    WriteScope ws(tr);
    if (id > 0) {
        Query q(tr, QStringLiteral("INSERT INTO %1 (ID, NAME, PARENDID) VALUES (?, ?, ?)").arg(table));
        q.Bind(1, id).Bind(2, name).Bind(3, parent).Execute();
    } else {
        Query q(tr, QStringLiteral("INSERT INTO %1 (NAME, PARENDID) VALUES (?, ?) RETURNING ID").arg(table));
        id = q.Bind(1, name).Bind(2, parent).ExecuteReturningId();
    }
    ws.Commit();
    return id;
}

// Runs an INSERT ... RETURNING ID with the values bound in order.
int Insert(Transaction& tr, const QString& sql, std::initializer_list<QVariant> values) {
    Query q(tr, sql);
    int n = 1;
    for (const QVariant& v : values) {
        // An empty QVariant becomes NULL. Just int and QByteArray keep their type; anything else,
        // a long long too, is bound as text.
        if (v.isNull()) q.BindNull(n++);
        else if (v.typeId() == QMetaType::Int) q.Bind(n++, v.toInt());
        else if (v.typeId() == QMetaType::QByteArray) q.BindBytes(n++, v.toByteArray());
        else q.Bind(n++, v.toString());
    }
    return q.ExecuteReturningId();
}

} // namespace

int ArchiveFill::Category(const QString& name, int parent, int id) { return InsertNamed(db_, "TREE", name, parent, id); }

int ArchiveFill::DateNode(const QString& name, int parent, int id) { return InsertNamed(db_, "ZTREE", name, parent, id); }

int ArchiveFill::Keyword(const QString& word, std::optional<int> parent, int id) {
    Transaction tr(db_);
    WriteScope ws(tr);
    // The word row comes first because SCHLUESSEL refers to its ID; both rows are committed
    // together. Words are not looked up, so each call makes a new one.
    const int wort = Insert(tr, "INSERT INTO WOERTER (NAME) VALUES (?) RETURNING ID", {word});
    // No parent is stored as NULL, not as 0.
    const QVariant p = parent ? QVariant(*parent) : QVariant();
    if (id > 0) {
        Insert(tr, "INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (?, ?, ?) RETURNING ID", {id, wort, p});
    } else {
        id = Insert(tr, "INSERT INTO SCHLUESSEL (WORTID, KEYRUBRIKID) VALUES (?, ?) RETURNING ID", {wort, p});
    }
    ws.Commit();
    return id;
}

// Looks the node up by name alone; parent counts only when the node is made. That is enough for
// AddPicture, whose names carry the year: "2004", "03.2004", "17.03.2004".
int ArchiveFill::NodeFor(const QString& name, int parent) {
    {
        // The block ends the read transaction before DateNode opens its own.
        Transaction tr(db_);
        orv::fb::ReadScope rs(tr);
        Query q(tr, "SELECT ID FROM ZTREE WHERE NAME = ?");
        q.Bind(1, name).Execute();
        if (q.Next()) return q.Int("ID");
    }
    return DateNode(name, parent);
}

// The data is a run of 'x', so its length is all that tests can rely on.
int ArchiveFill::Images(int bytes) {
    Transaction tr(db_);
    WriteScope ws(tr);
    const int id =
        Insert(tr, "INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 0, '') RETURNING ID", {QByteArray(bytes, 'x')});
    ws.Commit();
    return id;
}

int ArchiveFill::AddPicture(const Picture& p) {
    const QString day = p.Zeit.date().toString("dd.MM.yyyy");
    // Year, month, day in this order, as each node is the parent of the next.
    const int jahr = NodeFor(day.right(4), 0);
    const int monat = NodeFor(day.right(7), jahr);
    const int tag = NodeFor(day, monat);
    const int o = Images(p.OriginalBytes);
    // Without a length of its own, the preview or thumbnail shares the original's row.
    const int h = p.PreviewBytes > 0 ? Images(p.PreviewBytes) : o;
    const int t = p.ThumbBytes > 0 ? Images(p.ThumbBytes) : o;

    Transaction tr(db_);
    WriteScope ws(tr);
    // A name is stored once.
    const int autor = Insert(tr, "UPDATE OR INSERT INTO AUTOR (AUTHOR) VALUES (?) MATCHING (AUTHOR) RETURNING ID",
                             {p.Autor});
    const int info = Insert(tr, "INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, AUTHORID) VALUES (?, ?, ?, ?) RETURNING ID",
                            {p.Breite, p.Hoehe, p.Titel, autor});
    // Two-second steps since 30 December 1899, 43200 to a day. 17.03.2004 14:30:10 is 38063 days
    // and 26105 steps, giving 1644347705. An odd second is rounded down. The result fits an int
    // for dates before February 2036.
    const long long zeit =
        QDate(1899, 12, 30).daysTo(p.Zeit.date()) * 43200 + p.Zeit.time().msecsSinceStartOfDay() / 2000;
    const int zeitId = Insert(tr, "INSERT INTO ZEITEN (ZEIT) VALUES (?) RETURNING ID", {static_cast<int>(zeit)});
    const int textur = Insert(tr, "INSERT INTO TEXTUR (TEX01) VALUES (0) RETURNING ID", {});
    // BILDER comes last because it holds the IDs of the rows above. OPTIMAGEID is a plain 1 or
    // NULL, not the ID of a row made here.
    const int bild = Insert(tr,
                            "INSERT INTO BILDER (OIMAGEID, HIMAGEID, TIMAGEID, OPTIMAGEID, RUBRIKID, BILDINFOID, "
                            "TIMEID, BACKUP, JAHRID, MONATID, TAGID, TEXTURID) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?) RETURNING ID",
                            {o, h, t, p.Optimised ? QVariant(1) : QVariant(), p.Rubrik, info, zeitId, jahr, monat, tag,
                             textur});
    ws.Commit();
    return bild;
}

void ArchiveFill::Favourite(int bildId) {
    Transaction tr(db_);
    WriteScope ws(tr);
    // RETURNING stays although the ID is dropped, since Insert reads one back.
    Insert(tr, "INSERT INTO FAVORIT (BILDID) VALUES (?) RETURNING ID", {bildId});
    ws.Commit();
}

void ArchiveFill::Link(int bildId, int schluesselId) {
    Transaction tr(db_);
    WriteScope ws(tr);
    Insert(tr, "INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (?, ?) RETURNING ID", {bildId, schluesselId});
    ws.Commit();
}

int ArchiveFill::Count(const QString& sql) {
    Transaction tr(db_);
    orv::fb::ReadScope rs(tr);
    Query q(tr, sql);
    q.Execute();
    // Int takes a column name, so the query is asked for it; an unnamed COUNT(*) works too.
    return q.Next() ? q.Int(q.ColumnName(0)) : -1;
}

void ArchiveFill::Exec(const QString& sql) {
    Transaction tr(db_);
    WriteScope ws(tr);
    orv::fb::ExecuteSql(tr, sql);
    ws.Commit();
}

// Depth first: a node's line, then its children one level deeper, so the text shows both order and
// nesting.
QString Dump(const std::vector<orv::TreeNode>& nodes, int level) {
    QString s;
    for (const orv::TreeNode& n : nodes) {
        s += QString(level * 2, ' ') + QStringLiteral("%1|%2|%3\n").arg(n.Text).arg(n.Data.Code).arg(n.ImageIndex);
        s += Dump(n.Children, level + 1);
    }
    return s;
}

QStringList Texts(const std::vector<orv::TreeNode>& nodes) {
    QStringList t;
    for (const orv::TreeNode& n : nodes) t << n.Text;
    return t;
}

} // namespace orvtest
