#pragma once
// Stored pictures read undecoded - the thumbnails of a page in one query, or
// one picture by its image id - so that a window can decode them on worker
// threads.
#include "db/firebird/fbdatabase.h"
#include "imaging/picturecodecs.h"
#include "processing/raster.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace orv {

// One stored picture (an IMAGES row) as read, undecoded.
struct TStoredPicture {
    int BildID = -1;  // the picture it was read for (thumbnails of a page)
    QString Prefix;   // three letters naming the format of Bytes; empty for a file reference
    QByteArray Bytes; // the picture file's bytes
    QString LinkPath; // the referenced file, for a picture stored as a reference
    int Format = 0;   // the picture's display format (thumbnails of a page): its stored orientation
};

// Which stored picture stands for a picture in a thumbnail cell: its
// thumbnail, or for large cells its preview.
enum class TCellPicture { Thumbnail, Preview };

// The thumbnail (or preview) rows of the pictures (the original where no
// separate one was made), in the order of bildIds; pictures that do not exist
// are left out. Reads in tr (started and committed here). Throws fb::DbError.
std::vector<TStoredPicture> ReadStoredThumbs(fb::Transaction& tr, const std::vector<int>& bildIds,
                                             TCellPicture kind = TCellPicture::Thumbnail);

// The IMAGES row imageId in the same form (BildID stays -1); none when there
// is no such row. Reads in tr (started and committed here). Throws fb::DbError.
std::optional<TStoredPicture> ReadStoredImage(fb::Transaction& tr, int imageId);

// The original of a picture as stored, undecoded, with the picture's stored
// display format (its turn and display mode).
struct TStoredOriginal {
    TStoredPicture Picture;
    int Format = 0;
};

// The original of the picture bildId (its BILDER row and the IMAGES row it
// names) in one query; none when there is no such picture or original. Reads
// in tr (started and committed here). Throws fb::DbError.
std::optional<TStoredOriginal> ReadStoredOriginal(fb::Transaction& tr, int bildId);
// The same with the statement of StoredOriginalSql() prepared once, for many
// pictures, in whatever transaction it runs. The bytes are read into reuse's
// memory where it is large enough: the bytes of an earlier original no longer
// needed, handed in by a caller reading many large originals one after
// another, spare the system preparing fresh memory for each.
QString StoredOriginalSql();
std::optional<TStoredOriginal> ReadStoredOriginal(fb::Query& prepared, int bildId, QByteArray reuse = {});

// Decodes a stored picture: its bytes by their prefix, or the file it refers
// to. Needs no connection, so it runs on any thread. Throws EPictureError for
// an unknown prefix, bytes the decoder rejects or an unreadable file; an
// empty row gives an empty picture. fitLongSide, full and rows as
// DecodePictureFile takes them.
Bitmap24 DecodeStoredPicture(const TStoredPicture& stored, int fitLongSide = 0, TPictureHeader* full = nullptr,
                             const TDecodedRows* rows = nullptr);

} // namespace orv
