// Opens one of the editor's dialogs on a picture file, for looking at it on a
// screen: effectdialog_show CODE PICTURE [SECONDS]. CODE is an effect
// dialog's operation code, NEU for the new-picture dialog or HISTO for the
// histogram control; KEY=VALUE pairs after SECONDS set an effect dialog's
// fields as the user would, "raster" shows the grid page. Closes by itself after SECONDS (default 5).
// EDITOR opens the editor window on the picture instead, inserts the files
// after SECONDS as objects (each 150 pixels further right and down), opens
// the "Histogramm", "Lupe" and "Objekte" panels and moves the mouse over
// the picture.
#include "processing/ui/editpanels.h"
#include "processing/ui/frmeditpicture.h"
#include "processing/ui/effectdialog.h"
#include "processing/ui/histogramview.h"
#include "processing/ui/newimagedialog.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "effectdialog_show CODE PICTURE [SECONDS]\n");
        return 2;
    }
    const QImage file(QString::fromLocal8Bit(argv[2]));
    if (file.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    orv::TPixelImage picture;
    picture.Picture = orv::FromQImage(file);
    QTimer::singleShot(argc > 3 ? std::atoi(argv[3]) * 1000 : 5000, &app, &QApplication::quit);

    if (std::strcmp(argv[1], "EDITOR") == 0) {
        auto* editor = new orv::TfrmEditPicture;
        editor->resize(1600, 1000);
        editor->show();
        editor->OpenInTab(picture, QString::fromLocal8Bit(argv[2]));
        for (const char* panel : {"PHistoPanel", "PLupePanel", "PObjektePanel"})
            editor->SetPanelOpen(QString::fromUtf8(panel), true);
        // One file at a time: the picture takes one command at once.
        auto* wait = new QTimer(editor);
        QObject::connect(wait, &QTimer::timeout, editor, [editor, wait, argc, argv, next = 4]() mutable {
            orv::TOrvWorkImage* view = editor->CurrentWorkImage();
            if (editor->PendingLoads() > 0 || view->Work()->Busy()) return;
            if (next < argc) {
                editor->InsertObjectFile(QString::fromLocal8Bit(argv[next++]));
                return;
            }
            wait->stop();
            editor->FinishCommands();
            // Spread the objects out from where they were inserted.
            for (int layer = 2; layer < argc - 3; ++layer)
                view->Work()->Execute(
                    [layer](orv::TWorkImageModel& m) {
                        const orv::TWorkLayer& l = m.Layers()[std::size_t(layer)];
                        const int shift = 150 * (layer - 1);
                        return orv::TWorkImage::Outcome(m, m.MoveLayer(layer, l.X + shift, l.Y + shift));
                    },
                    false);
            view->ZoomToFit();
            const QPointF at = QPointF(view->MapFromPicture(300, 286));
            QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &e);
        });
        wait->start(100);
        const int done = app.exec();
        delete editor;
        return done;
    }
    if (std::strcmp(argv[1], "NEU") == 0) {
        orv::TNewImageDialog d;
        d.show();
        return app.exec();
    }
    if (std::strcmp(argv[1], "HISTO") == 0) {
        orv::THistogramView v;
        v.SetSource(&picture.Picture);
        v.Count();
        v.resize(300, 160);
        v.show();
        return app.exec();
    }
    auto d = orv::CreateEffectDialog(argv[1]);
    if (!d) {
        std::fprintf(stderr, "no dialog for %s\n", argv[1]);
        return 2;
    }
    d->SetPicture(picture);
    for (int i = 4; i < argc; ++i)
        if (std::strcmp(argv[i], "raster") == 0)
            d->ShowGridPage(true);
        else if (const char* eq = std::strchr(argv[i], '='))
            d->SetFieldValue(std::string_view(argv[i], eq - argv[i]), std::atof(eq + 1));
    d->show();
    return app.exec();
}
