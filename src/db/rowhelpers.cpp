#include "rowhelpers.h"

namespace orv::rows {

int LookupId(fb::Transaction& tr, const char* table, const char* column, const QString& text, bool* inserted) {
    const QString t = QString::fromLatin1(table), c = QString::fromLatin1(column);
    fb::Query find(tr, QStringLiteral("SELECT ID FROM %1 WHERE %2 = ?").arg(t, c));
    find.Bind(1, text);
    find.Execute();
    if (find.Next()) {
        if (inserted) *inserted = false;
        return find.Int(QStringLiteral("ID"));
    }
    fb::Query ins(tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING ID").arg(t, c));
    ins.Bind(1, text);
    const int id = ins.ExecuteReturningId();
    if (inserted) *inserted = true;
    return id;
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
