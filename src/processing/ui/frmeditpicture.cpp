/*
 * Sets up a 1000 by 700 main window whose whole centre is one dark label with centred content.
 */
#include "frmeditpicture.h"

#include <QLabel>
#include <QMenuBar>

namespace orv {

TfrmEditPicture::TfrmEditPicture(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmEditPicture"));
    setWindowTitle(QStringLiteral("ORV-System Bildverarbeitungsmodul"));
    // Closing only hides the window; the object survives and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1000, 700);
    auto* work = new QLabel(this);
    work->setObjectName(QStringLiteral("WorkImage"));
    work->setAlignment(Qt::AlignCenter);
    work->setBackgroundRole(QPalette::Dark);
    work->setAutoFillBackground(true);
    setCentralWidget(work);
}

} // namespace orv
