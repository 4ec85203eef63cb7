#pragma once
// Tfwoerterbuch: the words stored for the keywords, filtered by a text.
#include <QDialog>

class QLineEdit;
class QListWidget;

namespace orv {

class TdataImageKeywords;

class Tfwoerterbuch : public QDialog {
    Q_OBJECT
public:
    explicit Tfwoerterbuch(TdataImageKeywords& keywords, QWidget* parent = nullptr);
    QLineEdit* Filter() const { return filter_; }
    QListWidget* Words() const { return list_; }
    // Lists the words containing the filter text.
    void Refresh();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TdataImageKeywords& keywords_;
    QLineEdit* filter_;
    QListWidget* list_;
    QLineEdit* edit_;
};

} // namespace orv
