/*
 * Presents the caller's list as a table and reads it afresh on each request, keeping no copy.
 * Sorting reorders the caller's vector itself, so a row number held from before may mean another
 * entry afterwards.
 */
#include "picturelistmodel.h"

#include <algorithm>

namespace orv {

namespace {
// Any column not named here yields Groesse, so callers must deal with Art first. The result refers
// into row and lives no longer than it.
const QString& FieldOf(const TImageListe& row, int column) {
    switch (column) {
    case TPictureListModel::Titel: return row.Titel;
    case TPictureListModel::Autor: return row.Autor;
    case TPictureListModel::Zeit: return row.Zeit;
    default: return row.Groesse;
    }
}
} // namespace

TPictureListModel::TPictureListModel(std::vector<TImageListe>& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int TPictureListModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell, hence 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

int TPictureListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TPictureListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the list as it is now, since the list can shrink before the views
    // are told.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(list_.size())) return {};
    const TImageListe& row = list_[static_cast<std::size_t>(index.row())];
    // Art is not stored but derived: an entry without a path counts as "DB".
    if (index.column() == Art) return row.Pfad.isEmpty() ? QStringLiteral("DB") : QStringLiteral("FILE");
    return FieldOf(row, index.column());
}

QVariant TPictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    static const char* titles[] = {"Art", "Titel", "Autor", "Zeit", "Größe"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void TPictureListModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TPictureListModel::RowChanged(int row) {
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

bool TPictureListModel::SortByColumn(int column) {
    if (column < Titel || column > Groesse) return false;
    // One direction serves all columns: 0 sorts descending and sets 1, 1 sorts ascending and sets
    // 2, 2 sorts descending again. A refused column leaves it unchanged.
    const bool ascending = direction_ == 1;
    direction_ = direction_ == 1 ? 2 : 1;
    beginResetModel();
    std::stable_sort(list_.begin(), list_.end(), [&](const TImageListe& a, const TImageListe& b) {
        const int c = QString::compare(FieldOf(a, column), FieldOf(b, column), Qt::CaseSensitive);
        // Both comparisons are strict, as the sort requires, and leave equal entries in order in
        // either direction.
        return ascending ? c < 0 : c > 0;
    });
    endResetModel();
    return true;
}

} // namespace orv
