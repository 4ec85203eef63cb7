/*
 * Plays a short change between two pictures on a timer, handing each built frame to a paint
 * callback. KeepOld must supply the old picture before Start, or the new one is painted at once.
 */
#include "blender.h"

#include "app/failure.h"
#include "viewer/viewlayout.h"

namespace orv {

TBlender::TBlender(std::function<void(const Bitmap24&)> paint, std::uint16_t tickCode, QObject* parent)
    : QObject(parent), paint_(std::move(paint)), tickCode_(tickCode) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TBlender::Tick);
}

void TBlender::Start(int transition, const Bitmap24& newPicture) {
    timer_.stop();
    counter_ = 0;
    new_ = &newPicture;
    transition_ = transition;
    if (transition < 1 || transition > 3 || old_.Empty()) {
        paint_(newPicture);
        return;
    }
    timer_.start();
}

void TBlender::Stop() {
    timer_.stop();
    counter_ = 0;
}

void TBlender::Tick() {
    // Ticks one to four draw frames 1 to 4; the fifth finds the counter at 4 and only stops the
    // timer, so Running() stays true for one interval after the last frame.
    if (counter_ > 3 || !new_) {
        Stop();
        return;
    }
    ++counter_;
    const bool drawn = ProtectVoid({tickCode_, kLayerWindow, nullptr}, [&] {
        BuildTransitionFrame(transition_, *new_, old_, counter_, frame_);
        paint_(frame_);
    });
    if (!drawn) Stop();
}

} // namespace orv
