#include "skin.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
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
    // The style sheet first: on a window polished already (one being shown)
    // setting it polishes again and drops a palette set before it.
    if (!skin->StyleSheet.isEmpty()) w->setStyleSheet(skin->StyleSheet);
    w->setPalette(skin->Palette);
}

// Returned by reference so that callers can set it; the pointer does not own the skin, which must
// outlive its use.
const TSkin*& SharedSkin() {
    static const TSkin* shared = nullptr;
    return shared;
}

namespace {
// Skins Qt's own dialogs as they are shown; they are built inside Qt's
// static functions, out of reach of the code that asks for them.
class TStandardDialogSkinner : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && SharedSkin() &&
            (qobject_cast<QMessageBox*>(watched) || qobject_cast<QFileDialog*>(watched) ||
             qobject_cast<QInputDialog*>(watched)))
            ApplySkin(static_cast<QWidget*>(watched), SharedSkin());
        return false;
    }
};
} // namespace

void StoreSharedSkin(const TSkin& skin) {
    if (!SharedSkin()) SharedSkin() = &skin;
    static QPointer<TStandardDialogSkinner> skinner; // one for each application object
    if (!skinner && qApp) {
        skinner = new TStandardDialogSkinner(qApp);
        qApp->installEventFilter(skinner);
    }
}

} // namespace orv
