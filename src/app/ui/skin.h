#pragma once
// The one look shared by every window: a palette and a style sheet.
#include <QPalette>
#include <QString>

class QWidget;
class QApplication;

namespace orv {

struct TSkin {
    QPalette Palette;
    QString StyleSheet;
};

// The skin of the program (built once from the option colours).
const TSkin& DefaultSkin();
// Applies the skin to one window.
void ApplySkin(QWidget* w, const TSkin* skin);

// Shared skin reference: empty at process start; the first main window or
// viewer stores its skin here, message dialogs use it.
const TSkin*& SharedSkin();

// Stores skin as the shared skin unless one is stored already (the first
// main window or viewer does). From then on the dialogs Qt builds itself
// (message boxes, file, folder and input dialogs) take the shared skin as
// they are shown, like the program's own dialogs.
void StoreSharedSkin(const TSkin& skin);

} // namespace orv
