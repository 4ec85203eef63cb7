#pragma once
// TfInputQuery: asks for one line of text (a category or keyword name) with
// the buttons "Ok" and "Abbruch".
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace orv {

class TfInputQuery : public QDialog {
    Q_OBJECT
public:
    TfInputQuery(const QString& caption, const QString& label, const QString& text, QWidget* parent = nullptr);
    QLineEdit* Edit() const { return edit_; }
    QString Text() const;

private:
    QLineEdit* edit_ = nullptr;
};

// What the organising commands ask the user. The window answers with its
// dialogs and message boxes; tests answer directly.
struct TUserQuestions {
    // The text entered, or nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& label, const QString& text)> Input;
    // A question with Yes and No: true for Yes.
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& warning)> Warn;
    std::function<void(const QString& information)> Inform;
};

// TfInputQuery and the window's message boxes, shown over parent.
TUserQuestions DialogQuestions(QWidget* parent);

} // namespace orv
