#pragma once
// XMP sidecars of stored pictures: "<picture file>.xmp" with the picture's
// keywords (each as its full path from the top level, and every level as a
// flat keyword), title, comment, quality as rating and capture time, as
// other photo programs read them. The picture file itself is never written.
#include "imaging/metadata/filemeta.h"

#include <QString>
#include <optional>

namespace orv {

class Tdataexport;
class TdataImageKeywords;

// Where a sidecar's fields come from.
struct TSidecarSource {
    Tdataexport& Export;
    TdataImageKeywords& Keywords;
};

// The sidecar fields of the stored picture; none when there is no such
// picture. linkPfad (when given) receives its linked original's path (empty
// for a picture whose bytes the archive holds). Throws fb::DbError.
std::optional<TFileMetadata> StoredPictureMetadata(const TSidecarSource& source, int bildId,
                                                   QString* linkPfad = nullptr);

// Writes the sidecar of picture bildId to path, through a temporary file
// that replaces path only when complete. Throws (German message) when there
// is no such picture or the file cannot be written.
void WriteSidecarFile(const TSidecarSource& source, int bildId, const QString& path);

// "Metadaten in XMP-Datei schreiben": the sidecar beside the picture's
// linked original. Empty when written (target then names the file), else
// the reason: no such picture, the archive holds the picture itself (there
// is no file beside which to write), or the file cannot be written. Logged
// with 6164.
QString WriteLinkedSidecar(const TSidecarSource& source, int bildId, QString* target = nullptr);

} // namespace orv
