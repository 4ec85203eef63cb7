// The archive tree and the picture list of a tree node on an embedded archive
// in a temporary folder: BuildOrdnerTree over 5 000 date nodes and 1 000
// categories, LoadRubrikImages over a category of 10 000 pictures.
#include "app/records.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "db/datatree.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orv::fb;

namespace {

// Fill creates categories in groups of ten, so this must stay a multiple of ten for the reported
// node count to hold.
constexpr int kCategories = 1000;
constexpr int kDateNodes = 5000;
constexpr int kPictures = 10000;

// Unlike the search benchmarks' archive, this one is built anew on each run and vanishes with its
// temporary folder.
struct Archive {
    QTemporaryDir dir;
    int rubrik = 0; // the category with all the pictures
    Archive() {
        qputenv("ORV_HOME", dir.path().toUtf8());
        const QString path = dir.path() + "/bench.fdb";
        orv::CreateArchive(orv::ArchiveConnectParams(path));
        orv::WriteConfiguredDatabase(path);
        orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
        orv::Modules().Tree = std::make_unique<orv::Tdatatree>(*orv::Modules().Haupt);
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
        Fill(orv::Modules().Haupt->Connection());
    }
    // The body runs before the members are destroyed, so the modules let go of the database before
    // dir deletes its folder.
    ~Archive() { orv::FreeDataModules(); }

    void Fill(Database& db) {
        Transaction tr(db);
        WriteScope ws(tr);
        // 100 top-level categories with 9 children each.
        Query cat(tr, "INSERT INTO TREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID");
        // Each round adds one parent and nine children, 100 x 10 = 1000 in all. The children need
        // the ID that the database returned for their parent.
        for (int top = 0; top < kCategories / 10; ++top) {
            const int parent = cat.Bind(1, QStringLiteral("Rubrik %1").arg(top)).Bind(2, 0).ExecuteReturningId();
            if (top == 0) rubrik = parent;
            for (int c = 0; c < 9; ++c) cat.Bind(1, QStringLiteral("Unterrubrik %1.%2").arg(top).arg(c)).Bind(2, parent).Execute();
        }
        // Years, months and days from 2000 on until there are kDateNodes.
        Query node(tr, "INSERT INTO ZTREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID");
        int nodes = 0;
        // The limit is checked at every level, so exactly 5000 nodes are made. A leap year takes 1
        // + 12 + 366 = 379 of them, and the last node is 19.03.2013.
        for (int y = 2000; nodes < kDateNodes; ++y) {
            const int jahr = node.Bind(1, QString::number(y)).Bind(2, 0).ExecuteReturningId();
            ++nodes;
            for (int m = 1; m <= 12 && nodes < kDateNodes; ++m) {
                const QDate first(y, m, 1);
                const int monat = node.Bind(1, first.toString("MM.yyyy")).Bind(2, jahr).ExecuteReturningId();
                ++nodes;
                for (int d = 1; d <= first.daysInMonth() && nodes < kDateNodes; ++d, ++nodes)
                    node.Bind(1, QDate(y, m, d).toString("dd.MM.yyyy")).Bind(2, monat).Execute();
            }
        }
        // kPictures pictures in the first category, ten photographers.
        Query autor(tr, "INSERT INTO AUTOR (AUTHOR) VALUES (?) RETURNING ID");
        int autoren[10];
        // The returned IDs are kept, and i % 10 below gives each photographer 1000 pictures.
        for (int a = 0; a < 10; ++a) autoren[a] = autor.Bind(1, QStringLiteral("Autor %1").arg(a)).ExecuteReturningId();
        Query info(tr, "INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, AUTHORID) VALUES (?, ?, ?, ?) RETURNING ID");
        Query zeit(tr, "INSERT INTO ZEITEN (ZEIT) VALUES (?) RETURNING ID");
        Query bild(tr, "INSERT INTO BILDER (RUBRIKID, BILDINFOID, TIMEID, BACKUP) VALUES (?, ?, ?, 1)");
        for (int i = 0; i < kPictures; ++i) {
            info.Bind(1, 4000).Bind(2, 3000).Bind(3, QStringLiteral("Bild %1").arg(i)).Bind(4, autoren[i % 10]);
            const int infoId = info.ExecuteReturningId();
            // The sum is computed as int. The last picture gets 1 595 921 400, which still fits in
            // 32 bits; a much larger kPictures would need a wider type.
            const int zeitId = zeit.Bind(1, 1577923200 + i * 1800).ExecuteReturningId();
            bild.Bind(1, rubrik).Bind(2, infoId).Bind(3, zeitId).Execute();
        }
        ws.Commit();
    }
};

Archive& Shared() {
    static Archive a;
    return a;
}

void BM_BuildOrdnerTree(benchmark::State& state) {
    Shared();
    std::vector<orv::TreeNode> tree;
    for (auto _ : state) {
        orv::Modules().Tree->BuildOrdnerTree(tree);
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(tree.data());
    }
    state.counters["nodes"] = kCategories + kDateNodes + 6;
    state.SetItemsProcessed(state.iterations() * (kCategories + kDateNodes));
}
BENCHMARK(BM_BuildOrdnerTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadRubrikImages(benchmark::State& state) {
    // Shared() also fills Modules(), so it has to run before the loop uses them.
    const int rubrik = Shared().rubrik;
    std::vector<orv::TImageListe> list;
    for (auto _ : state) {
        // Clearing keeps the memory, so later rounds need not allocate the list again, and the
        // size checked below is that of this round alone.
        list.clear();
        orv::Modules().Images->Lists().LoadRubrikImages(rubrik, list);
        // A list of the wrong length marks the run as failed, so that no time is reported for the
        // wrong amount of work.
        if (list.size() != kPictures) state.SkipWithError("wrong number of rows");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LoadRubrikImages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
