#pragma once
// The slideshow options dialog: transition, seconds per picture, display
// mode and window. "OK" writes the four values to orvsystem.ini.
#include "viewer/viewlayout.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QRadioButton;
class QSlider;

namespace orv {

class Tfvollopt : public QDialog {
    Q_OBJECT
public:
    explicit Tfvollopt(QWidget* parent = nullptr);

    void SetOptions(const TSlideOptions& o);
    TSlideOptions GetOptions() const { return options_; }

    // Controls, for tests.
    QListWidget* Algorithmus() const { return list_; }
    QSlider* Dauer() const { return dauer_; }
    QLabel* LSec() const { return sec_; }
    QRadioButton* Graustufen() const { return grey_; }
    QRadioButton* GanzerBildschirm() const { return fullScreen_; }

    // "OK": takes the controls into the options, writes them and closes;
    // a failed write keeps the dialog open.
    void Ok();

private:
    TSlideOptions options_;
    QListWidget* list_;
    QSlider* dauer_;
    QLabel* sec_;
    QRadioButton* original_;
    QRadioButton* grey_;
    QRadioButton* normal_;
    QRadioButton* fullScreen_;
};

} // namespace orv
