// Searches on an archive of generated pictures (titles, keywords, texture
// vectors; no pixel data): 200 000 of them, or $ORV_BENCH_PICTURES (the
// figures in README.md were taken at 100 000 to 1 000 000). The archive is
// generated once into a cache folder ($ORV_BENCH_CACHE, else
// ~/.cache/orv-bench) and reused by later runs.
#include "app/settings.h"
#include "db/archivereadahead.h"
#include "db/datamodules.h"
#include "db/datasuche.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"
#include "db/similarity.h"
#include "db/usuche.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

using namespace orv::fb;

namespace {

// Unset, not a number, zero or negative all give 200 000. The count goes into the archive's file
// name, so each size has an archive of its own.
const int kPictures = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORV_BENCH_PICTURES", &ok);
    return ok && n > 0 ? n : 200000;
}();
constexpr int kVersion = 1; // part of the file name: a new layout makes a new archive

// These words name the top keywords and make up the titles, so the searches below for "Hund",
// "Katze" and "Berg" have something to find. A change here does not reach an archive already in
// the cache unless kVersion goes up too.
const char* const kPool[] = {
    "Hund",   "Katze",  "Baum",   "Haus",    "Strand", "Berg",   "See",    "Garten", "Auto",  "Kirche",
    "Blume",  "Wald",   "Wiese",  "Fluss",   "Meer",   "Stadt",  "Dorf",   "Markt",  "Schiff", "Zug",
    "Vogel",  "Pferd",  "Kuh",    "Schaf",   "Ziege",  "Fisch",  "Boot",   "Turm",   "Mauer", "Tor",
    "Sonne",  "Mond",   "Stern",  "Wolke",   "Regen",  "Schnee", "Eis",    "Feuer",  "Licht", "Nacht",
    "Morgen", "Abend",  "Sommer", "Winter",  "Herbst", "Kind",   "Frau",   "Mann",   "Familie", "Freund",
    "Urlaub", "Reise",  "Fest",   "Hochzeit", "Feier", "Konzert", "Museum", "Park",  "Platz", "Weg",
};
constexpr int kPoolSize = sizeof(kPool) / sizeof(kPool[0]);

// With the default count the file is search200000-v1.fdb. mkpath creates missing parent folders as
// well and does no harm when the folder exists.
QString CachePath() {
    QString dir = qEnvironmentVariable("ORV_BENCH_CACHE");
    if (dir.isEmpty()) dir = QDir::homePath() + "/.cache/orv-bench";
    QDir().mkpath(dir);
    return QStringLiteral("%1/search%2-v%3.fdb").arg(dir).arg(kPictures).arg(kVersion);
}

// Generated rows with explicit IDs (the triggers keep them), in one transaction.
void Generate(const QString& path) {
    // The archive grows under a temporary name and gets its final one only when complete. Setup
    // takes the mere existence of the final file as proof of a usable archive, so an interrupted
    // run must not leave one there.
    const QString tmp = path + ".part";
    QFile::remove(tmp);
    ConnectParams p;
    p.Database = tmp;
    orv::CreateArchive(p);
    {
        Database db;
        db.Open(p);
        Transaction tr(db);
        WriteScope ws(tr);
        // The fixed seed repeats the same sequence of numbers on each run. An added or removed
        // pick shifts all the values drawn after it, which makes a different archive.
        std::mt19937 rng(7);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // IDs 1 to 20 exist in all four tables, so the 1 + pick(20) used for the pictures below
        // refers to an existing row.
        for (int i = 1; i <= 20; ++i) {
            Query(tr, "INSERT INTO AUTOR (ID, AUTHOR) VALUES (?, ?)").Bind(1, i).Bind(2, QStringLiteral("Autor %1").arg(i)).Execute();
            Query(tr, "INSERT INTO KAMERA (ID, KAMERA) VALUES (?, ?)").Bind(1, i).Bind(2, QStringLiteral("Kamera %1").arg(i)).Execute();
            Query(tr, "INSERT INTO HERSTELLER (ID, HERSTELLER) VALUES (?, ?)").Bind(1, i).Bind(2, QStringLiteral("Hersteller %1").arg(i)).Execute();
            Query(tr, "INSERT INTO TREE (ID, NAME, PARENDID) VALUES (?, ?, 0)").Bind(1, i).Bind(2, QStringLiteral("Rubrik %1").arg(i)).Execute();
        }
        // 600 keywords: the pool words at the top, ten children each.
        int schluessel = 0;
        {
            Query w(tr, "INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            Query s(tr, "INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (?, ?, ?)");
            // The first 60 rounds store the pool words themselves, the other 540 their numbered
            // variants. Round 125, for example, gives "Berg2", as 125 % 60 is 5 and 125 / 60 is 2.
            for (int i = 0; i < kPoolSize * 10; ++i) {
                const QString name = i < kPoolSize ? QString::fromLatin1(kPool[i])
                                                   : QStringLiteral("%1%2").arg(kPool[i % kPoolSize]).arg(i / kPoolSize);
                const auto k = orv::SimilarityKeys(name);
                w.Bind(1, i + 1).Bind(2, name);
                // Parameters count from 1 and the first two are ID and NAME, so the six keys go to
                // parameters 3 to 8.
                for (int n = 0; n < 6; ++n) w.Bind(n + 3, static_cast<int>(k[static_cast<size_t>(n)]));
                w.Execute();
                // Word and keyword get the same ID, so WORTID is simply the keyword's own number.
                s.Bind(1, i + 1).Bind(2, i + 1);
                // Pool words have no parent. A variant points to its pool word, which was inserted
                // in an earlier round: round 125 gets parent 125 % 60 + 1 = 6, the ID of "Berg".
                if (i < kPoolSize) s.BindNull(3);
                else s.Bind(3, i % kPoolSize + 1);
                s.Execute();
                ++schluessel;
            }
        }
        Query info(tr, "INSERT INTO BILDINFO (ID, BREITE, HOEHE, TITEL, AUTHORID, HERSTELLERID, KAMERAID, QUALITAET, STATUS) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)");
        Query zeit(tr, "INSERT INTO ZEITEN (ID, ZEIT) VALUES (?, ?)");
        QStringList cols, marks;
        // Builds the column names TEX01 to TEX32 and one placeholder for each. In the finished
        // statement parameter 1 is the ID and 2 to 33 are the texture values.
        for (int k = 1; k <= 32; ++k) {
            cols << QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0'));
            marks << "?";
        }
        Query tex(tr, QStringLiteral("INSERT INTO TEXTUR (ID, %1) VALUES (?, %2)").arg(cols.join(","), marks.join(",")));
        Query bild(tr, "INSERT INTO BILDER (ID, OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, BACKUP, "
                       "JAHRID, MONATID, TAGID, TEXTURID) VALUES (?, 0, 0, 0, ?, ?, ?, 1, 0, 0, 0, ?)");
        Query link(tr, "INSERT INTO BILDSCHLUESSEL (ID, BILDID, SCHLUESSELID) VALUES (?, ?, ?)");
        // 1000 texture clusters; pictures scatter around their cluster's centre.
        std::vector<std::array<int, 32>> centres(1000);
        for (auto& c : centres)
            for (int& v : c) v = pick(400000);
        int linkId = 0;
        const long long zeit2000 = 1577923200;
        // One number serves as the ID of the picture and of its info, time and texture rows, so
        // the references need no lookup.
        for (int i = 1; i <= kPictures; ++i) {
            // Widths run from 640 to 5639 and heights from 480 to 3979.
            const int w = 640 + pick(5000), h = 480 + pick(3500);
            const QString titel = QStringLiteral("%1 %2 %3").arg(kPool[pick(kPoolSize)], kPool[pick(kPoolSize)]).arg(i);
            info.Bind(1, i).Bind(2, w).Bind(3, h).Bind(4, titel).Bind(5, 1 + pick(20)).Bind(6, 1 + pick(20))
                .Bind(7, 1 + pick(20)).Bind(8, pick(6)).Execute();
            // The first pick chooses one of 7300 blocks of 43200 and the second a place within it,
            // so the offsets cover 0 to 315 359 999 evenly.
            zeit.Bind(1, i).Bind(2, zeit2000 + static_cast<long long>(pick(20 * 365)) * 43200 + pick(43200)).Execute();
            const auto& c = centres[static_cast<size_t>(pick(1000))];
            tex.Bind(1, i);
            // Each value lies between 1000 below and 999 above its centre, so two pictures of one
            // cluster differ by at most 1999 in a column, while the centres themselves spread over
            // 400 000. Values may therefore be slightly negative.
            for (int k = 0; k < 32; ++k) tex.Bind(k + 2, c[static_cast<size_t>(k)] + pick(2000) - 1000);
            tex.Execute();
            bild.Bind(1, i).Bind(2, 1 + pick(20)).Bind(3, i).Bind(4, i).Bind(5, i).Execute();
            // The three draws are independent, so a picture can draw the same keyword more than
            // once. Link IDs run on over all pictures and end at three times kPictures.
            for (int l = 0; l < 3; ++l) link.Bind(1, ++linkId).Bind(2, i).Bind(3, 1 + pick(schluessel)).Execute();
        }
        // Rows with explicit IDs do not move the generators, so they are set to the highest ID
        // used. Without this, a row added later with a generated ID would collide with an existing
        // one.
        for (const char* g : {"GEN_BILDER", "GEN_BILDINFO", "GEN_TIME", "GEN_TEXTUR"})
            ExecuteSql(tr, QStringLiteral("SET GENERATOR %1 TO %2").arg(g).arg(kPictures));
        ExecuteSql(tr, QStringLiteral("SET GENERATOR GEN_BILDSCHLUESSEL TO %1").arg(linkId));
        ExecuteSql(tr, QStringLiteral("SET GENERATOR GEN_WOERTER TO %1").arg(schluessel));
        ExecuteSql(tr, QStringLiteral("SET GENERATOR GEN_SCHLUESSEL TO %1").arg(schluessel));
        ws.Commit();
        db.Close();
    }
    // The block above has ended, so the queries, the transaction and the connection are gone
    // before the file gets its final name.
    QFile::rename(tmp, path);
}

// The modules on the cached archive, opened once for all benchmarks.
struct Setup {
    QTemporaryDir home;
    Setup() {
        // The order matters: ORV_HOME must point to the temporary folder before the configured
        // database is written, and Haupt must exist before the three modules that are built on it.
        const QString path = CachePath();
        if (!QFileInfo::exists(path)) Generate(path);
        qputenv("ORV_HOME", home.path().toUtf8());
        orv::WriteConfiguredDatabase(path);
        orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
        orv::Modules().SWort = std::make_unique<orv::TdataSWort>(*orv::Modules().Haupt);
        orv::Modules().Suche = std::make_unique<orv::Tdatasuche>(*orv::Modules().Haupt);
    }
};

// The first call pays for generating and opening the archive. Each benchmark calls this before its
// loop, which keeps that cost out of the times and lets a benchmark run alone.
Setup& Shared() {
    static Setup s;
    return s;
}

// Measures a repeated search on the shared module. Each round fills a new list, so allocating and
// freeing the results is part of the time; "found" is the hit count of the last round.
void RunSimple(benchmark::State& state, const char* text) {
    Shared();
    // The first search of a module reads only what it lists, the second
    // the list data of every picture.
    for (int i = 0; i < 2; ++i) {
        std::vector<orv::TImageListe> warm;
        orv::EinfacheSuche(*orv::Modules().Suche, text, orv::kAlleAutoren, warm);
    }
    size_t found = 0;
    for (auto _ : state) {
        std::vector<orv::TImageListe> list;
        orv::EinfacheSuche(*orv::Modules().Suche, text, orv::kAlleAutoren, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_SimpleSearchOneWord(benchmark::State& state) { RunSimple(state, "Hund"); }
void BM_SimpleSearchAnd(benchmark::State& state) { RunSimple(state, "Hund AND Berg"); }
// "Hunt" occurs in no generated title or keyword, so there is no exact match to find.
void BM_SimpleSearchFallback(benchmark::State& state) { RunSimple(state, "Hunt"); }
void BM_SimpleSearchOr(benchmark::State& state) { RunSimple(state, "Hund OR Katze"); }
void BM_SimpleSearchOrNot(benchmark::State& state) { RunSimple(state, "Hund OR NOT Katze"); }

// The first search of a new module without the list file (removed before
// each, untimed): it reads what it lists from the archive.
void BM_SimpleSearchFirstUse(benchmark::State& state) {
    Shared();
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(orv::SearchListFile());
        state.ResumeTiming();
        // The module is created and destroyed within the round, so both are timed along with the
        // search.
        orv::Tdatasuche suche(*orv::Modules().Haupt);
        std::vector<orv::TImageListe> list;
        orv::EinfacheSuche(suche, "Hund", orv::kAlleAutoren, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

// The same with the list file of an earlier full read of the unchanged
// archive, as every orvctl search after the program has started once.
void BM_SimpleSearchFirstUseFromFile(benchmark::State& state) {
    Shared();
    {
        // Two searches are needed, as in RunSimple: only the second reads the list data of every
        // picture. The list file has to be made here because the benchmark before this one removes
        // it. The module ends with the block, so the timed ones start without its memory.
        orv::Tdatasuche full(*orv::Modules().Haupt);
        std::vector<orv::TImageListe> list;
        for (int i = 0; i < 2; ++i) orv::EinfacheSuche(full, "Hund", orv::kAlleAutoren, list);
    }
    size_t found = 0;
    for (auto _ : state) {
        orv::Tdatasuche suche(*orv::Modules().Haupt);
        std::vector<orv::TImageListe> list;
        orv::EinfacheSuche(suche, "Hund", orv::kAlleAutoren, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

// The first search of a program that read the search data ahead while it
// started (on a connection of its own, as the start-up does on a worker
// thread): only the search is timed; "read_ahead_ms" is the reading itself.
void BM_SimpleSearchFirstUseAfterReadAhead(benchmark::State& state) {
    Shared();
    // Needs the configuration that Setup writes, so Shared() has to come first.
    const orv::fb::ConnectParams params = orv::ArchiveConnectParams(orv::ConfiguredDatabase());
    size_t found = 0;
    double ahead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The benchmark's own clock stands still here, so the reading is measured separately, in
        // whole milliseconds. The counter shows the last round only.
        QElapsedTimer t;
        t.start();
        const orv::TArchiveAhead read = orv::ReadArchiveAhead(params);
        ahead = static_cast<double>(t.elapsed());
        orv::Tdatasuche suche(*orv::Modules().Haupt);
        // Not searched here, but the data read ahead is handed to a search module and a similarity
        // search together.
        orv::Tdataimages images(*orv::Modules().Haupt);
        orv::AdoptArchiveAhead(read, suche, images.Similar());
        state.ResumeTiming();
        std::vector<orv::TImageListe> list;
        orv::EinfacheSuche(suche, "Hund", orv::kAlleAutoren, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["read_ahead_ms"] = ahead;
}

void BM_FindSimilarImagesFirstUseAfterReadAhead(benchmark::State& state) {
    Shared();
    const orv::fb::ConnectParams params = orv::ArchiveConnectParams(orv::ConfiguredDatabase());
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const orv::TArchiveAhead read = orv::ReadArchiveAhead(params);
        orv::Tdatasuche suche(*orv::Modules().Haupt);
        orv::Tdataimages images(*orv::Modules().Haupt);
        // Handing over the data is untimed as well; only the similarity search that follows is
        // measured.
        orv::AdoptArchiveAhead(read, suche, images.Similar());
        state.ResumeTiming();
        std::vector<orv::TImageListe> list;
        images.Similar().FindSimilarImages(50000, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void Extended(orv::Tdatasuche& suche, std::vector<orv::TImageListe>& list) {
    // The later date is passed before the earlier one. Both have the same type, so the compiler
    // would not notice if they were swapped.
    const QDateTime from(QDate(2005, 1, 1), QTime(0, 0)), to(QDate(2008, 1, 1), QTime(0, 0));
    suche.ErweitereSuche(list, "Hund", "", 12e6, 2e6, to, from, 5, 0, "", "", orv::kAlleAutoren);
}

void BM_ExtendedSearch(benchmark::State& state) {
    Shared();
    std::vector<orv::TImageListe> warm;
    // One untimed search takes the first-use cost out of the loop, even when a filter selects this
    // benchmark alone.
    Extended(*orv::Modules().Suche, warm);
    size_t found = 0;
    for (auto _ : state) {
        std::vector<orv::TImageListe> list;
        Extended(*orv::Modules().Suche, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_FindSimilarImages(benchmark::State& state) {
    Shared();
    std::vector<orv::TImageListe> warm;
    orv::Modules().Images->Similar().FindSimilarImages(50000, warm);
    size_t found = 0;
    for (auto _ : state) {
        std::vector<orv::TImageListe> list;
        orv::Modules().Images->Similar().FindSimilarImages(50000, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_FindSimilarImagesFirstUse(benchmark::State& state) {
    Shared();
    size_t found = 0;
    for (auto _ : state) {
        // A new module each round, so nothing held by the shared one shortens the search. Compare
        // with BM_FindSimilarImages, which reuses a warmed module.
        orv::Tdataimages images(*orv::Modules().Haupt);
        std::vector<orv::TImageListe> list;
        images.Similar().FindSimilarImages(50000, list);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

// Real time is used so that waiting for the disk or for other threads counts, which the main
// thread's processor time would leave out.
BENCHMARK(BM_SimpleSearchOneWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchAnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchFallback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchOr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchOrNot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchFirstUse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchFirstUseFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimpleSearchFirstUseAfterReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtendedSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindSimilarImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindSimilarImagesFirstUse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindSimilarImagesFirstUseAfterReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
