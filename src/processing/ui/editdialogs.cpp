/*
 * Builds two option dialogs in code, each a column of radio buttons above a shared OK and cancel
 * row. In the greyscale dialog, user clicks and SetVariant both reach variant_ through the clicked
 * signal.
 */
#include "processing/ui/editdialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// The dialog is the Qt parent and deletes the row; the box closes nothing by itself, hence the two
// connections.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbruch"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

Tfbinaer::Tfbinaer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfbinaer"));
    setWindowTitle(QStringLiteral("Binär"));
    auto* box = new QVBoxLayout(this);
    auto* threshold = new QRadioButton(QStringLiteral("Schwellwert 50%"), this);
    threshold->setChecked(true);
    box->addWidget(threshold);
    box->addWidget(OkCancel(this));
}

TfGraustufen::TfGraustufen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfGraustufen"));
    setWindowTitle(QStringLiteral("Graustufen"));
    auto* box = new QVBoxLayout(this);
    // The position is the variant number: "Hoher Kontrast" stores 2.
    const char* labels[] = {"Graustufen", "Graustufen 1", "Hoher Kontrast", "Normaler Kontrast"};
    for (int i = 0; i < 4; ++i) {
        options_[i] = new QRadioButton(QString::fromUtf8(labels[i]), this);
        connect(options_[i], &QRadioButton::clicked, this, [this, i] { variant_ = i; });
        box->addWidget(options_[i]);
    }
    // setChecked does not emit clicked, so variant_ is left untouched here.
    options_[0]->setChecked(true);
    box->addWidget(OkCancel(this));
}

void TfGraustufen::SetVariant(int variant) {
    // Out-of-range values keep the current choice.
    if (variant < 0 || variant > 3) return;
    // With setChecked the button would change but variant_ would not.
    options_[variant]->click();
}

} // namespace orv
