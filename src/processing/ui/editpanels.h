#pragma once
// The editor's side panels that observe a work image: the navigator, the
// histogram, the magnifier, the layer list, the snapshot list and the line
// tool's options.
#include "processing/ui/histogramview.h"
#include "processing/ui/orvworkimage.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QLabel;
class QListView;
class QSpinBox;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;

namespace orv {

// The whole picture scaled to fit, with the visible part outlined in red;
// dragging inside the outline pans the view.
class TNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TNavigator(QWidget* parent = nullptr);
    void SetWorkImage(TOrvWorkImage* view);
    // Where the thumbnail lies, and the view's outline on it.
    QRect ThumbRect() const { return thumbRect_; }
    QRect Outline() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Rebuild();

    QPointer<TOrvWorkImage> view_;
    QImage thumb_;
    QRect thumbRect_;
    bool dragging_ = false;
    QPoint dragFrom_, scrollFrom_;
};

// The histogram of the picture as shown. Counted only while the panel is
// open: when it opens, when it is given another picture and after every
// change of that picture's shown composite; four buttons choose the channel.
class THistogramPanel : public QWidget {
    Q_OBJECT
public:
    explicit THistogramPanel(QWidget* parent = nullptr);
    void SetWorkImage(TWorkImage* work);
    // Counts the shown composite again; nothing while the panel is rolled
    // up or a command runs on the picture.
    void Recount();
    void ShowChannel(THistogramChannel channel);
    THistogramView* View() const { return view_; }

private:
    QPointer<TWorkImage> work_;
    THistogramView* view_;
    QButtonGroup* channels_;
};

// The magnifier: the composite around the picture point under the mouse,
// enlarged at one of the zoom steps from 150 % to 1600 % (200 % at start).
// It draws only while the panel is open.
class TMagnifierPanel : public QWidget {
    Q_OBJECT
public:
    // Positions in kEditorZoomSteps (counted from 1) the magnifier uses.
    static constexpr int kFirstStep = 10, kLastStep = 19, kStartStep = 11;

    explicit TMagnifierPanel(QWidget* parent = nullptr);
    void SetWorkImage(TOrvWorkImage* view);
    // Draws the magnifier around the picture point and remembers it.
    void ShowAt(QPoint picturePoint);
    // One zoom step up or down, redrawn at the remembered point.
    void ZoomIn();
    void ZoomOut();
    int Zoom() const { return kEditorZoomSteps[std::size_t(step_ - 1)]; }
    QPoint Point() const { return point_; }
    // What is drawn now (null before the first point).
    QImage Image() const;

private:
    void Redraw();

    QPointer<TOrvWorkImage> view_;
    QLabel* image_;
    QToolButton *zoomIn_, *zoomOut_;
    int step_ = kStartStep;
    QPoint point_{0, 0};
};

// Rasters to and from the images the widgets and the clipboard take.
QImage ToQImage(const Bitmap24& picture);
Bitmap24 FromQImage(const QImage& image);

// A snapshot's thumbnail fitted into size keeping its aspect ratio below
// the caption "Snapshot n", on the editor's background; none for an index
// outside the list.
QImage DrawSnapshot(const TOrvUndoList& list, int index, QSize size);

// The snapshot list: the shown snapshot, the actions recorded after it,
// stepping through the snapshots, restoring and taking one.
class TSnapshotPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSnapshotPanel(QWidget* parent = nullptr);
    void SetWorkImage(TWorkImage* work);
    // Shows the work image's shown snapshot and its actions (the last row
    // selected).
    void Refresh();
    void Previous();
    void Next();
    // Restores the shown snapshot and replays its actions up to the
    // selected row (the last one when none is selected).
    void RestoreSelected();
    void TakeSnapshot();
    QListView* Actions() const { return list_; }

signals:
    // A command of the panel changed the picture or was refused.
    void Outcome(const orv::TWorkOutcome& outcome);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<TWorkImage> work_;
    QLabel* image_;
    QListView* list_;
    QStandardItemModel* rows_;
    QToolButton *prev_, *next_, *restore_, *take_;
};

// The layer list: one row per layer, the top layer first, with its icon
// (highlighted for the current layer), its name and kind, and a check box for
// its visibility (none for the background). Rebuilt after every change of the
// work image, so that a row always names a layer of the picture shown;
// clicking a row makes its layer the current one.
class TObjectPanel : public QWidget {
    Q_OBJECT
public:
    explicit TObjectPanel(QWidget* parent = nullptr);
    void SetWorkImage(TWorkImage* work);
    void Refresh();
    // The layer a row shows, or -1 for a row that is not there.
    int LayerOfRow(int row) const;
    int RowOfLayer(int layer) const;
    // What the user does with a row: choose its layer, show or hide it. The
    // change runs from the event loop, on the picture the row belonged to
    // and only while that picture still has the layer.
    void ChooseRow(int row);
    void SetRowVisible(int row, bool visible);
    QListView* Rows() const { return list_; }
    QStandardItemModel* RowModel() const { return rows_; }

private:
    void Later(int row, std::function<void(TWorkImage*, int layer)> act);

    QPointer<TWorkImage> work_;
    QListView* list_;
    QStandardItemModel* rows_;
    int layers_ = 0; // layers the rows were built for
    bool filling_ = false;
};

// The options of the mouse tool: "Pointer", or the line's colour and width.
class TToolOptions : public QWidget {
    Q_OBJECT
public:
    explicit TToolOptions(QWidget* parent = nullptr);
    void ShowTool(int tool);
    std::uint32_t Colour() const { return colour_; }
    void SetColour(std::uint32_t colour);
    int Width() const;

signals:
    void ColourChanged(std::uint32_t colour);
    void WidthChanged(int width);

private:
    QStackedWidget* pages_;
    QToolButton* colourBox_;
    QSpinBox* width_;
    std::uint32_t colour_ = 0;
};

} // namespace orv
