/*
 * Works out how pictures are placed, zoomed, panned and coloured, and handles the slideshow
 * options and a folder's picture list. PlacePicture uses FitInto for pictures larger than the
 * area; FittedZoom turns a drawn width into a percentage from which the zoom steps can go on. For
 * a zoomed picture, TZoomWindow holds the offset, and both its pan limits and its source rectangle
 * derive from Shown. Options read from the ini file pass through ClampSlideOptions before a caller
 * sees them.
 */
#include "viewlayout.h"

#include "app/errorlog.h"
#include "app/settings.h"
#include "import/filelist.h"
#include "processing/pixels.h"
#include "viewer/showimage.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace orv {

namespace {
// Round half to even (the default floating-point rounding mode).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const QString kSection = QStringLiteral("SLIDESHOW");

} // namespace

TPlacedRect FitInto(int w, int h, int boxW, int boxH) {
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) return {};
    const double r = static_cast<double>(w) / h;
    int fw = 0, fh = 0;
    if (w > h) {
        fw = boxW;
        fh = RoundEven(boxW / r);
        // 400 x 300 in 800 x 500 first gives 800 x 600; that is too high, so the height becomes
        // 500 and the width 667.
        if (fh > boxH) {
            fh = boxH;
            fw = RoundEven(r * boxH);
        }
    } else {
        fh = boxH;
        fw = RoundEven(r * boxH);
        if (fw > boxW) {
            fw = boxW;
            fh = RoundEven(boxW / r);
        }
    }
    // A very flat or narrow picture can round to nothing: 1000 x 10 in 50 x 50 gives a height of
    // 0.5, rounded to 0, so each side is kept at 1 or more.
    return {0, 0, std::max(fw, 1), std::max(fh, 1)};
}

TPlacedRect PlacePicture(int w, int h, int areaW, int areaH) {
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return {};
    TPlacedRect r = (w > areaW || h > areaH) ? FitInto(w, h, areaW, areaH) : TPlacedRect{0, 0, w, h};
    r.X = (areaW - r.Width) / 2;
    r.Y = (areaH - r.Height) / 2;
    return r;
}

int FittedZoom(int drawnWidth, int pictureWidth) {
    if (pictureWidth <= 0 || drawnWidth <= 0) return -1;
    // 333 drawn of 1000 gives 33. The result need not be a zoom step: from 64, zooming in goes to
    // 75 and zooming out to 50.
    return static_cast<int>(static_cast<double>(drawnWidth) / pictureWidth * 100.0);
}

int ZoomInStep(int zoom) {
    for (int step : kZoomSteps)
        if (step > zoom) return step;
    return zoom;
}

int ZoomOutStep(int zoom) {
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < zoom) return *it;
    return kZoomSteps.front();
}

// Zoom is at least 1 because ZoomRect divides by it. The products are formed in 64 bits so that
// they cannot overflow before the division by 100.
TZoomWindow::TZoomWindow(int pictureW, int pictureH, int zoom, int areaW, int areaH)
    : zoom_(std::max(zoom, 1)), pictureW_(std::max(pictureW, 0)), pictureH_(std::max(pictureH, 0)),
      areaW_(std::max(areaW, 0)), areaH_(std::max(areaH, 0)) {
    zoomedW_ = static_cast<int>(static_cast<std::int64_t>(pictureW_) * zoom_ / 100);
    zoomedH_ = static_cast<int>(static_cast<std::int64_t>(pictureH_) * zoom_ / 100);
}

void TZoomWindow::Pan(int dx, int dy) {
    const TPlacedRect s = Shown();
    // A zoomed width of 1500 in an area of 800 allows offsets 0 to 700. Where the picture is no
    // wider than the area the limit is 0, so that axis stays put.
    x_ = std::clamp(x_ + dx, 0, std::max(0, zoomedW_ - s.Width));
    y_ = std::clamp(y_ + dy, 0, std::max(0, zoomedH_ - s.Height));
}

TPlacedRect TZoomWindow::Shown() const {
    TPlacedRect r{0, 0, std::min(zoomedW_, areaW_), std::min(zoomedH_, areaH_)};
    r.X = (areaW_ - r.Width) / 2;
    r.Y = (areaH_ - r.Height) / 2;
    return r;
}

TSourceRect TZoomWindow::ZoomRect() const {
    const TPlacedRect s = Shown();
    auto back = [this](std::int64_t u) { return static_cast<int>(u * 100 / zoom_); };
    const int left = back(x_), top = back(y_);
    // Both edges are converted and then subtracted, so rounding follows the offset: at 300
    // percent, offset 100 and width 800 give edges 33 and 300, a width of 267, where converting
    // 800 alone would give 266.
    return {left, top, std::min(back(x_ + s.Width), pictureW_) - left, std::min(back(y_ + s.Height), pictureH_) - top};
}

void BuildViewPicture(const Bitmap24& loaded, int turn, int displayMode, Bitmap24& view) {
    view = loaded;
    // Turning comes before the display mode, so the drop shadow of mode 2 is added to the picture
    // as it is shown and does not turn with it.
    ApplyTurn(view, TurnOfFormat(8 * turn));
    if (displayMode == 1) GreyAverage(view);
    else if (displayMode == 2) ProduceOptimizedPicture(view, QString());
}

void BuildTransitionFrame(int transition, const Bitmap24& newPicture, const Bitmap24& oldPicture, int step,
                          Bitmap24& frame) {
    switch (transition) {
    case 1: FadeFrame(newPicture, oldPicture, step, frame); break;
    case 2: CheckerFrame(newPicture, oldPicture, step, frame); break;
    case 3: BlindsFrame(newPicture, oldPicture, step, frame); break;
    default: frame = newPicture; break;
    }
}

TSlideOptions ClampSlideOptions(int algo, int dauer, int modus, int fenster) {
    TSlideOptions o;
    // Clamping happens before the narrowing to 8 bits; cast first, a duration of 260 would wrap to
    // 4 instead of becoming 30.
    o.Algo = static_cast<std::uint8_t>(std::clamp(algo, 0, 3));
    o.Dauer = static_cast<std::uint8_t>(std::clamp(dauer, 1, 30));
    o.Modus = modus != 0 ? 1 : 0;
    o.Fenster = fenster != 0 ? 1 : 0;
    return o;
}

TSlideOptions ReadSlideoptionen() {
    const TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
    const TSlideOptions d;
    const int algo = ini.ReadInteger(kSection, QStringLiteral("ALGO"), d.Algo);
    const int dauer = ini.ReadInteger(kSection, QStringLiteral("DAUER"), d.Dauer);
    const int modus = ini.ReadInteger(kSection, QStringLiteral("MODUS"), d.Modus);
    const int fenster = ini.ReadInteger(kSection, QStringLiteral("FENSTER"), d.Fenster);
    const TSlideOptions o = ClampSlideOptions(algo, dauer, modus, fenster);
    const QString modul = QStringLiteral("TfrmVollbild.ReadSlideoptionen");
    // The trace shows the clamped values, not the file's: a DAUER of 0 appears as 1.
    WriteTrace(modul, QStringLiteral("Read Algorithmus"), QString::number(o.Algo));
    WriteTrace(modul, QStringLiteral("Read Dauer"), QString::number(o.Dauer));
    WriteTrace(modul, QStringLiteral("Read Anzeigemodus"), QString::number(o.Modus));
    WriteTrace(modul, QStringLiteral("Read Anzeigefenster"), QString::number(o.Fenster));
    return o;
}

// Values are written as they stand; ranges are enforced on the next read.
void WriteSlideoptionen(const TSlideOptions& o) {
    TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
    ini.WriteInteger(kSection, QStringLiteral("ALGO"), o.Algo);
    ini.WriteInteger(kSection, QStringLiteral("DAUER"), o.Dauer);
    ini.WriteInteger(kSection, QStringLiteral("MODUS"), o.Modus);
    ini.WriteInteger(kSection, QStringLiteral("FENSTER"), o.Fenster);
}

int BuildImageList(const QString& file, std::vector<TImageListe>& list, QString* folderOut) {
    list.clear();
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    if (folderOut) *folderOut = folder;
    if (GetFileList(folder, list) != 0) {
        list.clear();
        return kFolderUnreadable;
    }
    // Sorting must come before the search, since the returned index refers to the sorted list.
    SortByFileName(list);
    int sameButCase = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Pfad == path) return static_cast<int>(i);
        // A match differing only in case is just remembered, because an exact one may still
        // follow: names may differ in case alone on a case-sensitive file system.
        if (list[i].Pfad.compare(path, Qt::CaseInsensitive) == 0) sameButCase = static_cast<int>(i);
    }
    return sameButCase;
}

} // namespace orv
