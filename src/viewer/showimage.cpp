/*
 * Turns a decoded picture into the back buffer a control paints. PreparePicture calls
 * BuildShowBuffer, which has DisplayedPicture work on a copy, places the result with FitPicture
 * and paints it over the background. No state is kept here apart from the results VisproResults
 * holds for picture programs.
 */
#include "showimage.h"

#include "processing/pixels.h"
#include "vispro/visrun.h"

#include <QPainter>
#include <cmath>

namespace orv {

QRect FitPicture(int w, int h, int W, int H) {
    const int m = kShowMargin;
    if (w <= 0 || h <= 0) return {};
    if (w <= W - 2 * m && h <= H - 2 * m) return QRect((W - m - w) / 2, (H - m - h) / 2, w, h);
    const double r = double(w) / double(h);
    const int aw = W - m, ah = H - m;
    // The longer side is tried first, and the other side takes over if the result overflows. With
    // a margin of 10, 400 x 300 in 210 x 110 first gives 200 x 150, then 133 x 100 at (38, 5). A
    // picture slightly too big for the unscaled case can be enlarged: 195 x 50 there becomes 200 x
    // 51.
    int width = 0, height = 0;
    // lrint rounds a half to the even neighbour in the default rounding mode.
    if (w > h) {
        width = aw;
        height = int(std::lrint(aw / r));
        if (height > ah) {
            height = ah;
            width = int(std::lrint(r * ah));
        }
    } else {
        height = ah;
        width = int(std::lrint(r * ah));
        if (width > aw) {
            width = aw;
            height = int(std::lrint(aw / r));
        }
    }
    return QRect((W - width) / 2, (H - height) / 2, width, height);
}

void ProduceOptimizedPicture(Bitmap24& picture, const QString& visproText, const std::function<bool()>& cancelled) {
    // A picture's own program replaces the plain optimisation; its results
    // are kept per picture and program version, so repainting is cheap.
    if (visproText.isEmpty())
        BuildOptimizedImage(picture);
    else
        picture = VisproResults().Apply(visproText, picture, cancelled);
}

Bitmap24 DisplayedPicture(const Bitmap24& picture, const TShowSettings& settings,
                          const std::function<bool()>& cancelled) {
    Bitmap24 work = picture;
    switch (settings.DisplayMode) {
    case TDisplayMode::Grey: GreyAverage(work); break;
    case TDisplayMode::Optimized: ProduceOptimizedPicture(work, settings.VisproText, cancelled); break;
    case TDisplayMode::Normal: break;
    }
    // Turning last lets a program see the picture unturned; FitPicture then needs the turned
    // sides.
    ApplyTurn(work, settings.Turn);
    return work;
}

QImage BuildShowBuffer(const Bitmap24& picture, int W, int H, const TShowSettings& settings,
                       const std::function<bool()>& cancelled) {
    QImage buffer(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
    // A zero or negative side gives a null image, which cannot be painted on.
    if (buffer.isNull()) return buffer;
    buffer.fill(settings.BackgroundColor);
    if (picture.Empty()) return buffer;
    const Bitmap24 work = DisplayedPicture(picture, settings, cancelled);
    const QRect target = FitPicture(work.Width, work.Height, W, H);
    // Also empty when the area is no larger than the margin, or a very thin picture rounds to 0.
    if (target.isEmpty()) return buffer;
    // Wraps the pixels without copying, so work must outlive source.
    const QImage source(work.Data.data(), work.Width, work.Height, work.RowBytes(), QImage::Format_BGR888);
    QPainter p(&buffer);
    if (target.size() == source.size()) {
        p.drawImage(target.topLeft(), source);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, source);
    }
    return buffer;
}

TPreparedPicture PreparePicture(Bitmap24 picture, QSize size, const TShowSettings& settings,
                                const std::function<bool()>& cancelled) {
    TPreparedPicture out;
    out.Buffer = BuildShowBuffer(picture, size.width(), size.height(), settings, cancelled);
    // Moved only after the buffer is drawn, which still reads picture.
    out.Picture = std::move(picture);
    out.Size = size;
    out.Settings = settings;
    return out;
}

} // namespace orv
