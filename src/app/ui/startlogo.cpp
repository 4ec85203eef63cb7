/*
 * Shows a start picture before the event loop runs, which is why ShowNow forces the painting
 * itself.
 */
#include "startlogo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

// Resources of a static library must be registered by hand.
static void InitStartLogoResources() { Q_INIT_RESOURCE(orvapp); }

namespace orv {

Tfstartlogo::Tfstartlogo(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_() {
    InitStartLogoResources();
    picture_.load(QStringLiteral(":/orv/startlogo.jpg"));
    setObjectName(QStringLiteral("Tfstartlogo"));
    setFixedSize(400, 300);
    // Half of 400 x 300 is subtracted to turn the screen's centre into the top left corner.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(200, 150));
}

void Tfstartlogo::ShowNow() {
    show();
    repaint();
    // Lets pending window events through, while clicks and keys stay queued for later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tfstartlogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without a loaded picture the window is a plain dark blue area.
    if (picture_.isNull())
        p.fillRect(rect(), QColor(42, 50, 105));
    else
        p.drawImage(rect(), picture_);
}

} // namespace orv
