#pragma once
// What a picture control shows: the picture in one of its display modes and
// in its stored orientation (processing/orientation.h), fitted into the
// control's area on a plain background. Kept apart from the widget so that
// the drawing runs (and is tested) without a window.
#include "processing/orientation.h"
#include "processing/raster.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace orv {

// The margin kept free around a picture that needs scaling.
inline constexpr int kShowMargin = 10;

struct TShowSettings {
    QColor BackgroundColor{218, 222, 250};
    TDisplayMode DisplayMode = TDisplayMode::Normal;
    TTurn Turn = TTurn::None;
    QString VisproText; // program of the optimised mode; empty = the plain optimised picture
    bool operator==(const TShowSettings&) const = default;
};

// Where a w x h picture lands in a W x H area: unscaled and centred when it
// fits inside the margins, otherwise scaled to (W - m) x (H - m) keeping its
// aspect ratio (sides rounded half to even) and centred.
QRect FitPicture(int w, int h, int W, int H);

// The optimised display picture of picture (in place). This is the one place
// where a picture's optimisation is produced: the program text, when given,
// is applied (ApplyVisualProgram, cached); without one the plain optimised
// picture. cancelled, when given, is asked between the program's steps: true
// ends the run, the picture stays as it is, and nothing is cached.
void ProduceOptimizedPicture(Bitmap24& picture, const QString& visproText,
                             const std::function<bool()>& cancelled = {});

// The working picture: display mode first, then the turn.
Bitmap24 DisplayedPicture(const Bitmap24& picture, const TShowSettings& settings,
                          const std::function<bool()>& cancelled = {});

// The back buffer of a W x H control: background colour, and the displayed
// picture placed by FitPicture. Empty picture: background only.
QImage BuildShowBuffer(const Bitmap24& picture, int W, int H, const TShowSettings& settings,
                       const std::function<bool()>& cancelled = {});

// A picture with the back buffer drawn for it off the user-interface thread,
// for a control of Size showing it with Settings. The control takes the
// buffer as it is only while its size and settings are still the same.
struct TPreparedPicture {
    Bitmap24 Picture;
    QImage Buffer;
    QSize Size;
    TShowSettings Settings;
};
// Draws the back buffer of picture for a control of size with settings
// (BuildShowBuffer); safe on any thread. cancelled: as for
// ProduceOptimizedPicture, for a request that may be superseded.
TPreparedPicture PreparePicture(Bitmap24 picture, QSize size, const TShowSettings& settings,
                                const std::function<bool()>& cancelled = {});

} // namespace orv
