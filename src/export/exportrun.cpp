#include "exportrun.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "db/imageread.h"
#include "export/xmpsidecar.h"
#include "imaging/orvdibimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// The writers put a file beside its target under the target's name plus a
// suffix of this many bytes ("." and six letters) until it is complete.
constexpr int kTemporarySuffix = 7;

// Whether anything holds the name: a file, a folder, or a link, also one that
// points nowhere (writing replaces the link, so it is something replaced).
// A name that cannot be looked at counts as held, so that it is asked about.
bool NameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(FileNameBytes(path).constData(), &st) == 0 || errno != ENOENT;
}

// Longest file name (in bytes) the folder's file system takes.
long NameMax(const QString& folder) {
    const long max = ::pathconf(FileNameBytes(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : 255;
}

TExportPlan Refused(const QString& message) {
    TExportPlan plan;
    plan.Refusal = message;
    return plan;
}

} // namespace

TExportPlan PlanExport(const QString& folder, const QString& templ, const std::vector<TImageListe>& list,
                       bool sidecars) {
    if (folder.isEmpty()) return Refused(QStringLiteral("Es wurde kein Pfad ausgewählt."));
    if (templ.isEmpty()) return Refused(QStringLiteral("Dateiname wurde nicht definiert."));
    if (templ.contains(QLatin1Char('/')))
        return Refused(QStringLiteral("Der Dateiname darf kein \"/\" enthalten."));
    const QString ext = TemplateExtension(templ);
    if (ext.isEmpty()) return Refused(QStringLiteral("Es wurde keine Dateiextention angegeben."));
    const ExportFormat format = ExportFormatOf(ext);
    if (format == ExportFormat::Unknown)
        return Refused(QStringLiteral("Es wurde eine unbekannte Dateiextention angegeben."));
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!FileStatusOf(dir).Folder)
        return Refused(QStringLiteral("Den Ordner %1 gibt es nicht.").arg(DisplayFileName(dir)));

    TExportPlan plan;
    plan.Folder = dir;
    plan.Format = format;
    plan.Sidecars = sidecars;
    const QString sidecarSuffix = sidecars ? QStringLiteral(".xmp") : QString();
    const long maxBytes = NameMax(dir) - kTemporarySuffix - sidecarSuffix.size();
    QSet<QString> seen, reported;
    for (std::size_t pos = 0; pos < list.size(); ++pos) {
        const TImageListe& e = list[pos];
        const QString name = BuildExportName(templ, e.ID, e.Zeit, e.Autor, e.Titel, static_cast<int>(pos));
        if (name.isEmpty())
            return Refused(QStringLiteral("Für das Bild %1 ergibt die Vorlage keinen Dateinamen.").arg(e.ID));
        if (FileNameBytes(name).size() > maxBytes)
            return Refused(QStringLiteral("Der Dateiname %1 ist zu lang für das Dateisystem.").arg(name));
        const bool collides =
            seen.contains(name) || NameTaken(dir + name) || (sidecars && NameTaken(dir + name + sidecarSuffix));
        if (collides && !reported.contains(name)) {
            plan.Collisions << name;
            reported.insert(name);
        }
        seen.insert(name);
        plan.Names.push_back(name);
    }
    return plan;
}

TExportOutcome RunExport(TdataImageRead& images, const TExportPlan& plan, std::vector<TImageListe>& list,
                         const std::function<void(const TExportStep&)>& progress, const std::function<bool()>& stop,
                         const TSidecarSource* sidecars) {
    TExportOutcome out;
    const QString error = ProtectText({err::kExportRun, kLayerWindow, nullptr}, [&] {
        if (!plan.Refusal.isEmpty() || plan.Names.size() != list.size())
            throw std::logic_error("the export plan does not belong to this list");
        if (plan.Sidecars && !sidecars) throw std::logic_error("the export plan writes sidecars, but has no source for them");
        for (std::size_t i = list.size(); i-- > 0;) {
            if (stop && stop()) {
                out.Stopped = true;
                break;
            }
            TExportStep step;
            step.Position = static_cast<int>(i);
            step.ID = list[i].ID;
            step.Target = plan.Folder + plan.Names[i];
            step.Error = ProtectText({err::kExportRun, kLayerWindow, nullptr}, [&] {
                const std::optional<TStoredOriginal> stored = images.LoadFullPicture(step.ID);
                if (!stored) throw std::runtime_error("Das Bild ist nicht mehr im Archiv.");
                TOrvDIBImage picture;
                const bool decoded = Protect({err::kLoadPicture, kLayerData, nullptr}, false, [&] {
                    return picture.AssignGraphic(DecodeStoredPicture(stored->Picture)) == 0;
                });
                if (!decoded || picture.Width() == 0)
                    throw std::runtime_error("Das gespeicherte Bild kann nicht geladen werden.");
                WriteExportFile(picture, plan.Format, step.Target);
                if (plan.Sidecars) WriteSidecarFile(*sidecars, step.ID, XmpSidecarPath(step.Target));
            });
            if (step.Error.isEmpty()) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                ++out.Written;
            } else {
                out.Failures.push_back(step);
            }
            if (progress) progress(step);
        }
    });
    if (!error.isEmpty()) out.Failures.push_back(TExportStep{-1, -1, QString(), error});
    return out;
}

void RemoveFromExportList(std::vector<TImageListe>& list, int bildId) {
    std::erase_if(list, [&](const TImageListe& e) { return e.ID == bildId; });
}

} // namespace orv
