#pragma once
// Tfselectvispro, "Vispro auswählen": the names of the archive's programs in
// one list; "Ok" gives the chosen name, "Abbruch" none. "Ok" without a chosen
// row keeps the dialog open and says so.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QListWidget;
class QLabel;
class QPushButton;

namespace orv {

class Tdatavispro;

class Tfselectvispro : public QDialog {
    Q_OBJECT
public:
    // Fills the list with the names of the stored programs (the list stays
    // empty and the dialog says why when they cannot be read).
    explicit Tfselectvispro(Tdatavispro& vispro, QWidget* parent = nullptr);

    QListWidget* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }
    QLabel* Hint() const { return hint_; }
    // The chosen name after "Ok"; none after "Abbruch" or closing.
    std::optional<QString> Chosen() const { return chosen_; }

private:
    void OkClick();

    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QLabel* hint_ = nullptr;
    std::optional<QString> chosen_;
};

// The dialog over parent, shown modally: the chosen name or none.
std::optional<QString> SelectVispro(Tdatavispro& vispro, QWidget* parent);

} // namespace orv
