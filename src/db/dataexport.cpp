#include "dataexport.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "datahaupt.h"

namespace orv {

namespace {

// A stored capture time (2-second units since 30.12.1899) as date and time,
// the same conversion the picture lists make.
QDateTime StoredZeit(long long zeit) {
    const long long days = zeit / 43200;
    const long long rest = zeit % 43200;
    return QDateTime(QDate(1899, 12, 30).addDays(days),
                     QTime(0, 0).addSecs(static_cast<int>((rest < 0 ? -rest : rest) * 2)));
}

} // namespace

Tdataexport::Tdataexport(Tdatahaupt& haupt) : TExport_(std::make_unique<fb::Transaction>(haupt.Connection())) {}

Tdataexport::~Tdataexport() = default;

int Tdataexport::LoadExportRows(const std::vector<int>& ids, std::vector<TImageListe>& rows) {
    return Protect({err::kLoadExportRows, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = *TExport_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral(
                            "SELECT BILDER.ID, BILDINFO.TITEL, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE, "
                            "AUTOR.AUTHOR FROM BILDER, BILDINFO, ZEITEN, AUTOR "
                            "WHERE BILDER.ID = ? AND BILDER.TIMEID = ZEITEN.ID AND BILDER.BILDINFOID = BILDINFO.ID "
                            "AND BILDINFO.AUTHORID = AUTOR.ID"));
        for (const int id : ids) {
            q.Bind(1, id);
            q.Execute();
            if (!q.Next()) continue;
            TImageListe e;
            e.Index = static_cast<int>(rows.size());
            e.ID = q.Int(QStringLiteral("ID"));
            e.Titel = q.Text(QStringLiteral("TITEL"));
            e.Autor = q.Text(QStringLiteral("AUTHOR"));
            e.Zeit = LogDateTime(StoredZeit(q.Int64(QStringLiteral("ZEIT"))));
            e.Groesse =
                QStringLiteral("%1 x %2").arg(q.Int(QStringLiteral("BREITE"))).arg(q.Int(QStringLiteral("HOEHE")));
            rows.push_back(std::move(e));
        }
        return 0;
    });
}

} // namespace orv
