#pragma once
// A copy of archive rows kept in memory between operations. Before each use
// the operation reads a stamp from the archive (the change count of the
// area the rows belong to, see ReadChangeCount); the copy is filled again
// whenever the stamp differs from the one it was filled at, so changes made
// by any connection are seen.
//
//     StampedCache<TRows> cache_;   // TRows may be declared in the .cpp only
//     TRows& rows = cache_.Get(tr, ReadStamp(tr, kSource), &FillRows);
//
// A copy may also be read ahead on another connection (a reader on a worker
// thread) with ReadAhead and handed to the cache with Adopt: it carries the
// stamp read in the same snapshot, so a change committed after that snapshot
// makes the next Get fill again.
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"

#include <QString>
#include <memory>
#include <utility>

namespace orv {

// Where a copy's stamp comes from: the change count of its area; on an
// archive that lacks the change rows' triggers, the values sql gives (counts
// and record versions of whole tables: a few ten ms per 100 000 pictures).
struct StampSource {
    ChangeArea Area;
    QString FallbackSql;
};

// The stamp in tr's snapshot. Throws fb::DbError.
QString ReadStamp(fb::Transaction& tr, const StampSource& source);

template <class Data>
class StampedCache {
public:
    // The data, filled anew by fill(tr, data) when stamp differs from the
    // stamp of the last fill. The old copy is dropped before the new one is
    // read; a fill that throws leaves the cache empty.
    // Data with the stamp it was read at.
    struct Filled {
        QString Stamp;
        std::unique_ptr<Data> Rows;
    };

    // Reads the stamp and the data in tr, which must be a snapshot so that
    // both describe the same state of the archive. Throws as fill does.
    template <class Fill>
    static Filled ReadAhead(fb::Transaction& tr, const StampSource& source, Fill&& fill) {
        Filled f;
        f.Stamp = ReadStamp(tr, source);
        f.Rows = std::make_unique<Data>();
        std::forward<Fill>(fill)(tr, *f.Rows);
        return f;
    }

    // Takes over data read ahead, unless the cache was filled meanwhile (its
    // own copy is at least as new).
    void Adopt(Filled&& f) {
        if (data_ || !f.Rows) return;
        data_ = std::move(f.Rows);
        stamp_ = std::move(f.Stamp);
    }

    // Whether the cache holds a copy (filled or adopted).
    bool Holds() const { return data_ != nullptr; }
    // The stamp of the copy held.
    const QString& Stamp() const { return stamp_; }

    template <class Fill>
    Data& Get(fb::Transaction& tr, const QString& stamp, Fill&& fill) {
        if (!data_ || stamp != stamp_) {
            data_.reset();
            auto fresh = std::make_unique<Data>();
            std::forward<Fill>(fill)(tr, *fresh);
            data_ = std::move(fresh);
            stamp_ = stamp;
        }
        return *data_;
    }

private:
    std::unique_ptr<Data> data_;
    QString stamp_;
};

} // namespace orv
