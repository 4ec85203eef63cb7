#include "import/batchimport.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "db/datainhalt.h"
#include "import/addpicturefile.h"
#include "import/decodememory.h"
#include "import/filelist.h"
#include "import/importmetadata.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

struct FileType {
    const char* Label;
    const char* Extensions; // separated by ","; null: those of the codec table's row
    PictureFormat Format = PictureFormat::Unknown;
};

const std::array<FileType, 14> kFileTypes{{
    {"Alle Bilder", "bmp,ico,emf,wmf,jpeg,jpg,tif,tiff,png,eps,psd,pdd,psp"},
    {"BMP-Bilder (*.bmp)", "bmp"},
    {"Icons (*.ico)", "ico"},
    {"Metafiles (*.emf; *.wmf)", "emf,wmf"},
    {"Jpeg-Bilder (*.jpeg; *.jpg)", "jpeg,jpg"},
    {"Tif-Bilder (*.tif; *.tiff)", "tif,tiff"},
    {"Png-Bilder (*.png)", "png"},
    {"Eps-Bilder (*.eps)", "eps"},
    {"Photoshop-Bilder (*.psd; *.pdd)", "psd,pdd"},
    {"PaintshopPro-Bilder (*.psp)", "psp"},
    {"HEIF-Bilder (*.heic; *.heif)", "heic,heif"},
    {"AVIF-Bilder (*.avif)", "avif"},
    {"WebP-Bilder (*.webp)", "webp"},
    {"Kamera-RAW-Bilder (*.dng; *.cr2; *.nef; *.arw ...)", nullptr, PictureFormat::Raw},
}};

// A file mask as the import dialog takes it: "*" any run of characters, "?"
// one character, every other character literal (brackets included), case
// ignored, matched against the whole name.
QRegularExpression MaskExpression(const QString& mask) {
    QString re;
    re.reserve(mask.size() * 2 + 4);
    for (const QChar c : mask) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// Why the folder cannot be searched; empty when it can.
QString FolderProblem(const QString& folder) {
    if (folder.isEmpty() || !FileStatusOf(folder).Folder)
        return QStringLiteral("Der Ordner \"%1\" existiert nicht").arg(DisplayFileName(folder));
    // Listing needs read permission, looking at the entries search permission.
    if (!CanReadPath(folder, true))
        return QStringLiteral("Der Ordner \"%1\" kann nicht gelesen werden").arg(DisplayFileName(folder));
    return {};
}

// Storage a slot keeps for the next file: enough for the raster of a
// 40-megapixel picture.
constexpr std::size_t kKeptBufferBytes = std::size_t(128) << 20;

void Report(const TImportProgressFn& progress, const TImportProgress& step) {
    if (progress) progress(step);
}

// The cores this process may run on: those of its affinity mask (a run
// limited with taskset or a container's CPU set), else every core online.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// A fixed number of worker threads that run jobs in the order they were
// queued, each worker taking the next job as soon as it is free. The batch
// import gives them the files ahead of the one being stored: with one worker
// per core the cores stay busy however the files finish. (A thread for every
// file in flight would have them share the cores, finish at about the same
// time and then leave a core idle while the storing thread waits for the
// first of them.)
class TPrepareWorkers {
public:
    explicit TPrepareWorkers(int count) {
        for (int k = 0; k < count; ++k) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break; // the system has no more threads to give: fewer workers
            }
        }
    }
    // Runs what is still queued (a cancelled import's jobs end at once) and
    // waits for every worker.
    ~TPrepareWorkers() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    TPrepareWorkers(const TPrepareWorkers&) = delete;
    TPrepareWorkers& operator=(const TPrepareWorkers&) = delete;

    // The job's end, to wait for. Without a worker the job runs on the thread
    // that waits for it, when it does.
    std::future<void> Run(std::function<void()> job) {
        if (threads_.empty()) return std::async(std::launch::deferred, std::move(job));
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

private:
    void Serve() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

const QStringList& ImportFileTypes() {
    static const QStringList labels = [] {
        QStringList l;
        for (const FileType& t : kFileTypes) l << QString::fromUtf8(t.Label);
        return l;
    }();
    return labels;
}

QStringList ImportExtensions(const QString& fileType) {
    for (const FileType& t : kFileTypes)
        if (fileType == QString::fromUtf8(t.Label)) {
            if (!t.Extensions) return PictureExtensions(t.Format);
            QStringList list = QString::fromLatin1(t.Extensions).split(QLatin1Char(','));
            // All pictures: also the formats added to the codec table since.
            if (&t == &kFileTypes[0])
                for (const QString& ext : PictureExtensions(PictureFormat::Unknown))
                    if (!list.contains(ext)) list << ext;
            return list;
        }
    return {};
}

QString ImportFailureText(int failures) {
    return QString::number(failures) + QStringLiteral(" Bilder konnten nicht in der Datenbank aufgenommen werden");
}

QStringList FindImportFiles(const QString& folder, const QString& filter, const QStringList& extensions) {
    const QString problem = FolderProblem(folder);
    if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());

    // One pass over the folder, in the order the file system lists it; then
    // one search per extension over that listing.
    // Listed by bytes: Qt's own listing leaves out names that are not valid
    // UTF-8 (a folder from an old camera card); here they are listed under a
    // text that leads back to their bytes. Every entry is taken (the run
    // names those that are no readable files).
    std::vector<TFolderEntry> entries;
    ListFolder(folder, entries, nullptr, TListDetail::Kind);
    QStringList names;
    for (const TFolderEntry& e : entries) names << e.Name;

    QStringList files;
    for (const QString& e : extensions) {
        const QRegularExpression mask = MaskExpression(filter + QLatin1Char('.') + e);
        for (const QString& name : std::as_const(names))
            // Matched on the shown name: the expression engine takes no text
            // with the lone surrogates of escaped bytes (one character each
            // way, so "?" still stands for one byte of such a name).
            if (mask.match(DisplayFileName(name)).hasMatch()) files << JoinPath(folder, name);
    }
    return files;
}

QString ImportKnownText(int known) { return QString::number(known) + QStringLiteral(" Bilder sind schon im Archiv"); }

namespace {

constexpr int kMaxImportTitel = 2000;

// The archived picture with the same content as the file, if any (0: none).
int ArchivedCopy(const TImportSettings& settings, const TImportModules& modules, const TPreparedFile& p) {
    if (settings.DoppelteAufnehmen || !modules.Inhalt || p.Inhalt.isEmpty()) return 0;
    const std::vector<int> same = modules.Inhalt->FindByInhalt(p.Inhalt);
    return same.empty() ? 0 : same.front();
}

} // namespace

TImportResult RunImport(Tdataimages& images, const TImportSettings& settings, const TImportProgressFn& progress,
                        const TImportModules& modules, const std::function<bool()>& stop) {
    TImportResult result;
    TImportProgress step;
    step.Text = QStringLiteral("Initialisiere...");
    Report(progress, step);

    const QStringList extensions = ImportExtensions(settings.Dateityp);
    // Absolute paths: a reference stored for a relative one would break as
    // soon as the program runs from another folder.
    const QString folder = settings.Pfad.isEmpty() ? settings.Pfad : QFileInfo(settings.Pfad).absoluteFilePath();
    QStringList files;
    const bool found = ProtectVoid({err::kStatusRun, kLayerWindow, nullptr}, [&] {
        result.Abbruch = extensions.isEmpty()
                             ? QStringLiteral("Unbekannter Dateityp \"%1\"").arg(settings.Dateityp)
                             : FolderProblem(folder);
        if (!result.Abbruch.isEmpty()) throw std::runtime_error(result.Abbruch.toStdString());
        step.Schritt = TImportProgress::Phase::Bestimmen;
        step.Text = QStringLiteral("Bilder bestimmen...");
        Report(progress, step);
        files = FindImportFiles(folder, settings.Filter, extensions);
    });
    if (!found) {
        if (result.Abbruch.isEmpty()) result.Abbruch = QStringLiteral("Die Bilder können nicht bestimmt werden (Einzelheiten im Fehlerprotokoll)");
        return result;
    }

    result.Anzahl = int(files.size());
    // Pictures archived before their content was hashed would not be
    // recognised: they get their hash now, once.
    if (modules.Inhalt && !settings.DoppelteAufnehmen && result.Anzahl > 0 && modules.Inhalt->CountMissing() > 0)
        modules.Inhalt->FillInhalt(false, EndRequested);
    step.Schritt = TImportProgress::Phase::Hinzufuegen;
    step.Anzahl = result.Anzahl;

    // Files in flight: while this thread writes file i into the archive, a
    // worker per core the process has (at most four) reads, decodes and
    // samples the next files, each into a slot of its own; one file more than
    // there are workers is queued, so that a worker that finishes goes on at
    // once, and none beyond the last file.
    // Every archive call, log line of a file and progress report stays on this
    // thread, in file order; a worker touches only its slot. The slots and the
    // memory gate are declared before the workers, so that however the loop
    // is left every job has ended before they go away.
    const int workerCount = std::clamp(UsableCores(), 1, 4);
    const int ahead = workerCount + 1;
    std::vector<std::unique_ptr<TPreparedFile>> slot;
    for (int k = 0; k <= ahead && k < result.Anzahl; ++k) {
        slot.push_back(std::make_unique<TPreparedFile>());
        slot.back()->WantMetadata = settings.DateiMetadaten;
    }
    // Besides by cores, the files in flight are bounded by memory: each waits
    // before decoding until its picture fits the budget beside those not yet
    // stored. When the loop is left early (an end requested), the gate is
    // cancelled before the workers are waited for, so that the files still
    // waiting for memory or queued decode nothing.
    TDecodeMemoryGate memory(ImportDecodeBudget());
    TPrepareWorkers workers(std::min(workerCount, result.Anzahl));
    std::deque<std::future<void>> pending;
    struct CancelGate {
        TDecodeMemoryGate& gate;
        ~CancelGate() { gate.Cancel(); }
    } cancelGate{memory};
    auto prepare = [&](int i) {
        pending.push_back(workers.Run([into = slot[std::size_t(i) % slot.size()].get(), file = files[i], &memory, i] {
            PreparePictureFile(file, *into, [&memory, i](std::int64_t bytes) { return memory.Admit(i, bytes); });
        }));
    };
    for (int i = 0; i < ahead && i < result.Anzahl; ++i) prepare(i);
    for (int i = 0; i < result.Anzahl; ++i) {
        if (stop && stop()) {
            result.Beendet = true;
            break;
        }
        const QString& file = files[i];
        pending.front().get();
        pending.pop_front();
        // The slot of file i + ahead is the one file i - 1 was stored from.
        if (i + ahead < result.Anzahl) prepare(i + ahead);
        TPreparedFile& prepared = *slot[std::size_t(i) % slot.size()];
        QString reason;
        int rc = 0;
        const int known = ArchivedCopy(settings, modules, prepared);
        if (known) {
            rc = 1;
            reason = QStringLiteral("schon im Archiv (Bild %1)").arg(known);
            ++result.SchonImArchiv;
            result.SchonVorhanden << DisplayFileName(file) + QStringLiteral(": ") + reason;
        } else {
            const TFileMetadata& meta = prepared.Metadaten;
            // A title as long as the archive holds (BILDINFO.TITEL).
            const QString title = settings.DateiMetadaten && !meta.Title.isEmpty()
                                      ? meta.Title.left(kMaxImportTitel)
                                      : ImportTitel(file, settings.Standardtitel);
            rc = StorePreparedFile(images, prepared, settings.Autor, settings.RubrikID,
                                   ImportDatum(file, settings.Datum, prepared.Aufnahme), title, settings.BildSpeichern,
                                   TAddPictureCaller::Import, &reason);
            if (rc != 0) {
                ++result.Fehler;
                result.Fehlgeschlagen << DisplayFileName(file) + QStringLiteral(": ") + reason;
            } else if (settings.DateiMetadaten && !meta.Empty()) {
                ApplyFileMetadata(images, modules.SWort, prepared.Record.ID, meta);
            }
        }
        prepared.TrimBuffers(kKeptBufferBytes);
        memory.Release(i);
        result.Bearbeitet = i + 1;
        step.Nummer = i + 1;
        step.Datei = file;
        step.Ok = rc == 0;
        step.Grund = reason;
        step.Text = QStringLiteral("%1/%2 Bilder hinzugefügt").arg(i + 1).arg(result.Anzahl);
        Report(progress, step);
    }
    return result;
}

} // namespace orv
