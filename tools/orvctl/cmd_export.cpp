// The export list and the export into a folder.
//
// Between calls the export list is kept in the settings folder as
// "exportliste.txt": one picture id a line, in list order. Each command reads
// the rows of those pictures from the archive anew, so a picture deleted in
// the meantime leaves the list; the export leaves only the entries that could
// not be written.
#include "orvctl.h"

#include "app/endsignals.h"
#include "app/imagelistsort.h"
#include "app/records.h"
#include "app/settings.h"
#include "db/dataexport.h"
#include "db/datahaupt.h"
#include "db/dataimages.h"
#include "export/exportrun.h"
#include "export/xmpsidecar.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

namespace {

QString ListFile() { return orv::SettingsFile(QStringLiteral("exportliste.txt")); }

// A missing file means an empty list. Each line is trimmed and parsed as a number, and a line that
// doesn't parse is skipped. "12\n7\n" splits into "12", "7" and an empty last piece, which gives
// 12 and 7; an empty file gives no ids.
std::vector<int> ReadIds() {
    std::vector<int> ids;
    QFile f(ListFile());
    if (!f.exists()) return ids;
    // An unreadable file must not pass for an empty list: the next add would append to nothing and
    // write back just the new ids, losing the kept ones.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1 kann nicht gelesen werden: %2").arg(ListFile(), f.errorString()).toStdString());
    for (const QByteArray& line : f.readAll().split('\n')) {
        bool ok = false;
        const int id = line.trimmed().toInt(&ok);
        if (ok) ids.push_back(id);
    }
    return ids;
}

// Replaces the whole file with the ids of rows, in their order. QSaveFile writes to a temporary
// file and swaps it in on commit, so a failure at any of the three steps leaves the previous list
// in place. Empty rows write an empty file, which ReadIds takes as an empty list.
void WriteIds(const std::vector<orv::TImageListe>& rows) {
    QByteArray text;
    for (const orv::TImageListe& e : rows) text += QByteArray::number(e.ID) + '\n';
    QSaveFile f(ListFile());
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(ListFile(), f.errorString()).toStdString());
}

// The kept list as rows of the archive; entries whose picture is gone leave
// it (and the file) with a note.
std::vector<orv::TImageListe> LoadList(orv::Tdataexport& data) {
    // Both export commands start here, so the kept file may be rewritten even by a plain show.
    const std::vector<int> ids = ReadIds();
    std::vector<orv::TImageListe> rows;
    // This must throw before the sizes are compared; otherwise entries that merely failed to load
    // would count as deleted pictures and be dropped from the file.
    if (data.LoadExportRows(ids, rows) != 0)
        throw std::runtime_error("Die Exportliste kann nicht aus dem Archiv gelesen werden (Fehlerprotokoll).");
    // Equal sizes mean nothing is gone and the file stays untouched. Otherwise both sequences are
    // walked together, which relies on rows keeping the order of ids. With ids 4, 7, 9 and rows 4,
    // 9, the 4 matches, 7 is compared with 9 and reported, then 9 matches.
    if (rows.size() != ids.size()) {
        std::size_t r = 0;
        for (const int id : ids) {
            if (r < rows.size() && rows[r].ID == id)
                ++r;
            else
                orvctl::err() << "Bild " << id << " ist nicht mehr im Archiv und verlässt die Exportliste\n";
        }
        WriteIds(rows);
    }
    return rows;
}

// "--sort id|titel|autor|zeit" (ascending; id when absent), as the export
// window sorts on opening. False for an unknown key.
bool Sort(std::vector<orv::TImageListe>& rows, const QString& key) {
    // The key is matched exactly, and an unknown one leaves rows as they are, so callers can still
    // answer with the usage text.
    if (key == QLatin1String("id")) orv::SortByID(rows, 1);
    else if (key == QLatin1String("titel")) orv::SortByTitel(rows, 1);
    else if (key == QLatin1String("autor")) orv::SortByAutor(rows, 1);
    else if (key == QLatin1String("zeit")) orv::SortByZeit(rows, 1);
    else return false;
    return true;
}

// Returns 2, the exit code for a wrong call, so that callers can write "return Usage()"; a command
// that was understood but failed returns 1.
int Usage() {
    orvctl::err() << "usage: orvctl export-list add ID... | remove ID | clear | show [--template T] [--sort KEY]\n"
                     "       orvctl export FOLDER [--template T] [--sort KEY] [--overwrite] [--xmp] [--original]\n";
    return 2;
}

} // namespace

// Checks the arguments first, then loads the list through LoadList and works on the rows in
// memory. The subcommands add, remove and clear save the changed rows with WriteIds; show sorts
// its copy for the output and leaves the file's order alone.
ORVCTL_COMMAND("export-list", "export-list add ID... | remove ID | clear | show [--template T] [--sort id|titel|autor|zeit]   "
                              "the export list (kept in exportliste.txt of the settings folder)") {
    // The options are taken out of this copy first, so what remains is the subcommand followed by
    // its ids.
    QStringList a = args;
    const QString templ = orvctl::TakeOption(a, QStringLiteral("--template"), orv::kDefaultExportTemplate);
    const QString sort = orvctl::TakeOption(a, QStringLiteral("--sort"), QStringLiteral("id"));
    if (a.isEmpty()) return Usage();
    const QString sub = a.takeFirst();
    std::vector<int> ids;
    // The ids are parsed before the archive is opened, so a mistyped number ends the command
    // without touching the archive or the list.
    for (const QString& s : a) {
        int id = 0;
        if (!orvctl::ParseInt(s, id)) return Usage();
        ids.push_back(id);
    }
    // Checks the number of ids for each known subcommand; ids[0] in the remove branch relies on
    // exactly one being here. An unknown subcommand passes this test and is refused after the last
    // branch.
    if ((sub == QLatin1String("add") && ids.empty()) || (sub == QLatin1String("remove") && ids.size() != 1) ||
        ((sub == QLatin1String("show") || sub == QLatin1String("clear")) && !ids.empty()))
        return Usage();
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::Tdataexport data(archive.Haupt());
        std::vector<orv::TImageListe> rows = LoadList(data);
        if (sub == QLatin1String("add")) {
            std::vector<orv::TImageListe> added;
            // Adding is all or nothing. For "add 3 8" with no picture 8, one row comes back for
            // two ids, 8 is reported and 3 isn't added either.
            if (data.LoadExportRows(ids, added) != 0 || added.size() != ids.size()) {
                for (const int id : ids)
                    if (std::none_of(added.begin(), added.end(), [&](const auto& e) { return e.ID == id; }))
                        orvctl::err() << "orvctl: Bild " << id << " gibt es nicht\n";
                return 1; // nothing added
            }
            // New entries go to the end, so the file keeps the order in which pictures were added.
            rows.insert(rows.end(), added.begin(), added.end());
            WriteIds(rows);
            for (const orv::TImageListe& e : added)
                orvctl::out() << e.ID << "\tDas Bild wurde zur Exportliste hinzugefügt\n";
            return 0;
        }
        if (sub == QLatin1String("remove")) {
            const std::size_t before = rows.size();
            orv::RemoveFromExportList(rows, ids[0]);
            // The unchanged size is how an id that was not in the list is recognised; the file is
            // then not written again.
            if (rows.size() == before) {
                orvctl::err() << "orvctl: Bild " << ids[0] << " steht nicht in der Exportliste\n";
                return 1;
            }
            WriteIds(rows);
            return 0;
        }
        if (sub == QLatin1String("clear")) {
            rows.clear();
            WriteIds(rows);
            return 0;
        }
        // Sort runs just for show, as the left test short-circuits. An unknown subcommand and an
        // unknown sort key both end in the usage text.
        if (sub != QLatin1String("show") || !Sort(rows, sort)) return Usage();
        // Position, ID, Titel, Autor, Zeit and the file name the export would give.
        for (std::size_t pos = 0; pos < rows.size(); ++pos) {
            const orv::TImageListe& e = rows[pos];
            orvctl::out() << pos << '\t' << e.ID << '\t' << orvctl::Field(e.Titel) << '\t' << orvctl::Field(e.Autor)
                          << '\t' << orvctl::Field(e.Zeit) << '\t'
                          << orv::BuildExportName(templ, e.ID, e.Zeit, e.Autor, e.Titel, static_cast<int>(pos))
                          << '\n';
        }
        return 0;
    });
}

// Loads and sorts the list, lets PlanExport check the folder, the names and the collisions, and
// starts RunExport when nothing stands against it. The list file is saved afterwards from what
// RunExport leaves in rows.
ORVCTL_COMMAND("export", "export FOLDER [--template T] [--sort id|titel|autor|zeit] [--overwrite] [--xmp] [--original]   "
                         "write the export list into FOLDER (template default [autor]_bild_[id].jpg), with --xmp an XMP "
                         "sidecar beside each file, with --original each original in the template's format as it is "
                         "stored; a line per written file, failures stay in the list") {
    QStringList a = args;
    const QString templ = orvctl::TakeOption(a, QStringLiteral("--template"), orv::kDefaultExportTemplate);
    const QString sort = orvctl::TakeOption(a, QStringLiteral("--sort"), QStringLiteral("id"));
    const bool overwrite = orvctl::TakeFlag(a, QStringLiteral("--overwrite"));
    const bool xmp = orvctl::TakeFlag(a, QStringLiteral("--xmp"));
    const bool original = orvctl::TakeFlag(a, QStringLiteral("--original"));
    if (a.size() != 1) return Usage();
    return orvctl::Run([&] {
        // 4 MiB: the list's rows and the originals' index pages; each blob
        // page passes through once.
        orv::SetArchiveCachePages(256);
        // Opened after the cache size is set; 256 pages make the 4 MiB named above at 16 KiB a
        // page.
        orvctl::ArchiveSession archive;
        orv::Tdataexport data(archive.Haupt());
        std::vector<orv::TImageListe> rows = LoadList(data);
        // Sorting comes before the plan, since the plan is made from rows in this order and a
        // picture's position can enter its file name, as in show.
        if (!Sort(rows, sort)) return Usage();
        orv::TExportPlan plan = orv::PlanExport(a[0], templ, rows, xmp);
        // PlanExport isn't given this choice, so it has to be set before the plan goes to
        // RunExport.
        plan.Original = original;
        if (!plan.Refusal.isEmpty()) {
            orvctl::err() << "orvctl: " << plan.Refusal << "\n";
            return 1;
        }
        // Collisions cover existing files as well as two pictures with the same target name.
        // Without --overwrite the export stops here, before the first file is written.
        if (!plan.Collisions.isEmpty() && !overwrite) {
            orvctl::err() << "orvctl: Diese Dateien würden überschrieben oder mehrfach geschrieben:\n";
            for (const QString& name : plan.Collisions) orvctl::err() << "  " << orvctl::Field(plan.Folder + name) << "\n";
            orvctl::err() << "Nichts wurde geschrieben; mit --overwrite wird trotzdem exportiert.\n";
            return 1;
        }
        // Handed to RunExport by address, so it has to live until that call returns. Whether
        // sidecars are wanted was told to PlanExport through xmp.
        const orv::TSidecarSource sidecars{data, archive.Images().Keywords()};
        const orv::TExportOutcome outcome = orv::RunExport(archive.Images().Read(), plan, rows, [](const orv::TExportStep& s) {
            // A line per picture, whatever the folder's name holds.
            if (s.Error.isEmpty())
                orvctl::out() << s.ID << '\t' << orvctl::Field(s.Target) << '\n';
            else
                orvctl::err() << "Bild " << s.ID << "\t" << orvctl::Field(s.Target) << ": " << orvctl::Field(s.Error)
                              << "\n";
            // Flushed after every step, so a reader of a pipe sees each file as soon as it is
            // reported.
            orvctl::out().flush();
        }, orv::EndRequested, &sidecars);
        // What was written leaves the list, also when the run was ended early;
        // when nothing was written the kept list is as LoadList left it.
        if (outcome.Written > 0) WriteIds(rows);
        // A negative position can't point into the list, so such a failure belongs to no single
        // picture and is printed without an id.
        for (const orv::TExportStep& f : outcome.Failures)
            if (f.Position < 0) orvctl::err() << "orvctl: " << f.Error << "\n";
        orvctl::out() << outcome.Written << " Bilder exportiert, " << outcome.Failures.size()
                      << " fehlgeschlagen (in der Exportliste verblieben)\n";
        // Comes after WriteIds and the totals, so a requested end can't keep the shortened list
        // from being saved.
        orv::StopIfRequested();
        return outcome.Failures.empty() ? 0 : 1;
    });
}
