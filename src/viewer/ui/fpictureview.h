#pragma once
// The slideshow in a borderless window covering the whole screen: one
// picture after the other from the viewer's list, with the viewer's
// transition, until the last picture or Esc.
#include "app/records.h"
#include "processing/raster.h"
#include "viewer/pictureservice.h"
#include "viewer/viewlayout.h"

#include <QDialog>
#include <QTimer>
#include <vector>

class QLabel;

namespace orv {

class Tdataimages;
class TBlender;
class TRasterView;

class TfPictureView : public QDialog {
    Q_OBJECT
public:
    explicit TfPictureView(QWidget* parent = nullptr);
    ~TfPictureView() override;

    // Stores the options; a picture stays DAUER seconds.
    void SetSlideOptions(const TSlideOptions& o);
    // The list (not owned; it must outlive the window) and the first row.
    void SetPictureList(const std::vector<TImageListe>* list, int index);
    // Where archive rows (ID, no path) are read; none leaves them unloadable.
    void SetDatabase(Tdataimages* images);

    // One step of the show (the show timer calls it).
    void Tick();

    int CurrentIndex() const { return index_; }
    int LoadedIndex() const { return loadedIndex_; }
    int DisplayMode() const { return displayMode_; }
    QString Counter() const;
    QString Bezeichnung() const;
    const Bitmap24& PaintPicture() const { return paint_; }
    QTimer& ShowTimer() { return show_; }
    TRasterView* ShowImage() const { return showImage_; }

signals:
    void Painted(const orv::Bitmap24& raster);
    // After the current row's picture arrived (or failed to) and was built.
    void PictureShown(int index, bool ok);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Load(bool transition);
    void OnLoaded(quint64 generation, const TPictureRef& picture);
    void Build(bool transition);
    void BuildPaintPicture();
    void Paint(const Bitmap24& raster);

    TSlideOptions options_;
    const std::vector<TImageListe>* list_ = nullptr;
    int index_ = -1;
    int loadedIndex_ = -1;
    int displayMode_ = 0;
    int turn_ = 0;
    bool started_ = false;
    TPictureService service_;
    quint64 generation_ = 0;
    bool pendingTransition_ = false;
    TPictureRef loaded_;
    Bitmap24 paint_;
    QTimer show_;
    TBlender* blender_;
    TRasterView* showImage_;
    QLabel* counter_;
    QLabel* bezeichnung_;
};

} // namespace orv
