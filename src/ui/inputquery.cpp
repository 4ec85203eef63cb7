/*
 * Asks for one line of text in a modal dialog and supplies the window's questions and messages as
 * functions. DialogQuestions fills each member of TUserQuestions with a lambda that opens
 * TfInputQuery or a QMessageBox over the same parent.
 */
#include "inputquery.h"

#include "app/ui/skin.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

TfInputQuery::TfInputQuery(const QString& caption, const QString& label, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfInputQuery"));
    setWindowTitle(caption);
    ApplySkin(this, SharedSkin());
    auto* layout = new QVBoxLayout(this);
    auto* l = new QLabel(label, this);
    edit_ = new QLineEdit(text, this);
    edit_->setMinimumWidth(320);
    // With the proposed text selected, the first key typed replaces it.
    edit_->selectAll();
    l->setBuddy(edit_);
    layout->addWidget(l);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    // The role, not the caption, decides whether the box emits accepted or rejected.
    buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("BOk"));
    buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BAbbruch"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TfInputQuery::Text() const { return edit_->text(); }

// The lambdas keep parent as a plain pointer, so a parent that is given must outlive the returned
// functions.
TUserQuestions DialogQuestions(QWidget* parent) {
    const QString title = QStringLiteral("ORV-System");
    TUserQuestions q;
    q.Input = [parent](const QString& caption, const QString& label, const QString& text) -> std::optional<QString> {
        TfInputQuery dialog(caption, label, text, parent);
        // A cancelled dialog gives nullopt, which differs from an empty text confirmed with "Ok".
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Text();
    };
    q.Confirm = [parent, title](const QString& question) {
        return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    q.Warn = [parent, title](const QString& text) { QMessageBox::warning(parent, title, text); };
    q.Inform = [parent, title](const QString& text) { QMessageBox::information(parent, title, text); };
    return q;
}

} // namespace orv
