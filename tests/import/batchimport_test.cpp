// Importing picture files into a real archive: the batch run over a folder
// with good, broken, foreign and unreadable entries, the title and date
// choices, the two storage kinds, and the file search by type and filter.
#include "app/options.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/import/addpicturefile.h"
#include "imaging/import/batchimport.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;

namespace {

// A picture with some texture, so that it has a texture vector.
orv::Bitmap24 Pattern(int w, int h) {
    orv::Bitmap24 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            px[0] = std::uint8_t((x * 7 + y * 3) & 0xff);
            px[1] = std::uint8_t(((x + y * 5) * 2) & 0xff);
            px[2] = std::uint8_t(((x / 8 + y / 8) % 2) * 200);
        }
    return p;
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SetModified(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

const QString kCorpusPicture = QStringLiteral(ORV_CORPUS "/camera-jpeg/Nikon_D70.jpg");

class ImportTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        orv::Modules().Images = std::make_unique<orv::Tdataimages>();
        ASSERT_TRUE(dir_.isValid());
    }
    orv::Tdataimages& Images() { return *orv::Modules().Images; }
    QString Folder() const { return dir_.path(); }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QString WriteJpeg(const QString& name, int w, int h) {
        orvtest::WriteFileBytes(PathOf(name), orv::EncodeJpeg(Pattern(w, h), 90));
        return PathOf(name);
    }
    QString CopyCorpus(const QString& name) {
        EXPECT_TRUE(QFile::copy(kCorpusPicture, PathOf(name)));
        return PathOf(name);
    }

    // Rows of BILDER with their title, stored original and date nodes.
    struct Stored {
        int Id = 0;
        QString Titel;
        int Art = -1;
        QString Pfad;
        QByteArray Bild;
        QString Tag; // day node "dd.mm.yyyy"
        int Breite = 0, Hoehe = 0;
    };
    std::vector<Stored> StoredPictures() {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT B.ID, I.TITEL, O.ART, O.PFAD, O.BILD, Z.NAME, I.BREITE, I.HOEHE FROM BILDER B "
                    "JOIN BILDINFO I ON I.ID = B.BILDINFOID JOIN IMAGES O ON O.ID = B.OIMAGEID "
                    "JOIN ZTREE Z ON Z.ID = B.TAGID ORDER BY B.ID");
        q.Execute();
        std::vector<Stored> rows;
        while (q.Next()) {
            Stored s;
            s.Id = q.Int("ID");
            s.Titel = q.Text("TITEL");
            s.Art = q.Int("ART");
            s.Pfad = q.IsNull("PFAD") ? QString() : q.Text("PFAD");
            s.Bild = q.IsNull("BILD") ? QByteArray() : q.Bytes("BILD");
            s.Tag = q.Text("NAME");
            s.Breite = q.Int("BREITE");
            s.Hoehe = q.Int("HOEHE");
            rows.push_back(s);
        }
        return rows;
    }
    std::set<QString> StoredTitles() {
        std::set<QString> titles;
        for (const Stored& s : StoredPictures()) titles.insert(s.Titel);
        return titles;
    }
    QString ErrorLog() { return orvtest::ReadFileText(Archive().Home().File("orverror.log")); }

    orv::TImportSettings Settings() {
        orv::TImportSettings s;
        s.Pfad = Folder();
        s.RubrikID = 7;
        s.Autor = QStringLiteral("Anna");
        s.Standardtitel = false; // titles name the files, which the checks below rely on
        return s;
    }

    QTemporaryDir dir_;
};

TEST_P(ImportTest, FolderWithGoodBrokenForeignAndUnreadableEntries) {
    WriteJpeg("big.jpg", 1200, 900);                // gets its own preview and thumbnail
    CopyCorpus("camera.JPG");                       // a real camera file, extension in upper case
    orvtest::WriteFileBytes(PathOf("small.png"), orv::EncodePng(Pattern(150, 100), 6));
    orvtest::WriteFileBytes(PathOf("layers.psd"), "8BPS no decoder for this yet"); // archived as bytes
    const QByteArray good = orv::EncodeJpeg(Pattern(640, 480), 90);
    orvtest::WriteFileBytes(PathOf("truncated.jpg"), good.left(good.size() / 2));
    orvtest::WriteFileBytes(PathOf("text.jpg"), "this is a letter, not a picture\n");
    orvtest::WriteFileBytes(PathOf("empty.tif"), "");
    orvtest::WriteFileBytes(PathOf("notes.txt"), "not listed");
    orvtest::WriteFileBytes(PathOf("README"), "not listed");
    ASSERT_TRUE(QDir(Folder()).mkdir("album.jpg"));  // a folder that matches the mask
    ASSERT_TRUE(QDir(Folder()).mkdir("sub"));        // nothing below the folder is searched
    orvtest::WriteFileBytes(PathOf("sub/inner.jpg"), good);
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathOf("pipe.jpg")).constData(), 0600), 0); // must not block the run

    std::set<QString> failing = {"truncated.jpg", "text.jpg", "empty.tif", "album.jpg", "pipe.jpg"};
    const bool permissionsBite = ::geteuid() != 0;
    if (permissionsBite) {
        WriteJpeg("locked.jpg", 50, 40);
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf("locked.jpg")).constData(), 0), 0);
        ASSERT_TRUE(QDir(Folder()).mkdir("closed"));
        orvtest::WriteFileBytes(PathOf("closed/hidden.jpg"), good);
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf("closed")).constData(), 0), 0);
        failing.insert("locked.jpg");
    }

    std::vector<orv::TImportProgress> steps;
    const orv::TImportResult r =
        orv::RunImport(Settings(), [&](const orv::TImportProgress& p) { steps.push_back(p); });
    if (permissionsBite) ::chmod(QFile::encodeName(PathOf("closed")).constData(), 0700);

    const int found = 4 + int(failing.size());
    EXPECT_TRUE(r.Abbruch.isEmpty()) << r.Abbruch.toStdString();
    EXPECT_EQ(r.Anzahl, found);
    EXPECT_EQ(r.Fehler, int(failing.size()));
    EXPECT_EQ(r.Hinzugefuegt(), 4);
    std::set<QString> failed;
    for (const QString& line : r.Fehlgeschlagen) failed.insert(QFileInfo(line.section(QStringLiteral(": "), 0, 0)).fileName());
    EXPECT_EQ(failed, failing);
    EXPECT_EQ(StoredTitles(), (std::set<QString>{"big.jpg", "camera.JPG", "small.png", "layers.psd"}));
    EXPECT_TRUE(ErrorLog().contains(" - 3310 - ")) << ErrorLog().toStdString();

    // Progress: the two opening phases, then one step after every file, the
    // label counting files done (failed ones included).
    ASSERT_EQ(int(steps.size()), 2 + found);
    EXPECT_EQ(steps[0].Text, "Initialisiere...");
    EXPECT_EQ(steps[1].Text, "Bilder bestimmen...");
    int failedSteps = 0;
    for (int i = 1; i <= found; ++i) {
        const orv::TImportProgress& p = steps[std::size_t(i + 1)];
        EXPECT_EQ(p.Nummer, i);
        EXPECT_EQ(p.Anzahl, found);
        EXPECT_EQ(p.Text, QStringLiteral("%1/%2 Bilder hinzugefügt").arg(i).arg(found));
        if (!p.Ok) {
            ++failedSteps;
            EXPECT_FALSE(p.Grund.isEmpty()) << p.Datei.toStdString();
        }
    }
    EXPECT_EQ(failedSteps, r.Fehler);
    EXPECT_EQ(orv::ImportFailureText(r.Fehler),
              QString::number(r.Fehler) + " Bilder konnten nicht in der Datenbank aufgenommen werden");

    // The sizes: from the EXIF record where it has them, else decoded; the
    // picture without a decoder is archived with its bytes and size 0.
    for (const Stored& s : StoredPictures()) {
        const QString file = PathOf(s.Titel);
        const orv::tinfos exif = orv::ReadImageInfos(file);
        orv::TOrvDIBImage decoded;
        decoded.LoadFromFile(file);
        EXPECT_EQ(s.Breite, exif.Breite ? exif.Breite : decoded.Width()) << s.Titel.toStdString();
        EXPECT_EQ(s.Hoehe, exif.Hoehe ? exif.Hoehe : decoded.Height()) << s.Titel.toStdString();
        EXPECT_EQ(s.Art, 0);
        EXPECT_EQ(s.Bild.mid(4), ReadBytes(file)) << s.Titel.toStdString();
    }
}

TEST_P(ImportTest, CameraValuesAreStoredAsReadFromTheFile) {
    const QString file = CopyCorpus("camera.jpg");
    ASSERT_EQ(orv::RunImport(Settings()).Fehler, 0);
    const std::vector<Stored> rows = StoredPictures();
    ASSERT_EQ(rows.size(), 1u);
    orv::tinfos stored;
    Images().LoadImageDetails(rows[0].Id, stored);
    const orv::tinfos exif = orv::ReadImageInfos(file);
    EXPECT_EQ(stored.Hersteller, "NIKON CORPORATION");
    EXPECT_EQ(stored.Kamera, exif.Kamera);
    EXPECT_EQ(stored.Breite, exif.Breite);
    EXPECT_EQ(stored.Hoehe, exif.Hoehe);
    EXPECT_EQ(stored.HDpi, exif.HDpi);
    EXPECT_EQ(stored.VDpi, exif.VDpi);
    EXPECT_EQ(stored.Blende, exif.Blende);
    EXPECT_EQ(stored.Brennweite, exif.Brennweite);
    EXPECT_EQ(stored.Blitz, exif.Blitz);
    EXPECT_DOUBLE_EQ(stored.BZeit, exif.BZeit);
    EXPECT_DOUBLE_EQ(stored.Abstand, exif.Abstand);
    EXPECT_EQ(stored.Autor, "Anna");
    EXPECT_EQ(stored.Qualitaet, 0);
    EXPECT_EQ(stored.Status, 0);
    EXPECT_GT(stored.Blende, 0); // the corpus file carries real values
}

TEST_P(ImportTest, TitleAndDateChoices) {
    const QDateTime taken(QDate(2019, 5, 6), QTime(7, 8, 9));
    struct Case {
        bool defaultTitle, currentDate;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Urlaub am See.jpg"));
        orvtest::WriteFileBytes(file, orv::EncodeJpeg(Pattern(64, 48), 90));
        SetModified(file, taken);
        const QDate before = QDate::currentDate();
        ASSERT_EQ(orv::AddPictureFile(file, "Anna", 7, orv::ImportDatum(file, c.currentDate),
                                      orv::ImportTitel(file, c.defaultTitle), true),
                  0);
        const QDate after = QDate::currentDate();
        const Stored s = StoredPictures().back();
        EXPECT_EQ(s.Titel, c.defaultTitle ? orv::Optionen().TitelVorgabe : QStringLiteral("Urlaub am See.jpg"));
        // The day node names the capture date (today may have turned during the call).
        if (c.currentDate)
            EXPECT_TRUE(s.Tag == before.toString("dd.MM.yyyy") || s.Tag == after.toString("dd.MM.yyyy")) << s.Tag.toStdString();
        else
            EXPECT_EQ(s.Tag, "06.05.2019");
    }
    EXPECT_EQ(orv::Optionen().TitelVorgabe, "<titel>");
}

TEST_P(ImportTest, LinkedPicturesStayFilesWithAbsolutePaths) {
    const QString file = WriteJpeg("linked.jpeg", 1000, 750);
    SetModified(file, QDateTime(QDate(2003, 2, 1), QTime(10, 0)));
    orv::TImportSettings s = Settings();
    s.BildSpeichern = false;
    s.AktuellesDatum = false;
    // A relative folder: the reference must still name the file from anywhere.
    s.Pfad = QDir::current().relativeFilePath(Folder());
    const orv::TImportResult r = orv::RunImport(s);
    ASSERT_EQ(r.Anzahl, 1);
    ASSERT_EQ(r.Fehler, 0);
    const Stored row = StoredPictures().at(0);
    EXPECT_EQ(row.Art, 1);
    EXPECT_EQ(row.Pfad, QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(row.Bild.isEmpty());
    EXPECT_EQ(row.Tag, "01.02.2003");

    // The stored record loads: preview from the archive, original from the file.
    orv::TOrvDIBImage original, vorschau, thumb;
    orv::orv_Image rec;
    rec.Original = &original;
    rec.Vorschau = &vorschau;
    rec.Thumb = &thumb;
    ASSERT_EQ(Images().LoadImageRecord(rec, row.Id), 0);
    EXPECT_EQ(vorschau.Width(), 565);
    EXPECT_NE(rec.VorschauState, rec.OrgState);
    ASSERT_EQ(Images().LoadPicture(original, rec.OrgState), 0);
    EXPECT_EQ(original.Width(), 1000);
    EXPECT_EQ(original.Height(), 750);
}

TEST_P(ImportTest, RunsThatFindNothingOrCannotStart) {
    // No matching file: ends at once with 0 files, no failures, no per-file step.
    orvtest::WriteFileBytes(PathOf("a.txt"), "x");
    int steps = 0;
    orv::TImportResult r = orv::RunImport(Settings(), [&](const orv::TImportProgress&) { ++steps; });
    EXPECT_EQ(r.Anzahl, 0);
    EXPECT_EQ(r.Fehler, 0);
    EXPECT_TRUE(r.Abbruch.isEmpty());
    EXPECT_EQ(steps, 2);

    orv::TImportSettings missing = Settings();
    missing.Pfad = PathOf("no such folder");
    r = orv::RunImport(missing);
    EXPECT_TRUE(r.Abbruch.contains("existiert nicht")) << r.Abbruch.toStdString();
    EXPECT_EQ(r.Anzahl, 0);

    orv::TImportSettings unknownType = Settings();
    unknownType.Dateityp = "jpg";
    r = orv::RunImport(unknownType);
    EXPECT_TRUE(r.Abbruch.contains("Dateityp")) << r.Abbruch.toStdString();
    EXPECT_TRUE(ErrorLog().contains(" - 3313 - "));

    if (::geteuid() != 0) { // root reads every folder
        WriteJpeg("p.jpg", 20, 20);
        ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0300), 0);
        r = orv::RunImport(Settings());
        ::chmod(QFile::encodeName(Folder()).constData(), 0700);
        EXPECT_TRUE(r.Abbruch.contains("kann nicht gelesen werden")) << r.Abbruch.toStdString();
    }
    EXPECT_EQ(Images().GetBilderCount(), 0);
}

TEST_P(ImportTest, PicturesAlreadyAddedStayWhenTheArchiveGoesAway) {
    WriteJpeg("a.jpg", 300, 200);
    WriteJpeg("b.jpg", 300, 200);
    WriteJpeg("c.jpg", 300, 200);
    // The connection is lost after the first picture: the others fail and
    // are counted, the run goes on to the end.
    const orv::TImportResult r = orv::RunImport(Settings(), [&](const orv::TImportProgress& p) {
        if (p.Nummer == 1) orv::Modules().Haupt->Close();
    });
    EXPECT_EQ(r.Anzahl, 3);
    EXPECT_EQ(r.Fehler, 2);
    orv::Modules().Haupt->Open();
    EXPECT_EQ(StoredPictures().size(), 1u);
}

ORV_ARCHIVE_TEST_SUITE(ImportTest);

// The file search by type table and filter (no archive needed).
class FindImportFiles : public ::testing::Test {
protected:
    void Touch(const QString& name) { orvtest::WriteFileBytes(dir_.filePath(name), "x"); }
    QStringList Names(const QString& filter, const QString& type) {
        QStringList names;
        for (const QString& f : orv::FindImportFiles(dir_.path(), filter, orv::ImportExtensions(type)))
            names << QFileInfo(f).fileName();
        return names;
    }
    orvtest::TempHome home_;
    QTemporaryDir dir_;
};

TEST_F(FindImportFiles, TypeTableAndFilter) {
    for (const char* n : {"a.jpg", "b.jpeg", "IMG_1.png", "img_2.PNG", "IMG_3.jpg", "x.tiff", "x.tif", "[1].bmp",
                          "1.bmp", "ab.psd", "a.pdd", "x.p", "x.jp", "a.jpg.txt", "c.emf", "c.wmf", "i.ico"})
        Touch(n);
    const std::string jpeg = "Jpeg-Bilder (*.jpeg; *.jpg)";
    // Each extension is searched in table order: every .jpeg before every .jpg.
    EXPECT_EQ(Names("*", QString::fromStdString(jpeg)).first(), "b.jpeg");
    struct Case {
        const char* filter;
        const char* type;
        std::set<QString> names;
    };
    const Case cases[] = {
        {"*", "Jpeg-Bilder (*.jpeg; *.jpg)", {"a.jpg", "b.jpeg", "IMG_3.jpg"}},
        {"IMG*", "Png-Bilder (*.png)", {"IMG_1.png", "img_2.PNG"}},
        {"*", "Tif-Bilder (*.tif; *.tiff)", {"x.tif", "x.tiff"}},
        {"[1]", "BMP-Bilder (*.bmp)", {"[1].bmp"}}, // brackets are literal
        {"?", "BMP-Bilder (*.bmp)", {"1.bmp"}},
        {"a*", "Photoshop-Bilder (*.psd; *.pdd)", {"ab.psd", "a.pdd"}},
        {"*", "Metafiles (*.emf; *.wmf)", {"c.emf", "c.wmf"}},
        {"*", "Icons (*.ico)", {"i.ico"}},
        {"*", "Eps-Bilder (*.eps)", {}},
        {"*",
         "Alle Bilder",
         {"a.jpg", "b.jpeg", "IMG_1.png", "img_2.PNG", "IMG_3.jpg", "x.tiff", "x.tif", "[1].bmp", "1.bmp", "ab.psd",
          "a.pdd", "c.emf", "c.wmf", "i.ico"}},
    };
    for (const Case& c : cases) {
        const QStringList names = Names(c.filter, c.type);
        EXPECT_EQ(std::set<QString>(names.begin(), names.end()), c.names) << c.filter << " " << c.type;
        EXPECT_EQ(std::size_t(names.size()), c.names.size()) << "listed twice: " << c.filter << " " << c.type;
    }
    // "Alle Bilder" follows the table: bmp, ico, emf, wmf, jpeg, jpg, tif, tiff, png, ..., psd, pdd.
    const QStringList all = Names("*", "Alle Bilder");
    auto pos = [&](const char* n) { return all.indexOf(QString::fromLatin1(n)); };
    EXPECT_LT(pos("1.bmp"), pos("i.ico"));
    EXPECT_LT(pos("i.ico"), pos("c.emf"));
    EXPECT_LT(pos("c.wmf"), pos("b.jpeg"));
    EXPECT_LT(pos("b.jpeg"), pos("a.jpg"));
    EXPECT_LT(pos("x.tif"), pos("x.tiff"));
    EXPECT_LT(pos("x.tiff"), pos("IMG_1.png"));
    EXPECT_LT(pos("ab.psd"), pos("a.pdd"));
}

// The import samples preview and thumbnail straight from the original; they
// must be the very pictures the ordinary builders make from a full copy.
TEST(BuildImportPreviews, SameAsTheOrdinaryBuilders) {
    const std::pair<int, int> sizes[] = {{4000, 3000}, {3000, 4000}, {1200, 1200}, {641, 480}, {640, 480},
                                         {150, 150},   {142, 141},   {3001, 7},    {7, 3001},  {1, 1},
                                         {0, 0}};
    for (const auto& [w, h] : sizes) {
        orv::TOrvDIBImage o1, v1, t1, o2, v2, t2;
        orv::orv_Image ordinary, sampled;
        ordinary.Original = &o1, ordinary.Vorschau = &v1, ordinary.Thumb = &t1;
        sampled.Original = &o2, sampled.Vorschau = &v2, sampled.Thumb = &t2;
        if (w > 0) {
            ASSERT_EQ(o1.AssignGraphic(Pattern(w, h)), 0);
            ASSERT_EQ(o2.AssignGraphic(Pattern(w, h)), 0);
        }
        orv::BuildVorschau(ordinary);
        orv::BuildThumbnail(ordinary);
        orv::BuildImportPreviews(sampled);
        EXPECT_EQ(sampled.VorschauState, ordinary.VorschauState) << w << "x" << h;
        EXPECT_EQ(sampled.ThumbState, ordinary.ThumbState) << w << "x" << h;
        EXPECT_TRUE(v2.Picture == v1.Picture) << w << "x" << h << ": preview " << v2.Width() << "x" << v2.Height()
                                              << " against " << v1.Width() << "x" << v1.Height();
        EXPECT_TRUE(t2.Picture == t1.Picture) << w << "x" << h;
        EXPECT_TRUE(o2.Picture == o1.Picture) << w << "x" << h;
    }
}

} // namespace
