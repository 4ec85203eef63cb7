// Storing pictures with AddImageToDB on an embedded archive in a temporary
// folder: 12-megapixel JPEGs and small ones, the record prepared beforehand
// (decoded original, preview, thumbnail) and the whole add as the command
// line does it (decode, previews, store).
#include "app/records.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "db/schema/archiveschema.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

// Gradients with noise, so that the JPEG stream has a realistic size.
orv::Bitmap24 Photo(int w, int h, unsigned seed) {
    orv::Bitmap24 p;
    p.SetSize(w, h);
    std::minstd_rand rng(seed);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = p.Row(y);
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(rng() % 32);
            row[3 * x] = static_cast<std::uint8_t>((x * 255 / w + n) & 0xff);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / h + n) & 0xff);
            row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) * 255 / (w + h) + n) & 0xff);
        }
    }
    return p;
}

struct Fixture {
    QTemporaryDir dir;
    QStringList big, small;
    Fixture() {
        qputenv("ORV_HOME", dir.path().toUtf8());
        const QString db = dir.path() + "/bench.fdb";
        orv::CreateArchive(orv::ArchiveConnectParams(db));
        orv::WriteConfiguredDatabase(db);
        orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
        orv::Modules().Haupt->Open();
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
        for (unsigned i = 0; i < 3; ++i) {
            big << dir.path() + QStringLiteral("/big%1.jpg").arg(i);
            orv::WritePictureFile(big.back(), orv::EncodeJpeg(Photo(4000, 3000, i), 90));
            small << dir.path() + QStringLiteral("/small%1.jpg").arg(i);
            orv::WritePictureFile(small.back(), orv::EncodeJpeg(Photo(640, 480, i), 90));
        }
    }
    ~Fixture() { orv::FreeDataModules(); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// A picture loaded with its preview and thumbnail, ready to store.
struct BenchPicture : orv::TImageRecord {
    explicit BenchPicture(const QString& path) {
        orv::LoadOrgImage(Record, path);
        orv::BuildVorschau(Record);
        orv::BuildThumbnail(Record);
        Record.Info.Breite = static_cast<std::uint16_t>(Original.Width());
        Record.Info.Hoehe = static_cast<std::uint16_t>(Original.Height());
        Record.Info.Titel = QStringLiteral("Bench");
        Record.Info.Autor = QStringLiteral("<autor>");
        Record.RubrikID = 1;
        Record.Zeit = QDateTime(QDate(2004, 7, 23), QTime(12, 0));
    }
};

// AddImageToDB alone: the records are decoded and their previews made once.
void BM_AddImageToDB(benchmark::State& state) {
    Fixture& f = Shared();
    const QStringList& files = state.range(0) ? f.big : f.small;
    std::vector<std::unique_ptr<BenchPicture>> records;
    for (const QString& p : files) records.push_back(std::make_unique<BenchPicture>(p));
    std::size_t i = 0;
    for (auto _ : state) {
        BenchPicture& r = *records[i++ % records.size()];
        if (orv::Modules().Images->Store().AddImageToDB(r.Record) != 0) state.SkipWithError("AddImageToDB failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddImageToDB)->ArgName("12MP")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole add of one file: decode, preview and thumbnail, AddImageToDB.
void BM_AddPictureFile(benchmark::State& state) {
    Fixture& f = Shared();
    const QStringList& files = state.range(0) ? f.big : f.small;
    std::size_t i = 0;
    for (auto _ : state) {
        BenchPicture r(files[static_cast<int>(i++ % files.size())]);
        if (orv::Modules().Images->Store().AddImageToDB(r.Record) != 0) state.SkipWithError("AddImageToDB failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddPictureFile)->ArgName("12MP")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
