#include "stampedcache.h"

#include <QStringList>

namespace orv {

QString ReadStamp(fb::Transaction& tr, const StampSource& source) {
    if (const std::optional<long long> count = ReadChangeCount(tr, source.Area))
        return QStringLiteral("A%1").arg(*count);
    // Without the change rows: every column of the one row, joined with "|".
    fb::Query q(tr, source.FallbackSql);
    q.Execute();
    if (!q.Next()) return {};
    QStringList parts;
    for (int c = 0; c < q.ColumnCount(); ++c) parts << q.Text(q.ColumnName(c));
    return parts.join(QLatin1Char('|'));
}

} // namespace orv
