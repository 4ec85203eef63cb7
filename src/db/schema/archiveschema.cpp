#include "archiveschema.h"

#include "app/failure.h"
#include "db/firebird/fbdatabase.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace orv {

namespace {

// Table and the generator that numbers its rows.
struct Numbered {
    const char* Table;
    // Cannot be derived from the table name: ZEITEN is numbered by GEN_TIME.
    const char* Generator;
};

// A new table needs an entry here as well as its CREATE TABLE statement: without the entry it gets
// no generator and no trigger, and RequireArchiveSchema does not notice its absence. An entry
// without the table makes its CREATE TRIGGER fail.
constexpr Numbered kNumbered[] = {
    {"BILDER", "GEN_BILDER"},         {"IMAGES", "GEN_IMAGES"},
    {"BILDINFO", "GEN_BILDINFO"},     {"AUTOR", "GEN_AUTOR"},
    {"HERSTELLER", "GEN_HERSTELLER"}, {"KAMERA", "GEN_KAMERA"},
    {"ZEITEN", "GEN_TIME"},           {"ZTREE", "GEN_ZTREE"},
    {"TREE", "GEN_TREE"},             {"WOERTER", "GEN_WOERTER"},
    {"SCHLUESSEL", "GEN_SCHLUESSEL"}, {"BILDSCHLUESSEL", "GEN_BILDSCHLUESSEL"},
    {"KOMMENTARE", "GEN_KOMMENTARE"}, {"FAVORIT", "GEN_FAVORIT"},
    {"TEXTUR", "GEN_TEXTUR"},         {"VISPRO", "GEN_VISPRO"},
};

// One row for each kind of find-or-create step, which the writers lock in
// turn (rows::StartLocked); it holds no data. Not among ArchiveTables():
// archives made before it get it from UpdateArchiveSchema.
const QString kLockTable = QStringLiteral("CREATE TABLE SPERREN (ID INTEGER NOT NULL PRIMARY KEY)");

// The rows that the picture store finds by these keys and makes when they
// are missing, inside the picture's transaction: the key makes a second
// writer's insert of the same row fail (after waiting for the first one's
// commit), and that writer then takes the first one's row.
struct UniqueKey {
    const char* Index;
    const char* Table;
    const char* Columns;
};

constexpr UniqueKey kUniqueKeys[] = {
    {"UX_ZTREE", "ZTREE", "NAME, PARENDID"},
    {"UX_AUTOR", "AUTOR", "AUTHOR"},
    {"UX_HERSTELLER", "HERSTELLER", "HERSTELLER"},
    {"UX_KAMERA", "KAMERA", "KAMERA"},
};

// Tables whose changes the copies kept in memory must notice, with the areas
// (ChangeArea) each belongs to: the search's list data and the compared
// texture values.
struct Watched {
    const char* Table;
    std::initializer_list<ChangeArea> Areas;
};

const Watched kWatched[] = {
    {"BILDER", {ChangeArea::Liste, ChangeArea::Texturen}},
    {"BILDINFO", {ChangeArea::Liste}},
    {"ZEITEN", {ChangeArea::Liste}},
    {"AUTOR", {ChangeArea::Liste}},
    {"TEXTUR", {ChangeArea::Texturen}},
};

// One row per area and transaction that changed it (TA, the transaction's
// number; a double in dialect 1, which has no 64-bit integer), or a row that
// several such rows were folded into; ANZAHL is how many.
const QString kChangeTable = QStringLiteral(
    "CREATE TABLE AENDERUNGEN (BEREICH INTEGER NOT NULL, TA DOUBLE PRECISION NOT NULL, ANZAHL INTEGER NOT NULL, "
    "PRIMARY KEY (BEREICH, TA))");

QString ChangeTriggerName(const Watched& w) { return QStringLiteral("%1_AEND").arg(QLatin1String(w.Table)); }

// After every row written or deleted: the transaction's row of each area,
// unless it has one already. The look-up is by the transaction's own key, so
// writers never touch each other's rows and never wait for one another; a
// change undone to a savepoint takes its row along.
QString ChangeTriggerStatement(const Watched& w) {
    QString body;
    for (const ChangeArea a : w.Areas)
        body += QStringLiteral("IF (NOT EXISTS (SELECT 1 FROM AENDERUNGEN WHERE BEREICH = %1 AND TA = CURRENT_TRANSACTION)) "
                               "THEN INSERT INTO AENDERUNGEN (BEREICH, TA, ANZAHL) VALUES (%1, CURRENT_TRANSACTION, 1); ")
                    .arg(static_cast<int>(a));
    return QStringLiteral("CREATE TRIGGER %1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10 AS BEGIN %3END")
        .arg(ChangeTriggerName(w), QLatin1String(w.Table), body);
}

// Indexes that archives of earlier versions lack; UpdateArchiveSchema adds
// them. BILDER.BILDINFOID: the first search of a new process reaches the
// pictures of its matching titles through it instead of reading all of BILDER.
constexpr const char* kAddedIndexes[][2] = {{"BILDER", "BILDINFOID"}};

QString IndexName(const char* table, const char* column) {
    return QStringLiteral("IX_%1_%2").arg(QLatin1String(table), QLatin1String(column));
}

QString IndexStatement(const char* table, const char* column) {
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(IndexName(table, column), QLatin1String(table), QLatin1String(column));
}

QString UniqueKeyStatement(const UniqueKey& k) {
    return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
        .arg(QLatin1String(k.Index), QLatin1String(k.Table), QLatin1String(k.Columns));
}

// Texts that are looked up by equality are indexed VARCHARs (1000 characters
// of UTF8 still fit an index key on 16 KB pages); titles must also take part
// in DISTINCT result lists, so they stay VARCHAR; free texts without a length
// limit (comments, program texts) are text blobs.
QString TexturColumns() {
    QStringList cols;
    // Two digits with a leading zero, TEX01 to TEX32, the same names that rows::TexColumn builds.
    for (int i = 1; i <= 32; ++i) cols << QStringLiteral("TEX%1 INTEGER").arg(i, 2, 10, QLatin1Char('0'));
    return cols.join(QStringLiteral(", "));
}

QStringList BuildStatements() {
    QStringList s;
    for (const Numbered& n : kNumbered) s << QStringLiteral("CREATE GENERATOR %1").arg(QLatin1String(n.Generator));

    s << QStringLiteral(
        "CREATE TABLE BILDER (ID INTEGER NOT NULL PRIMARY KEY, OIMAGEID INTEGER, HIMAGEID INTEGER, "
        "TIMAGEID INTEGER, OPTIMAGEID INTEGER, RUBRIKID INTEGER, BILDINFOID INTEGER, TIMEID INTEGER, "
        "BACKUP INTEGER, JAHRID INTEGER, MONATID INTEGER, TAGID INTEGER, TEXTURID INTEGER, "
        "KOMMENTARID INTEGER, FORMAT INTEGER)");
    s << QStringLiteral(
        "CREATE TABLE IMAGES (ID INTEGER NOT NULL PRIMARY KEY, BILD BLOB SUB_TYPE 0 SEGMENT SIZE 16384, "
        "ART INTEGER, PFAD VARCHAR(1024), INHALT VARCHAR(64))");
    s << QStringLiteral(
        "CREATE TABLE BILDINFO (ID INTEGER NOT NULL PRIMARY KEY, BREITE INTEGER, HOEHE INTEGER, "
        "TITEL VARCHAR(2000), HDPI INTEGER, VDPI INTEGER, BITTIEFE INTEGER, BLENDE INTEGER, "
        "ABSTAND DOUBLE PRECISION, BLITZ INTEGER, BRENNWEITE INTEGER, BZEIT DOUBLE PRECISION, "
        "MESSMODUS INTEGER, WHITEPOINT DOUBLE PRECISION, EXPOSUREPROGRAM INTEGER, ISOSPEED INTEGER, "
        "LIGHTSOURCE INTEGER, FLASHENERGY DOUBLE PRECISION, AUTHORID INTEGER, HERSTELLERID INTEGER, "
        "KAMERAID INTEGER, QUALITAET INTEGER, STATUS INTEGER)");
    s << QStringLiteral("CREATE TABLE AUTOR (ID INTEGER NOT NULL PRIMARY KEY, AUTHOR VARCHAR(1000))");
    s << QStringLiteral("CREATE TABLE HERSTELLER (ID INTEGER NOT NULL PRIMARY KEY, HERSTELLER VARCHAR(1000))");
    s << QStringLiteral("CREATE TABLE KAMERA (ID INTEGER NOT NULL PRIMARY KEY, KAMERA VARCHAR(1000))");
    s << QStringLiteral("CREATE TABLE ZEITEN (ID INTEGER NOT NULL PRIMARY KEY, ZEIT INTEGER)");
    s << QStringLiteral("CREATE TABLE ZTREE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PARENDID INTEGER)");
    s << QStringLiteral("CREATE TABLE TREE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(1000), PARENDID INTEGER)");
    s << QStringLiteral(
        "CREATE TABLE WOERTER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(1000), CRC1 INTEGER, "
        "CRC2 INTEGER, CRC3 INTEGER, CRC4 INTEGER, CRC5 INTEGER, CRC6 INTEGER)");
    s << QStringLiteral(
        "CREATE TABLE SCHLUESSEL (ID INTEGER NOT NULL PRIMARY KEY, WORTID INTEGER, KEYRUBRIKID INTEGER)");
    s << QStringLiteral(
        "CREATE TABLE BILDSCHLUESSEL (ID INTEGER NOT NULL PRIMARY KEY, BILDID INTEGER, SCHLUESSELID INTEGER)");
    s << QStringLiteral("CREATE TABLE KOMMENTARE (ID INTEGER NOT NULL PRIMARY KEY, TEXT BLOB SUB_TYPE TEXT)");
    s << QStringLiteral("CREATE TABLE FAVORIT (ID INTEGER NOT NULL PRIMARY KEY, BILDID INTEGER)");
    s << QStringLiteral("CREATE TABLE TEXTUR (ID INTEGER NOT NULL PRIMARY KEY, %1)").arg(TexturColumns());
    s << QStringLiteral(
        "CREATE TABLE VISPRO (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(1000), PROGRAMM BLOB SUB_TYPE TEXT)");
    s << kLockTable;
    s << kChangeTable;

    // New rows take their ID from the table's generator; a row written with
    // an explicit ID (a restore) keeps it.
    for (const Numbered& n : kNumbered)
        s << QStringLiteral("CREATE TRIGGER %1_BI FOR %1 ACTIVE BEFORE INSERT POSITION 0 AS "
                            "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(%2, 1); END")
                 .arg(QLatin1String(n.Table), QLatin1String(n.Generator));
    for (const Watched& w : kWatched) s << ChangeTriggerStatement(w);

    const char* indexes[][2] = {
        {"BILDER", "RUBRIKID"},           {"BILDER", "JAHRID"},          {"BILDER", "MONATID"},
        {"BILDER", "TAGID"},              {"BILDER", "OPTIMAGEID"},      {"BILDSCHLUESSEL", "BILDID"},
        {"BILDSCHLUESSEL", "SCHLUESSELID"}, {"FAVORIT", "BILDID"},       {"ZTREE", "PARENDID"},
        {"TREE", "PARENDID"},             {"TREE", "NAME"},
        {"WOERTER", "NAME"},              {"WOERTER", "CRC1"},           {"WOERTER", "CRC2"},
        {"WOERTER", "CRC3"},              {"WOERTER", "CRC4"},           {"WOERTER", "CRC5"},
        {"WOERTER", "CRC6"},              {"SCHLUESSEL", "WORTID"},      {"SCHLUESSEL", "KEYRUBRIKID"},
        {"BILDINFO", "AUTHORID"},         {"BILDINFO", "HERSTELLERID"},  {"BILDINFO", "KAMERAID"},
        {"VISPRO", "NAME"},                {"IMAGES", "INHALT"},
    };
    for (const auto& ix : indexes) s << IndexStatement(ix[0], ix[1]);
    for (const auto& ix : kAddedIndexes) s << IndexStatement(ix[0], ix[1]);
    // The search compares upper-cased words.
    s << QStringLiteral("CREATE INDEX IX_WOERTER_UNAME ON WOERTER COMPUTED BY (UPPER(NAME))");
    for (const UniqueKey& k : kUniqueKeys) s << UniqueKeyStatement(k);
    return s;
}

} // namespace

const QStringList& ArchiveSchemaStatements() {
    // Built on the first call and kept until the program ends, so the returned reference and
    // iterators into the list stay valid.
    static const QStringList statements = BuildStatements();
    return statements;
}

const QStringList& ArchiveTables() {
    static const QStringList tables = [] {
        QStringList t;
        for (const Numbered& n : kNumbered) t << QLatin1String(n.Table);
        return t;
    }();
    return tables;
}

const QStringList& ArchiveGenerators() {
    static const QStringList gens = [] {
        QStringList g;
        for (const Numbered& n : kNumbered) g << QLatin1String(n.Generator);
        return g;
    }();
    return gens;
}

void CreateArchiveSchema(fb::Database& db) {
    fb::Transaction tr(db);
    // Generators and tables first, then the triggers and indexes that refer
    // to them: each group is one transaction.
    const QStringList& all = ArchiveSchemaStatements();
    // The first trigger marks the border: the 16 generators and 16 tables lie before it, the
    // triggers and indexes from it on. With no trigger in the list, the first group would hold
    // everything and the second would be empty.
    const auto firstDependent = std::find_if(all.cbegin(), all.cend(), [](const QString& s) {
        return s.startsWith(QLatin1String("CREATE TRIGGER"));
    });
    for (const auto& [from, to] : {std::pair{all.cbegin(), firstDependent}, std::pair{firstDependent, all.cend()}}) {
        // One scope for each group, so the tables are committed before a trigger or index names
        // them. If the second group fails, the first stays committed; CreateArchive then drops the
        // whole database.
        fb::WriteScope ws(tr);
        for (auto it = from; it != to; ++it) fb::ExecuteSql(tr, *it);
        ws.Commit();
    }
}

ArchiveCatalog ReadArchiveCatalog(fb::Database& db) {
    ArchiveCatalog c;
    fb::Transaction tr(db, fb::Access::ReadOnlyCommitted);
    fb::ReadScope rs(tr);
    // One statement for every name the opening looks at: each look-up of its
    // own (a transaction and a prepared statement) cost about 0.3 ms.
    fb::Query q(tr, QStringLiteral(
                        "SELECT 'R' AS K, RDB$RELATION_NAME AS N FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                        "UNION ALL SELECT 'I', RDB$INDEX_NAME FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "UNION ALL SELECT 'T', RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "UNION ALL SELECT 'F', RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                        "WHERE RDB$RELATION_NAME = 'IMAGES' AND RDB$FIELD_NAME = 'INHALT'"));
    q.Execute();
    while (q.Next()) {
        const QString kind = q.Text(QStringLiteral("K"));
        const QString name = q.Text(QStringLiteral("N")).trimmed();
        if (kind == QLatin1String("R")) c.Tables.insert(name);
        else if (kind == QLatin1String("I")) c.Indexes.insert(name);
        else if (kind == QLatin1String("T")) c.Triggers.insert(name);
        else c.ContentHash = true;
    }
    return c;
}

void RequireArchiveSchema(const ArchiveCatalog& catalog, const QString& connection) {
    QStringList missing;
    for (const QString& table : ArchiveTables())
        if (!catalog.Tables.contains(table)) missing << table;
    if (!missing.isEmpty())
        throw fb::DbError(QStringLiteral("Die Datenbank %1 ist kein Archiv von ORV-System (es fehlen die Tabellen %2).")
                              .arg(connection, missing.join(QStringLiteral(", "))));
}

bool UpdateContentHashColumn(fb::Database& db, const ArchiveCatalog& catalog) {
    if (catalog.ContentHash) return false;
    fb::Transaction tr(db);
    // The column first (its own transaction: the index needs it committed).
    for (const char* sql : {"ALTER TABLE IMAGES ADD INHALT VARCHAR(64)",
                            "CREATE INDEX IX_IMAGES_INHALT ON IMAGES (INHALT)"}) {
        fb::WriteScope ws(tr);
        fb::ExecuteSql(tr, QString::fromLatin1(sql));
        ws.Commit();
    }
    return true;
}

bool UpdateContentHashColumn(fb::Database& db) { return UpdateContentHashColumn(db, ReadArchiveCatalog(db)); }

void UpdateArchiveSchema(fb::Database& db, const ArchiveCatalog& catalog) {
    // Each step in a transaction of its own that never waits for others; one
    // that fails (another writer makes the same, the table is in use, or it
    // holds a key twice) leaves the archive as it was and is tried again at
    // the next opening.
    const auto run = [&](const QString& sql) {
        Silently(false, [&] {
            fb::Transaction tr(db, fb::Access::NoWait);
            fb::WriteScope ws(tr);
            fb::ExecuteSql(tr, sql);
            ws.Commit();
            return true;
        });
    };
    if (!catalog.Tables.contains(QStringLiteral("SPERREN"))) run(kLockTable);
    for (const UniqueKey& k : kUniqueKeys)
        if (!catalog.Indexes.contains(QLatin1String(k.Index))) run(UniqueKeyStatement(k));
    for (const auto& ix : kAddedIndexes)
        if (!catalog.Indexes.contains(IndexName(ix[0], ix[1]))) run(IndexStatement(ix[0], ix[1]));
    // Until every trigger is there, the copies in memory keep comparing
    // whole tables (ReadChangeCount gives nothing).
    if (!catalog.Tables.contains(QStringLiteral("AENDERUNGEN"))) run(kChangeTable);
    for (const Watched& w : kWatched)
        if (!catalog.Triggers.contains(ChangeTriggerName(w))) run(ChangeTriggerStatement(w));
}

void UpdateArchiveSchema(fb::Database& db) {
    Silently(false, [&] {
        UpdateArchiveSchema(db, ReadArchiveCatalog(db));
        return true;
    });
}

std::optional<long long> ReadChangeCount(fb::Transaction& tr, ChangeArea area) {
    QStringList names;
    for (const Watched& w : kWatched)
        if (std::find(w.Areas.begin(), w.Areas.end(), area) != w.Areas.end())
            names << QLatin1Char('\'') + ChangeTriggerName(w) + QLatin1Char('\'');
    {
        fb::Query q(tr, QStringLiteral("SELECT COUNT(*) AS N FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN (%1) "
                                       "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0")
                            .arg(names.join(QStringLiteral(", "))));
        q.Execute();
        if (!q.Next() || q.Int(QStringLiteral("N")) != names.size()) return std::nullopt;
    }
    fb::Query q(tr, QStringLiteral("SELECT COUNT(*) AS N, SUM(ANZAHL) AS S FROM AENDERUNGEN WHERE BEREICH = ?"));
    q.Bind(1, static_cast<int>(area)).Execute();
    if (!q.Next()) return std::nullopt;
    const long long sum = q.Int64(QStringLiteral("S"));
    if (q.Int64(QStringLiteral("N")) > kChangeRowsKept) FoldChangeRows(tr.Db(), area);
    return sum;
}

bool FoldChangeRows(fb::Database& db, ChangeArea area) {
    return Silently(false, [&] {
        // A snapshot: it removes exactly the rows it summed, all committed
        // before it started; rows of writers still at work stay.
        fb::Transaction tr(db, fb::Access::NoWait);
        fb::WriteScope ws(tr);
        long long sum = 0;
        {
            fb::Query q(tr, QStringLiteral("SELECT SUM(ANZAHL) AS S FROM AENDERUNGEN WHERE BEREICH = ?"));
            q.Bind(1, static_cast<int>(area)).Execute();
            if (q.Next()) sum = q.Int64(QStringLiteral("S"));
        }
        fb::Query del(tr, QStringLiteral("DELETE FROM AENDERUNGEN WHERE BEREICH = ?"));
        del.Bind(1, static_cast<int>(area)).Execute();
        fb::Query ins(tr, QStringLiteral("INSERT INTO AENDERUNGEN (BEREICH, TA, ANZAHL) VALUES (?, CURRENT_TRANSACTION, ?)"));
        ins.Bind(1, static_cast<int>(area)).Bind(2, sum).Execute();
        ws.Commit();
        return true;
    });
}

// Both refusals come before any clean-up guard exists, so a file that was already there is not
// deleted when the call is refused.
void CreateArchive(const fb::ConnectParams& params) {
    const bool local = !fb::IsServerConnection(params.Database);
    if (params.Database.trimmed().isEmpty()) throw fb::DbError(QStringLiteral("Es ist kein Archivpfad angegeben."));
    // QFileInfo looks at this computer's file system, so the test is made for local paths only.
    if (local && QFileInfo::exists(params.Database))
        throw fb::DbError(QStringLiteral("Die Datei %1 gibt es schon; sie wird nicht überschrieben.")
                              .arg(params.Database));
    fb::Database db;
    {
        // A creation that failed part-way (a full disk) may have left the
        // file; it did not exist before, so it is ours to remove.
        OnFailure remove([&] {
            if (local) QFile::remove(params.Database);
        });
        db.Create(params);
    }
    {
        // Leave no half-made archive behind; a drop that fails as well must
        // not hide why the schema could not be made.
        OnFailure drop([&] {
            // Dropped while still connected, since the engine needs the open database for it; the
            // file is deleted afterwards in case the drop did not do so.
            Silently(false, [&] {
                db.Drop();
                return true;
            });
            db.Close();
            if (local) QFile::remove(params.Database);
        });
        CreateArchiveSchema(db);
    }
    db.Close();
}

// Errors of opening or dropping are swallowed, and db goes out of scope before the file is
// touched. After a successful drop the file is normally gone already and QFile::remove just
// returns false.
void RemoveArchive(const fb::ConnectParams& params) {
    Silently(false, [&] {
        fb::Database db;
        db.Open(params);
        db.Drop();
        return true;
    });
    if (!fb::IsServerConnection(params.Database)) QFile::remove(params.Database);
}

} // namespace orv
