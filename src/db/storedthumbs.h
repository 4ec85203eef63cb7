#pragma once
// The stored thumbnails of a page of pictures read in one query, undecoded,
// so that a window can decode them on worker threads.
#include "db/firebird/fbdatabase.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace orv {

struct TStoredThumb {
    int BildID = -1;
    QString Prefix;   // three letters naming the format of Bytes; empty for a file reference
    QByteArray Bytes; // the picture file's bytes
    QString LinkPath; // the referenced file, for a picture stored as a reference
};

// The thumbnail rows of the pictures (the original where no separate
// thumbnail was made), in the order of bildIds; pictures that do not exist
// are left out. Reads in tr (started and committed here). Throws fb::DbError.
std::vector<TStoredThumb> ReadStoredThumbs(fb::Transaction& tr, const std::vector<int>& bildIds);

} // namespace orv
