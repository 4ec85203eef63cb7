#pragma once
// The two colour-mode dialogs of the editor's "Modus" menu.
#include <QDialog>

class QRadioButton;

namespace orv {

// "Binär": the threshold mode (only "Schwellwert 50%", mode 0).
class Tfbinaer : public QDialog {
    Q_OBJECT
public:
    explicit Tfbinaer(QWidget* parent = nullptr);
    int Mode() const { return 0; }
};

// "Graustufen": the grey variant 0..3.
class TfGraustufen : public QDialog {
    Q_OBJECT
public:
    explicit TfGraustufen(QWidget* parent = nullptr);
    int Variant() const { return variant_; }
    void SetVariant(int variant);

private:
    QRadioButton* options_[4] = {};
    int variant_ = 0;
};

} // namespace orv
