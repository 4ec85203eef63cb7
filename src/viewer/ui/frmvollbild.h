#pragma once
// The picture viewer: one picture of a picture list at a time inside a
// painted film strip, stepping, display modes, quarter turns, zoom steps,
// panning of a zoomed picture, and a timed slideshow with transitions.
//
// Pictures come from a TPictureService: picture files and archive pictures
// are decoded on its worker thread (archive pictures read through the
// archive's data class on this thread, the connection's); while one picture
// shows, its neighbours in the list are loaded ahead, so a step usually finds
// the next picture already decoded.
#include "app/records.h"
#include "processing/raster.h"
#include "viewer/pictureservice.h"
#include "viewer/viewlayout.h"

#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace orv {

class Tdataimages;
class TBlender;
class TRasterView;

class TfrmVollbild : public QWidget {
    Q_OBJECT
public:
    // Reads the slideshow options; shows nothing until given a list or a file.
    explicit TfrmVollbild(QWidget* parent = nullptr);
    ~TfrmVollbild() override;

    // The main window's list (copied) and the row to show first.
    void SetImages(const std::vector<TImageListe>& list, int index);
    // Where archive rows (ID, no path) are read; none leaves them unloadable.
    void SetDatabase(Tdataimages* images);
    // The viewer start: the file's folder becomes the list, the file is shown
    // and the hand-over button appears.
    void OpenFile(const QString& file);

    // Commands of the top bar (the buttons call these).
    void FirstImage(bool fromButton = true);
    void PrevImage(bool fromButton = true);
    void NextImage(bool fromButton = true);
    void LastImage(bool fromButton = true);
    void ZoomIn();
    void ZoomOut();
    void OriginalSize();
    void FitSize();
    void SetDisplayMode(int mode);
    void SetTurn(int turn);
    void ToggleSlideshow();
    void SlideOptionsDialog();
    void StartOrv();
    // One step of the running slideshow (the slideshow timer calls it).
    void SlideshowTick();

    // State, for the status line and for tests.
    int CurrentIndex() const { return index_; }
    int LoadedIndex() const { return loadedIndex_; }
    int Zoom() const { return zoom_; }
    int DisplayMode() const { return displayMode_; }
    int Turn() const { return turn_; }
    const TZoomWindow& ZoomWindow() const { return zoomWindow_; }
    // Where the picture was drawn, within the picture area, which begins at
    // (kAreaLeft, kAreaTop) of the painted picture.
    TPlacedRect DrawnRect() const { return drawn_; }
    static constexpr int kAreaLeft = 20, kAreaTop = 30;
    const Bitmap24& PaintPicture() const { return paint_; }
    const Bitmap24& ViewPicture() const { return *view_; }
    const TSlideOptions& SlideOptions() const { return options_; }
    void SetSlideOptions(const TSlideOptions& o) { options_ = o; }
    bool SlideshowRunning() const { return slideshow_.isActive(); }
    bool Loading() const { return waiting_; }
    const std::vector<TImageListe>& Images() const { return list_; }
    QString Status1Text() const;
    QString Status2Text() const;
    QString Status4Text() const; // the zoom in percent
    TRasterView* ShowImage() const { return showImage_; }
    QToolButton* Button(const QString& name) const;
    QTimer& SlideshowTimer() { return slideshow_; }

    // Outside effects, replaceable by tests: the message dialog and starting
    // a program (as an argument list, never through a shell).
    std::function<void(int code, const QString& parameter)> ShowMessage;
    std::function<bool(const QString& program, const QStringList& arguments)> StartDetached;

signals:
    // After a raster (picture or transition frame) was handed to the display area.
    void Painted(const orv::Bitmap24& raster);
    // After the current row's picture arrived (or failed to).
    void PictureShown(int index, bool ok);
    // The window was closed.
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void Step(std::uint16_t code, int newIndex, bool fromButton);
    void ResetForCommand();
    void Unload();
    void ShowCurrent(bool transition);
    void LoadImage(bool transition);
    void OnLoaded(quint64 generation, const TPictureRef& picture);
    void Install(const TPictureRef& picture, bool transition);
    // Shows that the current row's picture failed: a file row and a picture
    // stored as a reference by the file's path, other archive rows by number.
    void LoadFailed(bool database, const QString& referencedFile = {});
    void PrefetchAround();
    void BuildViewImage();
    void BuildPaintImage();
    void BuildHintergrund();
    void DrawScreen();
    void PaintImage(const Bitmap24& raster);
    void ShowChange(bool transition);
    void ApplyZoom(int zoom);
    // Loads the picture shown again, as key asks (its full size, or reduced
    // for a larger area), to be shown without a transition.
    void Reload(const TPictureKey& key);
    // Drops a zoom still waiting for the full-size picture.
    void CancelPendingZoom();
    // The size of the view picture at the loaded picture's full size (the
    // loaded picture may be decoded reduced to the screen).
    QSize ViewFullSize() const;
    // The zoom a fitted picture starts its zoom steps from.
    int StartZoom() const;
    // The picture area inside the film strip.
    int AreaWidth() const;
    int AreaHeight() const;
    void StopSlideshow();

    std::vector<TImageListe> list_;
    int index_ = -1;
    int loadedIndex_ = -1;
    Tdataimages* images_ = nullptr;
    TPictureService service_;
    quint64 generation_ = 0;
    int direction_ = 1; // of the last step: +1 forward, -1 back
    bool waiting_ = false;         // a requested picture has not arrived yet
    bool pendingTransition_ = false;
    TPictureRef loaded_;           // the loaded picture (shared with the service's memory)
    QString name_;
    int displayMode_ = 0;
    int turn_ = 0;
    int storedTurn_ = 0; // the stored turn of the loaded archive picture
    int zoom_ = -1;
    int pendingZoom_ = 0; // a zoom waiting for the full-size picture (0: none)
    TZoomWindow zoomWindow_;
    TPlacedRect drawn_;
    Bitmap24 viewOwn_;               // the view picture when turned or changed
    const Bitmap24* view_ = &viewOwn_; // the loaded picture itself when shown unchanged
    Bitmap24 paint_;
    TSlideOptions options_;
    QTimer slideshow_;
    TBlender* blender_ = nullptr;
    bool dragging_ = false;
    QPoint lastPos_;

    QWidget* top_ = nullptr;
    TRasterView* showImage_ = nullptr;
    QLabel* status1_ = nullptr;
    QLabel* status2_ = nullptr;
    QLabel* status4_ = nullptr;
    QToolButton* startOrv_ = nullptr;
};

} // namespace orv
