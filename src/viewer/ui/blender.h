#pragma once
// The change from one picture to the next: four frames 100 ms apart, built
// from the picture shown before (the old frame) and the new one, the fourth
// being the new picture.
#include "processing/raster.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace orv {

class TBlender : public QObject {
    Q_OBJECT
public:
    // paint shows a frame; it is called on the window's thread.
    // A failed frame is logged with tickCode and ends the change.
    TBlender(std::function<void(const Bitmap24&)> paint, std::uint16_t tickCode, QObject* parent);

    // The picture shown now, kept as the start of the next change.
    void KeepOld(const Bitmap24& shown) { old_ = shown; }
    // Shows the change to newPicture with transition 1..3, or newPicture at
    // once for 0 (or when there is no old frame). The counter starts afresh
    // for every change. newPicture must live until the change is over.
    void Start(int transition, const Bitmap24& newPicture);
    void Stop();
    bool Running() const { return timer_.isActive(); }
    QTimer& Timer() { return timer_; }

private:
    void Tick();

    std::function<void(const Bitmap24&)> paint_;
    QTimer timer_;
    std::uint16_t tickCode_;
    int transition_ = 0;
    int counter_ = 0;
    const Bitmap24* new_ = nullptr;
    Bitmap24 old_, frame_;
};

} // namespace orv
