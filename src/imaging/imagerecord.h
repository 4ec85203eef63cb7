#pragma once
// A picture record that owns its three containers.
#include "app/records.h"
#include "imaging/orvdibimage.h"

namespace orv {

// A picture record together with the containers of its original, preview and
// thumbnail, already wired to them: what loading, building the preview and
// thumbnail, storing and reading one picture work on. Not copied or moved,
// since the record points into the object.
struct TImageRecord {
    TImageRecord() { Reset(); }
    TImageRecord(const TImageRecord&) = delete;
    TImageRecord& operator=(const TImageRecord&) = delete;

    // Clears the record's fields for the next picture; the containers (and
    // their storage) stay and stay wired.
    void Reset() {
        Record = orv_Image{};
        Record.Original = &Original;
        Record.Vorschau = &Vorschau;
        Record.Thumb = &Thumb;
    }

    TOrvDIBImage Original, Vorschau, Thumb;
    orv_Image Record;
};

} // namespace orv
