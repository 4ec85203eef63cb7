/*
 * Collects the content hash and metadata of a picture file, and writes such metadata to a picture
 * that already has an id. ReadFileExtras works only on the prepared file; ApplyFileMetadata works
 * only on the database classes handed to it, so the two meet solely in the TFileMetadata value.
 * Comment and quality share one write scope, while each keyword path is protected on its own, so
 * one failing path does not stop the next.
 */
#include "import/importmetadata.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "db/datainhalt.h"
#include "db/dataimages.h"
#include "db/dataswort.h"
#include "import/addpicturefile.h"

#include <stdexcept>

namespace orv {

void ReadFileExtras(TPreparedFile& p, const QByteArrayView* fileBytes) {
    // Both results are reset before the null check, so a reused p cannot keep values of an earlier
    // file.
    p.Inhalt.clear();
    p.Metadaten = TFileMetadata();
    if (!fileBytes) return;
    Silently(0, [&] {
        p.Inhalt = ContentHash(*fileBytes);
        return 0;
    });
    // A separate block from the hash: a failure there does not keep the metadata from being read.
    if (p.WantMetadata)
        Silently(0, [&] {
            p.Metadaten = ReadPictureMetadata(p.File, *fileBytes);
            return 0;
        });
}

bool ApplyFileMetadata(Tdataimages& images, TdataSWort* swort, int bildId, const TFileMetadata& meta) {
    bool ok = true;
    // A rating that maps to quality 0 does not open a transaction by itself; next to a description
    // it is written along with it.
    if (!meta.Description.isEmpty() || (meta.Rating && QualitaetFromRating(*meta.Rating) != 0))
        ok = Protect({err::kAddPictureFileImport, kLayerWindow, nullptr}, false, [&] {
            fb::WriteScope ws(images.Edit().TInsert());
            // The two updates report failure differently: anything but 0 here, exactly -1 below.
            // Either way the return leaves the scope before Commit.
            if (!meta.Description.isEmpty() && images.Edit().UpdateKommentar(meta.Description, bildId) != 0) return false;
            if (meta.Rating && images.Edit().UpdateQualitaet(QualitaetFromRating(*meta.Rating), bildId) == -1)
                return false;
            ws.Commit();
            return true;
        });
    if (!swort) return ok;
    // The keyword data class keeps its failures to itself: a keyword that
    // cannot be stored is logged here, with the reason it gave.
    for (const QStringList& path : meta.KeywordPaths())
        ok &= ProtectVoid({err::kAddPictureFileImport, kLayerWindow, nullptr}, [&] {
            QString reason;
            // -1 stands for "no parent". Each returned id becomes the parent of the next level:
            // for A|B, A is stored under -1 and B under A's id, and the picture is then linked to
            // B.
            int id = -1;
            for (const QString& level : path)
                if ((id = swort->AddSchluessel(level, id, &reason)) < 0)
                    throw std::runtime_error(QStringLiteral("Schlagwort %1 nicht gespeichert: %2")
                                                 .arg(path.join(QLatin1Char('|')), reason)
                                                 .toStdString());
            if (images.Keywords().AddSchluesselToImage(id, bildId, nullptr, &reason) < 0)
                throw std::runtime_error(QStringLiteral("Schlagwort %1 nicht dem Bild %2 zugeordnet: %3")
                                             .arg(path.join(QLatin1Char('|')))
                                             .arg(bildId)
                                             .arg(reason)
                                             .toStdString());
        });
    return ok;
}

} // namespace orv
