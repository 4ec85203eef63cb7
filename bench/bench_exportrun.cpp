// The export of the kept export list with the stored originals as they are,
// inside one process: the path the export window takes (plan, then run),
// without the process start, the opening of the archive and its end that
// every orvctl run adds. export_vs_cp.sh runs it on its archive, beside cp of
// the same files.
//
//   ORV_HOME=<settings folder with database.ini and exportliste.txt> bench_exportrun FOLDER [RUNS] [TEMPLATE]
//
// Each run starts from the same list and an empty FOLDER (emptied between
// runs, untimed). Prints the median and the least time of the runs.
#include "benchtime.h"

#include "app/settings.h"
#include "db/dataexport.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "export/exportrun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_exportrun FOLDER [RUNS] [TEMPLATE]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const QString templ = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("[id].JPG");

    orv::CreateDataModules();
    orv::DataModules& m = orv::Modules();
    if (!m.Haupt->Connection().Connected()) {
        std::fprintf(stderr, "bench_exportrun: the archive of ORV_HOME cannot be opened\n");
        return 1;
    }
    std::vector<int> ids;
    {
        QFile f(orv::SettingsFile(QStringLiteral("exportliste.txt")));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_exportrun: no exportliste.txt in ORV_HOME\n");
            return 1;
        }
        for (const QByteArray& line : f.readAll().split('\n')) {
            bool ok = false;
            const int id = line.trimmed().toInt(&ok);
            if (ok) ids.push_back(id);
        }
    }
    std::vector<orv::TImageListe> stored;
    if (m.Export->LoadExportRows(ids, stored) != 0 || stored.empty()) {
        std::fprintf(stderr, "bench_exportrun: the export list is empty or cannot be read\n");
        return 1;
    }

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
        std::vector<orv::TImageListe> list = stored;
        QElapsedTimer t;
        t.start();
        orv::TExportPlan plan = orv::PlanExport(folder, templ, list, false);
        plan.Original = true;
        if (!plan.Refusal.isEmpty() || !plan.Collisions.isEmpty()) {
            std::fprintf(stderr, "bench_exportrun: %s\n", qPrintable(plan.Refusal.isEmpty() ? plan.Collisions.join(", ") : plan.Refusal));
            return 1;
        }
        const orv::TExportOutcome outcome = orv::RunExport(m.Images->Read(), plan, list);
        times.push_back(orvbench::Ms(t));
        if (!outcome.Failures.empty() || outcome.Written != static_cast<int>(stored.size())) {
            std::fprintf(stderr, "bench_exportrun: %d of %zu written\n", outcome.Written, stored.size());
            return 1;
        }
    }
    const double least = *std::min_element(times.begin(), times.end());
    std::printf("in-process export --original of %zu pictures: median %.1f ms, least %.1f ms (%d runs)\n",
                stored.size(), orvbench::Median(times), least, runs);
    orv::FreeDataModules();
    return 0;
}
