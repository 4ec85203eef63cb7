/*
 * Reads picture data for an export through one transaction of its own, bound to the shared archive
 * connection. Each query runs inside a read scope on that transaction. List rows are appended to
 * the caller's vector, while sidecar fields and linked ids are returned by value. Failures are
 * handled in two ways: LoadExportRows turns them into -1, and the other two methods let them reach
 * the caller.
 */
#include "dataexport.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "datasuche.h"
#include "imagelists.h"

namespace orv {

Tdataexport::Tdataexport(Tdatahaupt& haupt) : TExport_(std::make_unique<fb::Transaction>(haupt.Connection())) {}

Tdataexport::~Tdataexport() = default;

int Tdataexport::LoadExportRows(const std::vector<int>& ids, std::vector<TImageListe>& rows) {
    if (ids.empty()) return 0;
    return Protect({err::kLoadExportRows, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = *TExport_;
        fb::ReadScope rs(tr);
        // One query serves the whole list, with only the id bound anew. Its joins are inner, so a
        // picture lacking its time, info or photographer row is skipped just like an unknown id.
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
            // Index continues from what rows already holds and leaves no gap for a skipped id:
            // with 3 rows present and ids 7, 8, 9 of which 8 is missing, 7 gets 3 and 9 gets 4.
            e.Index = static_cast<int>(rows.size());
            rows.push_back(std::move(e));
        }
        return 0;
    });
}

std::optional<TSidecarFields> Tdataexport::ReadSidecarFields(int bildId) {
    fb::Transaction& tr = *TExport_;
    fb::ReadScope rs(tr);
    TSidecarFields f;
    int imageId = 0;
    {
        // Only the comment is left-joined, because a picture may have none; without its BILDINFO
        // or ZEITEN row the picture counts as not found.
        fb::Query q(tr, QStringLiteral("SELECT B.OIMAGEID, I.TITEL, I.QUALITAET, Z.ZEIT, K.TEXT FROM BILDER B "
                                       "JOIN BILDINFO I ON I.ID = B.BILDINFOID JOIN ZEITEN Z ON Z.ID = B.TIMEID "
                                       "LEFT JOIN KOMMENTARE K ON K.ID = B.KOMMENTARID WHERE B.ID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        if (!q.Next()) return std::nullopt;
        imageId = q.Int(QStringLiteral("OIMAGEID"));
        f.Titel = q.Text(QStringLiteral("TITEL"));
        // A null rating becomes 0, so the caller cannot tell it from a stored 0.
        f.Qualitaet = q.IsNull(QStringLiteral("QUALITAET")) ? 0 : q.Int(QStringLiteral("QUALITAET"));
        f.Zeit = ZeitToDateTime(q.Int64(QStringLiteral("ZEIT")));
        if (!q.IsNull(QStringLiteral("TEXT"))) f.Kommentar = q.Text(QStringLiteral("TEXT"));
    }
    // Only the path: a stored original's bytes are not read for it.
    fb::Query q(tr, QStringLiteral("SELECT ART, PFAD, CASE WHEN ART <> 0 AND PFAD = '' THEN BILD END AS BILD "
                                   "FROM IMAGES WHERE ID = ?"));
    q.Bind(1, imageId);
    q.Execute();
    if (q.Next() && q.Int(QStringLiteral("ART")) != 0) {
        const QString pfad = q.Text(QStringLiteral("PFAD"));
        // For a link with an empty PFAD the path itself lies in BILD as UTF-8 text, which is why
        // the query fetches BILD in that case alone.
        f.LinkPfad = pfad.isEmpty() ? QString::fromUtf8(q.Bytes(QStringLiteral("BILD"))) : pfad;
    }
    return f;
}

std::vector<int> Tdataexport::LinkedPictureIds() {
    fb::Transaction& tr = *TExport_;
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT B.ID FROM BILDER B JOIN IMAGES I ON I.ID = B.OIMAGEID WHERE I.ART <> 0 "
                                   "ORDER BY B.ID"));
    q.Execute();
    std::vector<int> ids;
    while (q.Next()) ids.push_back(q.Int(QStringLiteral("ID")));
    return ids;
}

} // namespace orv
