#pragma once
// Tfautosw, "Schlagworte": proposes the keywords of a similar picture for
// the current one; "Übernehmen" links them all.
#include <QDialog>

class QTreeWidget;

namespace orv {

class TdataImageKeywords;

class Tfautosw : public QDialog {
    Q_OBJECT
public:
    Tfautosw(TdataImageKeywords& keywords, int sourceId, int targetId, QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return tree_; }
    // Links every proposed keyword to the target picture (an existing link
    // stays single) and closes.
    void Uebernehmen();
    bool Taken() const { return taken_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TdataImageKeywords& keywords_;
    int source_, target_;
    bool taken_ = false;
    QTreeWidget* tree_;
};

} // namespace orv
