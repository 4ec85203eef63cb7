#pragma once
// Loads the pictures a window shows - picture files and archive pictures -
// with the decoding on a worker thread, ahead of need.
//
// The window asks for the picture it wants to show (Request) and names the
// ones it will probably want next (Prefetch). A finished request is delivered
// on the service's thread by the Loaded signal with the generation the window
// gave it; the window drops any result whose generation is no longer its own.
// The last few decoded pictures stay in memory, so that stepping to a
// prefetched picture costs no decoding at all (Cached).
//
// Threads: an archive picture is read through the archive's data class on the
// service's thread, the one that owns the connection (a connection is never
// shared between threads); only its bytes go to the worker. The worker reads
// picture files itself, decodes, touches only the queue and the cache under
// the mutex and never a widget or the connection. Pictures read ahead are
// read one per turn of the event loop, so that the window stays responsive
// between them. The destructor stops and joins the workers.
//
// With two workers, two pictures decode at once: the one asked for and the
// next ahead, or the next two ahead. A picture is decoded by one worker only;
// a request for one being decoded ahead waits for that decode. A picture
// read ahead that is no longer wanted when it is done (the window has moved
// on) is not kept, and memory drops the pictures not wanted first. A new list
// to load ahead stops the JPEG decodes under way of pictures in it no more
// (nor asked for, nor shown), so that a jump does not wait for them.
#include "app/records.h"
#include "db/storedthumbs.h"
#include "processing/raster.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv {

class TdataImageRead;

// Which picture to load: a picture file, or an archive picture by its number
// (its original, or its stored preview).
struct TPictureKey {
    QString Path;         // the file; empty for an archive picture
    int BildID = -1;      // the archive picture when Path is empty
    bool Preview = false; // the archive picture's stored preview, not its original
    // At its full size also where the service decodes pictures reduced to
    // the fit area (for zooming). Memory holds one decode of a picture, under
    // its key without Full: a full decode also serves where a reduced one
    // would do.
    bool Full = false;

    static TPictureKey File(const QString& path) { return {path, -1, false}; }
    static TPictureKey Archive(int bildId) { return {QString(), bildId, false}; }
    static TPictureKey ArchivePreview(int bildId) { return {QString(), bildId, true}; }
    // The picture a list row shows.
    static TPictureKey Of(const TImageListe& row) { return row.Pfad.isEmpty() ? Archive(row.ID) : File(row.Pfad); }
    bool IsArchive() const { return Path.isEmpty(); }
    TPictureKey AtFullSize(bool full = true) const {
        TPictureKey k = *this;
        k.Full = full;
        return k;
    }
    bool operator==(const TPictureKey&) const = default;
};

struct TLoadedPicture {
    TPictureKey Key;
    QString Path;               // the file's path; empty for an archive picture
    QDateTime Modified;         // the file's time of change when it was read
    Bitmap24 Picture;           // empty when the picture could not be loaded
    std::exception_ptr Failure; // why it could not be decoded, for the error log
    // An archive picture: its stored display format, and the file it refers
    // to when it is stored as a reference (to name it when it fails).
    int Format = 0;
    QString ReferencedFile;
    // The picture already shrunk to fit an area of FitAreaWidth x
    // FitAreaHeight (see PlacePicture); empty when it fits unscaled.
    Bitmap24 Fitted;
    int FitAreaWidth = 0, FitAreaHeight = 0;
    // The picture's size as shown (turned upright) at full size, and the
    // longer side it was reduced for when it was decoded reduced (0: at
    // full size).
    int FullWidth = 0, FullHeight = 0;
    int ReducedFor = 0;
    bool Reduced() const { return Picture.Width < FullWidth || Picture.Height < FullHeight; }
    bool Ok() const { return !Failure && !Picture.Empty(); }
    // The fitted picture when it was made for this area, else null.
    const Bitmap24* FittedFor(int areaW, int areaH) const {
        return !Fitted.Empty() && FitAreaWidth == areaW && FitAreaHeight == areaH ? &Fitted : nullptr;
    }
};
using TPictureRef = std::shared_ptr<const TLoadedPicture>;

// Lets the calling thread give way to the program's other threads: it runs
// five nice steps lower from now on (a thread's own nice value on Linux; Qt's
// thread priorities do not change the ordinary scheduling class). Once per
// thread; later calls do nothing.
void YieldToOtherWork();

class TPictureService : public QObject {
    Q_OBJECT
public:
    // keep: how many decoded pictures stay in memory (at least 1). With
    // yield, the workers give way to the program's other threads (see
    // YieldToOtherWork). workers: how many pictures decode at once (at least 1).
    explicit TPictureService(int keep = 4, QObject* parent = nullptr, bool yield = false, int workers = 1);
    ~TPictureService() override;

    // Where archive pictures are read (on this object's thread); none makes
    // them fail. Forgets what was read ahead of the previous archive.
    void SetArchive(TdataImageRead* archive);

    // The decoded picture when it is already in memory (a file's only while
    // the file has not changed since).
    TPictureRef Cached(const TPictureKey& key) const;
    // Loads key before anything else and delivers it by Loaded with this
    // generation (from memory when it is there). A newer request replaces one
    // that has not started. An archive picture is read here and now; one that
    // cannot be read is delivered as a failure all the same.
    void Request(const TPictureKey& key, quint64 generation);
    // The same for an archive picture whose row the caller has read itself
    // (with the rest of the picture's data): that row is decoded, never one
    // from memory. The only way to load a preview (Preview keys).
    void Request(const TPictureKey& key, quint64 generation, TStoredOriginal read);
    // Replaces the list of pictures to load ahead, in this order. Memory
    // gives up first the pictures neither in it nor shown: the one last asked
    // for, or shown (a picture the caller took from memory).
    void Prefetch(const std::vector<TPictureKey>& keys, const std::optional<TPictureKey>& shown = std::nullopt);
    // The area pictures are shown fitted into: each decoded picture larger
    // than it is also shrunk to fit it on the worker, so that showing it
    // costs no scaling. 0 x 0: none. With reduce, a JPEG is decoded only as
    // large as the area needs, however it is turned (see DecodePictureToFit
    // with the area's longer side), except for keys asking for the full size;
    // a picture in memory reduced for a smaller area is decoded again.
    void SetFitArea(int w, int h, bool reduce = false);

    // Decodes one file on the calling thread (the worker's routine), and fits
    // it into areaW x areaH when that is given; with fitLongSide and rows,
    // decoded as DecodePictureToFit does.
    static TPictureRef Decode(const QString& path, int areaW = 0, int areaH = 0, int fitLongSide = 0,
                              const TDecodedRows* rows = nullptr);

signals:
    void Loaded(quint64 generation, orv::TPictureRef picture);

private:
    // A picture for the worker: a file it reads itself, or an archive
    // picture already read (none: it could not be).
    struct TJob {
        TPictureKey Key;
        std::optional<TStoredOriginal> Stored;
    };
    TJob ReadJob(const TPictureKey& key);
    void ReadAhead();
    void Run();
    static TPictureRef DecodeJob(const TJob& job, int areaW, int areaH, int fitLongSide, const TDecodedRows* rows);
    // The longer side a decode is reduced for now (0: none).
    int FitLongSideLocked() const { return reduce_ ? std::max(fitW_, fitH_) : 0; }
    void Submit(TJob job, quint64 generation, bool fresh);
    void Deliver(quint64 generation, const TPictureRef& picture);
    TPictureRef FindLocked(const TPictureKey& key) const;
    void StoreLocked(const TPictureRef& picture);
    bool InFlightLocked(const TPictureKey& key) const;
    bool WantedLocked(const TPictureKey& key) const;
    // Asks the decodes under way of pictures no longer wanted to stop, and
    // those wanted again to go on.
    void StopUnwantedLocked();
    // A request a worker can take: not one waiting for a decode under way.
    bool RequestReadyLocked() const;
    // Decodes job with the mutex released, keeps the result and hands it to
    // a request waiting for it. Null when the decode was stopped.
    TPictureRef DecodeLocked(std::unique_lock<std::mutex>& lock, const TJob& job, bool requested);

    TdataImageRead* archive_ = nullptr;
    std::vector<TPictureKey> toRead_; // archive pictures still to read ahead (this thread only)
    bool readScheduled_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool hasRequest_ = false;
    TJob request_;
    quint64 requestGeneration_ = 0;
    bool requestFresh_ = false; // a row the caller read: decoded afresh, never taken from memory or another decode
    std::deque<TJob> prefetch_;
    TPictureKey shown_;                 // the picture last asked for or named as shown
    std::vector<TPictureKey> wanted_;   // the pictures last named to load ahead
    // A picture being decoded by a worker, and its worker's flag to stop.
    struct TInFlight {
        TPictureKey Key;
        std::atomic<bool>* Stop;
    };
    std::vector<TInFlight> inFlight_;
    int fitW_ = 0, fitH_ = 0;
    bool reduce_ = false;
    std::deque<TPictureRef> cache_; // most recently used last
    std::size_t keep_;
    bool yield_;
    std::vector<std::thread> workers_;
};

} // namespace orv
