#pragma once
// Tfrmesearch, "Erweiterte Suche": searches the archive by title words,
// keywords, photographer, camera, maker, rating, capture date and size.
#include "app/records.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace orv {

class TdataImageLists;
class Tdatasuche;

class Tfrmesearch : public QDialog {
    Q_OBJECT
public:
    Tfrmesearch(TdataImageLists& lists, Tdatasuche& suche, QWidget* parent = nullptr);

    QLineEdit* Titel() const { return edtTitel_; }
    QLineEdit* Schlagworte() const { return edtSchlagworte_; }
    QComboBox* Autor() const { return cbxAutor_; }
    QComboBox* QualiMin() const { return cbxQualiMin_; }
    QComboBox* QualiMax() const { return cbxQualiMax_; }
    QDoubleSpinBox* MinSize() const { return setMinSize_; }
    QDoubleSpinBox* MaxSize() const { return setMaxSize_; }
    QDateEdit* TimeStart() const { return detTimeStart_; }
    QDateEdit* TimeEnd() const { return detTimeEnd_; }
    QComboBox* Hersteller() const { return cbxHersteller_; }
    QComboBox* Kamera() const { return cbxKamera_; }
    QPushButton* OkButton() const { return ok_; }

    // The pictures found by the last "OK".
    const std::vector<TImageListe>& Result() const { return result_; }
    // Shows a message of the message table (the tests answer instead).
    std::function<void(int code)> ShowMessage;

    // Fills the lists and the ranges from the archive and empties the title
    // and keyword fields.
    void Preset();
    void OkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TdataImageLists& lists_;
    Tdatasuche& suche_;
    double sizeMin_ = 0, sizeMax_ = 0;
    std::vector<TImageListe> result_;
    QLineEdit* edtTitel_;
    QComboBox* cbxAutor_;
    QLineEdit* edtSchlagworte_;
    QComboBox* cbxQualiMin_;
    QComboBox* cbxQualiMax_;
    QDoubleSpinBox* setMinSize_;
    QDoubleSpinBox* setMaxSize_;
    QDateEdit* detTimeStart_;
    QDateEdit* detTimeEnd_;
    QComboBox* cbxHersteller_;
    QComboBox* cbxKamera_;
    QPushButton* ok_;
};

} // namespace orv
