#include "frmvollbild.h"

#include "app/options.h"
#include "app/ui/skin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace orv {

TfrmVollbild::TfrmVollbild(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TfrmVollbild"));
    setWindowTitle(QStringLiteral("ORV-System"));
    if (!SharedSkin()) SharedSkin() = &DefaultSkin();
    ApplySkin(this, &DefaultSkin());
    setToolTip(QStringLiteral("Zum beenden Esc-Taste drücken"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Optionen().Farbe1);
    setPalette(pal);
    setAutoFillBackground(true);
    if (const QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());
}

void TfrmVollbild::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace orv
