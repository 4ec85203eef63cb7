/*
 * Shows the stored keyword words in a dialog and narrows them by a filter text. Showing the
 * dialog, typing in the filter and pressing the refresh button all lead to Refresh, which asks the
 * keyword module for the matching words and rebuilds the list. The selected word is copied into a
 * read-only field.
 */
#include "woerterbuch.h"

#include "app/failure.h"
#include "app/ui/skin.h"
#include "db/imagekeywords.h"
#include "organisecodes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace orv {

// The dialog keeps only a reference to keywords, which must therefore outlive it. No words are
// read here; that waits until the dialog is shown.
Tfwoerterbuch::Tfwoerterbuch(TdataImageKeywords& keywords, QWidget* parent) : QDialog(parent), keywords_(keywords) {
    setObjectName(QStringLiteral("Tfwoerterbuch"));
    setWindowTitle(QStringLiteral("Wörterbuch"));
    ApplySkin(this, SharedSkin());
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Filter:"), this), 0, 0);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("EFilter"));
    g->addWidget(filter_, 0, 1);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LWoerter"));
    list_->setMinimumSize(320, 260);
    g->addWidget(list_, 1, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Wörterbucheintrag bearbeiten:"), this), 2, 0, 1, 2);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("EEintrag"));
    // Words are shared by keywords; they change through the keywords, not here.
    edit_->setReadOnly(true);
    g->addWidget(edit_, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("Aktualisieren"), this);
    auto* remove = new QPushButton(QStringLiteral("Eintrag löschen"), this);
    remove->setEnabled(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    buttons->addWidget(refresh);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ok);
    g->addLayout(buttons, 4, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(refresh, &QPushButton::clicked, this, &Tfwoerterbuch::Refresh);
    // Fires on each change of the text, so every typed character causes a new read of the words.
    connect(filter_, &QLineEdit::textChanged, this, &Tfwoerterbuch::Refresh);
    connect(list_, &QListWidget::currentTextChanged, edit_, &QLineEdit::setText);
}

void Tfwoerterbuch::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Reading at each show means that a dialog opened again also lists words added since.
    Refresh();
}

void Tfwoerterbuch::Refresh() {
    ProtectVoid({organisecodes::kWoerterbuch, kLayerWindow}, [&] {
        // The words are collected before the list is cleared, so if the read throws, the previous
        // entries stay visible.
        QStringList words;
        keywords_.BuildWoerterList(filter_->text(), &words);
        list_->clear();
        list_->addItems(words);
    });
}

} // namespace orv
