// Moving an object with the pointer in the editor: a 12-megapixel background
// with two 1500 x 1000 objects in a 1600 x 900 view, the "Objekte" panel
// open. Measures each mouse move of the drag until the view is repainted,
// and the release (the move recorded, the composite rebuilt where the object
// lay and lies, the view, navigator and layer list refreshed) until painted.
// Runs on the offscreen platform (or under Xvfb).
//
//   bench_editorlayers [RUNS]
#include "benchtime.h"
#include "benchphoto.h"

#include "processing/ui/frmeditpicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;
using orvbench::Median;
using orvbench::Ms;

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TPixelImage Part(int x0, int y0, int w, int h) {
    TPixelImage p;
    p.Picture.SetSize(w, h);
    const Bitmap24& photo = orvbench::Photo();
    for (int y = 0; y < h; ++y) std::copy_n(photo.Row(y0 + y) + std::size_t(x0) * 3, std::size_t(w) * 3, p.Picture.Row(y));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    TfrmEditPicture editor;
    editor.resize(1600 + 320, 900 + 120);
    editor.show();
    TPixelImage picture;
    picture.Picture = orvbench::Photo();
    editor.OpenInTab(picture, QStringLiteral("photo"));
    TOrvWorkImage* view = editor.CurrentWorkImage();
    view->setFixedSize(1600, 900);
    for (auto [x, y] : {std::pair{400, 300}, std::pair{2000, 1500}}) {
        const TPixelImage object = Part(x, y, 1500, 1000);
        view->Work()->Execute(
            [&](TWorkImageModel& m) {
                TWorkOutcome o;
                o.Done = m.AddObject(object, x, y, kLayerPhoto) > 0;
                return o;
            },
            false);
    }
    if (auto* panel = editor.findChild<QWidget*>(QStringLiteral("PObjektePanel")))
        if (auto* header = panel->findChild<QToolButton*>()) header->setChecked(true);
    QApplication::processEvents();

    for (int zoom : {25, 100}) {
        view->SetZoom(zoom);
        view->SetScroll(zoom == 100 ? 300 : 0, zoom == 100 ? 200 : 0);
        view->repaint();
        std::vector<double> moves, releases, afterwards;
        for (int run = 0; run < runs; ++run) {
            const TWorkLayer& l = view->Work()->Model().Layers()[1];
            const QPoint start = view->MapFromPicture(l.X + 50, l.Y + 50) + QPoint(1, 1);
            Mouse(view, QEvent::MouseButtonPress, start);
            view->repaint();
            const int dir = run % 2 ? -1 : 1;
            QPoint at = start;
            for (int step = 0; step < 10; ++step) {
                at += QPoint(dir * 3, dir * 2);
                QElapsedTimer t;
                t.start();
                Mouse(view, QEvent::MouseMove, at);
                view->repaint();
                moves.push_back(Ms(t));
            }
            QElapsedTimer t;
            t.start();
            Mouse(view, QEvent::MouseButtonRelease, at);
            view->repaint();
            releases.push_back(Ms(t));
            // What the event loop does next: the navigator's copy, the panels.
            t.start();
            QApplication::processEvents();
            afterwards.push_back(Ms(t));
        }
        std::printf("drag an object at %3d %%: mouse move until repainted median %.2f ms, worst %.2f ms; "
                    "release until repainted median %.1f ms, worst %.1f ms; then the navigator %.1f ms; %d runs\n",
                    zoom, Median(moves), *std::max_element(moves.begin(), moves.end()), Median(releases),
                    *std::max_element(releases.begin(), releases.end()), Median(afterwards), runs);
    }
    return 0;
}
