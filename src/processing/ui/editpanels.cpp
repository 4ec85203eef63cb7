/*
 * Shows and drives the editor's side panels, and converts between the program's rasters and Qt
 * images. A panel that follows a picture receives it through SetWorkImage, which cuts the
 * connections to the previous one, keeps the new one in a QPointer and redraws; from then on the
 * picture's own signals cause the redraws. User input travels back as calls on the work image or
 * its view: scroll offset, shown snapshot and current layer are set directly, while restoring,
 * taking a snapshot and layer visibility run as commands through Execute. The snapshot and layer
 * panels start no command while Busy() is true. The tool options know no picture and report
 * through signals.
 */
#include "processing/ui/editpanels.h"

#include "app/ui/buttonicons.h"
#include "processing/magnifier.h"
#include "processing/viewscale.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orv {

// Bitmap24 keeps its pixels as blue, green, red, so the bytes are swapped into Qt's order here.
// Both sides are addressed row by row, because either may pad its rows.
QImage ToQImage(const Bitmap24& b) {
    QImage img(b.Width, b.Height, QImage::Format_RGB32);
    for (int y = 0; y < b.Height; ++y) {
        const std::uint8_t* s = b.Row(y);
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < b.Width; ++x, s += 3) d[x] = qRgb(s[2], s[1], s[0]);
    }
    return img;
}

// The image is first brought to 32 bits per pixel, since the loop reads each row as QRgb whatever
// format came in. Alpha is dropped: the raster has three bytes per pixel.
Bitmap24 FromQImage(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    Bitmap24 b;
    b.SetSize(img.width(), img.height());
    for (int y = 0; y < b.Height; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        std::uint8_t* d = b.Row(y);
        for (int x = 0; x < b.Width; ++x, d += 3) {
            d[0] = std::uint8_t(qBlue(s[x]));
            d[1] = std::uint8_t(qGreen(s[x]));
            d[2] = std::uint8_t(qRed(s[x]));
        }
    }
    return b;
}

namespace {

// The source fitted into w x h keeping its aspect ratio (area-averaged).
QImage Fitted(const Bitmap24& src, int w, int h) {
    // A panel that is still tiny can pass a negative size once its margins are taken off; the null
    // image returned then tells the caller to draw nothing.
    if (src.Empty() || w <= 0 || h <= 0) return {};
    // The smaller ratio wins so that both sides fit: 400 x 200 into 100 x 100 gives min(0.25, 0.5)
    // = 0.25, hence 100 x 50. A source smaller than the area is enlarged by the same rule.
    const double s = std::min(double(w) / src.Width, double(h) / src.Height);
    Bitmap24 out;
    // Truncation could leave a side of 0 for a very long strip: 4000 x 10 into 100 x 100 scales by
    // 0.025, and the height of 0.25 is raised to 1.
    out.SetSize(std::max(1, int(src.Width * s)), std::max(1, int(src.Height * s)));
    DrawScaled(out, 0, 0, out.Width, out.Height, src, {0, 0, src.Width, src.Height});
    return ToQImage(out);
}

// The hint doubles as the accessible name, so a button that has an icon and no text can still be
// announced by a screen reader.
QToolButton* Button(const QString& text, const QString& hint, QWidget* parent, const char* icon = nullptr) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    if (icon) b->setIcon(ButtonIcon(icon));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
}

// Colours are held with red in the lowest byte: 0x0080FF is red 255, green 128, blue 0. QRgb has
// red and blue the other way round, so the number must not be handed to QColor directly.
QColor FromColour(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

} // namespace

// ---- Navigator -------------------------------------------------------------

TNavigator::TNavigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Thumb"));
    setMinimumSize(120, 120);
    // This fixes the minimum and maximum height at 170, so layouts can change only the width.
    setFixedHeight(170);
}

// Scrolling or zooming the view merely repaints, because Outline() is computed afresh at each
// paint; a changed preview needs the thumbnail built again. Two objects are connected, the view
// and its work image, so both must be disconnected. A view that was deleted in the meantime reads
// as null and is skipped.
void TNavigator::SetWorkImage(TOrvWorkImage* view) {
    if (view_) disconnect(view_, nullptr, this, nullptr), disconnect(view_->Work(), nullptr, this, nullptr);
    view_ = view;
    if (view_) {
        connect(view_, &TOrvWorkImage::ViewChanged, this, qOverload<>(&QWidget::update));
        connect(view_->Work(), &TWorkImage::PreviewChanged, this, &TNavigator::Rebuild);
    }
    Rebuild();
}

// The old thumbnail is dropped first, so no picture, an empty one or a running command leaves the
// bare background. An empty thumbRect_ also switches off the outline and dragging.
void TNavigator::Rebuild() {
    thumb_ = QImage();
    thumbRect_ = QRect();
    if (view_ && !view_->Work()->Busy() && !view_->Work()->Shown().Empty()) {
        thumb_ = Fitted(view_->Work()->Preview(), width() - 10, height() - 6);
        const QSize area(width() - 10, height() - 6);
        // The thumbnail is centred in an area that starts at (7, 3). In a panel of 200 x 170 the
        // area is 190 x 164; a 760 x 400 preview becomes 190 x 100 and lands at x = 7, y = 3 + 64
        // / 2 = 35.
        thumbRect_ = QRect(QPoint(7 + (area.width() - thumb_.width()) / 2, 3 + (area.height() - thumb_.height()) / 2),
                           thumb_.size());
    }
    update();
}

void TNavigator::resizeEvent(QResizeEvent*) { Rebuild(); }

// Maps the visible part of the picture onto the thumbnail. One factor serves both directions
// because the thumbnail keeps the aspect ratio: a 760 wide picture on 190 pixels gives 0.25, so a
// visible part from 200 with width 300 starts 50 pixels into the thumbnail and is 75 wide. At high
// zoom the size is held at 2 pixels or more so it can still be seen.
QRect TNavigator::Outline() const {
    if (!view_ || thumbRect_.isEmpty()) return {};
    const QRect vis = view_->VisiblePicture();
    const Bitmap24& pic = view_->Work()->Shown();
    if (vis.isEmpty() || pic.Empty()) return {};
    const double s = double(thumbRect_.width()) / pic.Width;
    return QRect(thumbRect_.left() + int(vis.left() * s), thumbRect_.top() + int(vis.top() * s),
                 std::max(2, int(vis.width() * s)), std::max(2, int(vis.height() * s)));
}

void TNavigator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kEditorBackground));
    if (thumb_.isNull()) return;
    p.drawImage(thumbRect_.topLeft(), thumb_);
    p.setPen(QPen(Qt::red, 2));
    // The pen is two pixels wide and centred on its path; moving the rectangle in by one keeps the
    // line within the outline.
    p.drawRect(Outline().adjusted(1, 1, -1, -1));
}

// A press outside the outline starts no drag. The pointer and the scroll offset are both
// remembered, since every later move is computed from this starting point.
void TNavigator::mousePressEvent(QMouseEvent* e) {
    if (!view_ || !Outline().contains(e->position().toPoint())) return;
    dragging_ = true;
    dragFrom_ = e->position().toPoint();
    scrollFrom_ = view_->Scroll();
}

void TNavigator::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !view_ || thumbRect_.isEmpty()) return;
    // Thumbnail pixels to picture pixels; the view keeps the offset inside
    // the picture, so the pointer need not be held.
    const double s = double(view_->Work()->Shown().Width) / thumbRect_.width();
    // The distance is measured from the press and not from the last move, so rounding does not add
    // up along a drag. With a 760 wide picture on a 190 wide thumbnail, 10 pixels of pointer
    // travel scroll the picture by 40.
    const QPoint d = e->position().toPoint() - dragFrom_;
    view_->SetScroll(scrollFrom_.x() + int(d.x() * s), scrollFrom_.y() + int(d.y() * s));
}

// The release position is applied as a last move before dragging ends; without a drag the move
// handler returns at once.
void TNavigator::mouseReleaseEvent(QMouseEvent* e) {
    mouseMoveEvent(e);
    dragging_ = false;
}

// ---- Histogram -------------------------------------------------------------------

THistogramPanel::THistogramPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PHisto"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    view_ = new THistogramView(this);
    view_->setObjectName(QStringLiteral("IHistogramm"));
    view_->setFixedHeight(160);
    box->addWidget(view_);
    auto* row = new QHBoxLayout;
    channels_ = new QButtonGroup(this);
    const struct {
        const char* Text;
        const char* Hint;
        THistogramChannel Channel;
    } channels[] = {
        {"Grau", "Graustufen-Histogramm anzeigen", THistogramChannel::Grey},
        {"Rot", "Rotstufen-Histogramm anzeigen", THistogramChannel::Red},
        {"Grün", "Grünstufen-Histogramm anzeigen", THistogramChannel::Green},
        {"Blau", "Blaustufen-Histogramm anzeigen", THistogramChannel::Blue},
    };
    for (const auto& c : channels) {
        QToolButton* b = Button(QString::fromUtf8(c.Text), QString::fromUtf8(c.Hint), this);
        b->setCheckable(true);
        b->setChecked(c.Channel == THistogramChannel::Grey);
        // The channel's number is the button's id, which is how ShowChannel finds the button to
        // tick. The group is exclusive, so ticking one releases the others.
        channels_->addButton(b, int(c.Channel));
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, channel = c.Channel] { ShowChannel(channel); });
    }
    row->addStretch();
    box->addLayout(row);
}

void THistogramPanel::SetWorkImage(TWorkImage* work) {
    if (work_) disconnect(work_, nullptr, this, nullptr);
    work_ = work;
    if (work_)
        connect(work_, &TWorkImage::Changed, this, [this] {
            // A change that leaves the shown composite alone, by the picture's own account, costs
            // no new count.
            if (work_->ShownChanged()) Recount();
        });
    Recount();
}

void THistogramPanel::Recount() {
    // The source is taken anew each time: which raster is shown depends on
    // the view mode.
    if (!work_ || work_->Empty()) {
        // This comes before the test for a hidden panel, so that even a closed panel lets go of
        // the address of a raster it was given earlier.
        view_->SetSource(nullptr);
        view_->Count();
        return;
    }
    // isHidden() asks about this panel and not its parents, so an open panel in a window that is
    // not on screen yet is still counted. When the function returns here, the view keeps its
    // previous source and counts.
    if (isHidden() || work_->Busy()) return;
    view_->SetSource(&work_->Shown());
    view_->Count();
}

void THistogramPanel::ShowChannel(THistogramChannel channel) {
    view_->SetChannel(channel);
    // Needed when the channel is chosen from code; after a click the button is ticked already.
    // setChecked does not emit clicked, so this does not call itself again.
    if (QAbstractButton* b = channels_->button(int(channel))) b->setChecked(true);
}

// ---- Magnifier ----------------------------------------------------------------

TMagnifierPanel::TMagnifierPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PLupe"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("ILupe"));
    image_->setFixedHeight(200);
    image_->setMinimumWidth(120);
    box->addWidget(image_);
    auto* row = new QHBoxLayout;
    zoomIn_ = Button(QString(), QStringLiteral("Lupe vergrößern"), this, "zoomin");
    zoomIn_->setObjectName(QStringLiteral("BTZoomIN"));
    zoomOut_ = Button(QString(), QStringLiteral("Lupe verkleinern"), this, "zoomout");
    zoomOut_->setObjectName(QStringLiteral("BTZoomOut"));
    row->addWidget(zoomIn_);
    row->addStretch();
    row->addWidget(zoomOut_);
    box->addLayout(row);
    connect(zoomIn_, &QToolButton::clicked, this, &TMagnifierPanel::ZoomIn);
    connect(zoomOut_, &QToolButton::clicked, this, &TMagnifierPanel::ZoomOut);
}

// Only pointer movement is followed. A change of the picture itself shows up in the magnifier with
// the next move or zoom step.
void TMagnifierPanel::SetWorkImage(TOrvWorkImage* view) {
    if (view_) disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_) connect(view_, &TOrvWorkImage::PointerMoved, this, &TMagnifierPanel::ShowAt);
}

// A hidden panel does not even remember the point, so after opening it keeps the last point seen
// while it was open until the mouse moves again.
void TMagnifierPanel::ShowAt(QPoint picturePoint) {
    if (isHidden()) return;
    point_ = picturePoint;
    Redraw();
}

// The step is held at the last position, because Zoom() uses it as an index into the table of zoom
// steps without checking it; ZoomOut does the same at the lower end.
void TMagnifierPanel::ZoomIn() {
    step_ = std::min(step_ + 1, kLastStep);
    Redraw();
}

void TMagnifierPanel::ZoomOut() {
    step_ = std::max(step_ - 1, kFirstStep);
    Redraw();
}

QImage TMagnifierPanel::Image() const { return image_->pixmap().toImage(); }

void TMagnifierPanel::Redraw() {
    // The buttons follow the step before the early returns below, so they are right even when
    // there is nothing to draw.
    zoomIn_->setEnabled(step_ < kLastStep);
    zoomOut_->setEnabled(step_ > kFirstStep);
    if (isHidden() || !view_ || view_->Work()->Busy() || view_->Work()->Shown().Empty()) return;
    const QSize size = image_->size();
    if (size.isEmpty()) return;
    // The target has exactly the label's size, so the magnified pixels are shown one to one and
    // are not scaled a second time.
    Bitmap24 target;
    target.SetSize(size.width(), size.height());
    DrawMagnifier(target, view_->Work()->Shown(), point_.x(), point_.y(), Zoom());
    image_->setPixmap(QPixmap::fromImage(ToQImage(target)));
}

// ---- Snapshot list -----------------------------------------------------------

QImage DrawSnapshot(const TOrvUndoList& list, int index, QSize size) {
    // The margins leave room for the caption strip of 25 pixels and some air around the thumbnail.
    // A size of 260 x 150 leaves 200 x 120; a thumbnail of 160 x 120 is then drawn at x = 50, y =
    // 25 + 5 / 2 = 27 and ends at 147, inside the image.
    const QSize area(size.width() - 60, size.height() - 30);
    const Bitmap24 fitted = list.DrawSnapshot(index, area.width(), area.height());
    if (fitted.Empty()) return {};
    QImage out(size, QImage::Format_RGB32);
    out.fill(kEditorBackground);
    const QImage t = ToQImage(fitted);
    QPainter p(&out);
    if (!t.isNull()) p.drawImage((size.width() - t.width()) / 2, 25 + (area.height() - t.height() + 5) / 2, t);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(Qt::black);
    // Snapshots are counted from 0 in the list and from 1 for the user: index 0 reads "Snapshot
    // 1".
    p.drawText(QRect(0, 0, size.width(), 25), Qt::AlignCenter, QStringLiteral("Snapshot %1").arg(index + 1));
    return out;
}

TSnapshotPanel::TSnapshotPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PUndo"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("IUndo"));
    image_->setMinimumHeight(150);
    image_->setAlignment(Qt::AlignCenter);
    box->addWidget(image_);
    auto* steps = new QHBoxLayout;
    prev_ = Button(QStringLiteral("◀"), QStringLiteral("vorheriger Snapshot"), this, "previous");
    next_ = Button(QStringLiteral("▶"), QStringLiteral("nächster Snapshot"), this, "next");
    steps->addWidget(prev_);
    steps->addStretch();
    steps->addWidget(next_);
    box->addLayout(steps);
    box->addWidget(new QLabel(QStringLiteral("ausgeführte Befehle"), this));
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("LBefehle"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_ = new QStandardItemModel(this);
    list_->setModel(rows_);
    box->addWidget(list_, 1);
    auto* acts = new QHBoxLayout;
    restore_ = Button(QStringLiteral("Wiederherstellen"), QStringLiteral("Bild wiederherstellen"), this);
    take_ = Button(QStringLiteral("Neuer Snapshot"), QStringLiteral("Neuen Snapshot erstellen"), this);
    acts->addWidget(take_);
    acts->addStretch();
    acts->addWidget(restore_);
    box->addLayout(acts);
    connect(prev_, &QToolButton::clicked, this, &TSnapshotPanel::Previous);
    connect(next_, &QToolButton::clicked, this, &TSnapshotPanel::Next);
    connect(restore_, &QToolButton::clicked, this, &TSnapshotPanel::RestoreSelected);
    connect(take_, &QToolButton::clicked, this, &TSnapshotPanel::TakeSnapshot);
    // Must stay last: Refresh touches the buttons, the label and the row model, which have to
    // exist by then. With no picture yet it disables the four buttons.
    Refresh();
}

void TSnapshotPanel::SetWorkImage(TWorkImage* work) {
    if (work_) disconnect(work_, nullptr, this, nullptr);
    work_ = work;
    if (work_) connect(work_, &TWorkImage::Changed, this, &TSnapshotPanel::Refresh);
    Refresh();
}

// Without a work image the panel is cleared. With one that is busy or empty the buttons are merely
// disabled and the thumbnail and rows stay; the next Changed signal brings them up to date.
void TSnapshotPanel::Refresh() {
    const bool usable = work_ && !work_->Empty() && !work_->Busy();
    for (QToolButton* b : {prev_, next_, restore_, take_}) b->setEnabled(usable);
    if (!usable) {
        if (!work_) {
            rows_->clear();
            image_->clear();
        }
        return;
    }
    const TOrvUndoList& list = work_->Model().UndoList();
    const int shown = work_->ShownSnapshot();
    image_->setPixmap(QPixmap::fromImage(DrawSnapshot(list, shown, image_->size())));
    rows_->clear();
    // The rows must keep the order of the returned actions, because RestoreSelected passes the row
    // number on as the action's index.
    for (const TOrvUndoList::TActionRow& row : list.FillActionGrid(shown)) {
        auto* item = new QStandardItem(row.Label);
        item->setToolTip(row.Parameters);
        rows_->appendRow(item);
    }
    // Selecting the last row makes a plain restore replay the whole list. As each rebuild does
    // this, a row the user picked earlier is not kept.
    if (rows_->rowCount() > 0) list_->setCurrentIndex(rows_->index(rows_->rowCount() - 1, 0));
    prev_->setEnabled(shown > 0);
    // With three snapshots the last index is 2, and 2 + 1 < 3 is false, so stepping on ends there.
    next_->setEnabled(shown + 1 < list.SnapshotCount());
}

// The thumbnail is drawn for the label's exact size and has to be made again when that changes.
void TSnapshotPanel::resizeEvent(QResizeEvent*) { Refresh(); }

// Repeats the conditions of the button, since the method is public and can be called while the
// button is disabled. Next does the same at the other end.
void TSnapshotPanel::Previous() {
    if (!work_ || work_->Busy() || work_->ShownSnapshot() <= 0) return;
    work_->SetShownSnapshot(work_->ShownSnapshot() - 1);
    Refresh();
}

void TSnapshotPanel::Next() {
    if (!work_ || work_->Busy() || work_->ShownSnapshot() + 1 >= work_->Model().UndoList().SnapshotCount()) return;
    work_->SetShownSnapshot(work_->ShownSnapshot() + 1);
    Refresh();
}

void TSnapshotPanel::RestoreSelected() {
    if (!work_ || work_->Busy() || work_->Empty()) return;
    // Snapshot and row are read here and captured as plain numbers, so the command does not depend
    // on the panel's widgets or on a selection that changes while it runs.
    const int snapshot = work_->ShownSnapshot();
    // No row selected: every action (the last row).
    const QModelIndex selected = list_->currentIndex();
    // -1 stands for no selection and is passed on to Restore as it is.
    const int k = selected.isValid() ? selected.row() : -1;
    work_->Execute(
        [snapshot, k](TWorkImageModel& m) {
            TWorkOutcome o;
            o.Done = m.Restore(snapshot, k);
            return o;
        },
        false, [this](const TWorkOutcome& o) { emit Outcome(o); });
}

void TSnapshotPanel::TakeSnapshot() {
    if (!work_ || work_->Busy() || work_->Empty()) return;
    work_->Execute(
        [](TWorkImageModel& m) {
            TWorkOutcome o;
            // A negative result means that no snapshot was made; the outcome then carries a reason
            // the receiver can show.
            o.Done = m.TakeManualSnapshot() >= 0;
            if (!o.Done) o.Reason = QStringLiteral("Der Snapshot konnte nicht erstellt werden.");
            return o;
        },
        false, [this](const TWorkOutcome& o) {
            // Moves the panel to the last snapshot in the list, which is where the new one is
            // expected, and redraws before the outcome is reported, so receivers find the panel up
            // to date.
            work_->SetShownSnapshot(work_->Model().UndoList().SnapshotCount() - 1);
            Refresh();
            emit Outcome(o);
        });
}

// ---- Layer list ----------------------------------------------------------------

TObjectPanel::TObjectPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PObjekte"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("SBObjekte"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setIconSize(QSize(kLayerIconWidth, kLayerIconHeight));
    list_->setSpacing(2);
    list_->setMinimumHeight(3 * 60);
    rows_ = new QStandardItemModel(this);
    list_->setModel(rows_);
    box->addWidget(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { ChooseRow(i.row()); });
    // Ticking a box arrives as a general item change. filling_ holds back changes that come from
    // Refresh building the rows, which would otherwise be taken for user input and start commands.
    connect(rows_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (!filling_ && item->isCheckable()) SetRowVisible(item->row(), item->checkState() == Qt::Checked);
    });
}

void TObjectPanel::SetWorkImage(TWorkImage* work) {
    if (work_) disconnect(work_, nullptr, this, nullptr);
    work_ = work;
    if (work_) {
        connect(work_, &TWorkImage::Changed, this, &TObjectPanel::Refresh);
        // BusyChanged is needed besides Changed so that the list is disabled as soon as a command
        // starts.
        connect(work_, &TWorkImage::BusyChanged, this, &TObjectPanel::Refresh);
    }
    Refresh();
}

// Layers are stored from bottom to top and shown from top to bottom. With four layers row 0 is
// layer 3 and row 3 is layer 0; the same formula works in both directions. layers_ is the count at
// the last rebuild, so the answer fits the rows on screen even if the model has moved on.
int TObjectPanel::LayerOfRow(int row) const { return row >= 0 && row < layers_ ? layers_ - 1 - row : -1; }
int TObjectPanel::RowOfLayer(int layer) const { return layer >= 0 && layer < layers_ ? layers_ - 1 - layer : -1; }

void TObjectPanel::Refresh() {
    // While a command runs the rows stay as they were drawn; it reports its
    // end with a change, which rebuilds them.
    if (work_ && work_->Busy()) {
        list_->setEnabled(false);
        return;
    }
    filling_ = true;
    rows_->clear();
    layers_ = 0;
    if (work_ && !work_->Empty()) {
        const auto& layers = work_->Model().Layers();
        layers_ = int(layers.size());
        const int current = work_->CurrentLayer();
        // Runs from the top layer down, which gives the row order that LayerOfRow and RowOfLayer
        // rely on.
        for (int i = layers_ - 1; i >= 0; --i) {
            const TWorkLayer& l = layers[std::size_t(i)];
            auto* item = new QStandardItem(QIcon(QPixmap::fromImage(ToQImage(i == current ? l.IconSelected : l.Icon))),
                                           QStringLiteral("Name: %1\n%2").arg(l.Name, LayerKindLabel(l.Kind)));
            item->setToolTip(QStringLiteral("%1 × %2 Pixel an (%3, %4)")
                                 .arg(l.Image.Width()).arg(l.Image.Height()).arg(l.X).arg(l.Y));
            // The background is always shown: its box is ticked and cannot
            // be changed.
            item->setCheckState(l.Visible ? Qt::Checked : Qt::Unchecked);
            item->setCheckable(i > 0);
            rows_->appendRow(item);
        }
        list_->setCurrentIndex(rows_->index(RowOfLayer(current), 0));
    }
    list_->setEnabled(layers_ > 0);
    filling_ = false;
}

// Hands a user's row action over to the event loop. The queued call is bound to the panel, so Qt
// drops it if the panel is destroyed first; a row that does not exist does nothing.
void TObjectPanel::Later(int row, std::function<void(TWorkImage*, int layer)> act) {
    // The row is read now, against the rows shown; the change runs once the
    // view's signal has returned (it rebuilds the rows), and only on the
    // picture the row belonged to if that still has the layer.
    const QPointer<TWorkImage> work = work_;
    const int layer = LayerOfRow(row);
    if (!work || layer < 0) return;
    QMetaObject::invokeMethod(this, [this, work, layer, act = std::move(act)] {
        // The picture may have been deleted, exchanged, made busy or lost the layer while the call
        // waited. Refresh then brings the rows back in line with the picture, including a box the
        // user has just ticked, or disables the list if a command is running.
        if (!work || work != work_ || work->Busy() || layer >= int(work->Model().Layers().size())) {
            Refresh();
            return;
        }
        act(work, layer);
    }, Qt::QueuedConnection);
}

void TObjectPanel::ChooseRow(int row) {
    Later(row, [](TWorkImage* work, int layer) { work->SetCurrentLayer(layer); });
}

void TObjectPanel::SetRowVisible(int row, bool visible) {
    Later(row, [this, visible](TWorkImage* work, int layer) {
        // No callback is passed: the rows are rebuilt through the work image's Changed signal.
        work->Execute(
            [layer, visible](TWorkImageModel& m) {
                TWorkOutcome o;
                o.Done = m.SetLayerVisible(layer, visible);
                return o;
            },
            false);
    });
}

// ---- Tool options ------------------------------------------------------------

TToolOptions::TToolOptions(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("POptions"));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(6, 2, 6, 2);
    pages_ = new QStackedWidget(this);
    box->addWidget(pages_);
    // The order of the pages matters: ShowTool picks them by index, 0 for this label and 1 for the
    // line's colour and width.
    pages_->addWidget(new QLabel(QStringLiteral("Pointer"), pages_));
    auto* line = new QWidget(pages_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Farbe:"), line));
    colourBox_ = new QToolButton(line);
    colourBox_->setObjectName(QStringLiteral("LineColour"));
    colourBox_->setFixedSize(40, 25);
    colourBox_->setToolTip(QStringLiteral("Farbe der Linie wählen"));
    row->addWidget(colourBox_);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Breite:"), line));
    width_ = new QSpinBox(line);
    width_->setObjectName(QStringLiteral("LineWidth"));
    width_->setRange(1, 100);
    width_->setValue(3);
    row->addWidget(width_);
    row->addStretch();
    pages_->addWidget(line);
    // Gives the colour button its first look. The signal it emits reaches nobody, because no one
    // can be connected during construction, so an owner has to read Colour() and Width() for the
    // initial values.
    SetColour(0);
    connect(colourBox_, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FromColour(colour_), this, QStringLiteral("Farbe"));
        // A cancelled dialog returns an invalid colour, and the present one is kept. Red goes into
        // the lowest byte, the layout FromColour takes apart.
        if (c.isValid()) SetColour(std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16);
    });
    connect(width_, &QSpinBox::valueChanged, this, &TToolOptions::WidthChanged);
    ShowTool(1);
}

// Tool 2 shows the line's options; any other number falls back to the pointer page.
void TToolOptions::ShowTool(int tool) { pages_->setCurrentIndex(tool == 2 ? 1 : 0); }

// The top byte is cut off before storing, so Colour() and the signal carry 24 bits. The style
// sheet needs the name in red, green, blue order: 0x0080FF becomes #ff8000. The signal is sent
// even if the colour is the same as before.
void TToolOptions::SetColour(std::uint32_t colour) {
    colour_ = colour & 0xFFFFFF;
    colourBox_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid black;").arg(FromColour(colour_).name()));
    emit ColourChanged(colour_);
}

int TToolOptions::Width() const { return width_->value(); }

} // namespace orv
