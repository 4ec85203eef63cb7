#pragma once
// A light picture control: holds its own copy of a picture and shows it
// fitted into its area, in normal colours, grey or optimised, turned by a
// quarter or not. The drawing itself is BuildShowBuffer.
#include "processing/raster.h"
#include "viewer/showimage.h"

#include <QImage>
#include <QWidget>

namespace orv {

class TOrvDIBImage;

class TOrvShowImage : public QWidget {
    Q_OBJECT
public:
    explicit TOrvShowImage(QWidget* parent = nullptr);

    // Copies the container's picture (none: empties it), then rebuilds.
    void SetShownPicture(const TOrvDIBImage* picture);
    // Takes the picture over without a copy, then rebuilds.
    void SetShownBitmap(Bitmap24 picture);
    // Takes a picture with the buffer a worker drew for it; rebuilds only
    // when the control's size or settings have changed since.
    void ShowPrepared(TPreparedPicture prepared);
    // Takes a decoded picture; does not rebuild. 0, or 9 when it cannot be taken.
    int SetGraphic(const QImage& graphic);
    // Draws the back buffer anew from the picture and the settings.
    void Rebuild();
    // Stores the colour; it shows at the next rebuild.
    void SetBackground(const QColor& colour) { settings_.BackgroundColor = colour; update(); }

    // Display mode, turn and program text; the owner calls Rebuild afterwards.
    TShowSettings& Settings() { return settings_; }
    const TShowSettings& Settings() const { return settings_; }

    const Bitmap24& Picture() const { return picture_; }
    bool IsEmpty() const { return picture_.Empty(); }
    const QImage& BackBuffer() const { return buffer_; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    Bitmap24 picture_;
    TShowSettings settings_;
    QImage buffer_;
};

} // namespace orv
