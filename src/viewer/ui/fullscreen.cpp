/*
 * Runs the viewer modally: a local event loop holds the caller here, and so keeps the stack-held
 * viewer alive, until Closed arrives.
 */
#include "fullscreen.h"

#include "frmvollbild.h"

#include <QEventLoop>
#include <QMessageBox>

namespace orv {

void ShowFullScreen(QWidget* owner, const std::vector<TImageListe>& list, int index, Tdataimages* images) {
    if (list.empty()) {
        QMessageBox::information(owner, QStringLiteral("ORV-System"),
                                 QStringLiteral("Es wurden keine Bilder ausgewählt"));
        return;
    }
    TfrmVollbild viewer(owner);
    viewer.SetDatabase(images);
    viewer.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&viewer, &TfrmVollbild::Closed, &loop, &QEventLoop::quit);
    viewer.showMaximized();
    // An index equal to the list size already counts as outside: with 3 rows, 3 shows row 0.
    viewer.SetImages(list, index >= 0 && index < static_cast<int>(list.size()) ? index : 0);
    loop.exec();
}

} // namespace orv
