/*
 * Joins the first row's column texts into one stamp, for example 12|40, and gives an empty text
 * without a row.
 */
#include "stampedcache.h"

#include <QStringList>

namespace orv {

QString ReadStamp(fb::Transaction& tr, const QString& sql) {
    fb::Query q(tr, sql);
    q.Execute();
    if (!q.Next()) return {};
    QStringList parts;
    for (int c = 0; c < q.ColumnCount(); ++c) parts << q.Text(q.ColumnName(c));
    return parts.join(QLatin1Char('|'));
}

} // namespace orv
