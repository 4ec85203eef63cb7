// Dragging a component on the program editor's surface among 100 others,
// each joined to the next: per mouse move the time of the move (document
// edit) and the synchronous repaint of the surface. Run under Xvfb, pinned:
//
//   taskset -c 0,1 xvfb-run -s "-screen 0 1920x1080x24" build/bin/bench_visedit [MOVES]
#include "vispro/ui/visprosurface.h"
#include "vispro/visgeometry.h"
#include "vispro/visprogram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;

namespace {

void Send(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(10, atoi(argv[1])) : 400;

    TOrvVispro surface;
    surface.resize(1600, 1000);
    TORVInvisibleVisPro& p = surface.Program();
    const int kinds[] = {kVisOrangeFilter, kVisEinfacherRahmen, kVisHelligkeitPlus25, kVisZweiKopien, kVisUebereinander};
    for (int i = 0; i < 100; ++i) p.AddComponent(kinds[i % 5], 20 + (i % 10) * 150, 20 + (i / 10) * 90);
    for (int i = 1; i < 100; ++i) {
        const QRect from = VisOutputRect(*p.Component(i), 0), to = VisInputRect(*p.Component(i + 1), 0);
        p.Connect(i, 0, i + 1, 0, {from.center().x(), from.center().y()}, {to.center().x(), to.center().y()});
    }
    surface.show();
    QApplication::processEvents();

    // Component 55 in the middle of the grid, grabbed by its body and dragged in a circle.
    const QRect r = VisControlRect(*p.Component(55));
    const QPoint grab = r.topLeft() + QPoint(8, 20);
    Send(&surface, QEvent::MouseButtonPress, grab);
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 1; i <= moves; ++i) {
        const QPoint at = grab + QPoint(static_cast<int>(120 * std::sin(i * 0.05)), static_cast<int>(80 * std::cos(i * 0.05)) - 80);
        t.start();
        Send(&surface, QEvent::MouseMove, at);
        surface.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    Send(&surface, QEvent::MouseButtonRelease, grab);
    std::sort(ms.begin(), ms.end());
    std::printf("drag among 100 components, %d moves: move + repaint median %.2f ms, 95th %.2f ms, max %.2f ms\n", moves,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
