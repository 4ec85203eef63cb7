// Picture files decoded ahead on the service's worker and delivered by generation.
#include "imaging/orvdibimage.h"
#include "testsupport.h"
#include "viewer/pictureservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace orv;

namespace {
QString WritePicture(const QTemporaryDir& dir, const QString& name, int w, int h, std::uint8_t value) {
    TOrvDIBImage img;
    img.Picture.SetSize(w, h, value);
    const QString path = dir.filePath(name);
    img.SaveAsBmp(path);
    return path;
}

template <class Pred>
bool WaitFor(Pred pred) {
    QDeadlineTimer deadline(10000);
    while (!pred() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

struct Delivery {
    quint64 generation;
    TPictureRef picture;
};
} // namespace

TEST(PictureService, DeliversRequestsWithTheirGenerationAndKeepsPrefetchedPictures) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    const QString a = WritePicture(dir, "a.bmp", 30, 20, 10);
    const QString b = WritePicture(dir, "b.bmp", 40, 10, 20);
    const QString broken = dir.filePath("broken.bmp");
    orvtest::WriteFileBytes(broken, "BM not a picture");

    TPictureService loader(2);
    std::vector<Delivery> got;
    QObject::connect(&loader, &TPictureService::Loaded,
                     [&](quint64 g, const TPictureRef& p) { got.push_back({g, p}); });

    loader.Request(TPictureKey::File(a), 7);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].generation, 7u);
    ASSERT_TRUE(got[0].picture->Ok());
    EXPECT_EQ(got[0].picture->Picture.Width, 30);
    EXPECT_EQ(got[0].picture->Picture.Row(0)[0], 10);

    // Prefetched pictures land in memory without a delivery.
    loader.Prefetch({TPictureKey::File(b)});
    ASSERT_TRUE(WaitFor([&] { return loader.Cached(TPictureKey::File(b)) != nullptr; }));
    EXPECT_EQ(loader.Cached(TPictureKey::File(b))->Picture.Width, 40);
    EXPECT_EQ(got.size(), 1u);

    // A picture that cannot be decoded comes back with its failure and is not kept.
    loader.Request(TPictureKey::File(broken), 8);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_FALSE(got[1].picture->Ok());
    EXPECT_TRUE(got[1].picture->Failure != nullptr);
    EXPECT_EQ(loader.Cached(TPictureKey::File(broken)), nullptr);
    loader.Request(TPictureKey::File(dir.filePath("missing.bmp")), 9);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 3; }));
    EXPECT_FALSE(got[2].picture->Ok());

    // Only the last `keep` pictures stay.
    const QString c = WritePicture(dir, "c.bmp", 5, 5, 30);
    loader.Prefetch({TPictureKey::File(c)});
    ASSERT_TRUE(WaitFor([&] { return loader.Cached(TPictureKey::File(c)) != nullptr; }));
    EXPECT_EQ(loader.Cached(TPictureKey::File(a)), nullptr);
    EXPECT_NE(loader.Cached(TPictureKey::File(b)), nullptr);
}

TEST(PictureService, ShrinksPicturesForTheFitAreaAhead) {
    QTemporaryDir dir;
    const QString wide = WritePicture(dir, "wide.bmp", 400, 100, 60);
    const QString small = WritePicture(dir, "small.bmp", 8, 6, 60);
    const TPictureRef w = TPictureService::Decode(wide, 100, 50);
    ASSERT_TRUE(w->Ok());
    ASSERT_NE(w->FittedFor(100, 50), nullptr);
    EXPECT_EQ(w->Fitted.Width, 100);
    EXPECT_EQ(w->Fitted.Height, 25);
    EXPECT_EQ(w->Fitted.Row(10)[30], 60);
    EXPECT_EQ(w->FittedFor(101, 50), nullptr); // made for another area
    EXPECT_EQ(TPictureService::Decode(small, 100, 50)->FittedFor(100, 50), nullptr); // shown unscaled
    EXPECT_EQ(TPictureService::Decode(wide)->FittedFor(0, 0), nullptr);
}

// A file changed since it was decoded is decoded again, not shown from memory.
TEST(PictureService, AFileChangedSinceIsDecodedAgain) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    const QString a = WritePicture(dir, "a.bmp", 30, 20, 10);
    TPictureService service;
    std::vector<Delivery> got;
    QObject::connect(&service, &TPictureService::Loaded,
                     [&](quint64 g, const TPictureRef& p) { got.push_back({g, p}); });
    service.Request(TPictureKey::File(a), 1);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    ASSERT_NE(service.Cached(TPictureKey::File(a)), nullptr);

    WritePicture(dir, "a.bmp", 30, 20, 99);
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(a).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(service.Cached(TPictureKey::File(a)), nullptr);
    service.Request(TPictureKey::File(a), 2);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
    ASSERT_TRUE(got[1].picture->Ok());
    EXPECT_EQ(got[1].picture->Picture.Row(0)[0], 99);
}

// Two workers: a request for a picture being read ahead is answered by that
// decode with the request's generation, requests in quick succession end
// with the last one's picture, and memory gives up a picture neither wanted
// ahead nor shown before one that is, however recent.
TEST(PictureService, TwoWorkersAnswerQuickRequestsAndKeepTheWantedPictures) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    std::vector<TPictureKey> keys;
    for (int i = 0; i < 6; ++i)
        keys.push_back(TPictureKey::File(WritePicture(dir, QStringLiteral("p%1.bmp").arg(i), 2000, 1500, std::uint8_t(10 * i))));
    TPictureService service(2, nullptr, false, 2);
    std::vector<Delivery> got;
    QObject::connect(&service, &TPictureService::Loaded,
                     [&](quint64 g, const TPictureRef& p) { got.push_back({g, p}); });

    // Asked for right after naming it ahead: most often it is then being decoded.
    for (int i = 1; i <= 3; ++i) {
        got.clear();
        service.Prefetch({keys[std::size_t(i)]});
        service.Request(keys[std::size_t(i)], quint64(40 + i));
        ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].generation, quint64(40 + i));
        ASSERT_TRUE(got[0].picture->Ok());
        EXPECT_EQ(got[0].picture->Picture.Row(0)[0], 10 * i);
    }

    // Back and forth without waiting: the last request's generation brings the last key's picture.
    got.clear();
    const int order[] = {2, 3, 4, 3, 2, 3, 4, 5, 4};
    quint64 generation = 100;
    for (const int i : order) {
        service.Request(keys[std::size_t(i)], ++generation);
        service.Prefetch({keys[std::size_t(std::min(i + 1, 5))], keys[std::size_t(std::max(i - 1, 0))]});
    }
    // (An older request may be answered after it: the window drops that by its generation.)
    const auto last = [&] {
        return std::find_if(got.begin(), got.end(), [&](const Delivery& d) { return d.generation == generation; });
    };
    ASSERT_TRUE(WaitFor([&] { return last() != got.end(); }));
    EXPECT_EQ(last()->picture->Key, keys[4]);
    EXPECT_EQ(last()->picture->Picture.Row(0)[0], 40);

    // Memory holds two: a new picture pushes out the one not wanted ahead
    // (keys[1]), not the older wanted one (keys[0]).
    service.Prefetch({keys[0]});
    ASSERT_TRUE(WaitFor([&] { return service.Cached(keys[0]) != nullptr; }));
    service.Prefetch({keys[0], keys[1]});
    ASSERT_TRUE(WaitFor([&] { return service.Cached(keys[1]) != nullptr; }));
    service.Prefetch({keys[0], keys[5]});
    ASSERT_TRUE(WaitFor([&] { return service.Cached(keys[5]) != nullptr; }));
    EXPECT_NE(service.Cached(keys[0]), nullptr);
    EXPECT_EQ(service.Cached(keys[1]), nullptr);
    // The picture shown stays as well: after the next step it is the one behind.
    service.Prefetch({keys[2]}, keys[5]);
    ASSERT_TRUE(WaitFor([&] { return service.Cached(keys[2]) != nullptr; }));
    EXPECT_NE(service.Cached(keys[5]), nullptr);
    EXPECT_EQ(service.Cached(keys[0]), nullptr);
}

namespace {
// A JPEG of w x h: a colour gradient crossed by stripes and sharp-edged
// blocks, whose edges show a picture drawn a pixel off. With quarterTurn, an EXIF
// block says the camera was held a quarter turn right (orientation 6).
QString WriteDetailedJpeg(const QTemporaryDir& dir, const QString& name, int w, int h, bool quarterTurn = false) {
    Bitmap24 pic;
    pic.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = pic.Row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const bool stripe = (x / 13) % 2 == 0;
            const bool block = ((x / 64) + (y / 64)) % 2 == 0;
            p[0] = std::uint8_t(255 * x / w);
            p[1] = std::uint8_t(stripe ? 200 : 40);
            p[2] = std::uint8_t(block ? 230 : 255 * y / h);
        }
    }
    QByteArray jpeg = EncodePicture(PictureFormat::Jpeg, pic);
    if (quarterTurn) {
        const char exif[] = "\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0" "\x01\0"
                            "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" "\0\0\0\0";
        jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
    }
    const QString path = dir.filePath(name);
    orvtest::WriteFileBytes(path, jpeg);
    return path;
}

// Mean and largest difference of two rasters of the same size, over every channel.
std::pair<double, int> Difference(const Bitmap24& a, const Bitmap24& b) {
    double sum = 0;
    int most = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width * 3; ++x) {
            const int d = std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
            sum += d;
            most = std::max(most, d);
        }
    return {sum / (double(a.Width) * a.Height * 3), most};
}
} // namespace

// A JPEG shown fitted is decoded by the library at the smallest reduction
// that still covers the area in either orientation, keeps its full size for
// the zoom, and is drawn where and as the full decode would be. Fitted
// pictures stay within a few levels on average of those of the full decode
// (a photograph: 2); single pixels at hard colour edges differ by up to half
// the edge, where the library rounds a reduced size up. (Patterns finer than
// the reduced pixels, stripes of 3 pixels, differ more: the reduction
// averages them before the fitting does.) Other formats are decoded in full.
TEST(PictureService, DecodesJpegsReducedToTheFitAreaAndFitsThemLikeTheFullDecode) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString path;
        int areaW, areaH;
        int decodedW, decodedH, fullW, fullH, fittedW, fittedH;
        double meanAtMost;
        int mostAtMost;
    } cases[] = {
        // 1600 / 4 = 400 still reaches the area's longer side 380; 1/8 would not.
        {"landscape", WriteDetailedJpeg(dir, "wide.jpg", 1600, 1200), 380, 270, 400, 300, 1600, 1200, 360, 270, 4, 64},
        // Taken upright: the size turned, reduced by the same factor.
        {"exif turned", WriteDetailedJpeg(dir, "turned.jpg", 1600, 1200, true), 380, 270, 300, 400, 1200, 1600, 202, 270, 4, 64},
        // The reduction goes only as far as the area's longer side allows, here 1/2.
        {"uneven size", WriteDetailedJpeg(dir, "odd.jpg", 1001, 601), 480, 300, 501, 301, 1001, 601, 480, 288, 6, 128},
        // A real photograph (2048 x 1536): its texture, noise and edges.
        {"camera picture", QStringLiteral(ORV_CORPUS "/camera-jpeg/Reconyx_HC500_Hyperfire.jpg"), 380, 270, 512, 384,
         2048, 1536, 360, 270, 2, 64},
        {"bmp", WritePicture(dir, "pic.bmp", 1600, 1200, 90), 380, 270, 1600, 1200, 1600, 1200, 360, 270, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int longSide = std::max(c.areaW, c.areaH);
        const TPictureRef reduced = TPictureService::Decode(c.path, c.areaW, c.areaH, longSide);
        const TPictureRef full = TPictureService::Decode(c.path, c.areaW, c.areaH);
        ASSERT_TRUE(reduced->Ok());
        ASSERT_TRUE(full->Ok());
        EXPECT_EQ(reduced->Picture.Width, c.decodedW);
        EXPECT_EQ(reduced->Picture.Height, c.decodedH);
        EXPECT_EQ(reduced->FullWidth, c.fullW);
        EXPECT_EQ(reduced->FullHeight, c.fullH);
        EXPECT_EQ(reduced->ReducedFor, c.decodedW < c.fullW ? longSide : 0);
        EXPECT_EQ(full->Picture.Width, c.fullW);
        EXPECT_FALSE(full->Reduced());
        const Bitmap24* a = reduced->FittedFor(c.areaW, c.areaH);
        const Bitmap24* b = full->FittedFor(c.areaW, c.areaH);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->Width, c.fittedW);
        ASSERT_EQ(a->Height, c.fittedH);
        ASSERT_EQ(b->Width, a->Width);
        ASSERT_EQ(b->Height, a->Height);
        const auto [mean, most] = Difference(*a, *b);
        EXPECT_LE(mean, c.meanAtMost);
        EXPECT_LE(most, c.mostAtMost);
    }
}

// With reduce, the service decodes pictures for the fit area; a key asking
// for the full size gets every pixel, and a picture reduced for a smaller
// area is not taken from memory once the area has grown.
TEST(PictureService, ReducesForTheFitAreaUnlessTheFullSizeIsAsked) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    const TPictureKey key = TPictureKey::File(WriteDetailedJpeg(dir, "wide.jpg", 1600, 1200));
    TPictureService service(4, nullptr, false, 2);
    std::vector<Delivery> got;
    QObject::connect(&service, &TPictureService::Loaded,
                     [&](quint64 g, const TPictureRef& p) { got.push_back({g, p}); });
    const auto load = [&](const TPictureKey& k) {
        got.clear();
        service.Request(k, 1);
        EXPECT_TRUE(WaitFor([&] { return !got.empty(); }));
        return got.empty() ? TPictureRef{} : got.back().picture;
    };

    service.SetFitArea(380, 270, true);
    const TPictureRef reduced = load(key);
    ASSERT_TRUE(reduced && reduced->Ok());
    EXPECT_EQ(reduced->Picture.Width, 400);
    EXPECT_EQ(service.Cached(key), reduced);
    EXPECT_EQ(service.Cached(key.AtFullSize()), nullptr);
    const TPictureRef full = load(key.AtFullSize());
    ASSERT_TRUE(full && full->Ok());
    EXPECT_EQ(full->Picture.Width, 1600);
    // Memory holds one decode of a picture: the full one now serves both.
    EXPECT_EQ(service.Cached(key.AtFullSize()), full);
    EXPECT_EQ(service.Cached(key), full);

    // A new reduced decode for a larger area.
    const TPictureKey other = TPictureKey::File(WriteDetailedJpeg(dir, "other.jpg", 1600, 1200));
    ASSERT_EQ(load(other)->Picture.Width, 400);
    service.SetFitArea(760, 540, true);
    EXPECT_EQ(service.Cached(other), nullptr);
    const TPictureRef larger = load(other);
    ASSERT_TRUE(larger && larger->Ok());
    EXPECT_EQ(larger->Picture.Width, 800);
    // Back to the smaller area, the picture reduced for the larger one serves.
    service.SetFitArea(380, 270, true);
    EXPECT_EQ(service.Cached(other), larger);
}

// A routine told of the decoded rows stops the decode by throwing: the
// failure comes back as thrown, after the first band and no other, from a
// file and from stored bytes or a stored reference, reduced or at full size.
TEST(PictureService, ADecodeStopsAtTheBandWhoseRoutineThrows) {
    QTemporaryDir dir;
    const QString path = WriteDetailedJpeg(dir, "p.jpg", 1600, 1200);
    TStoredPicture bytes;
    bytes.Prefix = QStringLiteral("jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bytes.Bytes = file.readAll();
    TStoredPicture link;
    link.LinkPath = path;
    struct Stop {};
    for (const int fit : {0, 500}) {
        SCOPED_TRACE(fit);
        int told = 0;
        const TDecodedRows stop = [&](const Bitmap24&, int, int) {
            ++told;
            throw Stop{};
        };
        const auto stopsOnce = [&](const std::function<void()>& decode) {
            told = 0;
            EXPECT_THROW(decode(), Stop);
            EXPECT_EQ(told, 1);
        };
        stopsOnce([&] { DecodeStoredPicture(bytes, fit, nullptr, &stop); });
        stopsOnce([&] { DecodeStoredPicture(link, fit, nullptr, &stop); });
        told = 0;
        const TPictureRef file = TPictureService::Decode(path, 400, 300, fit, &stop);
        EXPECT_FALSE(file->Ok());
        EXPECT_EQ(told, 1);
        // Told without throwing, the decode runs through to every row.
        int rows = 0;
        const TDecodedRows count = [&](const Bitmap24&, int, int n) { rows += n; };
        const TPictureRef whole = TPictureService::Decode(path, 0, 0, fit, &count);
        ASSERT_TRUE(whole->Ok());
        EXPECT_EQ(rows, whole->Picture.Height);
    }
}

// A list ahead that leaves out a picture being decoded stops that decode.
// Whenever the stop comes, nothing stopped is delivered or kept: a request
// for the picture, after the stop or right on it, gets it decoded whole, and
// a request for another after a stopped request gets its own.
TEST(PictureService, ADecodeStoppedForANewListIsNeverDeliveredAndARequestGetsItWhole) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir dir;
    const TPictureKey big = TPictureKey::File(WriteDetailedJpeg(dir, "big.jpg", 3200, 2400));
    const TPictureKey small = TPictureKey::File(WritePicture(dir, "small.bmp", 8, 6, 50));
    const auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    enum Order { AskedAfterTheStop, AskedRightOnTheStop, AnotherAskedAfterAStoppedRequest };
    for (const Order order : {AskedAfterTheStop, AskedRightOnTheStop, AnotherAskedAfterAStoppedRequest})
        for (const int delay : {0, 5, 20, 40}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", delay " << delay);
            TPictureService service(4, nullptr, false, 1);
            std::vector<Delivery> got;
            QObject::connect(&service, &TPictureService::Loaded,
                             [&](quint64 g, const TPictureRef& p) { got.push_back({g, p}); });
            if (order == AnotherAskedAfterAStoppedRequest) service.Request(big, 1);
            else service.Prefetch({big});
            sleep(delay);
            service.Prefetch({small}, small); // moved on: big is wanted no more
            if (order == AskedAfterTheStop) sleep(15);
            const TPictureKey asked = order == AnotherAskedAfterAStoppedRequest ? small : big;
            service.Request(asked, 2);
            ASSERT_TRUE(WaitFor([&] { return !got.empty() && got.back().generation == 2; }));
            for (const Delivery& d : got) {
                ASSERT_TRUE(d.picture && d.picture->Ok());
                EXPECT_EQ(d.picture->Picture.Width, d.picture->Key == big ? 3200 : 8);
            }
            EXPECT_EQ(got.back().picture->Key, asked);
            EXPECT_EQ(service.Cached(asked), got.back().picture);
        }
}
