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
