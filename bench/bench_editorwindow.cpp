// The editor with a 12-megapixel picture: opening a JPEG until its tab is
// painted, repainting a 1600 x 900 view at every zoom step and after a pan,
// a mouse move with the magnifier open until the magnifier is painted, the
// longest stop of the user-interface thread while four strong blurs
// run on the worker. Runs on the offscreen platform (or under Xvfb).
//
//   bench_editorwindow [RUNS]
#include "benchphoto.h"
#include "benchtime.h"

#include "imaging/orvdibimage.h"
#include "processing/ui/frmeditpicture.h"
#include "viewer/pictureservice.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;
using orvbench::Median;
using orvbench::Ms;

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    TOrvDIBImage img;
    img.Picture = orvbench::Photo();
    img.SaveAsJpeg(file, 90);

    std::vector<double> open, tabs, loads;
    for (int i = 0; i < runs; ++i) {
        TfrmEditPicture editor;
        editor.resize(1600 + 300, 900 + 120);
        editor.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        editor.OpenFile(file);
        while (editor.TabCount() == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double tab = Ms(t);
        if (editor.CurrentWorkImage()->Work()->Busy()) {
            QEventLoop wait;
            QObject::connect(editor.CurrentWorkImage()->Work(), &TWorkImage::BusyChanged, &wait, &QEventLoop::quit);
            wait.exec();
        }
        const double loaded = Ms(t);
        editor.CurrentWorkImage()->repaint();
        open.push_back(Ms(t));
        tabs.push_back(tab);
        loads.push_back(loaded - tab);
    }
    std::vector<double> decode;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        TPictureService::Decode(file);
        decode.push_back(Ms(t));
    }
    std::printf("open 12 MP JPEG until painted: median %.1f ms over %d runs (decoding alone %.1f ms, until the tab "
                "%.1f ms, loading into the work image on its worker %.1f ms)\n",
                Median(open), runs, Median(decode), Median(tabs), Median(loads));

    TfrmEditPicture editor;
    editor.resize(1600 + 300, 900 + 120);
    editor.show();
    TPixelImage picture;
    picture.Picture = orvbench::Photo();
    editor.OpenInTab(picture, QStringLiteral("photo"));
    TOrvWorkImage* view = editor.CurrentWorkImage();
    view->setFixedSize(1600, 900);
    QApplication::processEvents();
    double worst = 0;
    for (int zoom : kEditorZoomSteps) {
        view->SetZoom(zoom);
        std::vector<double> paint;
        for (int i = 0; i < 10; ++i) {
            view->SetScroll(view->Scroll().x() + (i % 2 ? 37 : -37), view->Scroll().y() + (i % 2 ? 23 : -23));
            QElapsedTimer t;
            t.start();
            view->repaint();
            paint.push_back(Ms(t));
        }
        std::printf("pan repaint 1600 x 900 at %4d %%: median %.2f ms\n", zoom, Median(paint));
        worst = std::max(worst, Median(paint));
    }
    std::printf("pan repaint, slowest zoom: %.2f ms\n", worst);

    // Mouse moves across the view with the "Lupe" panel open: each until
    // the magnifier has drawn and painted its image.
    view->SetZoom(100);
    editor.SetPanelOpen(QStringLiteral("PLupePanel"), true);
    QApplication::processEvents();
    for (int step : {0, 8}) {
        for (int i = 0; i < step; ++i) editor.MagnifierPanel()->ZoomIn();
        std::vector<double> moves;
        for (int i = 0; i < 50; ++i) {
            const QPointF at(40 + i * 25, 30 + i * 15);
            QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QElapsedTimer t;
            t.start();
            QApplication::sendEvent(view, &e);
            editor.MagnifierPanel()->repaint();
            moves.push_back(Ms(t));
        }
        std::printf("mouse move with the %d x %d magnifier at %4d %%: median %.2f ms, slowest %.2f ms\n",
                    editor.MagnifierPanel()->Image().width(), editor.MagnifierPanel()->Image().height(),
                    editor.MagnifierPanel()->Zoom(), Median(moves), *std::max_element(moves.begin(), moves.end()));
    }

    // Four strong blurs on the worker; a 1 ms timer measures how long the
    // user-interface thread goes without turning its loop.
    QElapsedTimer clock;
    clock.start();
    double last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = Ms(clock);
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    QElapsedTimer blurs;
    blurs.start();
    last = Ms(clock);
    for (int i = 0; i < 4; ++i) {
        editor.Action(QStringLiteral("MWeichStark"))->trigger();
        while (view->Work()->Busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double worker = Ms(blurs);
    // What the window does with the last result (view, navigator, snapshot
    // list) is measured too.
    while (Ms(blurs) < worker + 100) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::printf("four strong blurs: %.0f ms on the worker, longest stop of the window's thread %.1f ms\n",
                worker, longest);
    return 0;
}
