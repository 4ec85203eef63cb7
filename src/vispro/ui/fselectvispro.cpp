/*
 * Lets the user pick one visual program by name and hands that name back. The constructor builds
 * the controls and fills the list once. The Ok button and a double click both end in OkClick,
 * which accepts only a selected row. A single hint label serves the empty list, the failed read
 * and the missing selection.
 */
#include "vispro/ui/fselectvispro.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "db/datavispro.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

Tfselectvispro::Tfselectvispro(Tdatavispro& vispro, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Vispro auswählen"));
    setObjectName(QStringLiteral("Tfselectvispro"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("verfügbare visuelle Programme"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LBVispro"));
    layout->addWidget(list_);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    hint_->hide();
    layout->addWidget(hint_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OkClick(); });
    // Moving to another row takes away a prompt that is no longer needed.
    connect(list_, &QListWidget::currentRowChanged, hint_, &QWidget::hide);

    QStringList names;
    // A failed read and an empty list get different hints; either way the dialog still opens, and
    // only cancelling leaves it.
    if (vispro.BuildVisproList(names) == 0) {
        list_->addItems(names);
        if (names.isEmpty()) {
            hint_->setText(QStringLiteral("In der Datenbank ist noch kein visuelles Programm gespeichert."));
            hint_->show();
        }
    } else {
        hint_->setText(QStringLiteral("Die visuellen Programme konnten nicht gelesen werden."));
        hint_->show();
    }
    resize(360, 420);
}

void Tfselectvispro::OkClick() {
    ProtectVoid({err::kSelectVisproOk, kLayerWindow}, [&] {
        const QListWidgetItem* item = list_->currentItem();
        // In a Qt list the current item can be unselected, for instance after its selection was
        // cleared, so both are checked.
        if (!item || !item->isSelected()) {
            hint_->setText(QStringLiteral("Bitte wählen Sie ein visuelles Programm aus."));
            hint_->show();
            return;
        }
        // The name is stored before accept ends exec, because SelectVispro reads it right
        // afterwards.
        chosen_ = item->text();
        accept();
    });
}

std::optional<QString> SelectVispro(Tdatavispro& vispro, QWidget* parent) {
    Tfselectvispro dialog(vispro, parent);
    // Abbruch, Escape and closing the window all reject the dialog, so each gives an empty result.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

} // namespace orv
