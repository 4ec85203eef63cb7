// The main window on a large archive, on the offscreen platform: how long the
// list of a 10 000-picture category takes, a thumbnail page in database mode,
// switching the previewed picture, the first cell of a file-mode page of
// camera-sized pictures, and the longest time the user-interface thread is
// blocked while browsing.
//
// The archive holds 100 000 generated pictures in ten categories of 10 000;
// they share 100 stored thumbnails and 100 stored previews (real JPEG rows),
// so the reads are real but the file stays small. It is generated once into
// $ORV_BENCH_CACHE (else ~/.cache/orv-bench) and reused.
#include "app/globals.h"
#include "app/settings.h"
#include "db/datamodules.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"
#include "imaging/picturecodecs.h"
#include "ui/frmmain.h"
#include "ui/listpanel.h"
#include "ui/thumbnailpage.h"
#include "ui/treepanel.h"
#include "../tests/imaging/metadata/exiffixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <random>

using namespace orv;
using namespace orv::fb;

namespace {

// 100 000 pictures unless $ORV_BENCH_PICTURES says otherwise (the start
// figures in README.md were taken at 200 000).
const int kPictures = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORV_BENCH_PICTURES", &ok);
    return ok && n > 0 ? n : 100000;
}();
constexpr int kCategories = 10;
constexpr int kShared = 100; // distinct stored thumbnails and previews
constexpr int kVersion = 1;

QString CacheDir() {
    QString dir = qEnvironmentVariable("ORV_BENCH_CACHE");
    if (dir.isEmpty()) dir = QDir::homePath() + "/.cache/orv-bench";
    QDir().mkpath(dir);
    return dir;
}

Bitmap24 Pattern(int w, int h, int seed) {
    Bitmap24 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 7 + seed * 31);
            p[1] = static_cast<std::uint8_t>(y * 5 + seed * 17);
            p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
        }
    return b;
}

void Generate(const QString& path) {
    const QString tmp = path + ".part";
    QFile::remove(tmp);
    ConnectParams p;
    p.Database = tmp;
    CreateArchive(p);
    Database db;
    db.Open(p);
    Transaction tr(db);
    WriteScope ws(tr);
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Query(tr, "INSERT INTO AUTOR (ID, AUTHOR) VALUES (1, 'Anna')").Execute();
    for (int i = 1; i <= kCategories; ++i)
        Query(tr, "INSERT INTO TREE (ID, NAME, PARENDID) VALUES (?, ?, 0)")
            .Bind(1, i)
            .Bind(2, QStringLiteral("Rubrik %1").arg(i, 2, 10, QLatin1Char('0')))
            .Execute();
    Query image(tr, "INSERT INTO IMAGES (ID, BILD, ART) VALUES (?, ?, 0)");
    for (int i = 0; i < kShared; ++i) {
        image.Bind(1, 1 + i).BindBytes(2, QByteArray("jpg|") + EncodeJpeg(Pattern(141, 106, i), 50)).Execute();
        image.Bind(1, 1 + kShared + i).BindBytes(2, QByteArray("jpg|") + EncodeJpeg(Pattern(565, 424, i), 50)).Execute();
    }
    Query info(tr, "INSERT INTO BILDINFO (ID, BREITE, HOEHE, TITEL, AUTHORID, QUALITAET, STATUS) VALUES (?, ?, ?, ?, 1, 0, 0)");
    Query zeit(tr, "INSERT INTO ZEITEN (ID, ZEIT) VALUES (?, ?)");
    Query bild(tr, "INSERT INTO BILDER (ID, OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, BACKUP, "
                   "JAHRID, MONATID, TAGID, FORMAT) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0, 0, 0, 0)");
    const long long zeit2000 = 1577923200;
    for (int i = 1; i <= kPictures; ++i) {
        const int shared = i % kShared;
        info.Bind(1, i).Bind(2, 4000).Bind(3, 3000).Bind(4, QStringLiteral("Bild %1").arg(i)).Execute();
        zeit.Bind(1, i).Bind(2, zeit2000 + static_cast<long long>(pick(20 * 365)) * 43200).Execute();
        bild.Bind(1, i).Bind(2, 1 + kShared + shared).Bind(3, 1 + kShared + shared).Bind(4, 1 + shared)
            .Bind(5, 1 + (i - 1) % kCategories).Bind(6, i).Bind(7, i).Execute();
    }
    for (const char* g : {"GEN_BILDER", "GEN_BILDINFO", "GEN_TIME"})
        ExecuteSql(tr, QStringLiteral("SET GENERATOR %1 TO %2").arg(g).arg(kPictures));
    ExecuteSql(tr, QStringLiteral("SET GENERATOR GEN_IMAGES TO %1").arg(2 * kShared));
    ws.Commit();
    db.Close();
    QFile::rename(tmp, path);
}

// jpeg with an EXIF record (APP1) after its start whose second directory
// embeds thumb, as a camera writes it.
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumb) {
    exiffix::Tiff t(true);
    const std::uint32_t at = t.Data(thumb);
    const std::uint32_t ifd1 = t.Ifd({{0x0201, exiffix::kLong, 1, t.Field(at)},
                                      {0x0202, exiffix::kLong, 1, t.Field(std::uint32_t(thumb.size()))}});
    t.SetIfd0(t.Ifd({{0x0112, exiffix::kShort, 1, exiffix::Tiff::Inline(t.U16(1))}}, ifd1));
    return jpeg.left(2) + exiffix::App1Exif(t.Bytes()) + jpeg.mid(2);
}

// The cached archive (generated when missing), configured in a settings
// folder of its own.
void ConfigureArchive(const QTemporaryDir& home) {
    const QString path = QStringLiteral("%1/mainwindow%2-v%3.fdb").arg(CacheDir()).arg(kPictures).arg(kVersion);
    if (!QFileInfo::exists(path)) Generate(path);
    qputenv("ORV_HOME", home.path().toUtf8());
    WriteConfiguredDatabase(path);
}

// The window on the cached archive, in database mode, wide enough for pages of 25 thumbnails.
struct Setup {
    QTemporaryDir home;
    QTemporaryDir files;
    std::unique_ptr<TfrmMain> window;
    Setup() {
        ConfigureArchive(home);
        CreateDataModules();
        window = std::make_unique<TfrmMain>();
        window->show();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1600, 1000);
        window->EnterDatabaseMode();
        // Twenty camera-sized pictures (4000 x 3000) for the file mode, each
        // with a 160 x 120 thumbnail in its EXIF record as cameras write it
        // (ORV_BENCH_NO_EXIF_THUMBS=1: without, as other programs write them).
        const bool thumbs = qEnvironmentVariableIntValue("ORV_BENCH_NO_EXIF_THUMBS") == 0;
        for (int i = 0; i < 20; ++i) {
            const QByteArray jpeg = EncodeJpeg(Pattern(4000, 3000, i), 90);
            WritePictureFile(QStringLiteral("%1/foto%2.jpg").arg(files.path()).arg(i, 2, 10, QLatin1Char('0')),
                             thumbs ? WithExifThumbnail(jpeg, EncodeJpeg(Pattern(160, 120, i), 80)) : jpeg);
        }
        QTest::qWait(50);
    }
    QTreeWidgetItem* Category(int n) {
        const auto items = window->TreePanel()->Tree()->findItems(QStringLiteral("Rubrik %1").arg(n, 2, 10, QLatin1Char('0')),
                                                                    Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
};

Setup& Shared() {
    static Setup s;
    return s;
}

void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The longest gap between the ticks of a 2 ms timer while body runs: the
// longest stretch the user-interface thread was busy with one thing.
qint64 LongestBlock(const std::function<void()>& body) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(2);
    body();
    return longest;
}

// From creating the data modules (opening the archive) until the window is
// shown in database mode and its event loop is free again: what the user
// waits for before the window answers. Runs before the other benchmarks,
// which share one window.
void BM_StartToUsableWindow(benchmark::State& state) {
    QTemporaryDir home;
    ConfigureArchive(home);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        CreateDataModules();
        auto window = std::make_unique<TfrmMain>();
        window->show();
        window->EnterDatabaseMode();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Until the figures read on the worker are shown, so that the next
        // round does not start while it still reads.
        WaitFor([&] { return !window->StatusText(4).isEmpty(); });
        window.reset();
        ReleaseDataModules();
        state.ResumeTiming();
    }
}

void BM_ListOf10000(benchmark::State& state) {
    Setup& s = Shared();
    QTreeWidget* tree = s.window->TreePanel()->Tree();
    for (auto _ : state) {
        tree->setCurrentItem(s.Category(2));
        QElapsedTimer t;
        t.start();
        tree->setCurrentItem(s.Category(1)); // lists, fills the grid, shows picture 0
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = static_cast<double>(s.window->PictureList().size());
}

void BM_ThumbnailPageDatabase(benchmark::State& state) {
    Setup& s = Shared();
    s.window->TreePanel()->Tree()->setCurrentItem(s.Category(1));
    TThumbnailPage* thumbs = s.window->ListPanel()->Thumbnails();
    s.window->ListPanel()->setCurrentWidget(thumbs);
    WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown(); });
    int page = 0;
    for (auto _ : state) {
        page = (page + 7) % 300;
        const int index = page * thumbs->Geometry().PageSize();
        QElapsedTimer t;
        t.start();
        thumbs->ShowPage(s.window->PictureList(), index);
        WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown(); });
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    state.counters["cells"] = thumbs->CellsShown();
}

void BM_PreviewSwitch(benchmark::State& state) {
    Setup& s = Shared();
    s.window->TreePanel()->Tree()->setCurrentItem(s.Category(1));
    s.window->ListPanel()->setCurrentWidget(s.window->ListPanel()->Grid());
    int i = 0, shown = -1;
    double onUiThread = 0;
    const QMetaObject::Connection c =
        QObject::connect(s.window.get(), &TfrmMain::PictureShown, [&](int index) { shown = index; });
    for (auto _ : state) {
        i = (i + 37) % 10000;
        QElapsedTimer t;
        t.start();
        s.window->ShowCurrentPicture(i); // the preview is decoded and drawn on a worker
        onUiThread += static_cast<double>(t.nsecsElapsed()) / 1e6;
        WaitFor([&] { return shown == i; });
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    QObject::disconnect(c);
    // The part of a switch the user-interface thread spends in the call itself.
    state.counters["call_ms"] = onUiThread / static_cast<double>(state.iterations());
}

void BM_FilePageFirstCell(benchmark::State& state) {
    Setup& s = Shared();
    s.window->EnterFileMode();
    s.window->OpenPicture(s.files.path() + "/foto00.jpg");
    TThumbnailPage* thumbs = s.window->ListPanel()->Thumbnails();
    s.window->ListPanel()->setCurrentWidget(thumbs);
    WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown(); });
    double all = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        thumbs->ShowPage(s.window->PictureList(), 0);
        WaitFor([&] { return thumbs->CellsFilled() >= 1; });
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown(); });
        all = static_cast<double>(t.elapsed());
    }
    state.counters["whole_page_ms"] = all;
    // The page shown right after another file was chosen, whose full decode
    // for the preview then runs on the display's worker.
    double whileDecoding = 0;
    for (int k = 1; k <= 3; ++k) {
        QElapsedTimer t;
        t.start();
        s.window->ShowCurrentPicture(k);
        thumbs->ShowPage(s.window->PictureList(), 0);
        WaitFor([&] { return thumbs->CellsFilled() >= 1; });
        whileDecoding += static_cast<double>(t.nsecsElapsed()) / 1e6 / 3;
        WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown() && s.window->ShownIndex() >= 0; });
        QTest::qWait(500); // the preview's decode ends
    }
    state.counters["while_decoding_ms"] = whileDecoding;
    s.window->EnterDatabaseMode();
}

void BM_LongestBlockWhileBrowsing(benchmark::State& state) {
    Setup& s = Shared();
    s.window->TreePanel()->Tree()->setCurrentItem(s.Category(1));
    QTableView* grid = s.window->ListPanel()->Grid();
    TThumbnailPage* thumbs = s.window->ListPanel()->Thumbnails();
    qint64 keys = 0, pages = 0;
    for (auto _ : state) {
        s.window->ListPanel()->setCurrentWidget(grid);
        grid->setFocus();
        keys = LongestBlock([&] {
            for (int k = 0; k < 100; ++k) {
                QTest::keyClick(grid, Qt::Key_Down);
                QTest::qWait(k % 20 == 19 ? 120 : 10); // now and then a pause: the picture loads
            }
        });
        s.window->ListPanel()->setCurrentWidget(thumbs);
        pages = LongestBlock([&] {
            for (int p = 0; p < 10; ++p) {
                QTest::keyClick(thumbs, Qt::Key_PageDown);
                WaitFor([&] { return thumbs->CellsFilled() == thumbs->CellsShown(); });
                QTest::qWait(80);
            }
        });
        state.SetIterationTime(static_cast<double>(std::max(keys, pages)) / 1e3);
    }
    state.counters["list_keys_ms"] = static_cast<double>(keys);
    state.counters["thumb_pages_ms"] = static_cast<double>(pages);
}

BENCHMARK(BM_StartToUsableWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ListOf10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ThumbnailPageDatabase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_PreviewSwitch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
BENCHMARK(BM_FilePageFirstCell)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LongestBlockWhileBrowsing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Shared().window.reset();
    FreeDataModules();
    return 0;
}
