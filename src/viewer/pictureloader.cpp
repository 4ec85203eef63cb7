/*
 * Decodes pictures on one worker thread and keeps recent results in a small cache. Request and
 * Prefetch leave their orders under the mutex and wake Run, which decodes with the mutex released,
 * stores good results and posts requested ones back to the loader's thread.
 */
#include "imaging/metadata/imageinfos.h"
#include "pictureloader.h"

#include "app/failure.h"
#include "app/filenames.h"
#include "imaging/orvdibimage.h"
#include "viewer/viewlayout.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace orv {

// A keep of 0 or less becomes 1; without that, a negative number would turn into a huge unsigned
// limit. The thread starts in the body, when the members Run uses are initialised.
TPictureLoader::TPictureLoader(int keep, QObject* parent)
    : QObject(parent), keep_(static_cast<std::size_t>(std::max(keep, 1))) {
    qRegisterMetaType<orv::TPictureRef>("orv::TPictureRef");
    worker_ = std::thread([this] { Run(); });
}

TPictureLoader::~TPictureLoader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for a decode in progress to finish, since stop_ is only looked at between pictures.
    worker_.join();
}

TPictureRef TPictureLoader::FindLocked(const QString& path) const {
    for (const TPictureRef& p : cache_)
        if (p->Path == path) return p;
    return {};
}

void TPictureLoader::StoreLocked(const TPictureRef& picture) {
    // Removing the same path first keeps one entry per file. With keep_ 4, storing a fifth path
    // drops the one at the front.
    std::erase_if(cache_, [&](const TPictureRef& p) { return p->Path == picture->Path; });
    cache_.push_back(picture);
    while (cache_.size() > keep_) cache_.pop_front();
}

TPictureRef TPictureLoader::Cached(const QString& path) const {
    std::lock_guard lock(mutex_);
    return FindLocked(path);
}

void TPictureLoader::Request(const QString& path, quint64 generation) {
    {
        std::lock_guard lock(mutex_);
        hasRequest_ = true;
        requestPath_ = path;
        requestGeneration_ = generation;
    }
    wake_.notify_all();
}

void TPictureLoader::Prefetch(const QStringList& paths) {
    {
        std::lock_guard lock(mutex_);
        prefetch_ = paths;
    }
    wake_.notify_all();
}

void TPictureLoader::SetFitArea(int w, int h) {
    std::lock_guard lock(mutex_);
    fitW_ = w;
    fitH_ = h;
}

TPictureRef TPictureLoader::Decode(const QString& path, int areaW, int areaH) {
    auto out = std::make_shared<TLoadedPicture>();
    out->Path = path;
    // A failure is kept with the result and written to the error log by the
    // window's thread; the log is not shared with workers.
    out->Failure = Captured([&] {
        QByteArray bytes;
        QString error;
        if (!ReadFileByName(path, bytes, &error))
            throw std::runtime_error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                         .arg(DisplayFileName(path), error)
                                         .toStdString());
        TOrvDIBImage image;
        image.DecodeFileBytes(path, std::span<const std::uint8_t>(
                                        reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())));
        out->Picture = std::move(image.Picture);
        // Files are shown upright by their camera's orientation.
        ApplyTurn(out->Picture, ExifTurnOfFile(path));
        const Bitmap24& p = out->Picture;
        const TPlacedRect fit = PlacePicture(p.Width, p.Height, areaW, areaH);
        // Only shrinking makes a fitted copy: a picture 4000 wide with a fit 1000 wide gets one,
        // while a fit of 4000 leaves Fitted empty.
        if (fit.Width > 0 && fit.Width < p.Width) {
            out->Fitted.SetSize(fit.Width, fit.Height);
            DrawScaled(out->Fitted, 0, 0, fit.Width, fit.Height, p, {0, 0, p.Width, p.Height});
            out->FitAreaWidth = areaW;
            out->FitAreaHeight = areaH;
        }
    });
    // A step after decoding may have thrown with Picture already filled, so it is emptied to keep
    // a failed result from carrying a picture.
    if (out->Failure) out->Picture = Bitmap24{};
    return out;
}

void TPictureLoader::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || hasRequest_ || !prefetch_.isEmpty(); });
        if (stop_) return;
        if (hasRequest_) {
            hasRequest_ = false;
            const QString path = requestPath_;
            const quint64 generation = requestGeneration_;
            const int w = fitW_, h = fitH_;
            TPictureRef picture = FindLocked(path);
            if (!picture) {
                // Unlocked while decoding, so that Cached and Request do not block the window.
                // Path, generation and area were copied beforehand because a new request may
                // overwrite them.
                lock.unlock();
                picture = Decode(path, w, h);
                lock.lock();
                // A failure is delivered but not cached, so the next request tries the file again.
                if (picture->Ok()) StoreLocked(picture);
            }
            QMetaObject::invokeMethod(
                this, [this, generation, picture] { emit Loaded(generation, picture); }, Qt::QueuedConnection);
            // Back to the top, so that another waiting request goes before the prefetch list.
            continue;
        }
        // One path is taken per round, which lets a request overtake the remaining ones.
        const QString path = prefetch_.takeFirst();
        if (FindLocked(path)) continue;
        const int w = fitW_, h = fitH_;
        lock.unlock();
        TPictureRef picture = Decode(path, w, h);
        lock.lock();
        if (picture->Ok()) StoreLocked(picture);
    }
}

} // namespace orv
