#include "pictureservice.h"

#include "app/failure.h"
#include "db/imageread.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "viewer/viewlayout.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace orv {

namespace {
// Keeps the size before a reduction (swapped with the picture when a quarter
// turn swapped its sides) and the longer side the decode was reduced for.
void KeepFullSize(TLoadedPicture& out, const TPictureHeader& full, int decodedW, int decodedH, int fitLongSide) {
    const bool swapped = decodedW != decodedH && out.Picture.Width == decodedH && out.Picture.Height == decodedW;
    out.FullWidth = swapped ? full.Height : full.Width;
    out.FullHeight = swapped ? full.Width : full.Height;
    out.ReducedFor = out.Reduced() ? fitLongSide : 0;
}

// Shrinks the decoded picture to fit areaW x areaH when it is larger, to the
// rectangle its full size takes there (so that a reduced decode is drawn
// where the full one would be).
void FitInto(TLoadedPicture& out, int areaW, int areaH) {
    const Bitmap24& p = out.Picture;
    const TPlacedRect fit = PlacePicture(out.FullWidth, out.FullHeight, areaW, areaH);
    if (fit.Width > 0 && fit.Width < p.Width) {
        out.Fitted.SetSize(fit.Width, fit.Height);
        DrawScaled(out.Fitted, 0, 0, fit.Width, fit.Height, p, {0, 0, p.Width, p.Height});
        out.FitAreaWidth = areaW;
        out.FitAreaHeight = areaH;
    }
}
} // namespace

void YieldToOtherWork() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    const auto tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) ::setpriority(PRIO_PROCESS, tid, std::min(nice + 5, 19));
}

TPictureService::TPictureService(int keep, QObject* parent, bool yield, int workers)
    : QObject(parent), keep_(static_cast<std::size_t>(std::max(keep, 1))), yield_(yield) {
    qRegisterMetaType<orv::TPictureRef>("orv::TPictureRef");
    for (int i = 0; i < std::max(workers, 1); ++i)
        workers_.emplace_back([this] {
            if (yield_) YieldToOtherWork();
            Run();
        });
}

TPictureService::~TPictureService() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& w : workers_) w.join();
}

void TPictureService::SetArchive(TdataImageRead* archive) {
    archive_ = archive;
    toRead_.clear();
    std::lock_guard lock(mutex_);
    std::erase_if(prefetch_, [](const TJob& j) { return j.Key.IsArchive(); });
    std::erase_if(cache_, [](const TPictureRef& p) { return p->Key.IsArchive(); });
}

TPictureRef TPictureService::FindLocked(const TPictureKey& key) const {
    const TPictureKey stored = key.AtFullSize(false);
    for (const TPictureRef& p : cache_)
        if (p->Key == stored) {
            // Reduced, where every pixel is asked for or for a smaller area
            // than the present one: decoded again.
            if (p->ReducedFor > 0 && (key.Full || p->ReducedFor < FitLongSideLocked())) return {};
            return key.IsArchive() || QFileInfo(key.Path).lastModified() == p->Modified ? p : TPictureRef{};
        }
    return {};
}

void TPictureService::StoreLocked(const TPictureRef& picture) {
    std::erase_if(cache_, [&](const TPictureRef& p) { return p->Key == picture->Key; });
    cache_.push_back(picture);
    while (cache_.size() > keep_) {
        // The oldest picture not wanted ahead goes first, else the oldest.
        const auto unwanted = std::find_if(cache_.begin(), std::prev(cache_.end()),
                                           [&](const TPictureRef& p) { return !WantedLocked(p->Key); });
        cache_.erase(unwanted != std::prev(cache_.end()) ? unwanted : cache_.begin());
    }
}

bool TPictureService::InFlightLocked(const TPictureKey& key) const {
    return std::any_of(inFlight_.begin(), inFlight_.end(), [&](const TInFlight& f) { return f.Key == key; });
}

bool TPictureService::WantedLocked(const TPictureKey& key) const {
    return key == shown_ || std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end();
}

void TPictureService::StopUnwantedLocked() {
    for (const TInFlight& f : inFlight_) {
        // A request for the full size is wanted by its picture's key.
        const bool wanted = WantedLocked(f.Key.AtFullSize(false)) || (hasRequest_ && request_.Key == f.Key);
        f.Stop->store(!wanted, std::memory_order_relaxed);
    }
}

bool TPictureService::RequestReadyLocked() const {
    return hasRequest_ && (requestFresh_ || !InFlightLocked(request_.Key));
}

void TPictureService::Deliver(quint64 generation, const TPictureRef& picture) {
    QMetaObject::invokeMethod(
        this, [this, generation, picture] { emit Loaded(generation, picture); }, Qt::QueuedConnection);
}

TPictureRef TPictureService::Cached(const TPictureKey& key) const {
    std::lock_guard lock(mutex_);
    return FindLocked(key);
}

TPictureService::TJob TPictureService::ReadJob(const TPictureKey& key) {
    TJob job{key, std::nullopt};
    if (key.IsArchive() && !key.Preview && archive_) job.Stored = archive_->LoadFullPicture(key.BildID);
    return job;
}

void TPictureService::Request(const TPictureKey& key, quint64 generation) {
    std::erase(toRead_, key);
    TJob job{key, std::nullopt};
    bool ready = !key.IsArchive(); // nothing to read here
    {
        std::lock_guard lock(mutex_);
        shown_ = key.AtFullSize(false);
        if (TPictureRef picture = FindLocked(key)) {
            // From memory; a request that has not started is superseded.
            hasRequest_ = false;
            Deliver(generation, picture);
            return;
        }
        // An archive picture read ahead is not read again.
        const auto ahead = std::find_if(prefetch_.begin(), prefetch_.end(), [&](const TJob& j) { return j.Key == key; });
        if (key.IsArchive() && ahead != prefetch_.end()) {
            job = std::move(*ahead);
            prefetch_.erase(ahead);
            ready = true;
        }
    }
    if (!ready) job = ReadJob(key);
    Submit(std::move(job), generation, false);
}

void TPictureService::Request(const TPictureKey& key, quint64 generation, TStoredOriginal read) {
    std::erase(toRead_, key);
    {
        // The row given replaces whatever memory holds of the picture.
        std::lock_guard lock(mutex_);
        shown_ = key.AtFullSize(false);
        std::erase_if(cache_, [&](const TPictureRef& p) { return p->Key == key; });
        std::erase_if(prefetch_, [&](const TJob& j) { return j.Key == key; });
    }
    Submit({key, std::move(read)}, generation, true);
}

void TPictureService::Submit(TJob job, quint64 generation, bool fresh) {
    {
        std::lock_guard lock(mutex_);
        hasRequest_ = true;
        request_ = std::move(job);
        requestGeneration_ = generation;
        requestFresh_ = fresh;
        // A decode of the picture under way, told to stop, goes on for it.
        for (const TInFlight& f : inFlight_)
            if (f.Key == request_.Key) f.Stop->store(false, std::memory_order_relaxed);
    }
    wake_.notify_all();
}

void TPictureService::Prefetch(const std::vector<TPictureKey>& keys, const std::optional<TPictureKey>& shown) {
    toRead_.clear();
    {
        std::lock_guard lock(mutex_);
        wanted_ = keys;
        if (shown) shown_ = *shown;
        std::deque<TJob> next;
        for (const TPictureKey& key : keys) {
            if (!key.IsArchive()) {
                next.push_back({key, std::nullopt});
                continue;
            }
            if (FindLocked(key)) continue;
            // An archive picture read ahead before keeps its bytes.
            const auto ahead = std::find_if(prefetch_.begin(), prefetch_.end(), [&](const TJob& j) { return j.Key == key; });
            if (ahead != prefetch_.end()) next.push_back(std::move(*ahead));
            else toRead_.push_back(key);
        }
        prefetch_ = std::move(next);
        StopUnwantedLocked();
    }
    wake_.notify_all();
    if (!toRead_.empty() && !readScheduled_) {
        readScheduled_ = true;
        QTimer::singleShot(0, this, [this] { ReadAhead(); });
    }
}

void TPictureService::ReadAhead() {
    readScheduled_ = false;
    if (toRead_.empty()) return;
    const TPictureKey key = toRead_.front();
    toRead_.erase(toRead_.begin());
    if (!Cached(key)) {
        TJob job = ReadJob(key);
        {
            std::lock_guard lock(mutex_);
            prefetch_.push_back(std::move(job));
        }
        wake_.notify_all();
    }
    if (!toRead_.empty()) {
        readScheduled_ = true;
        QTimer::singleShot(0, this, [this] { ReadAhead(); });
    }
}

TPictureRef TPictureService::Decode(const QString& path, int areaW, int areaH, int fitLongSide,
                                    const TDecodedRows* rows) {
    auto out = std::make_shared<TLoadedPicture>();
    out->Key = TPictureKey::File(path);
    out->Path = path;
    out->Modified = QFileInfo(path).lastModified();
    // A failure is kept with the result and written to the error log by the
    // window's thread; the log is not shared with workers.
    out->Failure = Captured([&] {
        TPictureHeader full;
        out->Picture = DecodePictureFile(path, fitLongSide, &full, rows);
        const int w = out->Picture.Width, h = out->Picture.Height;
        // Files are shown upright by their camera's orientation.
        ApplyTurn(out->Picture, ExifTurnOfFile(path));
        KeepFullSize(*out, full, w, h, fitLongSide);
        FitInto(*out, areaW, areaH);
    });
    if (out->Failure) out->Picture = Bitmap24{};
    return out;
}

TPictureRef TPictureService::DecodeJob(const TJob& job, int areaW, int areaH, int fitLongSide,
                                       const TDecodedRows* rows) {
    if (!job.Key.IsArchive()) return Decode(job.Key.Path, areaW, areaH, fitLongSide, rows);
    auto out = std::make_shared<TLoadedPicture>();
    out->Key = job.Key.AtFullSize(false);
    // A picture that could not be read stays empty without a failure: the
    // archive's data class has logged why.
    if (!job.Stored) return out;
    out->Format = job.Stored->Format;
    out->ReferencedFile = job.Stored->Picture.LinkPath;
    out->Failure = Captured([&] {
        TPictureHeader full;
        out->Picture = DecodeStoredPicture(job.Stored->Picture, fitLongSide, &full, rows);
        KeepFullSize(*out, full, out->Picture.Width, out->Picture.Height, fitLongSide);
        FitInto(*out, areaW, areaH);
    });
    if (out->Failure) out->Picture = Bitmap24{};
    return out;
}

TPictureRef TPictureService::DecodeLocked(std::unique_lock<std::mutex>& lock, const TJob& job, bool requested) {
    std::atomic<bool> stop{false};
    inFlight_.push_back({job.Key, &stop});
    const int w = fitW_, h = fitH_;
    const int fitLongSide = job.Key.Full ? 0 : FitLongSideLocked();
    lock.unlock();
    // Between bands of rows the decode gives up when asked to.
    struct TStopped {};
    bool stopped = false;
    const TDecodedRows checkStop = [&](const Bitmap24&, int, int) {
        if (!stop.load(std::memory_order_relaxed)) return;
        stopped = true;
        throw TStopped{};
    };
    TPictureRef picture = DecodeJob(job, w, h, fitLongSide, &checkStop);
    lock.lock();
    inFlight_.erase(std::find_if(inFlight_.begin(), inFlight_.end(), [&](const TInFlight& f) { return f.Stop == &stop; }));
    if (stopped) {
        // Nothing is kept or delivered; a request that came back to the
        // picture meanwhile is now free for a worker to decode afresh.
        wake_.notify_all();
        return {};
    }
    // A picture read ahead that the window has stepped away from meanwhile
    // is dropped rather than pushing a wanted one out of memory.
    if (picture->Ok() && (requested || WantedLocked(job.Key))) StoreLocked(picture);
    if (hasRequest_ && !requestFresh_ && request_.Key == job.Key) {
        hasRequest_ = false;
        Deliver(requestGeneration_, picture);
    }
    // A worker that left the request to this decode may now take the next.
    wake_.notify_all();
    return picture;
}

void TPictureService::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || RequestReadyLocked() || !prefetch_.empty(); });
        if (stop_) return;
        if (RequestReadyLocked()) {
            hasRequest_ = false;
            const TJob job = std::move(request_);
            const quint64 generation = requestGeneration_;
            TPictureRef picture = requestFresh_ ? TPictureRef{} : FindLocked(job.Key);
            if (!picture) picture = DecodeLocked(lock, job, true);
            if (picture) Deliver(generation, picture);
            continue;
        }
        const TJob job = std::move(prefetch_.front());
        prefetch_.pop_front();
        if (FindLocked(job.Key) || InFlightLocked(job.Key)) continue;
        DecodeLocked(lock, job, false);
    }
}

void TPictureService::SetFitArea(int w, int h, bool reduce) {
    std::lock_guard lock(mutex_);
    fitW_ = w;
    fitH_ = h;
    reduce_ = reduce;
}

} // namespace orv
