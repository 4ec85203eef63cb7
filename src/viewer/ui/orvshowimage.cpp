/*
 * Paints a picture through a back buffer that BuildShowBuffer draws for the control's exact size
 * and settings. The setters replace the picture and rebuild the buffer, and a resize rebuilds it
 * as well; painting then just copies it. SetGraphic stores the picture alone, so its caller has to
 * call Rebuild before the change can be seen.
 */
#include "orvshowimage.h"

#include "imaging/orvdibimage.h"

#include <QMouseEvent>
#include <QPainter>

namespace orv {

TOrvShowImage::TOrvShowImage(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to cover the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(20, 20);
}

void TOrvShowImage::SetShownPicture(const TOrvDIBImage* picture) {
    if (picture) picture_ = picture->Picture;
    else picture_.Clear();
    Rebuild();
}

void TOrvShowImage::SetShownBitmap(Bitmap24 picture) {
    picture_ = std::move(picture);
    Rebuild();
}

void TOrvShowImage::ShowPrepared(TPreparedPicture prepared) {
    picture_ = std::move(prepared.Picture);
    // A worker's buffer fits only the size and settings it was drawn for. If the control was
    // resized meanwhile, the picture is kept and the buffer is drawn again here.
    if (prepared.Size != size() || prepared.Settings != settings_ || prepared.Buffer.isNull()) {
        Rebuild();
        return;
    }
    buffer_ = std::move(prepared.Buffer);
    update();
}

int TOrvShowImage::SetGraphic(const QImage& graphic) {
    // Decoding into a local container leaves the current picture untouched when the graphic is
    // refused.
    TOrvDIBImage taken;
    if (taken.AssignGraphic(graphic) != 0) return 9;
    picture_ = std::move(taken.Picture);
    return 0;
}

void TOrvShowImage::Rebuild() {
    buffer_ = BuildShowBuffer(picture_, width(), height(), settings_);
    update();
}

void TOrvShowImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (buffer_.size() != size()) p.fillRect(rect(), settings_.BackgroundColor);
    p.drawImage(0, 0, buffer_);
}

void TOrvShowImage::resizeEvent(QResizeEvent*) { Rebuild(); }

void TOrvShowImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit Clicked();
    QWidget::mousePressEvent(e);
}

} // namespace orv
