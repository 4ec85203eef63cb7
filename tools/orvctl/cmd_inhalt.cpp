// Content hashes and duplicates of the stored originals, and XMP sidecars
// beside linked originals.
#include "orvctl.h"

#include "app/endsignals.h"
#include "db/dataexport.h"
#include "db/dataimages.h"
#include "db/datainhalt.h"
#include "export/xmpsidecar.h"

// Three archive commands that share one shape: arguments are checked first, and a usage error
// returns 2 before the archive is opened. The work then runs inside orvctl::Run, which turns an
// exception into a message and exit code 1, and an end request into exit code 0. Each body makes
// its own ArchiveSession, whose destructor frees the data modules before Run's handlers print. The
// first command fills the content hashes that the second compares, and the second fills missing
// ones itself, so neither has to be run before the other.
ORVCTL_COMMAND("rehash", "rehash [--all]         compute the content hash of every original that has none (with --all "
                         "of every original), for the duplicate check") {
    QStringList a = args;
    const bool all = orvctl::TakeFlag(a, QStringLiteral("--all"));
    // TakeFlag has removed every --all, so whatever is left is an argument the command does not
    // know.
    if (!a.isEmpty()) {
        orvctl::err() << "usage: orvctl rehash [--all]\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        const orv::TdataInhalt::TFillResult r = archive.Inhalt().FillInhalt(all, orv::EndRequested);
        for (const QString& f : r.Fehlgeschlagen) orvctl::err() << "orvctl: " << orvctl::Field(f) << "\n";
        orvctl::out() << r.Berechnet << " Prüfsummen berechnet, " << r.Fehlgeschlagen.size()
                      << " Originale nicht lesbar\n";
        // Checked after the output, so a run ended early still reports its failures and counts.
        orv::StopIfRequested();
        return r.Fehlgeschlagen.isEmpty() ? 0 : 1;
    });
}

ORVCTL_COMMAND("duplicates", "duplicates             the groups of pictures whose originals have the same content, "
                             "one line each: the picture ids, tab-separated") {
    if (!args.isEmpty()) {
        orvctl::err() << "usage: orvctl duplicates\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        // Pictures stored before the hashes existed take part too.
        if (archive.Inhalt().CountMissing() > 0) archive.Inhalt().FillInhalt(false, orv::EndRequested);
        // Stops before the query, so groups drawn from a half-finished fill are not listed.
        orv::StopIfRequested();
        const std::vector<std::vector<int>> groups = archive.Inhalt().Duplicates();
        for (const std::vector<int>& g : groups) {
            QStringList ids;
            for (const int id : g) ids << QString::number(id);
            orvctl::out() << ids.join(QLatin1Char('\t')) << "\n";
        }
        // Goes to standard error, so standard output holds only the rows of ids.
        orvctl::err() << groups.size() << " Gruppen gleicher Bilder\n";
        return 0;
    });
}

ORVCTL_COMMAND("xmp", "xmp write [ID...]      write <picture file>.xmp beside the linked original of each picture "
                      "(all linked pictures without ids): keywords, title, comment, rating, capture date") {
    QStringList a = args;
    const auto usage = [] {
        orvctl::err() << "usage: orvctl xmp write [ID...]\n";
        return 2;
    };
    // The empty test must come first, as takeFirst needs an element; it also removes the
    // subcommand, leaving only ids in a.
    if (a.isEmpty() || a.takeFirst() != QLatin1String("write")) return usage();
    std::vector<int> ids;
    for (const QString& t : std::as_const(a)) {
        int id = 0;
        // One bad id refuses the whole call: "write 12 x7" returns 2 with no sidecar written for
        // 12.
        if (!orvctl::ParseInt(t, id)) return usage();
        ids.push_back(id);
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::Tdataexport data(archive.Haupt());
        if (ids.empty()) ids = data.LinkedPictureIds();
        const orv::TSidecarSource source{data, archive.Images().Keywords()};
        int failed = 0;
        for (const int id : ids) {
            if (orv::EndRequested()) break;
            QString target;
            const QString reason = orv::WriteLinkedSidecar(source, id, &target);
            // An empty reason means success; otherwise it holds the message, and the loop goes on
            // with the next picture.
            if (reason.isEmpty()) {
                orvctl::out() << id << '\t' << orvctl::Field(target) << '\n';
            } else {
                ++failed;
                orvctl::err() << "orvctl: " << orvctl::Field(reason) << "\n";
            }
        }
        orvctl::out() << (int(ids.size()) - failed) << " XMP-Dateien geschrieben, " << failed << " fehlgeschlagen\n";
        orv::StopIfRequested();
        return failed == 0 ? 0 : 1;
    });
}
