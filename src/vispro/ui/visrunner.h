#pragma once
// Runs a visual program off the user-interface thread. The worker runs its
// own copy of the document, so the window goes on painting (and may change)
// the one it shows; the run comes back by queued call on the runner's
// thread, tagged with the generation it was started under so that a stale
// outcome can be dropped.
#include "processing/raster.h"
#include "vispro/visrun.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace orv {

struct TVisRunOutcome {
    quint64 Generation = 0;
    int Code = -1; // what TVisRun::Run gave
    TVisRun Run;   // states per component and the result picture
};

class TVisRunner : public QObject {
    Q_OBJECT
public:
    explicit TVisRunner(QObject* parent = nullptr);
    ~TVisRunner() override; // stops a run in progress and waits for it

    // Starts a run of the document on source. False while a run is in progress.
    bool Start(const TVisDocument& document, const Bitmap24& source, quint64 generation);
    bool Running() const { return running_; }
    // Asks the run in progress to stop before its next step.
    void Stop() { stop_ = true; }

signals:
    // Components run so far out of all (queued from the worker).
    void Progress(int done, int total);
    void Finished(orv::TVisRunOutcome outcome);

private:
    void Join();

    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
};

} // namespace orv
