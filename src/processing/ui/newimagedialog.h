#pragma once
// "Neues Bild erstellen": the form of processing/newimage.h in a dialog. OK
// stays open with a message while the values cannot make a picture.
#include "processing/newimage.h"

#include <QDialog>

class QLineEdit;
class QDoubleSpinBox;
class QCheckBox;
class QComboBox;

namespace orv {

class TNewImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNewImageDialog(QWidget* parent = nullptr);
    const TNewImageForm& Form() const { return m_form; }
    // The form's values put into the fields, without running any rule.
    void ShowForm();
    // OK: accepted when the form passes CheckNewImage; the message otherwise.
    void accept() override;
    QString LastMessage() const { return m_message; }

private:
    template <class F>
    void Edit(F&& change);

    TNewImageForm m_form;
    bool m_filling = false;
    QString m_message;
    QLineEdit* m_title;
    QDoubleSpinBox *m_pixelW, *m_pixelH, *m_ratioW, *m_ratioH, *m_width, *m_height, *m_dpi;
    QCheckBox* m_keepRatio;
    QComboBox *m_lengthUnit, *m_resUnit;
};

} // namespace orv
