// The viewer stepping through a folder: time from the key press to the new
// picture painted, per picture, once at reading pace (a key every second, so
// the picture ahead has been decoded) and once back to back (the next key as
// soon as a picture is painted). Also the fitted drawing of one picture and
// the cost of one transition frame including its painting. Run under Xvfb;
// bench/viewer_vs_djpeg.sh runs it beside djpeg.
//
//   bench_viewer FIRST_FILE [PICTURES]
#include "processing/viewscale.h"
#include "viewer/pictureservice.h"
#include "viewer/ui/frmvollbild.h"
#include "viewer/ui/rasterview.h"
#include "viewer/viewlayout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;

namespace {

void Spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Stepper {
    TfrmVollbild& v;
    int target = -1;
    bool shown = false;
    qint64 painted = -1;
    QElapsedTimer clock;

    explicit Stepper(TfrmVollbild& viewer) : v(viewer) {
        clock.start();
        QObject::connect(&v, &TfrmVollbild::PictureShown, [this](int index, bool) {
            if (index == target) shown = true;
        });
        QObject::connect(v.ShowImage(), &TRasterView::Drawn, [this] {
            if (shown && painted < 0) painted = clock.nsecsElapsed();
        });
    }
    // Milliseconds from the key press to the painted picture.
    double Step(int key, int index) {
        target = index;
        shown = false;
        painted = -1;
        const qint64 t0 = clock.nsecsElapsed();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &press);
        QDeadlineTimer deadline(20000);
        while (painted < 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return (painted - t0) / 1e6;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer FIRST_FILE [PICTURES]\n");
        return 2;
    }
    const QString first = QString::fromLocal8Bit(argv[1]);
    TfrmVollbild v;
    v.ShowMessage = [](int code, const QString& p) { std::fprintf(stderr, "message %d %s\n", code, qPrintable(p)); };
    v.setWindowState(Qt::WindowNoState);
    v.setGeometry(QGuiApplication::primaryScreen()->geometry());
    v.show();
    Spin(300);
    v.OpenFile(first);
    QDeadlineTimer ready(20000);
    while ((v.Loading() || v.LoadedIndex() < 0) && !ready.hasExpired()) Spin(10);
    const int rows = static_cast<int>(v.Images().size());
    const int pictures = std::min(rows - v.CurrentIndex(), argc > 2 ? std::atoi(argv[2]) : rows);
    std::printf("display area %d x %d, %d pictures from %s\n", v.ShowImage()->width(), v.ShowImage()->height(),
                pictures, qPrintable(QFileInfo(first).fileName()));

    Stepper s(v);
    const int start = v.CurrentIndex();
    std::vector<double> paced, backToBack;
    std::vector<QString> names;
    for (int i = 1; i < pictures; ++i) {
        Spin(1000); // reading pace: the picture ahead is decoded meanwhile
        paced.push_back(s.Step(Qt::Key_Down, start + i));
        names.push_back(QFileInfo(v.Images()[static_cast<std::size_t>(start + i)].Pfad).fileName());
    }
    s.Step(Qt::Key_Home, 0);
    Spin(1000);
    for (int i = 1; i < pictures; ++i) backToBack.push_back(s.Step(Qt::Key_Down, start + i));

    std::printf("\n%-14s %12s %14s\n", "picture", "paced ms", "back-to-back ms");
    for (std::size_t i = 0; i < paced.size(); ++i)
        std::printf("%-14s %12.1f %14.1f\n", qPrintable(names[i]), paced[i], backToBack[i]);
    std::printf("median: paced %.1f ms (max %.1f), back to back %.1f ms (max %.1f)\n", Median(paced),
                *std::max_element(paced.begin(), paced.end()), Median(backToBack),
                *std::max_element(backToBack.begin(), backToBack.end()));

    // One fitted drawing of the last picture (area averaging), and one
    // transition frame at the display size with its painting.
    const TPictureRef picture = TPictureService::Decode(v.Images()[static_cast<std::size_t>(start)].Pfad);
    const Bitmap24& p = picture->Picture;
    const int areaW = v.ShowImage()->width() - 40, areaH = v.ShowImage()->height() - 60;
    const TPlacedRect fit = PlacePicture(p.Width, p.Height, areaW, areaH);
    Bitmap24 area;
    area.SetSize(areaW, areaH);
    QElapsedTimer t;
    std::vector<double> fits;
    for (int i = 0; i < 5; ++i) {
        t.restart();
        DrawScaled(area, fit.X, fit.Y, fit.Width, fit.Height, p, {0, 0, p.Width, p.Height});
        fits.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("\nfitted drawing %d x %d -> %d x %d: median %.1f ms\n", p.Width, p.Height, fit.Width, fit.Height,
                Median(fits));

    Bitmap24 oldFrame, newFrame, frame;
    oldFrame.SetSize(1920, 1080, 40);
    newFrame.SetSize(1920, 1080, 200);
    TRasterView view;
    view.setGeometry(0, 0, 1920, 1080);
    view.show();
    Spin(200);
    for (int algo = 1; algo <= 3; ++algo) {
        std::vector<double> frames;
        for (int round = 0; round < 5; ++round)
            for (int step = 1; step <= 4; ++step) {
                t.restart();
                BuildTransitionFrame(algo, newFrame, oldFrame, step, frame);
                view.SetRaster(&frame);
                view.repaint();
                frames.push_back(t.nsecsElapsed() / 1e6);
            }
        std::printf("transition %d frame at 1920 x 1080 with painting: median %.1f ms, max %.1f ms\n", algo,
                    Median(frames), *std::max_element(frames.begin(), frames.end()));
    }
    return 0;
}
