#pragma once
// Tfmerkmale, "Texturmerkmale des Bildes": shows the 32 stored texture
// values of one archive picture; they cannot be changed here.
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace orv {

class TdataImageRead;

class Tfmerkmale : public QDialog {
    Q_OBJECT
public:
    Tfmerkmale(TdataImageRead& read, int bildId, QWidget* parent = nullptr);

    // M1 .. M32.
    QLineEdit* Field(int k) const { return fields_[k - 1]; }
    QPushButton* CloseButton() const { return close_; }
    // Reads the values and shows them; when reading fails the fields stay
    // empty and the user is told so. False on failure.
    bool ShowValues();
    std::function<void(const QString&)> Warn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    TdataImageRead& read_;
    int bildId_;
    QLineEdit* fields_[32] = {};
    QPushButton* close_ = nullptr;
};

} // namespace orv
