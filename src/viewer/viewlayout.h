#pragma once
// The arithmetic of the picture viewers, free of widgets: fitting a picture
// into an area, the zoom steps, the zoomed window a user pans, the slideshow
// options and the viewer's own list of a folder's pictures.
//
// Round is to the nearest whole number with a half going to the even
// neighbour; Trunc drops the fraction; div rounds towards zero.
#include "app/records.h"
#include "processing/viewscale.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace orv {

struct TPlacedRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const TPlacedRect&, const TPlacedRect&) = default;
};

// The largest size of a w x h picture that fits into boxW x boxH keeping its
// aspect ratio r = w / h: a wider-than-high picture tries width boxW and
// height Round(boxW / r), else height boxH and width Round(r * boxH); a side
// that then exceeds the box is set to the box and the other side follows.
// 0 x 0 for an empty picture or box.
TPlacedRect FitInto(int w, int h, int boxW, int boxH);

// Where the viewer draws a w x h picture in an area of areaW x areaH: fitted
// when it is larger in either side, else unscaled, centred with div.
TPlacedRect PlacePicture(int w, int h, int areaW, int areaH);

// Zoom steps in percent.
inline constexpr std::array<int, 11> kZoomSteps{10, 25, 33, 50, 75, 100, 125, 150, 200, 250, 300};

// The zoom a fitted picture starts from: Trunc(drawn width / picture width *
// 100), the width being that of the picture as shown (after turning); -1 when
// there is no picture.
int FittedZoom(int drawnWidth, int pictureWidth);
// The smallest step above zoom; zoom itself above the last step.
int ZoomInStep(int zoom);
// The largest step below zoom; the first step at or below it.
int ZoomOutStep(int zoom);

// The window of a zoomed picture that the display area shows. The offset is
// kept in zoomed pixels, so panning moves by exactly what the mouse moved and
// moving back returns to the same place.
class TZoomWindow {
public:
    TZoomWindow() = default;
    // A picture of pictureW x pictureH at zoom percent in an area of
    // areaW x areaH; the window starts at the top-left corner.
    TZoomWindow(int pictureW, int pictureH, int zoom, int areaW, int areaH);

    // Moves the window by (dx, dy) zoomed pixels, kept inside the zoomed
    // picture without changing its size.
    void Pan(int dx, int dy);

    int Zoom() const { return zoom_; }
    int ZoomedWidth() const { return zoomedW_; }
    int ZoomedHeight() const { return zoomedH_; }
    int OffsetX() const { return x_; }
    int OffsetY() const { return y_; }
    // Size of the shown part in zoomed pixels and where it sits in the area.
    TPlacedRect Shown() const;
    // The shown part in picture pixels.
    TSourceRect ZoomRect() const;

private:
    int zoom_ = 100, pictureW_ = 0, pictureH_ = 0, areaW_ = 0, areaH_ = 0;
    int zoomedW_ = 0, zoomedH_ = 0, x_ = 0, y_ = 0;
};

// The picture as a viewer shows it: a copy of the loaded picture in the
// orientation turn (a TTurn: 1 a quarter to the right, 2 to the left, ...),
// then in display mode 1 grey or 2 optimised (with its drop shadow).
void BuildViewPicture(const Bitmap24& loaded, int turn, int displayMode, Bitmap24& view);

// One frame of a picture change: transition 1 cross-fade, 2 mosaic,
// 3 blinds at step 1..4 (4 is the new picture); any other transition gives
// the new picture.
void BuildTransitionFrame(int transition, const Bitmap24& newPicture, const Bitmap24& oldPicture, int step,
                          Bitmap24& frame);

// The slideshow options as kept in section "SLIDESHOW" of orvsystem.ini.
struct TSlideOptions {
    std::uint8_t Algo = 0;    // 0 none, 1 cross-fade, 2 mosaic, 3 blinds
    std::uint8_t Dauer = 5;   // seconds per picture, 1..30
    std::uint8_t Modus = 0;   // 0 picture unchanged, 1 grey
    std::uint8_t Fenster = 0; // 0 inside the viewer, 1 separate full-screen window
    friend bool operator==(const TSlideOptions&, const TSlideOptions&) = default;
};

// Brings any values into their ranges: transition 0..3, duration 1..30,
// mode and window 0 or 1 (any value other than 0 counts as 1).
TSlideOptions ClampSlideOptions(int algo, int dauer, int modus, int fenster);
// Reads the options from orvsystem.ini in the settings folder, each missing
// key with its default, and clamps them.
TSlideOptions ReadSlideoptionen();
// Writes the four values; throws std::runtime_error when the file cannot be written.
void WriteSlideoptionen(const TSlideOptions& o);

// The viewer's own list: every picture file of the file's folder, ordered by
// name as a file manager shows them (case-insensitive, digits by value).
// Returns kFolderUnreadable when the folder cannot be listed (list empty),
// else the index of the file's row: the row with exactly that path, else the
// last row whose path differs from it in letter case only, else -1.
inline constexpr int kFolderUnreadable = -2;
int BuildImageList(const QString& file, std::vector<TImageListe>& list, QString* folder = nullptr);

} // namespace orv
