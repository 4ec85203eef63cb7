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
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>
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

std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

[[noreturn]] void Unreadable(const QString& path, const QString& why) {
    throw std::runtime_error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                 .arg(DisplayFileName(path), why)
                                 .toStdString());
}

// Opens the file a reference names for reading. Opening a pipe would wait
// for a writer: only a regular file is opened.
void OpenReferenced(QFile& f, const QString& path) {
    if (const QString problem = ReadableFileProblem(path); !problem.isEmpty()) Unreadable(path, problem);
    QString error;
    if (!OpenFileByName(f, path, QIODevice::ReadOnly, &error)) Unreadable(path, error);
}

// The stored original as a file: the row's bytes, or those of the file a
// reference names, and the format they are in.
struct TOriginalFile {
    QByteArray Bytes;
    PictureFormat Format = PictureFormat::Unknown;
};

TOriginalFile ReadOriginal(const TStoredPicture& stored) {
    TOriginalFile file;
    if (stored.LinkPath.isEmpty()) {
        file.Bytes = stored.Bytes;
        file.Format = PictureFormatFromPrefix(stored.Prefix.toLower());
        return file;
    }
    QFile f;
    OpenReferenced(f, stored.LinkPath);
    file.Bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) Unreadable(stored.LinkPath, f.errorString());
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

// Whether the original's bytes are a file of the export's format as they are:
// its format is the export's and its first bytes begin such a file.
bool FitsAsItIs(PictureFormat original, std::span<const std::uint8_t> start, ExportFormat format) {
    return original != PictureFormat::Unknown && original == PictureFormatOf(format) &&
           StartsLikePicture(original, start.first(std::min(start.size(), kSignatureBytes)));
}

// The first bytes of the file a reference names (fewer for a shorter file).
QByteArray FileStart(const QString& path) {
    QFile f;
    OpenReferenced(f, path);
    return f.read(static_cast<qint64>(kSignatureBytes));
}

// The original written anew in the export's format. A JPEG written as JPEG
// keeps its EXIF record and colour profile.
QByteArray Recoded(const TOriginalFile& original, ExportFormat format) {
    if (format == ExportFormat::Jpeg && original.Format == PictureFormat::Jpeg)
        return RecodeJpeg(Span(original.Bytes), kExportJpegQuality);
    if (original.Format == PictureFormat::Unknown) throw EPictureError("no decoder for the stored original");
    Bitmap24 picture;
    DecodePicture(original.Format, Span(original.Bytes), picture);
    if (picture.Empty()) throw EPictureError("the stored original holds no picture");
    return EncodeForExport(picture, format);
}

// One entry on its way out: read from the archive on the caller's thread,
// its file made and written on a worker (which touches nothing else: no
// archive, no log), the outcome reported on the caller's thread again.
struct TEntryJob {
    TExportStep Step;
    TStoredPicture Stored;
    // Asked for as it is, the original was written anew from this format.
    std::optional<PictureFormat> Rewritten;
    std::exception_ptr RecodeFailed; // the original could not be written anew
    std::exception_ptr Failed;       // reading a referenced file, or writing
};

// Writes the entry's file: the original's bytes as they are when asked for
// and they fit the format, else the picture written anew. Every file is new
// or replaces one the user agreed to replace, and nothing in the archive
// changes after it: a new file is left to the system's writeback.
void WriteEntry(TEntryJob& job, const TExportPlan& plan) {
    const TStoredPicture& stored = job.Stored;
    const QString& target = job.Step.Target;
    constexpr TNewFileFlush kFlush = TNewFileFlush::Writeback;
    if (plan.Original) {
        if (!stored.LinkPath.isEmpty()) {
            // A referenced file is copied without passing through memory.
            if (FitsAsItIs(PictureFormatFromPath(stored.LinkPath), Span(FileStart(stored.LinkPath)), plan.Format))
                return CopyPictureFile(stored.LinkPath, target, kFlush);
        } else if (FitsAsItIs(PictureFormatFromPrefix(stored.Prefix.toLower()), Span(stored.Bytes), plan.Format)) {
            return WritePictureFile(target, stored.Bytes, kFlush);
        }
    }
    const TOriginalFile original = ReadOriginal(stored);
    if (plan.Original) job.Rewritten = original.Format;
    QByteArray file;
    job.RecodeFailed = Captured([&] { file = Recoded(original, plan.Format); });
    if (!job.RecodeFailed) WritePictureFile(target, file, kFlush);
}

// Discards whatever was planned so far: a refused plan carries the message and no names.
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
    // While a worker writes one entry's file, this thread reads the next
    // entry from the archive: two entries in memory at most. The jobs are
    // declared before the pending write, so that however the run is left the
    // write has finished before its job goes away.
    TEntryJob jobs[2];
    TdataImageRead::TOriginalBatch originals(images);
    std::future<void> writing;
    TEntryJob* written = nullptr; // the entry being written
    // Reports an entry whose file was written or failed (in list order from
    // the last, as they were read); a written one leaves the list.
    const auto report = [&](TEntryJob& job) {
        TExportStep& step = job.Step;
        if (step.Error.isEmpty())
            step.Error = ProtectText({err::kExportRun, kLayerWindow, nullptr}, [&] {
                if (job.RecodeFailed) {
                    LogCaptured({err::kLoadPicture, kLayerData, nullptr}, job.RecodeFailed);
                    throw std::runtime_error("Das gespeicherte Bild kann nicht geladen werden.");
                }
                if (job.Failed) std::rethrow_exception(job.Failed);
                if (plan.Sidecars) WriteSidecarFile(*sidecars, step.ID, XmpSidecarPath(step.Target));
            });
        if (job.Rewritten)
            WriteTrace(QStringLiteral("RunExport"),
                       QStringLiteral("Original hat nicht das Format der Vorlage, wird neu geschrieben"),
                       TraceArgs(step.ID, step.Target), PictureFormatName(*job.Rewritten));
        if (step.Error.isEmpty()) {
            list.erase(list.begin() + step.Position);
            ++out.Written;
        } else {
            out.Failures.push_back(step);
        }
        if (progress) progress(step);
    };
    const auto finishWriting = [&] {
        if (!written) return;
        writing.get();
        TEntryJob& job = *std::exchange(written, nullptr);
        report(job);
    };
    const QString error = ProtectText({err::kExportRun, kLayerWindow, nullptr}, [&] {
        if (!plan.Refusal.isEmpty() || plan.Names.size() != list.size())
            throw std::logic_error("the export plan does not belong to this list");
        if (plan.Sidecars && !sidecars) throw std::logic_error("the export plan writes sidecars, but has no source for them");
        for (std::size_t i = list.size(); i-- > 0;) {
            // The job's last original has been written: its memory takes this one.
            QByteArray reuse = std::move(jobs[i % 2].Stored.Bytes);
            TEntryJob& job = jobs[i % 2] = TEntryJob{};
            job.Step.Position = static_cast<int>(i);
            job.Step.ID = list[i].ID;
            job.Step.Target = plan.Folder + plan.Names[i];
            job.Step.Error = ProtectText({err::kExportRun, kLayerWindow, nullptr}, [&] {
                std::optional<TStoredOriginal> stored = originals.Load(job.Step.ID, std::move(reuse));
                if (!stored) throw std::runtime_error("Das Bild ist nicht mehr im Archiv.");
                job.Stored = std::move(stored->Picture);
            });
            finishWriting();
            // Asked after the previous entry was reported, so that nothing is
            // written once the stop was requested.
            if (stop && stop()) {
                out.Stopped = true;
                break;
            }
            if (!job.Step.Error.isEmpty()) {
                report(job);
                continue;
            }
            writing = std::async(std::launch::async | std::launch::deferred, [&job, &plan] {
                job.Failed = Captured([&] { WriteEntry(job, plan); });
            });
            written = &job;
        }
        finishWriting();
    });
    if (!error.isEmpty()) out.Failures.push_back(TExportStep{-1, -1, QString(), error});
    return out;
}

// Drops every entry with this id. A plan made before such a removal no longer matches in count,
// and RunExport rejects it.
void RemoveFromExportList(std::vector<TImageListe>& list, int bildId) {
    std::erase_if(list, [&](const TImageListe& e) { return e.ID == bildId; });
}

} // namespace orv
