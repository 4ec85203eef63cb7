#pragma once
// Tdataexport: what the export reads from the archive besides the stored
// pictures themselves (those come through TdataImageRead's LoadOrgImageID and
// LoadPicture): the list rows of pictures given by their ids, for an export
// list that is kept as ids between runs.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class Tdatahaupt;

// What an XMP sidecar of a stored picture holds besides its keywords.
struct TSidecarFields {
    QString Titel;
    QString Kommentar;
    int Qualitaet = 0;
    QDateTime Zeit;   // the capture time
    QString LinkPfad; // the linked original; empty when the archive holds the picture's bytes
};

class Tdataexport {
public:
    // Binds TExport to the connection of haupt.
    explicit Tdataexport(Tdatahaupt& haupt);
    ~Tdataexport();
    Tdataexport(const Tdataexport&) = delete;
    Tdataexport& operator=(const Tdataexport&) = delete;

    // Appends to rows the list row (ID, Titel, Autor, Zeit, Groesse, as the
    // picture lists give them) of each id in the given order; an id without
    // picture is left out. 0; -1 on failure (rows keeps what was appended),
    // logged with 1057. Reads in TExport and commits at the end.
    int LoadExportRows(const std::vector<int>& ids, std::vector<TImageListe>& rows);

    // The sidecar fields of the picture; none when there is no such picture.
    // Throws fb::DbError.
    std::optional<TSidecarFields> ReadSidecarFields(int bildId);
    // BILDER.IDs of the pictures whose original is a linked file, ascending.
    // Throws fb::DbError.
    std::vector<int> LinkedPictureIds();

private:
    std::unique_ptr<fb::Transaction> TExport_;
};

} // namespace orv
