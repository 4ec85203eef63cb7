#pragma once
// A path field for a folder chosen with a folder chooser. The folder's name
// may hold bytes that are not valid UTF-8 (see app/filenames.h): the field
// shows it readably, and while it still shows that, the chosen folder itself
// is meant; text typed over it is taken as typed.
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace orv {

// Asks for a folder: the one chosen, empty when cancelled. The program's own
// chooser lists folders by their bytes; the main window hands it to the
// dialogs that ask for a folder.
using TChooseFolderFn = std::function<QString(QWidget* parent)>;

class TFolderField {
public:
    explicit TFolderField(QLineEdit* edit) : edit_(edit) {}
    // Shows a chosen folder (empty: clears the field).
    void Show(const QString& chosen);
    // The folder meant: the chosen one while the field shows it, else the text.
    QString Path() const;

private:
    QLineEdit* edit_;
    QString chosen_;
};

} // namespace orv
