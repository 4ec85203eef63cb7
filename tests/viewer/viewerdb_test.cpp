// Archive pictures in the viewer and the slideshow window: read through the
// archive's data class, turned by their stored format, shown in the viewer's
// own display mode.
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "testsupport.h"
#include "imaging/imagerecord.h"
#include "imaging/picturecodecs.h"
#include "viewer/ui/fpictureview.h"
#include "viewer/pictureservice.h"
#include "viewer/showimage.h"
#include "viewer/ui/frmvollbild.h"
#include "viewertest.h"

#include <algorithm>

using namespace orv;
using namespace viewertest;

namespace {

class ViewerArchiveTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        App();
        Modules().Images = std::make_unique<Tdataimages>(*Modules().Haupt);
    }
    Tdataimages& Images() { return *Modules().Images; }

    // Stores a 60 x 40 picture whose pixels are (blue, green, red) = (10, 50, 90),
    // or only a reference to its file; or the given picture file.
    int Store(bool reference = false, const QString& file = {}) {
        TImageRecord picture;
        orv_Image& record = picture.Record;
        LoadOrgImage(record, !file.isEmpty() ? file : WritePicture(dir_, reference ? "referenced.bmp" : "stored.bmp", 60, 40, 10));
        BuildVorschau(record);
        BuildThumbnail(record);
        record.Info.Breite = 60;
        record.Info.Hoehe = 40;
        record.RubrikID = 1;
        record.Zeit = QDateTime::currentDateTime();
        const int added = reference ? Images().Store().AddImageLinkToDB(record) : Images().Store().AddImageToDB(record);
        return added == 0 ? record.ID : -1;
    }
    QTemporaryDir dir_;
};

TEST_P(ViewerArchiveTest, StoredTurnIsTakenButNotTheStoredDisplayMode) {
    const int id = Store();
    ASSERT_GT(id, 0);
    Images().Edit().UpdateFormat(1, 1, id); // format 9: turned right, grey
    TImageListe row;
    row.ID = id;
    row.Titel = "Gespeichert";
    QStringList messages;

    TfrmVollbild v;
    v.ShowMessage = [&](int code, const QString& p) { messages << QStringLiteral("%1 %2").arg(code).arg(p); };
    v.SetDatabase(&Images());
    v.setWindowState(Qt::WindowNoState);
    v.resize(800, 658);
    v.show();
    v.SetImages({row}, 0);
    ASSERT_TRUE(WaitFor([&] { return v.LoadedIndex() == 0; }));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(v.Turn(), 1);
    EXPECT_EQ(v.DisplayMode(), 0);
    EXPECT_EQ(v.ViewPicture().Width, 40);
    EXPECT_EQ(v.ViewPicture().Height, 60);
    EXPECT_EQ(v.ViewPicture().Row(5)[5 * 3 + 2], 90); // in colour
    EXPECT_EQ(v.Status2Text(), "Gespeichert");

    // A row whose picture is not in the archive reports its number.
    TImageListe missing;
    missing.ID = id + 1000;
    v.SetImages({missing}, 0);
    ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("4371 %1").arg(id + 1000)});
    // One stored as a reference to a file that is gone names the file.
    TImageListe referenced;
    referenced.ID = Store(true);
    ASSERT_GT(referenced.ID, 0);
    ASSERT_TRUE(QFile::remove(dir_.filePath("referenced.bmp")));
    messages.clear();
    v.SetImages({referenced}, 0);
    ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("4370 %1").arg(dir_.filePath("referenced.bmp"))});

    // The slideshow window reads the same row, turned as stored.
    std::vector<TImageListe> list{row};
    TfPictureView view;
    view.SetDatabase(&Images());
    view.SetSlideOptions({0, 1, 0, 1});
    view.SetPictureList(&list, 0);
    bool shown = false;
    QObject::connect(&view, &TfPictureView::PictureShown, [&](int, bool ok) { shown = ok; });
    view.resize(400, 330);
    view.show();
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(view.Bezeichnung(), "Gespeichert");
    view.close();
}

// A stored JPEG shown fitted is decoded reduced; when the window grows beyond
// what that covers it is decoded again, and the turn the user chose stays
// (it used to fall back to the stored turn).
TEST_P(ViewerArchiveTest, ADecodeForAGrownWindowKeepsTheUsersTurn) {
    Bitmap24 pic;
    pic.SetSize(3200, 2400, 120);
    const QString file = dir_.filePath("big.jpg");
    orvtest::WriteFileBytes(file, EncodePicture(PictureFormat::Jpeg, pic));
    const int id = Store(false, file);
    ASSERT_GT(id, 0);
    TImageListe row;
    row.ID = id;

    TfrmVollbild v;
    v.SetDatabase(&Images());
    v.setWindowState(Qt::WindowNoState);
    v.resize(400, 330);
    v.show();
    v.SetImages({row}, 0);
    ASSERT_TRUE(WaitFor([&] { return v.LoadedIndex() == 0 && !v.Loading(); }));
    const int reduced = v.ViewPicture().Width;
    ASSERT_LT(reduced, 3200);
    EXPECT_EQ(v.Turn(), 0);
    v.SetTurn(1);
    ASSERT_EQ(v.Turn(), 1);
    v.resize(1600, 1258);
    ASSERT_TRUE(WaitFor([&] { return !v.Loading() && std::max(v.ViewPicture().Width, v.ViewPicture().Height) > reduced; }));
    EXPECT_EQ(v.Turn(), 1);
    EXPECT_GT(v.ViewPicture().Height, v.ViewPicture().Width); // still shown turned
}

// The windows hand archive originals to the service's worker: the call that
// asks for a picture returns before it is decoded, so the window's thread
// goes on answering; and of pictures asked for one after the other only the
// last is shown.
TEST_P(ViewerArchiveTest, WindowsDecodeArchivePicturesOffTheirThread) {
    std::vector<TImageListe> list;
    for (int i = 0; i < 4; ++i) {
        TImageListe row;
        row.ID = Store();
        ASSERT_GT(row.ID, 0);
        row.Titel = QStringLiteral("Bild %1").arg(i);
        list.push_back(row);
    }
    TfrmVollbild v;
    QStringList messages;
    v.ShowMessage = [&](int code, const QString& p) { messages << QStringLiteral("%1 %2").arg(code).arg(p); };
    v.SetDatabase(&Images());
    v.setWindowState(Qt::WindowNoState);
    v.resize(800, 658);
    v.show();
    std::vector<int> shown;
    QObject::connect(&v, &TfrmVollbild::PictureShown, [&](int index, bool ok) {
        if (ok) shown.push_back(index);
    });
    v.SetImages(list, 0);
    EXPECT_TRUE(v.Loading());
    EXPECT_EQ(v.LoadedIndex(), -1);
    v.NextImage();
    v.NextImage();
    v.NextImage();
    ASSERT_TRUE(WaitFor([&] { return v.LoadedIndex() == 3; }));
    Spin(100); // answers to the older requests, had they not been dropped
    EXPECT_EQ(shown, std::vector<int>{3});
    EXPECT_EQ(v.Status2Text(), "Bild 3");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    TfPictureView view;
    view.SetDatabase(&Images());
    view.SetSlideOptions({0, 1, 0, 1});
    view.SetPictureList(&list, 0);
    view.resize(400, 330);
    view.show();
    EXPECT_EQ(view.LoadedIndex(), -1);
    ASSERT_TRUE(WaitFor([&] { return view.LoadedIndex() == 0; }));
    view.close();
}

// The service on its own: archive pictures read on the caller's thread,
// decoded on the worker, kept, read ahead, and failures delivered as such.
class PictureServiceTest : public ViewerArchiveTest {
protected:
    struct Delivery {
        quint64 Generation;
        TPictureRef Picture;
    };
    void SetUp() override {
        ViewerArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service_.SetArchive(&Images().Read());
        QObject::connect(&service_, &TPictureService::Loaded,
                         [this](quint64 g, const TPictureRef& p) { got_.push_back({g, p}); });
    }
    // The picture delivered for generation (after waiting for it).
    TPictureRef Await(quint64 generation) {
        auto find = [&] {
            for (const Delivery& d : got_)
                if (d.Generation == generation) return d.Picture;
            return TPictureRef{};
        };
        WaitFor([&] { return find() != nullptr; });
        return find();
    }
    TPictureService service_;
    std::vector<Delivery> got_;
};

TEST_P(PictureServiceTest, DeliversArchivePicturesByGenerationAndKeepsThem) {
    const int id = Store();
    const int other = Store();
    ASSERT_GT(id, 0);
    ASSERT_GT(other, 0);
    Images().Edit().UpdateFormat(1, 0, id); // turned right
    service_.Request(TPictureKey::Archive(id), 1);
    service_.Request(TPictureKey::Archive(other), 2);
    EXPECT_TRUE(got_.empty()); // delivered on this thread's event loop, never within the call
    const TPictureRef last = Await(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Key, TPictureKey::Archive(other));
    // The older request, when it was not replaced, carries its own picture.
    for (const Delivery& d : got_)
        if (d.Generation == 1) EXPECT_EQ(d.Picture->Key, TPictureKey::Archive(id));

    const TPictureRef first = [&] {
        service_.Request(TPictureKey::Archive(id), 3);
        return Await(3);
    }();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->Ok());
    EXPECT_EQ(first->Picture.Width, 60);
    EXPECT_EQ(first->Picture.Row(5)[5 * 3 + 2], 90);
    EXPECT_EQ(TurnOfFormat(first->Format), TTurn::Right);
    // From memory: the same decoded picture, also to a new request.
    EXPECT_EQ(service_.Cached(TPictureKey::Archive(id)), first);
    service_.Request(TPictureKey::Archive(id), 4);
    EXPECT_EQ(Await(4), first);
}

TEST_P(PictureServiceTest, ReadsTheNextArchivePictureAhead) {
    const int next = Store();
    ASSERT_GT(next, 0);
    service_.Prefetch({TPictureKey::Archive(next)});
    ASSERT_TRUE(WaitFor([&] { return service_.Cached(TPictureKey::Archive(next)) != nullptr; }));
    EXPECT_TRUE(got_.empty());
    // Gone from the archive since: shown from what was read ahead, not read again.
    Images().Edit().DeleteImage(next);
    ASSERT_EQ(Images().Read().LoadFormat(next), -1);
    service_.Request(TPictureKey::Archive(next), 1);
    const TPictureRef p = Await(1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Ok());
}

TEST_P(PictureServiceTest, FailuresAreDeliveredAsFailures) {
    const int referenced = Store(true);
    ASSERT_GT(referenced, 0);
    const QString file = dir_.filePath("referenced.bmp");
    ASSERT_TRUE(QFile::remove(file));
    const QString broken = dir_.filePath("broken.bmp");
    orvtest::WriteFileBytes(broken, "BM not a picture");
    struct Case {
        const char* name;
        TPictureKey key;
        bool failure;         // a decoding failure to log
        QString referencedFile;
    } cases[] = {
        {"not in the archive", TPictureKey::Archive(referenced + 1000), false, {}},
        {"referenced file gone", TPictureKey::Archive(referenced), true, file},
        {"file that does not decode", TPictureKey::File(broken), true, {}},
        {"missing file", TPictureKey::File(dir_.filePath("missing.bmp")), true, {}},
    };
    quint64 generation = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Request(c.key, ++generation);
        const TPictureRef p = Await(generation);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->Ok());
        EXPECT_EQ(p->Failure != nullptr, c.failure);
        EXPECT_EQ(p->ReferencedFile, c.referencedFile);
        EXPECT_EQ(service_.Cached(c.key), nullptr); // a failure is not kept
    }
    // Without an archive, archive pictures fail too.
    service_.SetArchive(nullptr);
    service_.Request(TPictureKey::Archive(referenced), ++generation);
    const TPictureRef p = Await(generation);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Ok());
}

ORV_ARCHIVE_TEST_SUITE(ViewerArchiveTest);
ORV_ARCHIVE_TEST_SUITE(PictureServiceTest);

} // namespace
