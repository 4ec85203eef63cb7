#pragma once
// Runs a visual program off the user-interface thread. The worker works on a
// copy of the program read back from its .vis text, so the window may go on
// painting and editing its own; the outcome (per-component states, result
// picture) comes back by queued call on the runner's thread, tagged with the
// generation it was started under so that a stale outcome can be dropped.
#include "processing/raster.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orv {

struct TVisRunOutcome {
    quint64 Generation = 0;
    int Code = -1;           // the result of Run; -1 when the text could not be read
    std::vector<int> States; // the state of each component after the run, in list order
    Bitmap24 Result;         // the working image after the run
    QString Reason;          // why the run stopped, when it did
};

class TVisRunner : public QObject {
    Q_OBJECT
public:
    explicit TVisRunner(QObject* parent = nullptr);
    ~TVisRunner() override; // stops a run in progress and waits for it

    // Starts a run of the program (its .vis text) on source. False while a
    // run is in progress.
    bool Start(const QString& visText, const Bitmap24& source, quint64 generation);
    bool Running() const { return running_; }
    // Asks the run in progress to stop before its next step.
    void Stop() { stop_ = true; }

signals:
    // Steps done of the components in the program (from the worker, queued).
    void Progress(int done, int total);
    void Finished(orv::TVisRunOutcome outcome);

private:
    void Join();

    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
};

} // namespace orv
