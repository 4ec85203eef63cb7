#include "exportrun.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "db/imageread.h"
#include "export/xmpsidecar.h"
#include "imaging/picturecodecs.h"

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

// The stored original as a file: the row's bytes, or those of the file a
// reference names, and the format they are in.
struct TOriginalFile {
    QByteArray Bytes;
    PictureFormat Format = PictureFormat::Unknown;
    std::span<const std::uint8_t> Span() const {
        return {reinterpret_cast<const std::uint8_t*>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())};
    }
};

TOriginalFile ReadOriginal(const TStoredPicture& stored) {
    TOriginalFile file;
    if (stored.LinkPath.isEmpty()) {
        file.Bytes = stored.Bytes;
        file.Format = PictureFormatFromPrefix(stored.Prefix.toLower());
        return file;
    }
    QString error;
    if (!ReadFileByName(stored.LinkPath, file.Bytes, &error))
        throw std::runtime_error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                     .arg(DisplayFileName(stored.LinkPath), error)
                                     .toStdString());
    file.Format = PictureFormatFromPath(stored.LinkPath);
    return file;
}

PictureFormat PictureFormatOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Jpeg: return PictureFormat::Jpeg;
    case ExportFormat::Bmp: return PictureFormat::Bmp;
    case ExportFormat::Tiff: return PictureFormat::Tiff;
    case ExportFormat::Png: return PictureFormat::Png;
    case ExportFormat::Unknown: break;
    }
    return PictureFormat::Unknown;
}

// Whether the original's bytes are a file of the export's format as they are.
bool FitsAsItIs(const TOriginalFile& original, ExportFormat format) {
    const std::span<const std::uint8_t> bytes = original.Span();
    return original.Format != PictureFormat::Unknown && original.Format == PictureFormatOf(format) &&
           StartsLikePicture(original.Format, bytes.first(std::min(bytes.size(), kSignatureBytes)));
}

// The original written anew in the export's format. A JPEG written as JPEG
// keeps its EXIF record and colour profile.
QByteArray Recoded(const TOriginalFile& original, ExportFormat format) {
    if (format == ExportFormat::Jpeg && original.Format == PictureFormat::Jpeg)
        return RecodeJpeg(original.Span(), kExportJpegQuality);
    if (original.Format == PictureFormat::Unknown) throw EPictureError("no decoder for the stored original");
    Bitmap24 picture;
    DecodePicture(original.Format, original.Span(), picture);
    if (picture.Empty()) throw EPictureError("the stored original holds no picture");
    return EncodeForExport(picture, format);
}

// Writes one entry: the original's bytes as they are when asked for and
// they fit the format, else the picture written anew.
void WriteEntry(const TStoredPicture& stored, const TExportPlan& plan, const TExportStep& step) {
    const TOriginalFile original = ReadOriginal(stored);
    QByteArray file;
    if (plan.Original && FitsAsItIs(original, plan.Format)) {
        file = original.Bytes;
    } else {
        if (plan.Original)
            WriteTrace(QStringLiteral("RunExport"),
                       QStringLiteral("Original hat nicht das Format der Vorlage, wird neu geschrieben"),
                       TraceArgs(step.ID, step.Target), PictureFormatName(original.Format));
        const bool recoded = Protect({err::kLoadPicture, kLayerData, nullptr}, false, [&] {
            file = Recoded(original, plan.Format);
            return true;
        });
        if (!recoded) throw std::runtime_error("Das gespeicherte Bild kann nicht geladen werden.");
    }
    WritePictureFile(step.Target, file);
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
                WriteEntry(stored->Picture, plan, step);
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
