// Archive pictures in the viewer and the slideshow window: read through the
// archive's data class, turned by their stored format, shown in the viewer's
// own display mode.
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/imagerecord.h"
#include "viewer/ui/fpictureview.h"
#include "viewer/ui/frmvollbild.h"
#include "viewertest.h"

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
    // or only a reference to its file.
    int Store(bool reference = false) {
        TImageRecord picture;
        orv_Image& record = picture.Record;
        LoadOrgImage(record, WritePicture(dir_, reference ? "referenced.bmp" : "stored.bmp", 60, 40, 10));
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
    EXPECT_EQ(messages, QStringList{QStringLiteral("4371 %1").arg(id + 1000)});
    // One stored as a reference to a file that is gone names the file.
    TImageListe referenced;
    referenced.ID = Store(true);
    ASSERT_GT(referenced.ID, 0);
    ASSERT_TRUE(QFile::remove(dir_.filePath("referenced.bmp")));
    messages.clear();
    v.SetImages({referenced}, 0);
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

ORV_ARCHIVE_TEST_SUITE(ViewerArchiveTest);

} // namespace
