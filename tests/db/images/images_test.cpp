// Picture records: storing with all rows in one transaction, the stored
// prefixes and path-only rows, loading back, property changes, favourites and
// deleting with the date-tree clean-up.
#include "app/filenames.h"
#include "app/options.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "processing/texture.h"

#include <QDir>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

// The tables that storing a picture can touch. Counts compares all of them before and after a
// failed store, and the delete test expects them empty except for the look-up tables.
const char* const kTables[] = {"BILDER", "IMAGES", "BILDINFO", "AUTOR", "HERSTELLER", "KAMERA",
                               "ZEITEN", "TEXTUR", "ZTREE", "KOMMENTARE", "FAVORIT"};

// A picture with some texture: diagonal stripes in three colours.
orv::Bitmap24 Pattern(int w, int h, int seed = 0) {
    // The picture depends only on its size and seed, so tests can build it again and compare
    // pixels instead of keeping a copy.
    orv::Bitmap24 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            // Sums are cut to one byte. For x = 1, y = 0 and seed 0 the three bytes are 7, 2 and
            // 0; from x = 8 on, the third changes to 200, because it follows squares of 8 by 8
            // pixels.
            px[0] = static_cast<std::uint8_t>((x * 7 + y * 3 + seed) & 0xff);
            px[1] = static_cast<std::uint8_t>(((x + y * 5) * 2) & 0xff);
            px[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 200 + seed);
        }
    return p;
}

// A record as the main window builds it before storing.
struct Picture : orv::TImageRecord {
    // An empty record, used as the target when a stored picture is loaded back.
    Picture() = default;
    Picture(const QString& path, QDateTime zeit, int rubrik = 1) {
        // The order counts: the original is loaded first, the preview and the thumbnail are built
        // from it, and the sizes below are read from it. A file that cannot be decoded still gives
        // a record, which the texture test uses.
        orv::LoadOrgImage(Record, path);
        orv::BuildVorschau(Record);
        orv::BuildThumbnail(Record);
        Record.Info.Breite = static_cast<std::uint16_t>(Original.Width());
        Record.Info.Hoehe = static_cast<std::uint16_t>(Original.Height());
        Record.Info.Titel = QStringLiteral("Titel");
        Record.Info.Autor = QStringLiteral("Autor A");
        Record.Info.Kamera = QStringLiteral("K1");
        Record.Info.Hersteller = QStringLiteral("H1");
        Record.RubrikID = rubrik;
        Record.Zeit = zeit;
    }
};

// Adds the picture module to the archive fixture, together with helpers that write picture files
// and look into the tables past the module's own reading methods.
class ImagesTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the module would be built although the archive may not be open.
        if (IsSkipped() || HasFatalFailure()) return;
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    }
    // Fetched anew on each call, so it must not be used once the data modules are released, as the
    // orvctl tests do.
    orv::Tdataimages& Images() { return *orv::Modules().Images; }

    // Writes into the archive's home folder and lets the extension choose the encoder; an
    // extension other than PNG, TIFF or BMP gets a JPEG. Only PNG, TIFF and BMP bring the pixels
    // back unchanged.
    QString WritePicture(const QString& name, const orv::Bitmap24& pic) {
        const QString path = Archive().Home().File(name);
        const orv::PictureFormat f = orv::PictureFormatFromPath(path);
        QByteArray bytes = f == orv::PictureFormat::Png    ? orv::EncodePng(pic, 6)
                           : f == orv::PictureFormat::Tiff ? orv::EncodeTiff(pic)
                           : f == orv::PictureFormat::Bmp  ? orv::EncodeBmp(pic)
                                                           : orv::EncodeJpeg(pic, 90);
        orvtest::WriteFileBytes(path, bytes);
        return path;
    }
    // Gives 0 when the picture was stored and -1 when it was not. With link the database keeps the
    // path of the file instead of its bytes.
    int Add(Picture& p, bool link = false) {
        return link ? Images().Store().AddImageLinkToDB(p.Record) : Images().Store().AddImageToDB(p.Record);
    }
    // The first column of the first row of a query with one integer parameter.
    QVariant Scalar(const QString& sql, int param) {
        // Has its own transaction and therefore sees only committed rows. No row gives an invalid
        // QVariant and a NULL gives the text "<null>". Both turn into 0 with toInt, so a test for
        // NULL must compare the text.
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, sql);
        // Statements without a parameter are allowed; Count passes 0, which is then ignored.
        if (q.ParamCount() > 0) q.Bind(1, param);
        q.Execute();
        if (!q.Next()) return {};
        const QString col = q.ColumnName(0);
        if (q.IsNull(col)) return QVariant(QStringLiteral("<null>"));
        return QVariant(q.Text(col));
    }
    int Count(const char* table) {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), 0).toInt();
    }
    // One number per table, so a single map comparison shows whether a step left a row in any of
    // them.
    std::map<std::string, int> Counts() {
        std::map<std::string, int> m;
        for (const char* t : kTables) m[t] = Count(t);
        return m;
    }
    // Reads the raw column with its prefix, without the module's decoding. A missing row and an
    // empty blob both give an empty array.
    QByteArray Bild(int imageId) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT BILD FROM IMAGES WHERE ID = ?");
        q.Bind(1, imageId).Execute();
        return q.Next() ? q.Bytes("BILD") : QByteArray();
    }
    // Runs body inside the started write transaction tr and commits.
    template <class F>
    void InInsert(orv::fb::Transaction& tr, F&& body) {
        // The module's methods work in the transaction handed in and do not start it, so they must
        // be called inside body. If body throws, the commit is skipped and the scope rolls back.
        WriteScope ws(tr);
        body();
        ws.Commit();
    }
    // Noon unless told otherwise, for tests in which only the day matters.
    QDateTime Day(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }
};

} // namespace

TEST_P(ImagesTest, SizeDecidesSeparatePreviewAndThumbnail) {
    // The diagonal decides: 640x480 gives 800 and needs no smaller preview, 120x90 gives 150 and
    // needs no thumbnail either, 1200x900 gives 1500 and needs both. That makes 2, 1 and 3 rows in
    // IMAGES.
    const struct {
        int w, h;
        bool preview, thumb;
        int imageRows;
    } cases[] = {
        {640, 480, false, true, 2},  // diagonal exactly 800: the original is its own preview
        {120, 90, false, false, 1},  // diagonal 150: one stored picture serves all three roles
        {1200, 900, true, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Picture p(WritePicture(QStringLiteral("p%1.jpg").arg(c.w), Pattern(c.w, c.h)), Day(2004, 7, 23));
        ASSERT_EQ(Add(p), 0);
        ASSERT_GT(p.Record.ID, 0);
        // An exact count works because every pass deletes its picture at the end.
        EXPECT_EQ(Count("IMAGES"), c.imageRows);

        Picture back;
        ASSERT_EQ(Images().Read().LoadImageRecord(back.Record, p.Record.ID), 0);
        EXPECT_EQ(back.Record.ID, p.Record.ID);
        // The three states hold IDs of IMAGES rows. Equal IDs mean that the preview or the
        // thumbnail shares the row of the original; different ones mean a row of its own.
        EXPECT_EQ(back.Record.VorschauState != back.Record.OrgState, c.preview);
        EXPECT_EQ(back.Record.ThumbState != back.Record.OrgState, c.thumb);
        EXPECT_EQ(back.Record.Info.Breite, c.w);
        EXPECT_EQ(back.Record.Info.Autor, "Autor A");
        // The preview container is filled from HIMAGEID.
        EXPECT_EQ(back.Vorschau.Width(), c.preview ? 565 : c.w);
        if (c.thumb) {
            EXPECT_TRUE(Bild(back.Record.ThumbState).startsWith("jpg|"));
            orv::TOrvDIBImage thumb;
            ASSERT_EQ(Images().Read().LoadPicture(thumb, Images().Read().LoadThumbImageID(p.Record.ID)), 0);
            // The same width for both larger pictures, since they have the same 4:3 shape.
            EXPECT_EQ(thumb.Width(), 141);
        }
        EXPECT_EQ(Images().Read().LoadOrgImageID(p.Record.ID), back.Record.OrgState);

        // Deleting must clear the shared case too, where one IMAGES row stands in for three roles,
        // and the case with three separate rows. The date nodes go as well, because no other
        // picture uses them.
        Images().Edit().DeleteImage(p.Record.ID);
        for (const char* t : kTables)
            if (std::string(t) != "AUTOR" && std::string(t) != "HERSTELLER" && std::string(t) != "KAMERA") {
                EXPECT_EQ(Count(t), 0) << t;
            }
    }
    // Look-up rows stay and are shared by every picture.
    EXPECT_EQ(Count("AUTOR"), 1);
    EXPECT_EQ(Count("KAMERA"), 1);
}

TEST_P(ImagesTest, StoredPrefixRoundTrip) {
    const orv::Bitmap24 pic = Pattern(40, 30);
    // The prefix is the extension in lower case, cut to three letters, and a bar: "a.jpeg" gives
    // "jpe|" and "scan.tiff" gives "tif|". Pixels are compared only where lossless is set; for the
    // others the size has to do.
    const struct {
        const char* file;
        const char* prefix;
        bool lossless;
        const char* fixture = nullptr; // a file of tests/data/pictures instead of the pattern
        int width = 40, height = 30;
    } cases[] = {
        {"a.jpeg", "jpe|", false}, {"b.JPG", "jpg|", false}, {"scan.tiff", "tif|", true},
        {"c.png", "png|", true},   {"d.bmp", "bmp|", true},
        {"e.ico", "ico|", false, "three_sizes.ico", 48, 48}, {"f.pdd", "pdd|", false, "rgb8.psd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QString path;
        if (c.fixture) {
            QFile fixture(QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(c.fixture));
            ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
            path = Archive().Home().File(QLatin1String(c.file));
            // The fixture's bytes are copied under the name of the case, so a .psd file is stored
            // here as .pdd and gets the prefix of the new name.
            orvtest::WriteFileBytes(path, fixture.readAll());
        } else {
            path = WritePicture(c.file, pic);
        }
        int id = -1;
        // AddOrgImage stores just the IMAGES row and relies on the transaction started by
        // InInsert. The ID is captured by reference because InInsert returns nothing.
        InInsert(Images().Store().TInsert(), [&] { id = Images().Store().AddOrgImage(path); });
        ASSERT_GT(id, 0);
        const QByteArray bild = Bild(id);
        EXPECT_TRUE(bild.startsWith(c.prefix)) << bild.left(8).toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The prefix is four bytes long, three letters and the bar; what follows must be the file
        // itself, not a picture encoded again.
        EXPECT_EQ(bild.mid(4), f.readAll()); // the file's bytes unchanged behind the prefix

        orv::TOrvDIBImage back;
        ASSERT_EQ(Images().Read().LoadPicture(back, id), 0);
        EXPECT_EQ(back.Width(), c.width);
        EXPECT_EQ(back.Height(), c.height);
        if (c.lossless) {
            EXPECT_EQ(back.Picture, pic);
        }
    }
}

// Loading must report -1 and leave the container as it was, whether the prefix is unknown, the
// bytes are damaged or the row does not exist.
TEST_P(ImagesTest, UnloadableStoredPictureLeavesContainerAlone) {
    const orv::Bitmap24 before = Pattern(8, 8);
    const QByteArray rows[] = {
        QByteArray("xyz|") + orv::EncodeJpeg(Pattern(10, 10), 80), // no decoder for the prefix
        QByteArray("jpg|this is no jpeg stream"),                    // decoder rejects the bytes
        QByteArray("emf|") + orv::EncodeBmp(Pattern(10, 10)),        // no metafile behind the prefix
    };
    for (const QByteArray& bild : rows) {
        SCOPED_TRACE(bild.left(4).toStdString());
        int id = 0;
        {
            Transaction tr(Db());
            WriteScope ws(tr);
            // Inserted directly because the module's own storing takes the prefix from the file
            // name. ART 0 marks a row whose BILD holds a picture, in contrast to the path rows
            // with ART 1.
            Query q(tr, "INSERT INTO IMAGES (BILD, ART) VALUES (?, 0) RETURNING ID");
            id = q.BindBytes(1, bild).ExecuteReturningId();
            ws.Commit();
        }
        orv::TOrvDIBImage c;
        // Filled beforehand, so that a container emptied by the failed load would be noticed.
        c.AssignGraphic(before);
        EXPECT_EQ(Images().Read().LoadPicture(c, id), -1);
        EXPECT_EQ(c.Picture, before);
    }
    orv::TOrvDIBImage c;
    EXPECT_EQ(Images().Read().LoadPicture(c, 9999), -1); // no such row
    // The decoding step on its own answers with no value instead of an error code.
    EXPECT_FALSE(Images().Read().GraphicFromStream(QByteArray("abc"), QStringLiteral("psd")).has_value());
}

// A path of up to 254 characters goes into PFAD, a longer one into BILD as UTF-8. Either way
// loading has to find the file through the row.
TEST_P(ImagesTest, PathOnlyRowsByLength) {
    const orv::Bitmap24 pic = Pattern(30, 20);
    // A folder deep enough to give a path of exactly the wanted length.
    auto pathOfLength = [&](int length) {
        QString dir = Archive().Home().Path() + QStringLiteral("d");
        // The length left for the folder name after the home folder, the "d" and the 6 characters
        // of "/p.png". It has to be positive, so the wanted length must exceed that of the home
        // path.
        const int rest = length - int(dir.size()) - int(QStringLiteral("/p.png").size());
        EXPECT_GT(rest, 0);
        QString tail(rest, QLatin1Char('x'));
        // A slash at positions 100, 201, 302 and so on leaves parts of 100 characters, and 101 for
        // the first because of the "d" before it. A file system usually takes no longer name than
        // 255 bytes.
        for (int i = 100; i < tail.size(); i += 101) tail[i] = QLatin1Char('/'); // components under 255 bytes
        dir += tail;
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/p.png");
        orvtest::WriteFileBytes(path, orv::EncodePng(pic, 6));
        EXPECT_EQ(path.size(), length);
        return path;
    };
    // Length 0 stands for an ordinary short path; 254 and 255 are the two sides of the limit.
    const struct {
        int length;
        bool inPfad;
    } cases[] = {{0, true}, {254, true}, {255, false}, {600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QString path = c.length == 0 ? WritePicture(QStringLiteral("short.png"), pic) : pathOfLength(c.length);
        Picture p(path, Day(2010, 1, 2));
        ASSERT_EQ(Add(p, /*link=*/true), 0);
        const int o = Images().Read().LoadOrgImageID(p.Record.ID);
        EXPECT_EQ(Scalar("SELECT ART FROM IMAGES WHERE ID = ?", o).toInt(), 1);
        const QString pfad = Scalar("SELECT PFAD FROM IMAGES WHERE ID = ?", o).toString();
        // Scalar would give "<null>" for a NULL, so this also states that PFAD holds an empty
        // text, not NULL, when the path lies in BILD.
        EXPECT_EQ(pfad, c.inPfad ? path : QString());
        EXPECT_EQ(QString::fromUtf8(Bild(o)), c.inPfad ? QString() : path);
        orv::TOrvDIBImage back;
        ASSERT_EQ(Images().Read().LoadPicture(back, o), 0);
        EXPECT_EQ(back.Picture, pic);
        // The file gone: the row stays, loading reports the failure.
        QFile::remove(path);
        orv::TOrvDIBImage gone;
        EXPECT_EQ(Images().Read().LoadPicture(gone, o), -1);
        EXPECT_TRUE(gone.Picture.Empty());
    }
}

// Spoils a complete record in a different way per case. The store must fail as a whole: no row in
// any table, no ID in the record and no transaction left open.
TEST_P(ImagesTest, FailedStepLeavesNothingBehind) {
    const QString good = WritePicture(QStringLiteral("good.jpg"), Pattern(1000, 700));
    // One picture is stored beforehand, so the archive is not empty and the comparison would also
    // notice rows lost from it.
    Picture first(good, Day(2004, 7, 23));
    ASSERT_EQ(Add(first), 0);

    const struct {
        const char* name;
        // Runs after the record was built, so the fault meets the store and not the building of
        // preview and thumbnail. For the time, noon of 7 February 2036 is 2147580000 units of two
        // seconds, above the 32-bit limit of 2147483647.
        std::function<void(Picture&)> spoil;
    } cases[] = {
        {"missing file", [&](Picture& p) { p.Record.Pfad = Archive().Home().File("nicht-da.jpg"); }},
        {"preview marked made but empty", [](Picture& p) { p.Vorschau.Clear(); }},
        {"thumbnail container missing", [](Picture& p) { p.Record.Thumb = nullptr; }},
        {"no capture time", [](Picture& p) { p.Record.Zeit = QDateTime(); }},
        {"capture time beyond 32 bits", [&](Picture& p) { p.Record.Zeit = Day(2036, 2, 7); }},
        {"title too long for its column", [](Picture& p) { p.Record.Info.Titel = QString(5000, 'T'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(good, Day(2011, 3, 17));
        p.Record.Info.Autor = QStringLiteral("Neuer Autor"); // would add look-up rows
        p.Record.Info.Kamera = QStringLiteral("Neue Kamera");
        c.spoil(p);
        // Taken after the record is built and before the store, so any difference comes from Add
        // alone.
        const auto before = Counts();
        EXPECT_EQ(Add(p), -1);
        EXPECT_EQ(p.Record.ID, -1);
        EXPECT_EQ(Counts(), before);
        // A transaction left active would make the next store on the same module fail at its
        // start.
        EXPECT_FALSE(Images().Store().TInsert().Active());
    }
    // -1 is the failure value of the single steps, so no picture row may hold it as a reference.
    // Columns that are NULL do not match the IN and are not counted.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BILDER WHERE -1 IN (OIMAGEID, HIMAGEID, TIMAGEID, BILDINFOID, "
                     "TIMEID, JAHRID, MONATID, TAGID, TEXTURID)", 0).toInt(), 0);
    // The module still stores afterwards.
    Picture again(good, Day(2011, 3, 17));
    EXPECT_EQ(Add(again), 0);
    // The picture stored first and the one stored now; none of the spoiled ones.
    EXPECT_EQ(Count("BILDER"), 2);
}

TEST_P(ImagesTest, TextureStoredOrNullWhenThereIsNone) {
    // A picture with pixel pairs: the stored vector is the computed one.
    Picture p(WritePicture(QStringLiteral("t.png"), Pattern(64, 48, 9)), Day(2004, 7, 23));
    ASSERT_EQ(Add(p), 0);
    orv::TTextureVector v{};
    ASSERT_EQ(Images().Read().ReadTextureVector(p.Record.ID, v), 0);
    EXPECT_EQ(v, orv::ComputeTextureVector(p.Original.Picture));

    // Not decodable, or one pixel wide: stored with TEXTURID null, and the
    // vector reads as untouched.
    const QString garbage = Archive().Home().File("kaputt.jpg");
    // Begins with the two start bytes of a JPEG, but no image follows. The length is given
    // explicitly: 2 bytes and 10 characters.
    orvtest::WriteFileBytes(garbage, QByteArray("\xff\xd8 kein Bild", 12));
    const QString narrow = WritePicture(QStringLiteral("schmal.png"), Pattern(1, 50));
    for (const QString& path : {garbage, narrow}) {
        SCOPED_TRACE(path.toStdString());
        // Neither the garbage nor the narrow picture is refused at this level; the store succeeds
        // and leaves the texture out.
        Picture q(path, Day(2004, 7, 24));
        const int texturen = Count("TEXTUR");
        ASSERT_EQ(Add(q), 0);
        EXPECT_EQ(Count("TEXTUR"), texturen);
        EXPECT_EQ(Scalar("SELECT TEXTURID FROM BILDER WHERE ID = ?", q.Record.ID).toString(), "<null>");
        orv::TTextureVector w;
        // Filled with 7 to show that reading writes nothing. A picture without a texture is no
        // failure, so the result is 0 all the same.
        w.fill(7);
        EXPECT_EQ(Images().Read().ReadTextureVector(q.Record.ID, w), 0);
        EXPECT_EQ(w[0], 7);
        Images().Edit().DeleteImage(q.Record.ID);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BILDER WHERE ID = ?", q.Record.ID).toInt(), 0);
    }
}

TEST_P(ImagesTest, DateNodesMadeSharedAndRemovedWhenEmpty) {
    const QString file = WritePicture(QStringLiteral("d.jpg"), Pattern(50, 40));
    // Two pictures on the same day at different hours and one on another day of the same month:
    // one year, one month and two days, together four nodes.
    Picture a(file, Day(2004, 7, 23, 8)), b(file, Day(2004, 7, 23, 20)), c(file, Day(2004, 7, 9));
    for (Picture* p : {&a, &b, &c}) ASSERT_EQ(Add(*p), 0);

    // Gives the node's ID and its parent's ID, or -1 for both when there is no such node.
    auto node = [&](const char* name) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT ID, PARENDID FROM ZTREE WHERE NAME = ?");
        q.Bind(1, name).Execute();
        return q.Next() ? std::pair(q.Int("ID"), q.Int("PARENDID")) : std::pair(-1, -1);
    };
    const auto year = node("2004"), month = node("07.2004"), day = node("23.07.2004"), other = node("09.07.2004");
    // The tree hangs together through PARENDID: a year has parent 0, a month its year and a day
    // its month.
    EXPECT_EQ(year.second, 0);
    EXPECT_EQ(month.second, year.first);
    EXPECT_EQ(day.second, month.first);
    EXPECT_EQ(other.second, month.first);
    EXPECT_EQ(Count("ZTREE"), 4);
    EXPECT_EQ(Scalar("SELECT TAGID FROM BILDER WHERE ID = ?", b.Record.ID).toInt(), day.first);
    // 23.07.2004 08:00 in 2-second units from 30.12.1899.
    EXPECT_EQ(Scalar("SELECT ZEIT FROM ZEITEN JOIN BILDER ON BILDER.TIMEID = ZEITEN.ID WHERE BILDER.ID = ?",
                     a.Record.ID).toLongLong(),
              38191LL * 43200 + 8 * 1800);

    Images().Edit().DeleteImage(a.Record.ID); // one of two pictures of the day
    EXPECT_EQ(Count("ZTREE"), 4);
    Images().Edit().DeleteImage(b.Record.ID); // the last of the day; the month has another day
    EXPECT_EQ(node("23.07.2004").first, -1);
    EXPECT_EQ(node("07.2004").first, month.first);
    // The last picture takes its day, the month and the year along, since each of them is empty
    // once the one below it is gone.
    Images().Edit().DeleteImage(c.Record.ID);
    EXPECT_EQ(Count("ZTREE"), 0);
    Images().Edit().DeleteImage(c.Record.ID); // a missing picture is no failure
    EXPECT_EQ(Count("BILDER"), 0);
}

// An archive in which earlier writers made the year twice (before the
// archive had the key that forbids it), the month only under the newer copy:
// a new picture's month lies under its own year and its day under its own
// month.
TEST_P(ImagesTest, DateNodesFoundUnderTheirParent) {
    int older = 0, newer = 0;
    {
        Transaction tr(Db());
        // Firebird carries out a structure change at the commit, so the index has to be dropped in
        // a transaction of its own before the second "2004" can be inserted under the same parent.
        WriteScope drop(tr);
        orv::fb::ExecuteSql(tr, "DROP INDEX UX_ZTREE");
        drop.Commit();
        WriteScope ws(tr);
        const auto node = [&](const char* name, int parent) {
            Query q(tr, "INSERT INTO ZTREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID");
            return q.Bind(1, name).Bind(2, parent).ExecuteReturningId();
        };
        older = node("2004", 0);
        newer = node("2004", 0);
        // The inner call runs first and makes the month under the newer year; the day then goes
        // under that month. The older year has no children.
        node("23.07.2004", node("07.2004", newer));
        ws.Commit();
    }
    const QString file = WritePicture(QStringLiteral("d.jpg"), Pattern(50, 40));
    Picture p(file, Day(2004, 7, 23));
    ASSERT_EQ(Add(p), 0);
    EXPECT_EQ(Scalar("SELECT JAHRID FROM BILDER WHERE ID = ?", p.Record.ID).toInt(), older) << "the oldest copy";
    // Counts the picture only if its month lies under its own year and its day under its own
    // month. Looking nodes up by name alone would have found the month under the newer year.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BILDER B JOIN ZTREE M ON M.ID = B.MONATID JOIN ZTREE T ON "
                     "T.ID = B.TAGID WHERE B.ID = ? AND M.PARENDID = B.JAHRID AND T.PARENDID = B.MONATID",
                     p.Record.ID)
                  .toInt(),
              1);
    // The four nodes made above, plus a new month and a new day under the older year.
    EXPECT_EQ(Count("ZTREE"), 6);
}

// An archive of an earlier version (no SPERREN, no unique keys) that already
// holds a photographer twice gets the table and every key but that one's
// when it is opened, and stores as before, taking the oldest of the two.
TEST_P(ImagesTest, ArchiveOfAnEarlierVersionIsUpdatedWhenOpened) {
    int oldest = 0;
    {
        Transaction tr(Db());
        WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, "DROP TABLE SPERREN");
        for (const char* ix : {"UX_ZTREE", "UX_AUTOR", "UX_HERSTELLER", "UX_KAMERA"})
            orv::fb::ExecuteSql(tr, QStringLiteral("DROP INDEX %1").arg(QLatin1String(ix)));
        ws.Commit();
        // A second transaction, because the duplicate name can be inserted only after the dropped
        // unique index is really gone.
        WriteScope again(tr);
        for (int k = 0; k < 2; ++k) {
            Query q(tr, "INSERT INTO AUTOR (AUTHOR) VALUES ('Doppelt') RETURNING ID");
            const int id = q.ExecuteReturningId();
            // Remembers the row inserted first; both pictures must refer to it later.
            if (k == 0) oldest = id;
        }
        again.Commit();
    }
    // The update is done by opening, so the connection is closed and opened again. The picture
    // module built in SetUp goes on working with it.
    orv::Modules().Haupt->Close();
    orv::Modules().Haupt->Open();
    const auto has = [&](const char* sql, const char* name) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, sql);
        q.Bind(1, name).Execute();
        return q.Next();
    };
    EXPECT_TRUE(has("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", "SPERREN"));
    for (const char* ix : {"UX_ZTREE", "UX_HERSTELLER", "UX_KAMERA"})
        EXPECT_TRUE(has("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", ix)) << ix;
    // A unique index cannot be made over a column that holds the same name twice. That must
    // neither stop the opening nor keep the other keys from being made.
    EXPECT_FALSE(has("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", "UX_AUTOR"));

    const QString file = WritePicture(QStringLiteral("d.jpg"), Pattern(50, 40));
    Picture a(file, Day(2004, 7, 23)), b(file, Day(2004, 7, 23));
    for (Picture* p : {&a, &b}) {
        p->Record.Info.Autor = QStringLiteral("Doppelt");
        ASSERT_EQ(Add(*p), 0);
    }
    // Both pictures share one year, one month and one day. The authors stay at two, because the
    // known name is reused instead of being added a third time.
    EXPECT_EQ(Count("ZTREE"), 3);
    EXPECT_EQ(Count("AUTOR"), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BILDINFO WHERE AUTHORID = ?", oldest).toInt(), 2);
}

TEST_P(ImagesTest, CaptureTimeInTwoSecondUnits) {
    const QString file = WritePicture(QStringLiteral("z.jpg"), Pattern(20, 20));
    // Odd seconds are rounded down, so 00:00:01 gives the value of 00:00:00. 1577923200 is day
    // 36526 times 43200. The last case gives 2147472000, just below 2147483647; one day more would
    // be 2147515200.
    const struct {
        QDateTime zeit;
        long long zeitValue;
    } cases[] = {
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), 1577923200LL},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)), 1577923200LL},
        {QDateTime(QDate(2036, 2, 5), QTime(0, 0, 0)), 49710LL * 43200}, // the last day that fits 32 bits
    };
    for (const auto& c : cases) {
        int id = -1;
        InInsert(Images().Store().TInsert(), [&] { id = Images().Store().AddTimeStamp(c.zeit); });
        EXPECT_EQ(Scalar("SELECT ZEIT FROM ZEITEN WHERE ID = ?", id).toLongLong(), c.zeitValue);
    }
}

// The changing methods start no transaction themselves. The caller groups several of them and
// decides whether they are kept.
TEST_P(ImagesTest, PropertyChangesInTheCallersTransaction) {
    Picture p(WritePicture(QStringLiteral("u.jpg"), Pattern(30, 30)), Day(2004, 7, 23));
    ASSERT_EQ(Add(p), 0);
    const int id = p.Record.ID;

    InInsert(Images().Edit().TInsert(), [&] {
        // The results differ by method: title and comment give 0 for success, quality and status
        // 1, and the author 1 for a newly added name. -1 means a missing picture for the title but
        // a known name for the author, which is still set.
        EXPECT_EQ(Images().Edit().UpdateTitel(QStringLiteral("Neuer Titel"), id), 0);
        EXPECT_EQ(Images().Edit().UpdateQualitaet(2, id), 1);
        EXPECT_EQ(Images().Edit().UpdateStatus(false, id), 1); // not "unbearbeitet": edited
        EXPECT_EQ(Images().Edit().UpdateAutor(QStringLiteral("Zweiter Autor"), id), 1);
        EXPECT_EQ(Images().Edit().UpdateAutor(QStringLiteral("Autor A"), id), -1); // existing name
        EXPECT_EQ(Images().Edit().UpdateKommentar(QStringLiteral("erster"), id), 0);
        EXPECT_EQ(Images().Edit().UpdateKommentar(QStringLiteral("zweiter"), id), 0);
        EXPECT_EQ(Images().Edit().UpdateTitel(QStringLiteral("x"), id + 100), -1); // no such picture
        EXPECT_EQ(Images().Edit().UpdateKommentar(QStringLiteral("x"), id + 100), -1);
        // A failure is told apart from a known name, and adds no name.
        EXPECT_EQ(Images().Edit().UpdateAutor(QStringLiteral("Niemand"), id + 100), orv::TdataImageEdit::kAutorFehler);
    });
    // "Autor A" and "Zweiter Autor"; the failed call with "Niemand" added nothing. The second
    // comment replaced the first, which leaves one row.
    EXPECT_EQ(Count("AUTOR"), 2);
    EXPECT_EQ(Count("KOMMENTARE"), 1);

    orv::tinfos info;
    Images().Read().LoadImageDetails(id, info);
    EXPECT_EQ(info.Titel, "Neuer Titel");
    EXPECT_EQ(info.Qualitaet, 2);
    EXPECT_EQ(info.Status, 1);
    // The last successful change wins, although the call returned -1 for the known name.
    EXPECT_EQ(info.Autor, "Autor A");
    EXPECT_EQ(info.Kommentar, "zweiter");
    EXPECT_EQ(info.Kamera, "K1");

    // A rolled-back group changes nothing; a change without a started
    // transaction fails and changes nothing.
    {
        // Left without Commit, so the title is discarded although the call itself reported
        // success.
        WriteScope ws(Images().Edit().TInsert());
        EXPECT_EQ(Images().Edit().UpdateTitel(QStringLiteral("verworfen"), id), 0);
    }
    EXPECT_EQ(Images().Edit().UpdateTitel(QStringLiteral("ohne Transaktion"), id), -1);
    Images().Read().LoadImageDetails(id, info);
    EXPECT_EQ(info.Titel, "Neuer Titel");

    EXPECT_EQ(Images().Read().LoadFormat(id), 0); // null reads 0
    // Unlike UpdateTitel, this works without a transaction started by the caller, and the change
    // can be read back at once. Reading the format of a missing picture gives -1, so it cannot be
    // confused with the 0 for null.
    Images().Edit().UpdateFormat(1, 2, id);
    EXPECT_EQ(Images().Read().LoadFormat(id), 10);
    EXPECT_EQ(Images().Read().LoadFormat(id + 100), -1);

    // The comment belongs to the picture and goes with it. The names in AUTOR are shared and stay,
    // even the one that no picture uses any more.
    Images().Edit().DeleteImage(id);
    EXPECT_EQ(Count("KOMMENTARE"), 0);
    EXPECT_EQ(Count("AUTOR"), 2);
}

// A favourite is a row of its own. Adding it twice must not make a second row, and removing the
// favourite or the picture must take it away.
TEST_P(ImagesTest, Favourites) {
    const QString file = WritePicture(QStringLiteral("f.jpg"), Pattern(30, 30));
    Picture a(file, Day(2004, 7, 23)), b(file, Day(2004, 7, 23));
    ASSERT_EQ(Add(a), 0);
    ASSERT_EQ(Add(b), 0);
    InInsert(Images().Edit().TInsert(), [&] {
        EXPECT_EQ(Images().Edit().AddFavorit(a.Record.ID), 0);
        EXPECT_EQ(Images().Edit().AddFavorit(a.Record.ID), 0); // at most one row per picture
        EXPECT_EQ(Images().Edit().AddFavorit(0), 0);            // id 0: nothing
    });
    EXPECT_EQ(Count("FAVORIT"), 1);
    EXPECT_TRUE(Images().Read().IsFavorit(a.Record.ID));
    EXPECT_FALSE(Images().Read().IsFavorit(b.Record.ID));
    orv::tinfos info;
    Images().Read().LoadImageDetails(a.Record.ID, info);
    EXPECT_TRUE(info.Favorit);

    InInsert(Images().Edit().TInsert(), [&] { EXPECT_EQ(Images().Edit().DeleteFavorit(a.Record.ID), 0); });
    EXPECT_FALSE(Images().Read().IsFavorit(a.Record.ID));

    InInsert(Images().Edit().TInsert(), [&] { Images().Edit().AddFavorit(b.Record.ID); });
    Images().Edit().DeleteImage(b.Record.ID); // a deleted picture takes its favourite row along
    EXPECT_EQ(Count("FAVORIT"), 0);
}

// With the connection closed, every call has to come back with its failure value instead of
// letting an exception out.
TEST_P(ImagesTest, ClosedConnectionGivesFallbacks) {
    Picture p(WritePicture(QStringLiteral("c.jpg"), Pattern(300, 200)), Day(2004, 7, 23));
    ASSERT_EQ(Add(p), 0);
    const int id = p.Record.ID;
    orv::Modules().Haupt->Close();
    // Building the record needs only the file, not the database, so it works here; the store is
    // what must fail.
    Picture q(p.Record.Pfad, Day(2004, 7, 23));
    EXPECT_EQ(Add(q), -1);
    Picture back;
    // The failure code of this method, where success is 0. The ID and texture calls use -1, and
    // the favourite check answers false.
    EXPECT_EQ(Images().Read().LoadImageRecord(back.Record, id), 1012);
    EXPECT_EQ(Images().Read().LoadOrgImageID(id), -1);
    EXPECT_FALSE(Images().Read().IsFavorit(id));
    orv::TTextureVector v{};
    EXPECT_EQ(Images().Read().ReadTextureVector(id, v), -1);
    Images().Edit().DeleteImage(id); // logged, no crash
    orv::Modules().Haupt->Open();
    // After reopening, the first picture is still there: the second was not stored and the delete
    // had no effect.
    EXPECT_EQ(Count("BILDER"), 1);
}

ORV_ARCHIVE_TEST_SUITE(ImagesTest);

// orvctl add / show / delete, run as the real program on the test's archive.
namespace {

using orvtest::CtlRun;

// Runs the program with the given home folder and returns its exit code and its output.
CtlRun Orvctl(const QStringList& args, const QString& home) { return orvtest::RunOrvctl(args, home); }

// "KEY=value" lines into a map.
std::map<QString, QString> KeyValues(const QString& text) {
    std::map<QString, QString> m;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so a value may contain further ones. Lines without a
        // sign or with nothing before it are skipped, and a repeated key keeps its last value.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) m[line.left(eq)] = line.mid(eq + 1);
    }
    return m;
}

// Inherits SetUp and the file helpers. A separate suite keeps the tests that start the program
// apart from those that call the module.
class ImagesCtlTest : public ImagesTest {};

} // namespace

TEST_P(ImagesCtlTest, AddShowDelete) {
    const QString file = WritePicture(QStringLiteral("bild 640.jpg"), Pattern(640, 480));
    const QString home = Archive().Home().Path();
    orv::ReleaseDataModules(); // the embedded archive is opened by one process at a time

    CtlRun r = Orvctl({"add", file, "--category", "3"}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QString id = KeyValues(r.out)["ID"];
    ASSERT_FALSE(id.isEmpty()) << r.out.toStdString();

    r = Orvctl({"show", id}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    auto kv = KeyValues(r.out);
    // 640x480 has a diagonal of 800, so the preview shares the row of the original while the
    // thumbnail has its own.
    EXPECT_EQ(kv["HIMAGEID"], kv["OIMAGEID"]);
    EXPECT_NE(kv["TIMAGEID"], kv["OIMAGEID"]);
    EXPECT_EQ(kv["Breite"], "640");
    EXPECT_EQ(kv["Hoehe"], "480");
    EXPECT_EQ(kv["Titel"], "bild 640.jpg");
    // Has to come before kv["TEX01"] is read: operator[] on a map inserts a missing key, and the
    // count would then find it in any case.
    EXPECT_EQ(kv.count("TEX01") + kv.count("TEX32"), 2u);
    EXPECT_NE(kv["TEX01"], "0");

    EXPECT_EQ(Orvctl({"delete", id}, home).rc, 0);
    r = Orvctl({"show", id}, home);
    // The exit code is 1 when the request cannot be carried out, as for an unknown picture or a
    // missing file, and 2 when the command line itself is incomplete.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("gibt es nicht")) << r.err.toStdString();
    EXPECT_EQ(Orvctl({"add", home + "fehlt.jpg", "--category", "3"}, home).rc, 1);
    EXPECT_EQ(Orvctl({"add", file}, home).rc, 2); // no category
}

// While this process holds the embedded archive, orvctl says in plain words
// that another program uses it.
TEST_P(ImagesCtlTest, ArchiveInUseIsNamedAsSuch) {
    if (GetParam() != orvtest::DbKind::Embedded) GTEST_SKIP() << "only an embedded archive is held by one process";
    // The data modules are deliberately not released first, so this process still holds the
    // archive when the program tries to open it.
    const CtlRun r = Orvctl({"check"}, Archive().Home().Path());
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("von einem anderen Programm benutzt")) << r.err.toStdString();
}

// The single add refuses what the import refuses, with the import's reason,
// and stores nothing for it.
TEST_P(ImagesCtlTest, AddRefusesFilesTheImportRefuses) {
    const QString good = WritePicture(QStringLiteral("gut.jpg"), Pattern(64, 48));
    const QString home = Archive().Home().Path();
    orv::ReleaseDataModules(); // the embedded archive is opened by one process at a time
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = goodFile.readAll();
    // All three names end in .jpg, so the refusal has to come from the content: nothing at all,
    // plain text, and a JPEG cut in the middle whose beginning is still valid.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"leer.jpg", QByteArray()},
        {"brief.jpg", QByteArray("this is a letter, not a picture\n")},
        {"halb.jpg", jpeg.left(jpeg.size() / 2)},
    };
    for (const auto& c : cases) {
        const QString file = home + QString::fromUtf8(c.name);
        orvtest::WriteFileBytes(file, c.bytes);
        const CtlRun r = Orvctl({"add", file, "--category", "3"}, home);
        EXPECT_EQ(r.rc, 1) << c.name;
        EXPECT_TRUE(r.err.contains("kein lesbares Bild")) << c.name << ": " << r.err.toStdString();
    }
    const CtlRun check = Orvctl({"check"}, home);
    // The line break in front makes sure that the number is exactly 0; without it "10 Bilder"
    // would match too.
    EXPECT_TRUE(check.out.contains("\n0 Bilder in der DB")) << check.out.toStdString();
}

// Paths that are no readable picture file: each is refused with its own
// reason, the error log names the path, and nothing else is logged for it
// (no texture or decoding failure ahead of the refusal).
TEST_P(ImagesCtlTest, AddRefusesPathsThatAreNoReadableFiles) {
    const QString home = Archive().Home().Path();
    orv::ReleaseDataModules();
    const QString loop = home + "kreis.jpg", fifo = home + "pipe.jpg", folder = home + "ordner.jpg";
    // The link points to itself, so following it never reaches a file.
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    // Opening a pipe for reading normally waits for a writer. The path must therefore be
    // recognised before it is opened, or the program would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    struct Case {
        QString path, reason;
    };
    std::vector<Case> cases{
        {home + "fehlt.jpg", "Die Datei existiert nicht."},
        {loop, "Die symbolische Verknüpfung verweist im Kreis auf sich selbst."},
        {fifo, "Das ist keine gewöhnliche Datei"},
        {folder, "Das ist ein Ordner, keine Bilddatei."},
    };
    if (::geteuid() != 0) { // root reads every file
        const QString locked = WritePicture(QStringLiteral("gesperrt.jpg"), Pattern(64, 48));
        // Leaves the owner the right to write but not to read, so the file exists and still cannot
        // be opened for reading.
        QFile::setPermissions(locked, QFile::WriteOwner);
        cases.push_back({locked, "keine Leserechte"});
    }
    const QString log = home + "orverror.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Removed before each run, so the log afterwards holds the lines of this one case.
        QFile::remove(log);
        const CtlRun r = Orvctl({"add", c.path, "--category", "3"}, home);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(c.path + ": " + c.reason)) << r.err.toStdString();
        const QStringList lines = orvtest::ReadFileText(log).split('\n', Qt::SkipEmptyParts);
        // An assertion that ends the test, because the next line reads lines[0] and an empty list
        // must not get there.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(c.reason) && lines[0].contains(c.path)) << lines[0].toStdString();
    }
}

// A picture whose name is not valid UTF-8, named on the command line by its
// bytes: stored with a readable title; as a reference it is refused, named.
TEST_P(ImagesCtlTest, AddTakesNamesThatAreNotUtf8) {
    const QString home = Archive().Home().Path();
    orv::ReleaseDataModules();
    // The byte E4 announces a UTF-8 sequence of three bytes, but a dot follows, so the name is not
    // valid UTF-8. A QString literal would be encoded as valid UTF-8, hence the raw bytes.
    const QByteArray bytes = QFile::encodeName(home) + "Urlaub_\xE4.jpg";
    orvtest::WriteRawNamedFile(bytes, orv::EncodeJpeg(Pattern(64, 48), 90));
    // Turns the bytes into the form in which the program's arguments are passed on, so that they
    // name the same file again.
    const QString file = orv::FileNameFromBytes(bytes);

    // As a reference the path itself would have to be stored as text, so this is refused. Without
    // --link only the content and a title are needed, and the same file is accepted below.
    CtlRun r = Orvctl({"add", file, "--category", "3", "--link"}, home);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(orv::DisplayFileName(file) + ": Der Dateiname ist kein gültiges UTF-8")) << r.err.toStdString();

    r = Orvctl({"add", file, "--category", "3"}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QString id = KeyValues(r.out)["ID"];
    r = Orvctl({"show", id}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const auto shown = KeyValues(r.out);
    // The byte that cannot be read appears as the replacement character U+FFFD in the title. The
    // preview has the size of the original, since 64x48 is too small for a separate one.
    EXPECT_EQ(shown.at("Titel"), QStringLiteral("Urlaub_\uFFFD.jpg"));
    EXPECT_EQ(shown.at("Breite"), "64");
    EXPECT_EQ(shown.at("Vorschau"), "64x48");
}

// The orvctl tests need an instantiation of their own; the one for ImagesTest does not cover the
// derived suite.
ORV_ARCHIVE_TEST_SUITE(ImagesCtlTest);
