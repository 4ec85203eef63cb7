#pragma once
// What the import takes from a picture file besides its picture: the content
// hash that finds a file already in the archive, and the keywords, title,
// description and rating the file (or its XMP sidecar) carries.
#include "imaging/metadata/filemeta.h"

#include <QByteArrayView>
#include <QString>

namespace orv {

class Tdataimages;
class TdataSWort;
struct TPreparedFile;

// Fills p.Inhalt (ContentHash of fileBytes) and, when p.WantMetadata, reads
// p.Metadaten from fileBytes and the sidecar. fileBytes null (the file could
// not be read): both stay empty. Never throws: what cannot be read is left
// out.
void ReadFileExtras(TPreparedFile& p, const QByteArrayView* fileBytes);

// Gives the stored picture bildId what meta says: the description as its
// comment, the rating as its quality, and (with swort) every keyword path as
// keywords (created where new, each level under the one above) linked to the
// picture with their ancestors. The title is the caller's: it is stored with
// the picture. One transaction for comment and quality; the keywords are
// stored by their own data class. False when a step failed (logged by it;
// what was stored stays).
bool ApplyFileMetadata(Tdataimages& images, TdataSWort* swort, int bildId, const TFileMetadata& meta);

} // namespace orv
