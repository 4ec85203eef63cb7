#include "rowhelpers.h"

#include "app/failure.h"
#include "db/schema/archiveschema.h"

namespace orv::rows {

namespace {

// Conflicts in a row before StartLocked gives up: each one means that another
// writer took the lock and finished meanwhile.
constexpr int kLockAttempts = 100;

bool HasLockTable(fb::Database& db) {
    fb::Transaction tr(db);
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SPERREN'"));
    q.Execute();
    return q.Next() && q.Int(QStringLiteral("N")) > 0;
}

// Makes SPERREN in an archive made before it (another writer may be making it
// at the same time); true when it was missing and is there now.
bool AddedLockTable(fb::Database& db) {
    if (HasLockTable(db)) return false;
    Silently(false, [&] {
        fb::Transaction ddl(db);
        fb::WriteScope ws(ddl);
        fb::ExecuteSql(ddl, ArchiveLockTableStatement());
        ws.Commit();
        return true;
    });
    return HasLockTable(db);
}

void TakeLock(fb::Transaction& tr, int id) {
    fb::Query lock(tr, QStringLiteral("SELECT ID FROM SPERREN WHERE ID = ? WITH LOCK"));
    lock.Bind(1, id).Execute();
    if (lock.Next()) return;
    // The first writer of this kind makes the row, and holds it until it
    // commits; another one making it at the same time meets a duplicate key.
    fb::Query ins(tr, QStringLiteral("INSERT INTO SPERREN (ID) VALUES (?)"));
    ins.Bind(1, id).Execute();
}

} // namespace

void StartLocked(fb::Transaction& tr, Lock lock) {
    for (int attempt = 1;; ++attempt) {
        tr.Start();
        try {
            TakeLock(tr, static_cast<int>(lock));
            return;
        } catch (const fb::DbError& e) {
            tr.Rollback();
            const bool again = e.Conflict() ? attempt < kLockAttempts : attempt == 1 && AddedLockTable(tr.Db());
            if (!again) throw;
        }
    }
}

int FindOrInsert(fb::Transaction& tr, Lock lock, const RowStep& find, const RowStep& insert, bool* inserted) {
    if (inserted) *inserted = false;
    if (const int id = find(tr)) return id;
    fb::Transaction own(tr.Db());
    StartLocked(own, lock);
    fb::WriteScope ws(own);
    int id = find(own);
    if (id == 0) {
        id = insert(own);
        if (inserted) *inserted = true;
    }
    ws.Commit();
    return id;
}

int FirstId(fb::Query& q) {
    q.Execute();
    return q.Next() ? q.Int(QStringLiteral("ID")) : 0;
}

int LookupId(fb::Transaction& tr, const char* table, const char* column, const QString& text, bool* inserted) {
    const QString t = QString::fromLatin1(table), c = QString::fromLatin1(column);
    const auto find = [&](fb::Transaction& in) {
        fb::Query q(in, QStringLiteral("SELECT FIRST 1 ID FROM %1 WHERE %2 = ? ORDER BY ID").arg(t, c));
        q.Bind(1, text);
        return FirstId(q);
    };
    const auto insert = [&](fb::Transaction& in) {
        fb::Query ins(in, QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING ID").arg(t, c));
        ins.Bind(1, text);
        return ins.ExecuteReturningId();
    };
    return FindOrInsert(tr, Lock::Names, find, insert, inserted);
}

bool HasRow(fb::Transaction& tr, const char* table, int id) {
    fb::Query q(tr, QStringLiteral("SELECT COUNT(ID) FROM %1 WHERE ID = ?").arg(QString::fromLatin1(table)));
    q.Bind(1, id).Execute();
    return q.Next() && q.Int(QStringLiteral("COUNT")) > 0;
}

void RequirePicture(fb::Transaction& tr, int id) {
    if (!HasRow(tr, "BILDER", id)) throw fb::DbError(QStringLiteral("Das Bild %1 gibt es nicht.").arg(id));
}

void RequireKeyword(fb::Transaction& tr, int id) {
    if (!HasRow(tr, "SCHLUESSEL", id)) throw fb::DbError(QStringLiteral("Das Schlagwort %1 gibt es nicht.").arg(id));
}

void RequireCategory(fb::Transaction& tr, int id) {
    if (!HasRow(tr, "TREE", id)) throw fb::DbError(QStringLiteral("Die Rubrik %1 gibt es nicht.").arg(id));
}

QString TexColumn(int k) { return QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0')); }

} // namespace orv::rows
