#pragma once
// The options dialog: which picture file types the desktop opens with the
// program. A thin window over the file associations (app/fileassoc.h).
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace orv {

class Tfoptionen : public QDialog {
    Q_OBJECT
public:
    explicit Tfoptionen(QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* PDateitypen = nullptr;
    std::vector<QCheckBox*> Boxes; // CBmp ... CPSP, in the order of FileTypeBoxes()
    QPushButton* BUebernehmen = nullptr;
    QPushButton* BOk = nullptr;

    // Shows a failure to the user; a warning message box unless replaced (tests).
    std::function<void(const QString& text)> ShowFailure;

    void BUebernehmenClick();
    void BOkClick();

private:
    // Sets the boxes from the settings keys without counting as a change.
    void ReadSettings();
    void CBoxClick();
    void PDateitypenShow();
};

} // namespace orv
