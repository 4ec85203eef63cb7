/*
 * Looks up list rows one id at a time with a single parameterised query inside one read scope on
 * TExport_, and numbers them by their place in the caller's list.
 */
#include "dataexport.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "imagelists.h"

namespace orv {

Tdataexport::Tdataexport(Tdatahaupt& haupt) : TExport_(std::make_unique<fb::Transaction>(haupt.Connection())) {}

Tdataexport::~Tdataexport() = default;

int Tdataexport::LoadExportRows(const std::vector<int>& ids, std::vector<TImageListe>& rows) {
    return Protect({err::kLoadExportRows, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = *TExport_;
        fb::ReadScope rs(tr);
        // Inner joins: a picture lacking its BILDINFO, ZEITEN or AUTOR row yields no row and is
        // left out like an unknown id.
        fb::Query q(tr, QStringLiteral(
                            "SELECT BILDER.ID, BILDINFO.TITEL, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE, "
                            "AUTOR.AUTHOR FROM BILDER, BILDINFO, ZEITEN, AUTOR "
                            "WHERE BILDER.ID = ? AND BILDER.TIMEID = ZEITEN.ID AND BILDER.BILDINFOID = BILDINFO.ID "
                            "AND BILDINFO.AUTHORID = AUTOR.ID"));
        for (const int id : ids) {
            q.Bind(1, id);
            q.Execute();
            if (!q.Next()) continue;
            TImageListe e = ListRowOf(q);
            // Taken before the push: with 3 rows present the next gets 3, and a skipped id leaves
            // no gap.
            e.Index = static_cast<int>(rows.size());
            rows.push_back(std::move(e));
        }
        return 0;
    });
}

} // namespace orv
