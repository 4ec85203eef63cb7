#pragma once
// Writing the export list into a folder.
//
// An export is planned first and written second, so that nothing is written
// unless the whole run can go ahead:
//
//   TExportPlan plan = PlanExport(folder, templ, list);
//   if (!plan.Refusal.isEmpty()) { show(plan.Refusal); return; }        // nothing written
//   if (!plan.Collisions.isEmpty() && !askOnce(plan.Collisions)) return; // nothing written
//   TExportOutcome out = RunExport(images, plan, list, progress);
//
// RunExport writes the entries from the last to the first; each file is
// written through a temporary file in the folder that replaces the target
// only when complete, so a full disk leaves neither a partial file nor a
// damaged older one, and a link at the target's name is replaced, never
// followed out of the folder. A picture is written anew from its stored
// original (a JPEG as JPEG keeping its EXIF record and colour profile, its
// pixels not turned, so the record's orientation still holds), or with
// plan.Original as the original's bytes where they fit. A written entry
// leaves the list; an entry that cannot be loaded or written stays in it and
// is reported, and the run goes on with the next.
// When several entries get the same name, the one written last (the first in
// the list) is the file that remains.
#include "app/records.h"
#include "exportname.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace orv {

class TdataImageRead;
struct TSidecarSource;

struct TExportPlan {
    // Non-empty: why the export cannot start (the message to show).
    QString Refusal;
    // The target folder, ending with "/".
    QString Folder;
    ExportFormat Format = ExportFormat::Unknown;
    // The file name of each entry, by list position.
    std::vector<QString> Names;
    // Names given to more than one entry or held in the folder already (by a
    // file, a folder or a link, also a link to nothing): writing would
    // replace something. Each name once, in list order.
    QStringList Collisions;
    // An XMP sidecar ("<name>.xmp") is written beside each file.
    bool Sidecars = false;
    // Set by the caller: each original whose format is the template's is
    // written with its stored bytes as they are (a referenced original is
    // copied from its file); any other is written anew, as without it.
    bool Original = false;
};

// Checks, in this order: a folder is given ("Es wurde kein Pfad
// ausgewählt."), a template is given ("Dateiname wurde nicht definiert."),
// the template holds no "/", it has an extension ("Es wurde keine
// Dateiextention angegeben.") and a known one ("Es wurde eine unbekannte
// Dateiextention angegeben."), the folder exists, and every entry gets a
// name that is neither empty nor longer than the folder's file system
// allows. A folder without a final "/" gets one. With sidecars the plan
// writes an XMP sidecar beside each file; a sidecar name that is held counts
// as a collision too.
TExportPlan PlanExport(const QString& folder, const QString& templ, const std::vector<TImageListe>& list,
                       bool sidecars = false);

// One entry done (Error empty) or failed.
struct TExportStep {
    int Position = 0;
    int ID = -1;
    QString Target;
    QString Error;
};

struct TExportOutcome {
    int Written = 0;
    std::vector<TExportStep> Failures; // in the order they happened (last entry first)
    bool Stopped = false;              // ended early on request
};

// Writes the planned entries (the plan must be for this list, unrefused);
// progress is called after each entry. A failure of the run itself (the list
// changed since planning) is one failure without position; logged with 4125.
// stop (may be empty) is asked before each entry: when it answers true the
// run ends there (Stopped), the entries not yet written staying in the list.
// A plan with sidecars needs sidecars (the run fails without); an entry
// whose sidecar cannot be written fails like one whose file cannot.
TExportOutcome RunExport(TdataImageRead& images, const TExportPlan& plan, std::vector<TImageListe>& list,
                         const std::function<void(const TExportStep&)>& progress = {},
                         const std::function<bool()>& stop = {}, const TSidecarSource* sidecars = nullptr);

// A picture deleted from the archive leaves the export list.
void RemoveFromExportList(std::vector<TImageListe>& list, int bildId);

} // namespace orv
