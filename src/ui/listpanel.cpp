/*
 * Presents the picture list as a table and as thumbnails, and turns the user's actions in the
 * table into signals. The list is held by reference and must outlive the panel. Moves by the user
 * arrive through the selection model and leave as RowChosen, while SelectRow raises selecting_ so
 * that moves made by the code stay silent. eventFilter sees the grid's events before the grid
 * does: it reports input, offers keys to GridKey and refits the columns on a resize.
 */
#include "listpanel.h"

#include "app/failure.h"
#include "frmmaincodes.h"
#include "picturelistmodel.h"
#include "thumbnailpage.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace orv {

TListPanel::TListPanel(std::vector<TImageListe>& list, QWidget* parent) : QTabWidget(parent), list_(list) {
    setObjectName(QStringLiteral("PListen"));
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("SListe"));
    model_ = new TPictureListModel(list, grid_);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->setWordWrap(false);
    grid_->installEventFilter(this);
    // Key events go to the table but resize events to its viewport, so both are watched.
    grid_->viewport()->installEventFilter(this);
    addTab(grid_, QStringLiteral("Liste"));
    thumbs_ = new TThumbnailPage(this);
    addTab(thumbs_, QStringLiteral("Thumbnails"));

    // The selection model exists only once setModel has run, and setting another model later would
    // replace it and lose this connection.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!selecting_ && current.isValid()) emit RowChosen(current.row());
            });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TListPanel::SortWanted);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        if (at.isValid()) emit OpenWanted(at.row());
    });
}

void TListPanel::SelectRow(int row) {
    selecting_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        grid_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Rows from 2 on are scrolled to the top of the view; for rows 0 and 1 it is enough that
        // they are visible.
        grid_->scrollTo(model_->index(row, 0), row > 1 ? QAbstractItemView::PositionAtTop
                                                       : QAbstractItemView::EnsureVisible);
    } else {
        // Reached for -1 or an index past the end; it drops the current row as well as the
        // selection.
        grid_->selectionModel()->clear();
    }
    selecting_ = false;
}

void TListPanel::Refill(int current) {
    // Only the visible page is refilled, so a change of tabs calls for another Refill.
    if (ThumbnailPageShown()) {
        thumbs_->ShowPage(list_, current);
    } else {
        ProtectVoid({frmmaincodes::kListFill, kLayerWindow}, [&] {
            // The reset comes first, because it discards the current index and SelectRow checks
            // against the new row count.
            model_->Reset();
            SelectRow(current);
        });
    }
}

void TListPanel::SetColumnWidths() {
    ProtectVoid({frmmaincodes::kColumnWidths, kLayerWindow}, [&] { FitColumns(); });
}

void TListPanel::FitColumns() {
    // Art 40; Autor a = (w - 41) div 6; r = w - (a + 42); Zeit r div 4;
    // b = r - r div 4 - 1; Größe b div 4; Titel the rest.
    const int w = grid_->viewport()->width();
    // For w = 641: a = 100, r = 499, Zeit 124, b = 374, Größe 93 and Titel 280. With Art at 40
    // that makes 637, just under the viewport's width.
    const int a = (w - 41) / 6;
    const int r = w - (a + 42);
    const int b = r - r / 4 - 1;
    QHeaderView* h = grid_->horizontalHeader();
    h->resizeSection(TPictureListModel::Art, 40);
    // In a narrow viewport the shares can shrink to nothing or below, hence the floor of 10.
    h->resizeSection(TPictureListModel::Autor, std::max(10, a));
    h->resizeSection(TPictureListModel::Zeit, std::max(10, r / 4));
    h->resizeSection(TPictureListModel::Groesse, std::max(10, b / 4));
    h->resizeSection(TPictureListModel::Titel, std::max(10, b - b / 4 - 1));
}

bool TListPanel::GridKey(const QKeyEvent* key) {
    const int rows = model_->rowCount();
    // The keypad flag is ignored so that its Enter works too; with Ctrl, Shift or Alt the key
    // stays with the table.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    switch (key->key()) {
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (rows == 0) return true;
        const int row = key->key() == Qt::Key_Home ? 0 : rows - 1;
        // Without a current cell the column is -1, which would give an invalid index.
        const int column = std::max(0, grid_->currentIndex().column());
        // selecting_ is not set here, so a change of row is reported as RowChosen.
        grid_->setCurrentIndex(model_->index(row, column));
        grid_->scrollTo(model_->index(row, column));
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (grid_->currentIndex().isValid()) emit OpenWanted(grid_->currentIndex().row());
        return true;
    default: return false;
    }
}

bool TListPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != grid_) break;
        bool handled = false;
        ProtectVoid({frmmaincodes::kGridKey, kLayerWindow}, [&] {
            // Emitted ahead of GridKey, so a listener hears of the input before any RowChosen it
            // causes.
            emit InputStarted();
            handled = GridKey(static_cast<QKeyEvent*>(event));
        });
        if (handled) return true;
        break;
    }
    case QEvent::Wheel:
        if (watched == grid_ || watched == grid_->viewport())
            ProtectVoid({frmmaincodes::kGridWheel, kLayerWindow}, [&] { emit InputStarted(); });
        break;
    case QEvent::KeyRelease:
        if (watched == grid_) emit InputEnded();
        break;
    case QEvent::Resize:
        if (watched == grid_->viewport()) SetColumnWidths();
        break;
    default: break;
    }
    return QTabWidget::eventFilter(watched, event);
}

} // namespace orv
