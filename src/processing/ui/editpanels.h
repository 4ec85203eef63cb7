#pragma once
// The editor's side panels that observe a work image: the navigator, the
// snapshot list and the line tool's options.
#include "processing/ui/orvworkimage.h"

#include <QPointer>
#include <QWidget>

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
