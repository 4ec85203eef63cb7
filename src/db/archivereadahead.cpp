/*
 * Fills the memory copies of the data modules on a thread of its own, so start-up does not wait
 * for the database. The worker opens its own connection, reads figures, picture list and textures
 * in that order, and closes it again. Results travel back as queued calls to receiver_, whose
 * thread then passes them to the modules.
 */
#include "archivereadahead.h"

#include "app/failure.h"

#include <QMetaObject>
#include <optional>

namespace orv {

TArchiveAhead ReadArchiveAhead(const fb::ConnectParams& params,
                               const std::function<void(const TArchivZahlen&)>& zahlen) {
    fb::Database db;
    db.Open(params);
    TArchiveAhead ahead;
    {
        // This block ends the transaction before db.Close() runs.
        fb::Transaction tr(db, fb::Access::ReadOnlySnapshot);
        fb::ReadScope rs(tr);
        ahead.Zahlen = ReadArchivZahlen(tr);
        if (zahlen) zahlen(ahead.Zahlen);
        ahead.Liste = Tdatasuche::ReadListAhead(tr);
        ahead.Texturen = TdataImageSimilar::ReadTexturAhead(tr);
    }
    db.Close();
    return ahead;
}

void AdoptArchiveAhead(const TArchiveAhead& ahead, Tdatasuche& suche, TdataImageSimilar& similar) {
    suche.AdoptListAhead(ahead.Liste);
    similar.AdoptTexturAhead(ahead.Texturen);
}

TArchiveReadAhead::TArchiveReadAhead(const fb::ConnectParams& params, Tdatasuche& suche, TdataImageSimilar& similar,
                                     std::function<void(bool)> done, std::function<void(const TArchivZahlen&)> zahlen) {
    // params and both callbacks are captured by value because the thread outlives the constructor
    // call; the modules are captured by reference.
    worker_ = std::thread([this, params, &suche, &similar, done = std::move(done), zahlen = std::move(zahlen)] {
        const auto handZahlen = [&](const TArchivZahlen& z) {
            if (zahlen) QMetaObject::invokeMethod(&receiver_, [z, zahlen] { zahlen(z); }, Qt::QueuedConnection);
        };
        // Without a log line: a failure here costs only the speed of the
        // first search, which reads (and reports) on its own, and the
        // figures, which the window shows after its next change then.
        std::optional<TArchiveAhead> ahead = Silently(
            std::optional<TArchiveAhead>(), [&] { return std::optional(ReadArchiveAhead(params, handZahlen)); });
        QMetaObject::invokeMethod(
            &receiver_,
            [ahead = std::move(ahead), &suche, &similar, done] {
                if (ahead) AdoptArchiveAhead(*ahead, suche, similar);
                if (done) done(ahead.has_value());
            },
            Qt::QueuedConnection);
    });
}

TArchiveReadAhead::~TArchiveReadAhead() {
    // A std::thread destroyed while joinable ends the program. The join also keeps receiver_ alive
    // until the worker has posted its last call.
    if (worker_.joinable()) worker_.join();
}

} // namespace orv
