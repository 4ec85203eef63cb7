/*
 * Keeps the chosen path beside its display text, because the text alone may not lead back to the
 * folder.
 */
#include "folderfield.h"

#include "app/filenames.h"

#include <QLineEdit>

namespace orv {

void TFolderField::Show(const QString& chosen) {
    chosen_ = chosen;
    edit_->setText(DisplayFileName(chosen));
}

QString TFolderField::Path() const {
    // With chosen_ empty the text is returned as it stands.
    return !chosen_.isEmpty() && edit_->text() == DisplayFileName(chosen_) ? chosen_ : edit_->text();
}

} // namespace orv
