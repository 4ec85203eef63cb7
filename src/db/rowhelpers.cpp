/*
 * Runs the small find, insert and lock statements that the picture data classes share, all in a
 * transaction the caller passes in. StartLocked starts that transaction itself and returns with it
 * active; the other functions expect it to be running and neither commit nor roll it back.
 * LookupId hands its two statements to FindOrInsertKey, which settles a race with another writer.
 * An ID of 0 stands for "no row" throughout, so no stored row may have it.
 */
#include "rowhelpers.h"

namespace orv::rows {

namespace {

// Conflicts in a row before StartLocked gives up: each one means that another
// writer took a lock and finished meanwhile.
constexpr int kLockAttempts = 100;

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

void StartLocked(fb::Transaction& tr, std::initializer_list<Lock> locks) {
    for (int attempt = 1;; ++attempt) {
        tr.Start();
        try {
            for (const Lock lock : locks) TakeLock(tr, static_cast<int>(lock));
            return;
        } catch (const fb::DbError& e) {
            // The rollback drops the locks already taken and the old snapshot, so the next round
            // starts afresh from the first lock. The hundredth conflict, or any other error,
            // reaches the caller with tr ended.
            tr.Rollback();
            if (!e.Conflict() || attempt == kLockAttempts) throw;
        }
    }
}

int FindOrInsertKey(fb::Transaction& tr, const RowStep& find, const RowStep& insert, bool* inserted) {
    if (inserted) *inserted = false;
    if (const int id = find(tr)) return id;
    try {
        const int id = insert(tr);
        if (inserted) *inserted = true;
        return id;
    } catch (const fb::DbError& e) {
        if (!e.Conflict()) throw;
        // A second transaction is needed because tr keeps its snapshot; tr itself stays active for
        // the caller's further steps.
        fb::Transaction committed(tr.Db(), fb::Access::ReadOnlyCommitted);
        fb::ReadScope rs(committed);
        if (const int id = find(committed)) return id;
        // Still no row, for instance because it was deleted again meanwhile: the insert's own
        // conflict goes on to the caller.
        throw;
    }
}

int FirstId(fb::Query& q) {
    q.Execute();
    return q.Next() ? q.Int(QStringLiteral("ID")) : 0;
}

int LookupId(fb::Transaction& tr, const char* table, const char* column, const QString& text, bool* inserted) {
    const QString t = QString::fromLatin1(table), c = QString::fromLatin1(column);
    // Works on the transaction it is given, not on the captured tr, since FindOrInsertKey may run
    // it a second time in another one.
    const auto find = [&](fb::Transaction& in) {
        fb::Query q(in, QStringLiteral("SELECT FIRST 1 ID FROM %1 WHERE %2 = ? ORDER BY ID").arg(t, c));
        q.Bind(1, text);
        return FirstId(q);
    };
    const auto insert = [&](fb::Transaction& in) {
        // Table and column become part of the SQL text, so they must be fixed names; only the text
        // is bound.
        fb::Query ins(in, QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING ID").arg(t, c));
        ins.Bind(1, text);
        return ins.ExecuteReturningId();
    };
    return FindOrInsertKey(tr, find, insert, inserted);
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

// Pads to two digits: 7 gives TEX07, 12 gives TEX12. The range of k is not checked.
QString TexColumn(int k) { return QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0')); }

} // namespace orv::rows
