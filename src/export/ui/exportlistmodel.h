#pragma once
// The export list as a table: "ID", "Titel", "Autor" and the "Dateiname" the
// current template gives each entry at its position. The model shows at
// least one (empty) row, so the grid never collapses.
#include "app/records.h"

#include <QAbstractTableModel>
#include <vector>

namespace orv {

class TExportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TExportListModel(std::vector<TImageListe>& list, QObject* parent = nullptr);

    // Shows the names for this template; refills.
    void SetTemplate(const QString& templ);
    // The list changed (sorted, entry removed, export run): shows it anew.
    void Refill();
    // The entry of a grid row; null for the empty row below the last entry.
    const TImageListe* Entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TImageListe>& list_;
    QString template_;
};

} // namespace orv
