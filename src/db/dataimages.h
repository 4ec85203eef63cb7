#pragma once
// Tdataimages: the picture records of the archive. A thin front over one
// class per area, each with its own transactions on the connection of
// Tdatahaupt:
//
//     Store()     storing a picture with all its rows        (imagestore.h)
//     Read()      loading a stored picture and its data      (imageread.h)
//     Edit()      changing and deleting pictures, categories (imageedit.h)
//     Lists()     picture lists, look-up lists, statistics   (imagelists.h)
//     Keywords()  links between pictures and keywords        (imagekeywords.h)
//     Similar()   similar pictures by texture                (imagesimilar.h)
//
//     orv::Tdataimages images(haupt);
//     images.Store().AddImageToDB(record);
//     images.Lists().LoadRubrikImages(rubrikId, list);
//
// Every operation catches its own failures (logged with its code, layer 1)
// and returns the fallback named at its declaration. A new area of the
// archive (backup, export, ...) gets a data class of its own beside this one,
// constructed with Tdatahaupt&, and adds nothing here.
#include "db/imageedit.h"
#include "db/imagekeywords.h"
#include "db/imagelists.h"
#include "db/imageread.h"
#include "db/imagesimilar.h"
#include "db/imagestore.h"

namespace orv {

class Tdatahaupt;

// Reads the BILDINFO row joined with the photographer, camera and maker
// names in tr into info; false (info unchanged) when there is no such row.
// Throws fb::DbError on failure.
bool ReadBildInfo(fb::Transaction& tr, int bildInfoId, tinfos& info);

class Tdataimages {
public:
    // Binds every area's transactions to the connection of haupt, which
    // outlives the module.
    explicit Tdataimages(Tdatahaupt& haupt);
    Tdataimages(const Tdataimages&) = delete;
    Tdataimages& operator=(const Tdataimages&) = delete;

    TdataImageStore& Store() { return store_; }
    TdataImageRead& Read() { return read_; }
    TdataImageEdit& Edit() { return edit_; }
    TdataImageLists& Lists() { return lists_; }
    TdataImageKeywords& Keywords() { return keywords_; }
    TdataImageSimilar& Similar() { return similar_; }

private:
    TdataImageStore store_;
    TdataImageRead read_;
    TdataImageEdit edit_;
    TdataImageLists lists_;
    TdataImageKeywords keywords_;
    TdataImageSimilar similar_;
};

} // namespace orv
