/*
 * Builds the program's skin once and applies skins to windows. DefaultSkin needs the QApplication
 * to exist, as it starts from the application palette of its first call.
 */
#include "skin.h"

#include <QApplication>
#include <QWidget>

namespace orv {

const TSkin& DefaultSkin() {
    static const TSkin skin = [] {
        TSkin s;
        s.Palette = QApplication::palette();
        s.Palette.setColor(QPalette::Window, QColor(232, 234, 248));
        s.Palette.setColor(QPalette::Highlight, QColor(42, 50, 105));
        s.Palette.setColor(QPalette::AlternateBase, QColor(218, 222, 250));
        s.StyleSheet = QStringLiteral(
            "QStatusBar::item { border: 1px solid #a1aae3; }"
            "QGroupBox { font-weight: bold; }");
        return s;
    }();
    return skin;
}

void ApplySkin(QWidget* w, const TSkin* skin) {
    if (!w || !skin) return;
    w->setPalette(skin->Palette);
    // An empty style sheet leaves the one the widget already has.
    if (!skin->StyleSheet.isEmpty()) w->setStyleSheet(skin->StyleSheet);
}

// Returned by reference so that callers can set it; the pointer does not own the skin, which must
// outlive its use.
const TSkin*& SharedSkin() {
    static const TSkin* shared = nullptr;
    return shared;
}

} // namespace orv
