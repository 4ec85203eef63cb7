#pragma once
// The upper right region: the pages "Liste" (the picture list as a table)
// and "Thumbnails". It reports where the user moves in the list; the window
// decides when the display follows.
#include "app/records.h"

#include <QTabWidget>
#include <vector>

class QKeyEvent;
class QTableView;

namespace orv {

class TPictureListModel;
class TThumbnailPage;

class TListPanel : public QTabWidget {
    Q_OBJECT
public:
    explicit TListPanel(std::vector<TImageListe>& list, QWidget* parent = nullptr);

    QTableView* Grid() const { return grid_; }
    TPictureListModel* Model() const { return model_; }
    TThumbnailPage* Thumbnails() const { return thumbs_; }
    bool ListPageShown() const { return currentWidget() == reinterpret_cast<QWidget*>(grid_); }
    bool ThumbnailPageShown() const { return currentWidget() == reinterpret_cast<QWidget*>(thumbs_); }

    // Refills the visible page for the list with index current.
    void Refill(int current);
    // Selects the grid row without reporting it as the user's choice.
    void SelectRow(int row);

signals:
    // The user chose a row (click, arrow key in the grid).
    void RowChosen(int row);
    // A key press or wheel step in the grid (the display waits), and a key release.
    void InputStarted();
    void InputEnded();
    // A click on a column title.
    void SortWanted(int column);
    // Return or a double-click on a row: its picture is to be shown full-screen.
    void OpenWanted(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetColumnWidths();
    // Home and End go to the first and the last row (the grid alone would
    // go to the first and the last column); Return asks for the row full-screen.
    bool GridKey(const QKeyEvent* key);
    void FitColumns();
    std::vector<TImageListe>& list_;
    QTableView* grid_ = nullptr;
    TPictureListModel* model_ = nullptr;
    TThumbnailPage* thumbs_ = nullptr;
    bool selecting_ = false;
};

} // namespace orv
