#pragma once
// Tdataexport: what the export reads from the archive besides the stored
// pictures themselves (those come through TdataImageRead's LoadOrgImageID and
// LoadPicture): the list rows of pictures given by their ids, for an export
// list that is kept as ids between runs.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <memory>
#include <vector>

namespace orv {

class Tdatahaupt;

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

private:
    std::unique_ptr<fb::Transaction> TExport_;
};

} // namespace orv
