#pragma once
// Decodes picture files for the viewers on a worker thread, ahead of need.
//
// The window asks for the picture it wants to show (Request) and names the
// ones it will probably want next (Prefetch). One worker thread decodes the
// request first, then the prefetch list in order, and keeps the last few
// decoded pictures, so that stepping to a prefetched picture costs no
// decoding at all (Cached). A finished request is delivered on the loader's
// thread by the Loaded signal with the generation the window gave it; the
// window drops any result whose generation is no longer its own.
//
// Threads: the loader object and its cache index belong to the thread that
// created it; the worker touches only the queue and the cache under the mutex
// and never any widget. The destructor stops and joins the worker.
#include "processing/raster.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace orv {

struct TLoadedPicture {
    QString Path;
    Bitmap24 Picture;           // empty when the file could not be decoded
    std::exception_ptr Failure; // why it could not, for the error log
    // The picture already shrunk to fit an area of FitAreaWidth x
    // FitAreaHeight (see PlacePicture); empty when it fits unscaled.
    Bitmap24 Fitted;
    int FitAreaWidth = 0, FitAreaHeight = 0;
    bool Ok() const { return !Failure && !Picture.Empty(); }
    // The fitted picture when it was made for this area, else null.
    const Bitmap24* FittedFor(int areaW, int areaH) const {
        return !Fitted.Empty() && FitAreaWidth == areaW && FitAreaHeight == areaH ? &Fitted : nullptr;
    }
};
using TPictureRef = std::shared_ptr<const TLoadedPicture>;

class TPictureLoader : public QObject {
    Q_OBJECT
public:
    // keep: how many decoded pictures stay in memory (at least 1).
    explicit TPictureLoader(int keep = 4, QObject* parent = nullptr);
    ~TPictureLoader() override;

    // The decoded picture of path when it is already in memory.
    TPictureRef Cached(const QString& path) const;
    // Decodes path before anything else and delivers it by Loaded with this
    // generation (from memory when it is there). A newer request replaces one
    // that has not started.
    void Request(const QString& path, quint64 generation);
    // Replaces the list of pictures to decode ahead, in this order.
    void Prefetch(const QStringList& paths);
    // The area pictures are shown fitted into: each decoded picture larger
    // than it is also shrunk to fit it on the worker, so that showing it
    // costs no scaling. 0 x 0: none.
    void SetFitArea(int w, int h);

    // Decodes one file on the calling thread (the worker's routine), turns it
    // upright by its EXIF orientation, and fits it into areaW x areaH when
    // that is given.
    static TPictureRef Decode(const QString& path, int areaW = 0, int areaH = 0);

signals:
    void Loaded(quint64 generation, orv::TPictureRef picture);

private:
    void Run();
    TPictureRef FindLocked(const QString& path) const;
    void StoreLocked(const TPictureRef& picture);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool hasRequest_ = false;
    QString requestPath_;
    quint64 requestGeneration_ = 0;
    QStringList prefetch_;
    int fitW_ = 0, fitH_ = 0;
    std::deque<TPictureRef> cache_; // most recently used last
    std::size_t keep_;
    std::thread worker_;
};

} // namespace orv
