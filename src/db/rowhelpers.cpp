#include "rowhelpers.h"

namespace orv::rows {

int NewId(fb::Transaction& tr, const char* generator) {
    return static_cast<int>(fb::GenId(tr, QString::fromLatin1(generator)));
}

int LookupId(fb::Transaction& tr, const char* table, const char* column, const char* generator,
             const QString& text, bool* inserted) {
    const QString t = QString::fromLatin1(table), c = QString::fromLatin1(column);
    fb::Query find(tr, QStringLiteral("SELECT ID FROM %1 WHERE %2 = ?").arg(t, c));
    find.Bind(1, text);
    find.Execute();
    if (find.Next()) {
        if (inserted) *inserted = false;
        return find.Int(QStringLiteral("ID"));
    }
    fb::Query ins(tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(t, c));
    ins.Bind(1, text);
    ins.Execute();
    if (inserted) *inserted = true;
    return NewId(tr, generator);
}

QString TexColumn(int k) { return QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0')); }

} // namespace orv::rows
