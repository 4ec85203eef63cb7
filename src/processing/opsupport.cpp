/*
 * Runs image operations under one failure rule and gives them their checks, threading and basic
 * drawing. An operation passes its work to RunOp; a check inside that body calls Refuse, whose
 * exception ends the body early, so the outcome is Unchanged and the text is kept for
 * LastOperationFailure. ParallelRows splits row work over threads, with the count from
 * SetOperationThreads as its default.
 */
#include "processing/opsupport.h"

#include "app/errorcodes.h"
#include "app/failure.h"

#include <cstring>
#include <atomic>
#include <future>
#include <thread>

namespace orv::ops {

namespace {
std::atomic<int> gThreads{0};
// One text per thread, replaced by each RunOp, so a failure has to be read on the thread that ran
// the operation and before its next one.
thread_local std::string tLastFailure;
}

} // namespace orv::ops

namespace orv {
void SetOperationThreads(int threads) { ops::gThreads = threads < 0 ? 0 : threads; }
int OperationThreads() { return ops::gThreads; }
std::string LastOperationFailure() { return ops::tLastFailure; }
} // namespace orv

namespace orv::ops {

void Refuse(const std::string& reason) { throw ERefused(reason); }

TOpResult RunOp(const char* name, const std::function<void()>& body) {
    const FailureSite site{err::kImageOperation, kLayerUnit, name};
    // Set only after body has returned, so an exception that ProtectText absorbs leaves it false
    // and the run counts as Unchanged.
    bool ran = false;
    tLastFailure = ProtectText(site, [&] {
                       body();
                       ran = true;
                   }).toStdString();
    return ran ? TOpResult::Done : TOpResult::Unchanged;
}

void CheckResultSize(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels)
        Refuse("Das Ergebnis von " + std::to_string(width) + " x " + std::to_string(height) +
               " Pixeln ist nicht zulässig (höchstens " + std::to_string(kMaxPictureSide) + " Pixel je Seite und " +
               std::to_string(kMaxPicturePixels / 1'000'000) + " Megapixel)");
}

void CheckImage(const TPixelImage& image) {
    if (image.Picture.Empty()) Refuse("leeres Bild");
    auto fits = [&](const Bitmap8& m) { return m.Width == image.Width() && m.Height == image.Height(); };
    if ((image.HasAlphaMask && !fits(image.AlphaMask)) || (image.HasSelection && !fits(image.SelectionMask)))
        Refuse("Maske passt nicht zum Bild");
}

void ParallelRows(int height, std::int64_t pixelsPerRow, const std::function<void(int, int)>& band, int threads) {
    if (height <= 0) return;
    constexpr std::int64_t kMinPixelsPerThread = 16000;
    // A positive argument wins over the global setting, and that over the core count, which may be
    // reported as 0 and is then taken as 1.
    if (threads <= 0) threads = gThreads;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::int64_t total = static_cast<std::int64_t>(height) * std::max<std::int64_t>(pixelsPerRow, 1);
    // 1000 rows of 100 pixels make 100000, so at most 6 threads share them; below 32000 pixels one
    // thread does the work.
    threads = static_cast<int>(std::min<std::int64_t>({threads, height, std::max<std::int64_t>(1, total / kMinPixelsPerThread)}));
    if (threads <= 1) {
        band(0, height);
        return;
    }
    // Bands on worker threads; future.get() hands a worker's failure back here.
    auto bandRows = [&](int i, int& y0, int& y1) {
        // Neighbouring bands use the same formula for their shared edge, so no row is lost or done
        // twice: 10 rows on 3 threads give 0-3, 3-6 and 6-10, ends excluded.
        y0 = static_cast<int>(static_cast<std::int64_t>(height) * i / threads);
        y1 = static_cast<int>(static_cast<std::int64_t>(height) * (i + 1) / threads);
    };
    std::vector<std::future<void>> workers;
    workers.reserve(static_cast<std::size_t>(threads) - 1);
    for (int i = 1; i < threads; ++i) {
        int y0 = 0, y1 = 0;
        bandRows(i, y0, y1);
        workers.push_back(std::async(std::launch::async, band, y0, y1));
    }
    int y0 = 0, y1 = 0;
    bandRows(0, y0, y1);
    // Every worker is waited for before a failure of this band propagates.
    struct JoinAll {
        std::vector<std::future<void>>& w;
        ~JoinAll() {
            for (auto& f : w)
                if (f.valid()) f.wait();
        }
    } join{workers};
    band(y0, y1);
    for (auto& f : workers) f.get();
}

void FillColour(Bitmap24& raster, TColour colour) { FillRect(raster, 0, 0, raster.Width, raster.Height, colour); }

void FillRect(Bitmap8& raster, int x0, int y0, int x1, int y1, std::uint8_t value) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, raster.Width);
    y1 = std::min(y1, raster.Height);
    for (int y = y0; y < y1; ++y) std::memset(raster.Row(y) + x0, value, static_cast<std::size_t>(x1 - x0));
}

template <int C>
void DrawAt(Raster<C>& target, const Raster<C>& source, int x, int y) {
    // Source columns left of the target are skipped: at x = -5 the copy begins with source column
    // 5 at target column 0.
    const int sx0 = std::max(0, -x);
    const int sy0 = std::max(0, -y);
    const int sx1 = std::min(source.Width, target.Width - x);
    const int sy1 = std::min(source.Height, target.Height - y);
    // Must come before the byte count, where a negative width would turn into a huge unsigned
    // size.
    if (sx0 >= sx1 || sy0 >= sy1) return;
    const std::size_t bytes = static_cast<std::size_t>(sx1 - sx0) * C;
    for (int sy = sy0; sy < sy1; ++sy)
        std::memcpy(target.Row(sy + y) + static_cast<std::size_t>(sx0 + x) * C,
                    source.Row(sy) + static_cast<std::size_t>(sx0) * C, bytes);
}

template void DrawAt<1>(Bitmap8&, const Bitmap8&, int, int);
template void DrawAt<3>(Bitmap24&, const Bitmap24&, int, int);

} // namespace orv::ops
