// The archive database layer on an embedded archive in a temporary folder:
// rows written through one prepared statement, indexed look-ups by text, and
// picture-sized blobs.
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orv::fb;

namespace {

struct Archive {
    QTemporaryDir dir;
    Database db;
    Archive() {
        ConnectParams p;
        p.Database = dir.path() + "/bench.fdb";
        orv::CreateArchive(p);
        db.Open(p);
    }
};

Archive& Shared() {
    static Archive a;
    return a;
}

// BILDINFO rows with a title, written as the import does: one statement
// prepared once, executed per row, each giving back the new row's id.
void BM_InsertBildInfo(benchmark::State& state) {
    Transaction tr(Shared().db);
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        WriteScope ws(tr);
        Query ins(tr, "INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, ABSTAND, AUTHORID) VALUES (?, ?, ?, ?, ?) "
                      "RETURNING ID");
        for (int i = 0; i < rows; ++i) {
            ins.Bind(1, 4000).Bind(2, 3000).Bind(3, QStringLiteral("Urlaub am Strand Nr. %1").arg(i)).Bind(4, 2.5).Bind(5, i % 50);
            benchmark::DoNotOptimize(ins.ExecuteReturningId());
        }
        ws.Commit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_InsertBildInfo)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exact look-up of a word among 100 000 (WOERTER.NAME is indexed).
void BM_LookupWord(benchmark::State& state) {
    Transaction tr(Shared().db);
    static bool filled = false;
    if (!filled) {
        WriteScope ws(tr);
        Query ins(tr, "INSERT INTO WOERTER (NAME) VALUES (?)");
        for (int i = 0; i < 100000; ++i) ins.Bind(1, QStringLiteral("Wort%1").arg(i)).Execute();
        ws.Commit();
        filled = true;
    }
    ReadScope rs(tr);
    Query q(tr, "SELECT ID FROM WOERTER WHERE NAME = ?");
    int i = 0;
    for (auto _ : state) {
        q.Bind(1, QStringLiteral("Wort%1").arg((i++ * 7919) % 100000)).Execute();
        q.Next();
        benchmark::DoNotOptimize(q.Int("ID"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupWord)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A stored original of 5 MB written and read back.
void BM_BlobRoundTrip(benchmark::State& state) {
    Transaction tr(Shared().db);
    const QByteArray bytes(static_cast<qsizetype>(state.range(0)), 'x');
    for (auto _ : state) {
        WriteScope ws(tr);
        Query ins(tr, "INSERT INTO IMAGES (BILD, ART) VALUES (?, 0) RETURNING ID");
        const int id = ins.BindBytes(1, bytes).ExecuteReturningId();
        Query sel(tr, "SELECT BILD FROM IMAGES WHERE ID = ?");
        sel.Bind(1, id).Execute();
        sel.Next();
        benchmark::DoNotOptimize(sel.Bytes("BILD").size());
        ws.Commit();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_BlobRoundTrip)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Shared().db.Close();
    ShutdownClient();
    return 0;
}
