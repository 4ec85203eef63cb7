#pragma once
// The page "Technische Informationen": the statistics of the current
// picture's record, a preview, and the statistics of the whole archive.
#include "app/records.h"

#include <QWidget>

class QTreeWidget;

namespace orv {

class TOrvShowImage;

class TTechPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTechPanel(QWidget* parent = nullptr);

    void ShowRecordStatistik(const TreeNode& root);
    void ShowDatabaseStatistik(const TreeNode& root);
    TOrvShowImage* Preview() const { return preview_; }
    QTreeWidget* RecordTree() const { return record_; }
    QTreeWidget* DatabaseTree() const { return database_; }
    void Clear();

private:
    QTreeWidget* record_ = nullptr;
    QTreeWidget* database_ = nullptr;
    TOrvShowImage* preview_ = nullptr;
};

} // namespace orv
