#pragma once
// Pictures and waiting for the viewer tests.
#include "imaging/orvdibimage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace viewertest {

// The application of a widget test (one per test process).
inline void App() {
    static int argc = 1;
    static char name[] = "viewerui_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A w x h BMP whose pixels are (blue, green, red) = (v, v + 40, v + 80).
inline QString WritePicture(const QTemporaryDir& dir, const QString& name, int w, int h, std::uint8_t v) {
    orv::TOrvDIBImage img;
    img.Picture.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = img.Picture.Row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = v;
            p[1] = static_cast<std::uint8_t>(v + 40);
            p[2] = static_cast<std::uint8_t>(v + 80);
        }
    }
    const QString path = dir.filePath(name);
    img.SaveAsBmp(path);
    return path;
}

template <class Pred>
bool WaitFor(Pred pred, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Lets queued work run for a while.
inline void Spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace viewertest
