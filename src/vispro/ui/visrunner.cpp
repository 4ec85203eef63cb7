#include "vispro/ui/visrunner.h"

#include "vispro/visprogram.h"

#include <QMetaObject>
#include <QPointer>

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

bool TVisRunner::Start(const QString& visText, const Bitmap24& source, quint64 generation) {
    if (running_) return false;
    Join();
    stop_ = false;
    running_ = true;
    worker_ = std::thread([this, visText, source, generation] {
        TVisRunOutcome out;
        out.Generation = generation;
        TORVInvisibleVisPro program;
        if (program.LoadFromIniText(visText)) {
            program.SetSourceImage(source, program.TestImageId, program.TestImagePfad);
            const int total = static_cast<int>(program.Components().size());
            int done = 0;
            TVisRunLimits limits;
            // Asked before every step: the place to report progress and to
            // notice a stop.
            limits.Cancelled = [&] {
                QMetaObject::invokeMethod(this, [this, d = done, total] { emit Progress(d, total); },
                                          Qt::QueuedConnection);
                ++done;
                return stop_.load();
            };
            out.Code = program.Run(limits);
            out.Reason = program.RunStopReason();
            for (const TORVInVisibleVisKomp& k : program.Components()) out.States.push_back(k.State());
            int id = 0;
            QString path;
            program.GetResultImage(out.Result, id, path);
        } else {
            out.Reason = program.LoadError();
        }
        QMetaObject::invokeMethod(
            this,
            [this, out = std::move(out)]() mutable {
                running_ = false;
                emit Finished(std::move(out));
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace orv
