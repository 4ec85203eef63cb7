#pragma once
// The picture list as a table for the list page: one row per entry with the
// columns "Art", "Titel", "Autor", "Zeit" and "Größe".
#include "app/records.h"

#include <QAbstractTableModel>
#include <vector>

namespace orv {

class TPictureListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Art, Titel, Autor, Zeit, Groesse, ColumnCount };

    // The model shows list; whoever changes it calls Reset or RowChanged.
    explicit TPictureListModel(std::vector<TImageListe>& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset();
    void RowChanged(int row);

    // Sorts the list by the text of a column, character by character, equal
    // entries kept in their order. The direction alternates per call, the
    // first one descending. False for a column that does not sort ("Art").
    bool SortByColumn(int column);

private:
    std::vector<TImageListe>& list_;
    int direction_ = 0; // 1: the next sort runs ascending
};

} // namespace orv
