/*
 * Runs a document on a worker thread and returns progress and outcome by queued calls, so that
 * running_ is changed and the signals are emitted on the runner's thread; the atomic stop_ is what
 * both threads use directly.
 */
#include "vispro/ui/visrunner.h"

#include <QMetaObject>

namespace orv {

TVisRunner::TVisRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<orv::TVisRunOutcome>("orv::TVisRunOutcome");
}

TVisRunner::~TVisRunner() {
    stop_ = true;
    Join();
}

void TVisRunner::Join() {
    if (worker_.joinable()) worker_.join();
}

bool TVisRunner::Start(const TVisDocument& document, const Bitmap24& source, quint64 generation) {
    if (running_) return false;
    // A worker that has delivered its outcome is still joinable, and assigning a new thread over a
    // joinable one would terminate the program.
    Join();
    stop_ = false;
    running_ = true;
    worker_ = std::thread([this, document, source, generation] {
        auto out = std::make_shared<TVisRunOutcome>();
        out->Generation = generation;
        out->Run.SetSource(source);
        TVisRunLimits limits;
        limits.Cancelled = [this] { return stop_.load(); };
        limits.Progress = [this](int, int done, int total) {
            QMetaObject::invokeMethod(this, [this, done, total] { emit Progress(done, total); }, Qt::QueuedConnection);
        };
        out->Code = out->Run.Run(document, limits);
        QMetaObject::invokeMethod(
            this,
            [this, out] {
                running_ = false;
                emit Finished(std::move(*out));
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace orv
