#pragma once
// The display area of the viewers: draws one 24-bit raster at (0, 0) and
// announces when it has been painted.
#include "processing/raster.h"

#include <QWidget>

namespace orv {

class TRasterView : public QWidget {
    Q_OBJECT
public:
    explicit TRasterView(QWidget* parent = nullptr);
    // Shows the raster from the next paint on. The raster is not copied: it
    // must live until another one is set (the windows pass their own).
    void SetRaster(const Bitmap24* raster);
    const Bitmap24* Raster() const { return raster_; }

signals:
    // After every paint that drew a raster.
    void Drawn();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const Bitmap24* raster_ = nullptr;
};

} // namespace orv
