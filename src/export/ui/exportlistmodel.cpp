/*
 * Presents a list owned by someone else as a read-only table and computes the file name column
 * from the current template on request. The list is changed directly by its owner, so Refill has
 * to follow each change before the view shows the new rows.
 */
#include "exportlistmodel.h"

#include "export/exportname.h"

namespace orv {

TExportListModel::TExportListModel(std::vector<TImageListe>& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), template_(kDefaultExportTemplate) {}

void TExportListModel::SetTemplate(const QString& templ) {
    template_ = templ;
    Refill();
}

void TExportListModel::Refill() {
    beginResetModel();
    endResetModel();
}

// The range check also covers row -1 of an invalid index and rows whose entries have left the list
// before the next Refill; their cells are then empty.
const TImageListe* TExportListModel::Entry(int row) const {
    return row >= 0 && row < static_cast<int>(list_.size()) ? &list_[static_cast<std::size_t>(row)] : nullptr;
}

int TExportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(list_.size()));
}

int TExportListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TExportListModel::data(const QModelIndex& index, int role) const {
    const TImageListe* e = Entry(index.row());
    if (!e || role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return e->ID;
    case 1: return e->Titel;
    case 2: return e->Autor;
    // The row is the position used for [count], so sorting the list changes these names.
    case 3: return BuildExportName(template_, e->ID, e->Zeit, e->Autor, e->Titel, index.row());
    default: return {};
    }
}

QVariant TExportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kColumns[] = {"ID", "Titel", "Autor", "Dateiname"};
    return section >= 0 && section < 4 ? QString::fromLatin1(kColumns[section]) : QVariant();
}

} // namespace orv
