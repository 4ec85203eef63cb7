// The viewer stepping through a folder: time from the key press to the new
// picture painted, per picture, once at reading pace (a key every second, so
// the picture ahead has been decoded) and once back to back (the next key as
// soon as a picture is painted), then with the key held (a few presses at the
// keyboard's repeat rate, timed from the last). Also the fitted drawing of one picture and
// the cost of one transition frame including its painting. Run under Xvfb;
// bench/viewer_vs_djpeg.sh runs it beside djpeg. With ORV_BENCH_ARCHIVE=1 the
// same files are stored in a new embedded archive first and the viewer steps
// through them as archive pictures.
//
//   bench_viewer FIRST_FILE [PICTURES]
#include "benchtime.h"
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"
#include "processing/viewscale.h"
#include "viewer/pictureservice.h"
#include "viewer/ui/frmvollbild.h"
#include "viewer/ui/rasterview.h"
#include "viewer/viewlayout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;
using orvbench::Median;
using orvbench::Ms;

namespace {

// Runs the event loop for ms milliseconds, asleep between events as the
// program's own loop is. (processEvents with a time limit never waits for
// events: looping on it would keep one of the cores busy and slow the
// workers down.)
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stepper {
    TfrmVollbild& v;
    int target = -1;
    bool shown = false;
    qint64 painted = -1;
    QEventLoop* waiting = nullptr; // runs until the picture is painted
    QElapsedTimer clock;
    std::vector<double> handled; // milliseconds the window's thread spent in each key press

    explicit Stepper(TfrmVollbild& viewer) : v(viewer) {
        clock.start();
        QObject::connect(&v, &TfrmVollbild::PictureShown, [this](int index, bool) {
            if (index == target) shown = true;
        });
        QObject::connect(v.ShowImage(), &TRasterView::Drawn, [this] {
            if (!shown || painted >= 0) return;
            painted = clock.nsecsElapsed();
            if (waiting) waiting->quit();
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
        handled.push_back((clock.nsecsElapsed() - t0) / 1e6);
        if (painted < 0) {
            QEventLoop loop;
            waiting = &loop;
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
            waiting = nullptr;
        }
        return (painted - t0) / 1e6;
    }
};

// Stores the files as the originals of archive pictures 1, 2, ... (their
// bytes as they are) in a new archive in folder, makes it the configured
// archive and opens the data modules on it.
std::vector<TImageListe> StoreInArchive(const std::vector<TImageListe>& files, const QString& folder) {
    fb::ConnectParams params;
    params.Database = folder + "/bench.fdb";
    CreateArchive(params);
    {
        fb::Database db;
        db.Open(params);
        fb::Transaction tr(db);
        fb::WriteScope ws(tr);
        fb::Query(tr, "INSERT INTO AUTOR (ID, AUTHOR) VALUES (1, 'Anna')").Execute();
        fb::Query(tr, "INSERT INTO TREE (ID, NAME, PARENDID) VALUES (1, 'Rubrik', 0)").Execute();
        fb::Query image(tr, "INSERT INTO IMAGES (ID, BILD, ART) VALUES (?, ?, 0)");
        fb::Query info(tr, "INSERT INTO BILDINFO (ID, BREITE, HOEHE, TITEL, AUTHORID, QUALITAET, STATUS) VALUES (?, 4000, "
                           "3000, ?, 1, 0, 0)");
        fb::Query zeit(tr, "INSERT INTO ZEITEN (ID, ZEIT) VALUES (?, 1577923200)");
        fb::Query bild(tr, "INSERT INTO BILDER (ID, OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, BACKUP, "
                           "JAHRID, MONATID, TAGID, FORMAT) VALUES (?, ?, ?, ?, 1, ?, ?, 1, 0, 0, 0, 0)");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            QFile f(files[i].Pfad);
            if (!f.open(QIODevice::ReadOnly)) continue;
            image.Bind(1, id).BindBytes(2, QByteArray("jpg|") + f.readAll()).Execute();
            info.Bind(1, id).Bind(2, QFileInfo(files[i].Pfad).fileName()).Execute();
            zeit.Bind(1, id).Execute();
            bild.Bind(1, id).Bind(2, id).Bind(3, id).Bind(4, id).Bind(5, id).Bind(6, id).Execute();
        }
        ws.Commit();
    }
    WriteConfiguredDatabase(params.Database);
    CreateDataModules();
    std::vector<TImageListe> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TImageListe row;
        row.ID = static_cast<int>(i) + 1;
        row.Titel = QFileInfo(files[i].Pfad).fileName();
        rows.push_back(row);
    }
    return rows;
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
    const QString firstFile = v.Images()[static_cast<std::size_t>(v.CurrentIndex())].Pfad;
    QTemporaryDir archiveFolder;
    const bool archive = qEnvironmentVariableIntValue("ORV_BENCH_ARCHIVE") != 0;
    if (archive) {
        const auto from = v.Images().begin() + v.CurrentIndex();
        const std::vector<TImageListe> stored = StoreInArchive({from, from + pictures}, archiveFolder.path());
        v.SetDatabase(Modules().Images.get());
        v.SetImages(stored, 0);
        QDeadlineTimer loaded(20000);
        while ((v.Loading() || v.LoadedIndex() < 0) && !loaded.hasExpired()) Spin(10);
    }
    std::printf("display area %d x %d, %d pictures from %s\n", v.ShowImage()->width(), v.ShowImage()->height(),
                pictures, qPrintable(QFileInfo(first).fileName()));

    Stepper s(v);
    const int start = v.CurrentIndex();
    std::vector<double> paced, backToBack;
    std::vector<QString> names;
    for (int i = 1; i < pictures; ++i) {
        Spin(1000); // reading pace: the picture ahead is decoded meanwhile
        paced.push_back(s.Step(Qt::Key_Down, start + i));
        const TImageListe& row = v.Images()[static_cast<std::size_t>(start + i)];
        names.push_back(archive ? row.Titel : QFileInfo(row.Pfad).fileName());
    }
    s.Step(Qt::Key_Home, 0);
    Spin(1000);
    for (int i = 1; i < pictures; ++i) backToBack.push_back(s.Step(Qt::Key_Down, start + i));
    // A key held down: kRepeat presses kRepeatMs apart (the keyboard's
    // repeat, quicker than one picture decodes), then the time from the last one
    // to its picture painted; again as soon as it is.
    constexpr int kRepeat = 4, kRepeatMs = 30;
    std::vector<double> repeated;
    s.Step(Qt::Key_Home, 0);
    Spin(1000);
    for (int i = kRepeat; i < pictures; i += kRepeat) {
        for (int k = 1; k < kRepeat; ++k) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(&v, &press);
            Spin(kRepeatMs);
        }
        repeated.push_back(s.Step(Qt::Key_Down, start + i));
    }
    // A jump to the end right after two quick steps, while both workers
    // decode the pictures ahead of the one shown; four steps back from
    // there push the last picture out of memory for the next round.
    std::vector<double> jumps;
    for (int round = 0; round < 5 && rows > 10; ++round) {
        s.Step(Qt::Key_Home, 0);
        Spin(1000);
        s.Step(Qt::Key_Down, 1);
        s.Step(Qt::Key_Down, 2);
        jumps.push_back(s.Step(Qt::Key_End, rows - 1));
        for (int i = 2; i <= 5; ++i) s.Step(Qt::Key_Up, rows - i);
    }

    std::printf("\n%-14s %12s %14s\n", "picture", "paced ms", "back-to-back ms");
    for (std::size_t i = 0; i < paced.size(); ++i)
        std::printf("%-14s %12.1f %14.1f\n", qPrintable(names[i]), paced[i], backToBack[i]);
    std::printf("median: paced %.1f ms (max %.1f), back to back %.1f ms (max %.1f)\n", Median(paced),
                *std::max_element(paced.begin(), paced.end()), Median(backToBack),
                *std::max_element(backToBack.begin(), backToBack.end()));
    if (!repeated.empty())
        std::printf("key held (%d presses %d ms apart), last press to painted: median %.1f ms, max %.1f ms\n", kRepeat,
                    kRepeatMs, Median(repeated), *std::max_element(repeated.begin(), repeated.end()));
    if (!jumps.empty())
        std::printf("jump to the end while two pictures decode ahead: median %.1f ms, max %.1f ms\n", Median(jumps),
                    *std::max_element(jumps.begin(), jumps.end()));
    // How long the window's thread is held by a key press: while it is, the
    // window answers nothing (no paint, no other key).
    std::printf("key press held the window's thread: median %.1f ms, max %.1f ms\n", Median(s.handled),
                *std::max_element(s.handled.begin(), s.handled.end()));

    // One fitted drawing of the last picture (area averaging), and one
    // transition frame at the display size with its painting.
    const TPictureRef picture = TPictureService::Decode(firstFile);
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

    // A worker's share of one picture: the decode with its fitting, at full
    // size (zoomed views) and reduced to the display area (fitted views).
    for (const bool reduced : {false, true}) {
        std::vector<double> decodes;
        for (int i = 0; i < 5; ++i) {
            t.restart();
            const TPictureRef d =
                TPictureService::Decode(firstFile, areaW, areaH, reduced ? std::max(areaW, areaH) : 0);
            decodes.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("decode and fit on the worker, %s: median %.1f ms\n", reduced ? "reduced to the area" : "full size",
                    Median(decodes));
    }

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
    if (archive) FreeDataModules();
    return 0;
}
