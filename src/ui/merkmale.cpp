/*
 * Shows the 32 texture values of one picture in read-only fields. The constructor builds the
 * fields, and ShowValues reads the vector for bildId_ through read_ and writes them all; it runs
 * each time the dialog is shown and again on "Aktualisieren". read_ is held by reference and must
 * outlive the dialog.
 */
#include "merkmale.h"

#include "app/failure.h"
#include "app/ui/skin.h"
#include "db/imageread.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace orv {

namespace {
// Each code names one guarded action; showing the dialog and reloading the values both run under
// kActivate.
constexpr std::uint16_t kSchliesen = 3340;
constexpr std::uint16_t kActivate = 3342;
constexpr std::uint16_t kCreate = 3343;
constexpr std::uint16_t kEnterField = 3344;
} // namespace

Tfmerkmale::Tfmerkmale(TdataImageRead& read, int bildId, QWidget* parent)
    : QDialog(parent), read_(read), bildId_(bildId) {
    setObjectName(QStringLiteral("Tfmerkmale"));
    setWindowTitle(QStringLiteral("Texturmerkmale des Bildes"));
    ApplySkin(this, SharedSkin());
    // Set before the guarded part, since ShowValues calls it when a read fails.
    Warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    ProtectVoid({kCreate, kLayerWindow}, [&] {
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        // Four columns of eight: 1-8, 9-16, 17-24, 25-32, each label left of its field.
        for (int k = 1; k <= 32; ++k) {
            // k = 10 gives column 1 and row 1, so its label lands in grid column 2 and its field
            // in column 3.
            const int column = (k - 1) / 8, row = (k - 1) % 8;
            auto* field = new QLineEdit(this);
            field->setObjectName(QStringLiteral("M%1").arg(k));
            field->setReadOnly(true);
            field->setAlignment(Qt::AlignRight);
            field->setMinimumWidth(90);
            // Lets eventFilter see the field gain focus.
            field->installEventFilter(this);
            fields_[k - 1] = field;
            // Pads the number to two digits: 3 reads "Merkmal 03 :".
            auto* label = new QLabel(QStringLiteral("Merkmal %1 :").arg(k, 2, 10, QLatin1Char('0')), this);
            grid->addWidget(label, row, 2 * column);
            grid->addWidget(field, row, 2 * column + 1);
        }
        layout->addLayout(grid);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* akt = new QPushButton(QStringLiteral("Aktualisieren"), this);
        akt->setObjectName(QStringLiteral("BAkt"));
        close_ = new QPushButton(QStringLiteral("Schliesen"), this);
        close_->setObjectName(QStringLiteral("BCLose"));
        close_->setDefault(true);
        buttons->addWidget(akt);
        buttons->addWidget(close_);
        layout->addLayout(buttons);
        connect(close_, &QPushButton::clicked, this, [this] { ProtectVoid({kSchliesen, kLayerWindow}, [&] { accept(); }); });
        // Reads the stored values again.
        connect(akt, &QPushButton::clicked, this, [this] { ShowValues(); });
    });
}

void Tfmerkmale::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ShowValues();
    // Puts the focus on the button from the start, so Return closes the dialog.
    close_->setFocus();
}

bool Tfmerkmale::ShowValues() {
    return Protect({kActivate, kLayerWindow}, false, [&] {
        TTextureVector values{};
        const bool ok = read_.ReadTextureVector(bildId_, values) == 0;
        // ReadTextureVector returns 0 on success. After a failed read every field is emptied, so
        // no values from an earlier read stay on display beside the warning.
        for (int k = 1; k <= 32; ++k) fields_[k - 1]->setText(ok ? QString::number(values[k - 1]) : QString());
        if (!ok) Warn(QStringLiteral("Die Texturmerkmale des Bildes konnten nicht gelesen werden."));
        return ok;
    });
}

bool Tfmerkmale::eventFilter(QObject* watched, QEvent* event) {
    // The values are for reading only: entering a field moves on to "Schliesen".
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched))
        ProtectVoid({kEnterField, kLayerWindow}, [&] { close_->setFocus(); });
    // The event is passed on, not swallowed, so the field still handles its FocusIn after the
    // focus has moved.
    return QDialog::eventFilter(watched, event);
}

} // namespace orv
