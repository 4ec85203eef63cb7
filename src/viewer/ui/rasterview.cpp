/*
 * Paints a borrowed 24-bit raster unscaled at the top-left corner and fills what is left of the
 * area with the window colour. With no raster, or an empty one, it fills everything and does not
 * emit Drawn.
 */
#include "rasterview.h"

#include <QImage>
#include <QPainter>

namespace orv {

TRasterView::TRasterView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TRasterView::SetRaster(const Bitmap24* raster) {
    raster_ = raster;
    update();
}

void TRasterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!raster_ || raster_->Empty()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // The raster's rows are blue, green, red without padding: shown in place.
    const QImage image(raster_->Data.data(), raster_->Width, raster_->Height, raster_->RowBytes(),
                       QImage::Format_BGR888);
    p.drawImage(0, 0, image);
    // The strips do not overlap: a 100 x 80 raster in a 120 x 100 area leaves 20 x 100 on the
    // right and 100 x 20 below.
    if (raster_->Width < width()) p.fillRect(raster_->Width, 0, width() - raster_->Width, height(), palette().window());
    if (raster_->Height < height())
        p.fillRect(0, raster_->Height, raster_->Width, height() - raster_->Height, palette().window());
    emit Drawn();
}

} // namespace orv
