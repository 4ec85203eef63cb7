#include "storedthumbs.h"

#include <QHash>

namespace orv {

std::vector<TStoredThumb> ReadStoredThumbs(fb::Transaction& tr, const std::vector<int>& bildIds) {
    std::vector<TStoredThumb> out;
    if (bildIds.empty()) return out;
    QStringList marks;
    for (std::size_t i = 0; i < bildIds.size(); ++i) marks << QStringLiteral("?");
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT B.ID, I.BILD, I.ART, I.PFAD FROM BILDER B JOIN IMAGES I ON I.ID = "
                                   "B.TIMAGEID WHERE B.ID IN (%1)")
                        .arg(marks.join(QLatin1Char(','))));
    for (std::size_t i = 0; i < bildIds.size(); ++i) q.Bind(static_cast<int>(i) + 1, bildIds[i]);
    q.Execute();
    QHash<int, TStoredThumb> found;
    while (q.Next()) {
        TStoredThumb t;
        t.BildID = q.Int(QStringLiteral("ID"));
        const QByteArray bild = q.Bytes(QStringLiteral("BILD"));
        if (q.Int(QStringLiteral("ART")) != 0) {
            const QString pfad = q.Text(QStringLiteral("PFAD"));
            t.LinkPath = pfad.isEmpty() ? QString::fromUtf8(bild) : pfad;
        } else {
            t.Prefix = QString::fromUtf8(bild.left(3));
            t.Bytes = bild.mid(4);
        }
        found.insert(t.BildID, std::move(t));
    }
    for (int id : bildIds) {
        auto it = found.find(id);
        if (it != found.end()) out.push_back(std::move(it.value()));
    }
    return out;
}

} // namespace orv
