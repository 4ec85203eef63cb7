#pragma once
// Reads the data that searches and similar-picture look-ups keep in memory
// while the program starts, so that the first search is as fast as later
// ones, and before it the figures of the whole archive that the main window
// shows (TArchivZahlen), so that the window is usable before they are known.
// The data modules' connection belongs to the user-interface thread and an
// attachment must not be used by two threads at once, so the reading runs on
// a worker thread with a connection of its own, in one read-only snapshot. The result is handed to the modules on their own thread; each
// copy carries the stamp of its snapshot, so a change committed while it was
// read makes the first search read again rather than miss the change.
#include "db/datasuche.h"
#include "db/firebird/fbdatabase.h"
#include "db/imagelists.h"
#include "db/imagesimilar.h"

#include <QObject>
#include <functional>
#include <memory>
#include <thread>

namespace orv {

struct TArchiveAhead {
    TArchivZahlen Zahlen;
    std::shared_ptr<Tdatasuche::ListAhead> Liste;
    std::shared_ptr<TdataImageSimilar::TexturAhead> Texturen;
};

// Attaches with params, reads everything in one read-only snapshot and
// detaches; zahlen (if given) is called with the figures as soon as they
// are read, before the rest. Any thread; throws fb::DbError.
TArchiveAhead ReadArchiveAhead(const fb::ConnectParams& params,
                               const std::function<void(const TArchivZahlen&)>& zahlen = {});

// Hands what was read to the modules (their thread); ignored by a module
// that has read its own copy meanwhile.
void AdoptArchiveAhead(const TArchiveAhead& ahead, Tdatasuche& suche, TdataImageSimilar& similar);

// ReadArchiveAhead on a worker thread, started by the constructor; the
// result is adopted on the thread that created the object, through its event
// loop, and done (if given) is called there with true, or with false when
// the reading failed (the searches then read on first use, as without it).
// zahlen (if given) is called there with the figures once they are read;
// never when they could not be. The modules must outlive the object; the
// destructor waits for the worker.
class TArchiveReadAhead {
public:
    TArchiveReadAhead(const fb::ConnectParams& params, Tdatasuche& suche, TdataImageSimilar& similar,
                      std::function<void(bool)> done = {}, std::function<void(const TArchivZahlen&)> zahlen = {});
    ~TArchiveReadAhead();
    TArchiveReadAhead(const TArchiveReadAhead&) = delete;
    TArchiveReadAhead& operator=(const TArchiveReadAhead&) = delete;

private:
    // Receives the queued hand-over; a hand-over still queued when the
    // object goes is dropped with it.
    QObject receiver_;
    std::thread worker_;
};

} // namespace orv
