// Importing picture files into a real archive: the batch run over a folder
// with good, broken, foreign and unreadable entries, the title and date
// choices, the two storage kinds, and the file search by type and filter.
#include "app/childprocess.h"
#include "app/filenames.h"
#include "app/options.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "import/addpicturefile.h"
#include "import/batchimport.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "processing/orientation.h"
#include "processing/texture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <map>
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
    QByteArray bytes;
    orv::ReadFileByName(path, bytes);
    return bytes;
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
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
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

    // QTemporaryDir leaves names behind that are not valid UTF-8.
    void TearDown() override {
        orvtest::RemoveRawNamedTree(QFile::encodeName(dir_.path()));
        orvtest::ArchiveTest::TearDown();
    }

    QTemporaryDir dir_;
};

TEST_P(ImportTest, FolderWithGoodBrokenForeignAndUnreadableEntries) {
    WriteJpeg("big.jpg", 1200, 900);                // gets its own preview and thumbnail
    CopyCorpus("camera.JPG");                       // a real camera file, extension in upper case
    orvtest::WriteFileBytes(PathOf("small.png"), orv::EncodePng(Pattern(150, 100), 6));
    orvtest::WriteFileBytes(PathOf("paint.psp"), ReadBytes(QStringLiteral(ORV_TEST_DATA "/pictures/layers.psp")));
    orvtest::WriteFileBytes(PathOf("layers.psd"), "8BPS cut off after its signature");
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

    // A good picture whose name is not valid UTF-8 (Latin-1 umlauts): Qt's
    // listing would leave it out; it is imported, titled with replacement
    // characters.
    const QByteArray latin1Name("latin1_\xe4\xf6\xfc.jpg");
    orvtest::WriteRawNamedFile(QFile::encodeName(Folder()) + "/" + latin1Name, good);
    const QString latin1Title = QStringLiteral("latin1_\uFFFD\uFFFD\uFFFD.jpg");

    std::set<QString> failing = {"truncated.jpg", "text.jpg", "empty.tif", "album.jpg", "pipe.jpg", "layers.psd"};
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
        orv::RunImport(Images(), Settings(), [&](const orv::TImportProgress& p) { steps.push_back(p); });
    if (permissionsBite) ::chmod(QFile::encodeName(PathOf("closed")).constData(), 0700);

    const int found = 5 + int(failing.size());
    EXPECT_TRUE(r.Abbruch.isEmpty()) << r.Abbruch.toStdString();
    EXPECT_EQ(r.Anzahl, found);
    EXPECT_EQ(r.Fehler, int(failing.size()));
    EXPECT_EQ(r.Hinzugefuegt(), 5);
    std::set<QString> failed;
    for (const QString& line : r.Fehlgeschlagen) failed.insert(QFileInfo(line.section(QStringLiteral(": "), 0, 0)).fileName());
    EXPECT_EQ(failed, failing);
    EXPECT_EQ(StoredTitles(), (std::set<QString>{"big.jpg", "camera.JPG", "small.png", "paint.psp", latin1Title}));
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

    // The sizes: from the EXIF record where it has them, else decoded.
    for (const Stored& s : StoredPictures()) {
        const QString file = s.Titel == latin1Title ? orv::FileNameFromBytes(QFile::encodeName(Folder()) + "/" + latin1Name)
                                                    : PathOf(s.Titel);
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
    ASSERT_EQ(orv::RunImport(Images(), Settings()).Fehler, 0);
    const std::vector<Stored> rows = StoredPictures();
    ASSERT_EQ(rows.size(), 1u);
    orv::tinfos stored;
    Images().Read().LoadImageDetails(rows[0].Id, stored);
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
        bool defaultTitle;
        orv::TImportDate date;
    };
    const Case cases[] = {{true, orv::TImportDate::Current}, {true, orv::TImportDate::FileTime},
                          {false, orv::TImportDate::Current}, {false, orv::TImportDate::FileTime}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Urlaub am See.jpg"));
        orvtest::WriteFileBytes(file, orv::EncodeJpeg(Pattern(64, 48), 90));
        SetModified(file, taken);
        const QDate before = QDate::currentDate();
        ASSERT_EQ(orv::AddPictureFile(Images(), file, "Anna", 7, orv::ImportDatum(file, c.date),
                                      orv::ImportTitel(file, c.defaultTitle), true),
                  0);
        const QDate after = QDate::currentDate();
        const Stored s = StoredPictures().back();
        EXPECT_EQ(s.Titel, c.defaultTitle ? orv::Optionen().TitelVorgabe : QStringLiteral("Urlaub am See.jpg"));
        // The day node names the capture date (today may have turned during the call).
        if (c.date == orv::TImportDate::Current)
            EXPECT_TRUE(s.Tag == before.toString("dd.MM.yyyy") || s.Tag == after.toString("dd.MM.yyyy")) << s.Tag.toStdString();
        else
            EXPECT_EQ(s.Tag, "06.05.2019");
    }
    EXPECT_EQ(orv::Optionen().TitelVorgabe, "<titel>");
}

// The three date choices of the import over files whose EXIF records hold
// every combination of capture dates: the day node each picture lands under.
TEST_P(ImportTest, DateChoicesOverExifDates) {
    const QString fileDay = QStringLiteral("03.04.2005");
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const struct {
        const char* File;
        orv::TImportDate Choice;
        QString Tag;
    } cases[] = {
        {"dates-all.jpg", orv::TImportDate::Exif, "06.05.2019"},       // DateTimeOriginal
        {"dates-digitized.jpg", orv::TImportDate::Exif, "02.01.2020"}, // DateTimeDigitized
        {"dates-changed.jpg", orv::TImportDate::Exif, "12.11.2021"},   // DateTime
        {"dates-blank.jpg", orv::TImportDate::Exif, "12.11.2021"},     // a blank original does not count
        {"dates-none.jpg", orv::TImportDate::Exif, fileDay},           // no date: the file's time
        {"dates-all.jpg", orv::TImportDate::FileTime, fileDay},
        {"dates-all.jpg", orv::TImportDate::Current, today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " choice " + std::to_string(static_cast<int>(c.Choice)));
        QTemporaryDir folder;
        const QString file = folder.filePath(QString::fromLatin1(c.File));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_CORPUS "/exif/") + c.File, file));
        SetModified(file, QDateTime(QDate(2005, 4, 3), QTime(12, 0)));
        orv::TImportSettings s = Settings();
        s.Pfad = folder.path();
        s.Datum = c.Choice;
        const orv::TImportResult r = orv::RunImport(Images(), s);
        ASSERT_EQ(r.Anzahl, 1);
        ASSERT_EQ(r.Fehler, 0);
        EXPECT_EQ(StoredPictures().back().Tag, c.Tag);
    }
}

// The camera's orientation becomes the stored display orientation; the
// original's bytes stay those of the file.
TEST_P(ImportTest, ExifOrientationBecomesTheStoredOrientation) {
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const QString file = QStringLiteral(ORV_CORPUS "/exif/orientation-%1.jpg").arg(n);
        orv::TPreparedFile prepared;
        orv::PreparePictureFile(file, prepared);
        ASSERT_EQ(orv::StorePreparedFile(Images(), prepared, "Anna", 7, orv::ImportDatum(file, orv::TImportDate::Exif, prepared.Aufnahme),
                                         "t", true),
                  0);
        const int id = prepared.Record.ID;
        EXPECT_EQ(orv::TurnOfFormat(Images().Read().LoadFormat(id)), orv::TurnOfExifOrientation(n));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(StoredPictures().back().Bild.mid(4), f.readAll()); // behind the format prefix "jpg|"
    }
}

TEST_P(ImportTest, LinkedPicturesStayFilesWithAbsolutePaths) {
    const QString file = WriteJpeg("linked.jpeg", 1000, 750);
    SetModified(file, QDateTime(QDate(2003, 2, 1), QTime(10, 0)));
    orv::TImportSettings s = Settings();
    s.BildSpeichern = false;
    s.Datum = orv::TImportDate::FileTime;
    // A relative folder: the reference must still name the file from anywhere.
    s.Pfad = QDir::current().relativeFilePath(Folder());
    const orv::TImportResult r = orv::RunImport(Images(), s);
    ASSERT_EQ(r.Anzahl, 1);
    ASSERT_EQ(r.Fehler, 0);
    const Stored row = StoredPictures().at(0);
    EXPECT_EQ(row.Art, 1);
    EXPECT_EQ(row.Pfad, QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(row.Bild.isEmpty());
    EXPECT_EQ(row.Tag, "01.02.2003");

    // The stored record loads: preview from the archive, original from the file.
    orv::TImageRecord stored;
    orv::orv_Image& rec = stored.Record;
    ASSERT_EQ(Images().Read().LoadImageRecord(rec, row.Id), 0);
    EXPECT_EQ(stored.Vorschau.Width(), 565);
    EXPECT_NE(rec.VorschauState, rec.OrgState);
    ASSERT_EQ(Images().Read().LoadPicture(stored.Original, rec.OrgState), 0);
    EXPECT_EQ(stored.Original.Width(), 1000);
    EXPECT_EQ(stored.Original.Height(), 750);
}

// A name that is not valid UTF-8 cannot be kept as a reference (the archive
// holds texts): linking it is refused with the reason, storing it works, and
// the stored bytes are the file's.
TEST_P(ImportTest, NamesThatAreNotUtf8AreStoredButNotLinked) {
    const QByteArray picture = orv::EncodeJpeg(Pattern(120, 80), 90);
    orvtest::WriteRawNamedFile(QFile::encodeName(Folder()) + "/Urlaub_\xE4.jpg", picture);
    const QString shown = QStringLiteral("Urlaub_\uFFFD.jpg");

    orv::TImportSettings link = Settings();
    link.BildSpeichern = false;
    orv::TImportResult r = orv::RunImport(Images(), link);
    ASSERT_EQ(r.Anzahl, 1);
    EXPECT_EQ(r.Fehler, 1);
    ASSERT_EQ(r.Fehlgeschlagen.size(), 1);
    EXPECT_TRUE(r.Fehlgeschlagen[0].startsWith(PathOf(shown) + ": Der Dateiname ist kein gültiges UTF-8"))
        << r.Fehlgeschlagen[0].toStdString();
    EXPECT_TRUE(StoredPictures().empty());

    r = orv::RunImport(Images(), Settings());
    EXPECT_EQ(r.Fehler, 0) << r.Fehlgeschlagen.join('\n').toStdString();
    const std::vector<Stored> rows = StoredPictures();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Titel, shown);
    EXPECT_EQ(rows[0].Breite, 120);
    EXPECT_TRUE(rows[0].Bild.endsWith(picture));
}

TEST_P(ImportTest, RunsThatFindNothingOrCannotStart) {
    // No matching file: ends at once with 0 files, no failures, no per-file step.
    orvtest::WriteFileBytes(PathOf("a.txt"), "x");
    int steps = 0;
    orv::TImportResult r = orv::RunImport(Images(), Settings(), [&](const orv::TImportProgress&) { ++steps; });
    EXPECT_EQ(r.Anzahl, 0);
    EXPECT_EQ(r.Fehler, 0);
    EXPECT_TRUE(r.Abbruch.isEmpty());
    EXPECT_EQ(steps, 2);

    orv::TImportSettings missing = Settings();
    missing.Pfad = PathOf("no such folder");
    r = orv::RunImport(Images(), missing);
    EXPECT_TRUE(r.Abbruch.contains("existiert nicht")) << r.Abbruch.toStdString();
    EXPECT_EQ(r.Anzahl, 0);

    orv::TImportSettings unknownType = Settings();
    unknownType.Dateityp = "jpg";
    r = orv::RunImport(Images(), unknownType);
    EXPECT_TRUE(r.Abbruch.contains("Dateityp")) << r.Abbruch.toStdString();
    EXPECT_TRUE(ErrorLog().contains(" - 3313 - "));

    if (::geteuid() != 0) { // root reads every folder
        WriteJpeg("p.jpg", 20, 20);
        ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0300), 0);
        r = orv::RunImport(Images(), Settings());
        ::chmod(QFile::encodeName(Folder()).constData(), 0700);
        EXPECT_TRUE(r.Abbruch.contains("kann nicht gelesen werden")) << r.Abbruch.toStdString();
    }
    EXPECT_EQ(Images().Lists().GetBilderCount(), 0);
}

// A run ended early, with files still queued for the workers or waiting
// for memory (a budget of one megabyte admits one picture at a time), stops
// before the next file: the files before it are stored in file order, no
// later one is, and the run returns instead of waiting for work that will
// never be taken.
TEST_P(ImportTest, RunEndedEarlyStoresTheFilesBeforeItWhateverIsQueued) {
    for (int k = 0; k < 8; ++k) WriteJpeg(QStringLiteral("e%1.jpg").arg(k), 640, 480);
    const orv::TImportSettings settings = Settings();
    const QStringList files = orv::FindImportFiles(Folder(), settings.Filter, orv::ImportExtensions(settings.Dateityp));
    ASSERT_EQ(files.size(), 8);
    const bool hadBudget = qEnvironmentVariableIsSet("ORV_IMPORT_MEMORY_MB");
    const QByteArray savedBudget = qgetenv("ORV_IMPORT_MEMORY_MB");
    struct Case {
        const char* budgetMb; // empty: the machine's
        int stopBefore;       // 8: not stopped
    };
    int category = 100;
    for (const Case c : {Case{"", 0}, Case{"", 1}, Case{"", 3}, Case{"1", 0}, Case{"1", 2}, Case{"1", 8}}) {
        SCOPED_TRACE(std::string("budget '") + c.budgetMb + "', stopped before file " + std::to_string(c.stopBefore));
        if (*c.budgetMb)
            qputenv("ORV_IMPORT_MEMORY_MB", c.budgetMb);
        else
            qunsetenv("ORV_IMPORT_MEMORY_MB");
        orv::TImportSettings s = settings;
        s.RubrikID = ++category;
        s.DoppelteAufnehmen = true; // every case stores the same files again
        int asked = 0;
        const orv::TImportResult r = orv::RunImport(Images(), s, {}, {}, [&] { return asked++ >= c.stopBefore; });
        EXPECT_EQ(r.Beendet, c.stopBefore < 8);
        EXPECT_EQ(r.Bearbeitet, c.stopBefore);
        EXPECT_EQ(r.Hinzugefuegt(), c.stopBefore);
        std::vector<QString> titles;
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT I.TITEL FROM BILDER B JOIN BILDINFO I ON I.ID = B.BILDINFOID WHERE B.RUBRIKID = ? "
                    "ORDER BY B.ID");
        q.Bind(1, s.RubrikID);
        q.Execute();
        while (q.Next()) titles.push_back(q.Text("TITEL"));
        std::vector<QString> expected;
        for (int k = 0; k < c.stopBefore; ++k) expected.push_back(QFileInfo(files[k]).fileName());
        EXPECT_EQ(titles, expected);
    }
    if (hadBudget)
        qputenv("ORV_IMPORT_MEMORY_MB", savedBudget);
    else
        qunsetenv("ORV_IMPORT_MEMORY_MB");
}

TEST_P(ImportTest, PicturesAlreadyAddedStayWhenTheArchiveGoesAway) {
    WriteJpeg("a.jpg", 300, 200);
    WriteJpeg("b.jpg", 300, 200);
    WriteJpeg("c.jpg", 300, 200);
    // The connection is lost after the first picture: the others fail and
    // are counted, the run goes on to the end.
    const orv::TImportResult r = orv::RunImport(Images(), Settings(), [&](const orv::TImportProgress& p) {
        if (p.Nummer == 1) orv::Modules().Haupt->Close();
    });
    EXPECT_EQ(r.Anzahl, 3);
    EXPECT_EQ(r.Fehler, 2);
    orv::Modules().Haupt->Open();
    EXPECT_EQ(StoredPictures().size(), 1u);
}

// The batch run prepares the next files on worker threads while it stores
// the current one, each file in a slot whose containers and buffer are reused.
// It must store exactly what adding the files one by one stores, in file
// order, and a slot must never lend one file's picture, bytes or texture to
// the next (a file without a decoder after a decoded one, a smaller picture
// after a larger one). Failures, log lines and progress stay per file and in
// file order, each reported once the file is stored.
TEST_P(ImportTest, PipelinedRunStoresWhatOneByOneAddsStore) {
    WriteJpeg("a1.jpg", 1200, 900); // own preview and thumbnail
    WriteJpeg("a2.jpg", 900, 1200);
    WriteJpeg("a3.jpg", 640, 480); // thumbnail only
    WriteJpeg("a4.jpg", 2000, 300);
    CopyCorpus("camera.jpg");
    const QByteArray good = orv::EncodeJpeg(Pattern(640, 480), 90);
    orvtest::WriteFileBytes(PathOf("broken.jpg"), good.left(good.size() / 2));
    orvtest::WriteFileBytes(PathOf("letter.jpg"), "this is a letter, not a picture\n");
    orvtest::WriteFileBytes(PathOf("thin.bmp"), orv::EncodeBmp(Pattern(1, 50))); // no texture vector
    orvtest::WriteFileBytes(PathOf("t1.tif"), orv::EncodeTiff(Pattern(500, 400)));
    orvtest::WriteFileBytes(PathOf("empty.tif"), "");
    orvtest::WriteFileBytes(PathOf("p1.png"), orv::EncodePng(Pattern(300, 200), 6));
    orvtest::WriteFileBytes(PathOf("l1.psd"), ReadBytes(QStringLiteral(ORV_TEST_DATA "/pictures/rgb8.psd")));
    orvtest::WriteFileBytes(PathOf("l2.psd"), "8BPS cut off");
    orvtest::WriteFileBytes(PathOf("p1.psp"), ReadBytes(QStringLiteral(ORV_TEST_DATA "/pictures/layers.psp")));
    WriteJpeg("z.jpeg", 150, 100); // smaller than everything before it

    orv::TImportSettings settings = Settings();
    const QStringList files = orv::FindImportFiles(Folder(), settings.Filter, orv::ImportExtensions(settings.Dateityp));
    ASSERT_EQ(files.size(), 15);

    // One by one into category 8, then the batch run into category 7.
    struct Outcome {
        bool Ok;
        QString Grund;
    };
    std::vector<Outcome> oneByOne;
    for (const QString& f : files) {
        QString reason;
        const int rc = orv::AddPictureFile(Images(), f, settings.Autor, 8, orv::ImportDatum(f, orv::TImportDate::FileTime), orv::ImportTitel(f, false),
                                           true, orv::TAddPictureCaller::Import, &reason);
        oneByOne.push_back({rc == 0, reason});
    }
    const QString logBefore = ErrorLog();

    auto count = [&](int category) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT COUNT(*) AS N FROM BILDER WHERE RUBRIKID = ?");
        q.Bind(1, category);
        q.Execute();
        return q.Next() ? q.Int("N") : -1;
    };
    struct Step {
        int Nummer;
        QString Datei;
        bool Ok;
        QString Grund;
        int StoredSoFar;
    };
    std::vector<Step> steps;
    settings.Datum = orv::TImportDate::FileTime;
    const orv::TImportResult r = orv::RunImport(Images(), settings, [&](const orv::TImportProgress& p) {
        if (p.Schritt == orv::TImportProgress::Phase::Hinzufuegen)
            steps.push_back({p.Nummer, p.Datei, p.Ok, p.Grund, count(7)});
    });

    // Progress after every file, in file order, with the file's own outcome,
    // reported once the file is in the archive.
    ASSERT_EQ(steps.size(), std::size_t(files.size()));
    int ok = 0, failures = 0;
    QStringList failed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(files[qsizetype(i)].toStdString());
        EXPECT_EQ(s.Nummer, int(i) + 1);
        EXPECT_EQ(s.Datei, files[qsizetype(i)]);
        EXPECT_EQ(s.Ok, oneByOne[i].Ok);
        EXPECT_EQ(s.Grund, oneByOne[i].Grund);
        ok += s.Ok;
        EXPECT_EQ(s.StoredSoFar, ok);
        if (!oneByOne[i].Ok) {
            ++failures;
            failed << files[qsizetype(i)] + ": " + oneByOne[i].Grund;
        }
    }
    EXPECT_EQ(failures, 4); // broken.jpg, letter.jpg, empty.tif, l2.psd
    EXPECT_EQ(r.Fehler, failures);
    EXPECT_EQ(r.Fehlgeschlagen, failed);

    // The same log lines in the same order (time stamps aside).
    auto lines = [](const QString& text) {
        QStringList out;
        for (const QString& l : text.split('\n', Qt::SkipEmptyParts)) out << l.section(QStringLiteral(" : "), 1);
        return out;
    };
    const QStringList before = lines(logBefore);
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(lines(ErrorLog().mid(logBefore.size())), before);

    // Every stored row of both runs, picture by picture in BILDER.ID order.
    struct Row {
        QStringList Values;
        QByteArray Original, Vorschau, Thumb;
    };
    auto rows = [&](int category) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT B.OIMAGEID, B.HIMAGEID, B.TIMAGEID, B.TEXTURID, B.BACKUP, O.BILD AS OB, O.ART, "
                    "H.BILD AS HB, T.BILD AS TB, I.BREITE, I.HOEHE, I.TITEL, I.HDPI, I.VDPI, I.BITTIEFE, I.BLENDE, "
                    "I.ABSTAND, I.BLITZ, I.BRENNWEITE, I.BZEIT, I.MESSMODUS, I.WHITEPOINT, I.EXPOSUREPROGRAM, "
                    "I.ISOSPEED, I.LIGHTSOURCE, I.FLASHENERGY, I.QUALITAET, I.STATUS, A.AUTHOR, K.KAMERA, "
                    "M.HERSTELLER, Z.ZEIT, J.NAME AS JN, MO.NAME AS MN, D.NAME AS DN, X.* FROM BILDER B "
                    "JOIN IMAGES O ON O.ID = B.OIMAGEID JOIN IMAGES H ON H.ID = B.HIMAGEID "
                    "JOIN IMAGES T ON T.ID = B.TIMAGEID JOIN BILDINFO I ON I.ID = B.BILDINFOID "
                    "JOIN AUTOR A ON A.ID = I.AUTHORID JOIN KAMERA K ON K.ID = I.KAMERAID "
                    "JOIN HERSTELLER M ON M.ID = I.HERSTELLERID JOIN ZEITEN Z ON Z.ID = B.TIMEID "
                    "JOIN ZTREE J ON J.ID = B.JAHRID JOIN ZTREE MO ON MO.ID = B.MONATID "
                    "JOIN ZTREE D ON D.ID = B.TAGID LEFT JOIN TEXTUR X ON X.ID = B.TEXTURID "
                    "WHERE B.RUBRIKID = ? ORDER BY B.ID");
        q.Bind(1, category);
        q.Execute();
        std::vector<Row> out;
        while (q.Next()) {
            Row row;
            auto text = [&](const QString& c) { return q.IsNull(c) ? QStringLiteral("<null>") : q.Text(c); };
            // Ids differ between the runs; what they refer to must not.
            const int o = q.Int("OIMAGEID");
            row.Values << QString::number(q.Int("HIMAGEID") == o) << QString::number(q.Int("TIMAGEID") == o)
                       << QString::number(q.IsNull("TEXTURID"));
            for (const char* c : {"BACKUP", "ART", "BREITE", "HOEHE", "TITEL", "HDPI", "VDPI", "BITTIEFE", "BLENDE",
                                  "ABSTAND", "BLITZ", "BRENNWEITE", "BZEIT", "MESSMODUS", "WHITEPOINT",
                                  "EXPOSUREPROGRAM", "ISOSPEED", "LIGHTSOURCE", "FLASHENERGY", "QUALITAET", "STATUS",
                                  "AUTHOR", "KAMERA", "HERSTELLER", "ZEIT", "JN", "MN", "DN"})
                row.Values << QString::fromLatin1(c) + "=" + text(QString::fromLatin1(c));
            for (int k = 1; k <= 32; ++k) {
                const QString c = QStringLiteral("TEX%1").arg(k, 2, 10, QLatin1Char('0'));
                row.Values << c + "=" + text(c);
            }
            row.Original = q.Bytes("OB");
            row.Vorschau = q.Bytes("HB");
            row.Thumb = q.Bytes("TB");
            out.push_back(row);
        }
        return out;
    };
    const std::vector<Row> pipelined = rows(7), reference = rows(8);
    ASSERT_EQ(pipelined.size(), reference.size());
    ASSERT_EQ(int(reference.size()), ok);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        SCOPED_TRACE(reference[i].Values.join(' ').toStdString());
        EXPECT_EQ(pipelined[i].Values, reference[i].Values);
        EXPECT_TRUE(pipelined[i].Original == reference[i].Original);
        EXPECT_TRUE(pipelined[i].Vorschau == reference[i].Vorschau);
        EXPECT_TRUE(pipelined[i].Thumb == reference[i].Thumb);
    }

    // And against the files themselves: the bytes stored, and a texture
    // vector exactly where the decoded picture has one, with its values.
    std::size_t n = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!oneByOne[std::size_t(i)].Ok) continue;
        ASSERT_LT(n, pipelined.size());
        const Row& row = pipelined[n++];
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(row.Original.mid(row.Original.indexOf('|') + 1), ReadBytes(files[i]));
        orv::TOrvDIBImage decoded;
        const bool hasPicture = decoded.LoadFromFile(files[i]) == 0;
        const bool hasTexture = hasPicture && decoded.Width() >= 2;
        EXPECT_EQ(row.Values[2], QString::number(!hasTexture));
        if (hasTexture) {
            const orv::TTextureVector v = orv::ComputeTextureVector(decoded.Picture);
            for (int k = 0; k < 32; ++k)
                EXPECT_EQ(row.Values[3 + 28 + k], QStringLiteral("TEX%1=%2").arg(k + 1, 2, 10, QLatin1Char('0')).arg(v[std::size_t(k)]));
        }
    }
}

// A folder holding a file of every format the type list offers imports
// completely, each decoded picture with its size.
TEST_P(ImportTest, EveryOfferedFormatImports) {
    const auto fixture = [](const char* name) { return ReadBytes(QStringLiteral(ORV_TEST_DATA "/pictures/") + name); };
    struct File {
        const char* name;
        QByteArray bytes;
        int width, height;
    };
    std::vector<File> files = {
        {"a.bmp", orv::EncodeBmp(Pattern(30, 20)), 30, 20},
        {"b.ico", fixture("three_sizes.ico"), 48, 48},
        {"c.emf", fixture("drawing.emf"), 96, 48},
        {"d.wmf", fixture("drawing.wmf"), 96, 48},
        {"e.jpg", orv::EncodeJpeg(Pattern(31, 21), 90), 31, 21},
        {"f.tiff", orv::EncodeTiff(Pattern(32, 22)), 32, 22},
        {"g.png", orv::EncodePng(Pattern(33, 23), 6), 33, 23},
        {"h.psd", fixture("rgb16.psd"), 40, 30},
        {"i.pdd", fixture("cmyk8.psd"), 40, 30},
        {"j.psp", fixture("layers.psp"), 6, 4},
        {"l.dng", fixture("cfa.dng"), 64, 48},
    };
    if (!orv::FindProgram(QStringLiteral("gs")).isEmpty())
        files.push_back({"k.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 35 25\n0 0 1 setrgbcolor 0 0 35 25 rectfill showpage\n",
                         35, 25});
    for (const File& f : files) orvtest::WriteFileBytes(PathOf(f.name), f.bytes);
    const orv::TImportResult r = orv::RunImport(Images(), Settings(), {});
    EXPECT_EQ(r.Fehler, 0) << r.Fehlgeschlagen.join('\n').toStdString();
    EXPECT_EQ(r.Hinzugefuegt(), int(files.size()));
    std::map<QString, std::pair<int, int>> sizes;
    for (const Stored& s : StoredPictures()) sizes[s.Titel] = {s.Breite, s.Hoehe};
    for (const File& f : files)
        EXPECT_EQ(sizes[f.name], std::make_pair(f.width, f.height)) << f.name;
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
                          "1.bmp", "ab.psd", "a.pdd", "x.p", "x.jp", "a.jpg.txt", "c.emf", "c.wmf", "i.ico", "k.CR2", "k.dng"})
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
        {"k*", "Kamera-RAW-Bilder (*.dng; *.cr2; *.nef; *.arw ...)", {"k.CR2", "k.dng"}},
        {"*",
         "Alle Bilder",
         {"a.jpg", "b.jpeg", "IMG_1.png", "img_2.PNG", "IMG_3.jpg", "x.tiff", "x.tif", "[1].bmp", "1.bmp", "ab.psd",
          "a.pdd", "c.emf", "c.wmf", "i.ico", "k.CR2", "k.dng"}},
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
        orv::TImageRecord ordinary, sampled;
        if (w > 0) {
            ASSERT_EQ(ordinary.Original.AssignGraphic(Pattern(w, h)), 0);
            ASSERT_EQ(sampled.Original.AssignGraphic(Pattern(w, h)), 0);
        }
        orv::BuildVorschau(ordinary.Record);
        orv::BuildThumbnail(ordinary.Record);
        orv::BuildImportPreviews(sampled.Record);
        EXPECT_EQ(sampled.Record.VorschauState, ordinary.Record.VorschauState) << w << "x" << h;
        EXPECT_EQ(sampled.Record.ThumbState, ordinary.Record.ThumbState) << w << "x" << h;
        EXPECT_TRUE(sampled.Vorschau.Picture == ordinary.Vorschau.Picture)
            << w << "x" << h << ": preview " << sampled.Vorschau.Width() << "x" << sampled.Vorschau.Height()
            << " against " << ordinary.Vorschau.Width() << "x" << ordinary.Vorschau.Height();
        EXPECT_TRUE(sampled.Thumb.Picture == ordinary.Thumb.Picture) << w << "x" << h;
        EXPECT_TRUE(sampled.Original.Picture == ordinary.Original.Picture) << w << "x" << h;
    }
}

// One slot prepares picture after picture: a camera's next file, a little
// larger than the one before, and the next raster of the same size go into
// the storage already there (fresh memory is zeroed page by page by the
// system), and nothing of the previous picture leaks into the next one.
TEST(PreparePictureFile, ASlotKeepsItsStorageFromPictureToPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath("small.jpg"), larger = dir.filePath("larger.jpg");
    const QByteArray first = orv::EncodeJpeg(Pattern(640, 480), 90);
    orvtest::WriteFileBytes(small, first);
    // The same picture with a comment segment: 2 % more bytes, same pixels.
    QByteArray second = first;
    const int comment = int(first.size() / 50);
    QByteArray segment("\xFF\xFE", 2);
    segment.append(char(((comment + 2) >> 8) & 0xFF)).append(char((comment + 2) & 0xFF)).append(QByteArray(comment, 'x'));
    second.insert(2, segment);
    orvtest::WriteFileBytes(larger, second);
    const QString other = dir.filePath("other.jpg");
    orvtest::WriteFileBytes(other, orv::EncodeJpeg(Pattern(480, 640), 90)); // the same number of pixels

    orv::TPreparedFile slot;
    orv::PreparePictureFile(small, slot);
    ASSERT_FALSE(slot.DecodeFailure);
    const char* bytes = slot.Bytes.constData();
    const std::uint8_t* raster = slot.Original.Picture.Data.data();
    for (const QString& file : {larger, other}) {
        SCOPED_TRACE(file.toStdString());
        orv::PreparePictureFile(file, slot);
        ASSERT_FALSE(slot.DecodeFailure);
        EXPECT_EQ(slot.Bytes.constData(), bytes);
        EXPECT_EQ(slot.Original.Picture.Data.data(), raster);
        EXPECT_EQ(slot.Bytes.mid(4), ReadBytes(file));
        orv::TOrvDIBImage alone;
        ASSERT_EQ(alone.LoadFromFile(file), 0);
        EXPECT_TRUE(slot.Original.Picture == alone.Picture);
        ASSERT_TRUE(slot.Textur);
        EXPECT_EQ(*slot.Textur, orv::ComputeTextureVector(alone.Picture));
    }
}

} // namespace

// A camera RAW file gives preview and thumbnail from the JPEG preview it
// embeds when that reaches the preview's size (the red one here), and keeps
// the developed picture (the bands) as the original its texture values come
// from. With a smaller embedded preview both come from the development (which,
// this small, serves as its own preview).
TEST(PreparePictureFile, RawPreviewsFromTheEmbeddedJpegWhenLargeEnough) {
    struct Case {
        const char* name;
        bool fromEmbedded;
        int width, height; // the developed picture, turned upright
        int previewState;
    } cases[] = {
        {"camera-preview.dng", true, 760, 570, orv::kStateMade},
        {"preview.dng", false, 300, 400, orv::kStateOwnPicture},
    };
    const auto red = [](const orv::TOrvDIBImage& image) {
        const std::uint8_t* mid = image.Picture.Row(image.Height() / 3) + 3 * (image.Width() / 2);
        return mid[2] > 180 && mid[1] < 80 && mid[0] < 80;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::TPreparedFile prepared;
        orv::PreparePictureFile(QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(c.name), prepared);
        ASSERT_FALSE(prepared.DecodeFailure);
        ASSERT_FALSE(prepared.Failure);
        EXPECT_EQ(prepared.Original.Width(), c.width);
        EXPECT_EQ(prepared.Original.Height(), c.height);
        EXPECT_FALSE(red(prepared.Original));
        EXPECT_TRUE(prepared.Textur.has_value());
        ASSERT_EQ(prepared.Record.VorschauState, c.previewState);
        ASSERT_EQ(prepared.Record.ThumbState, orv::kStateMade);
        if (c.previewState == orv::kStateMade) {
            EXPECT_EQ(red(prepared.Vorschau), c.fromEmbedded);
            EXPECT_EQ(std::max(prepared.Vorschau.Width(), prepared.Vorschau.Height()), 565);
        }
        EXPECT_EQ(red(prepared.Thumb), c.fromEmbedded);
        EXPECT_EQ(std::max(prepared.Thumb.Width(), prepared.Thumb.Height()), 141);
    }
}

// A camera RAW file is handed to the decoding program as it is (its own
// file, not a copy) by loading a file and by the viewer; the import hands it
// the bytes it has read and stores (a memory file), and asks for the embedded
// preview in the same run as the picture (one run for the sizes, one for
// picture and preview).
TEST(RawDecoderRuns, TheFileItselfAndThePreviewWithThePicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString decoder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() + "/orv-rawdecode";
    if (!QFileInfo(decoder).isExecutable()) GTEST_SKIP() << "orv-rawdecode is not built beside the tests";
    const QString log = dir.filePath(QStringLiteral("runs.log"));
    const QString program = dir.filePath(QStringLiteral("logging-decoder"));
    orvtest::WriteFileBytes(
        program, QStringLiteral("#!/bin/sh\necho \"$* $(readlink /proc/self/fd/0)\" >> '%1'\nexec '%2' \"$@\"\n")
                     .arg(log, decoder)
                     .toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = QFileInfo(QStringLiteral(ORV_TEST_DATA "/pictures/camera-preview.dng")).canonicalFilePath();
    const QString kStoredBytes = QStringLiteral("/memfd:orv-decode (deleted)");
    struct Case {
        const char* name;
        std::function<bool()> run;
        QStringList runs;
    } cases[] = {
        {"import",
         [&] {
             orv::TPreparedFile prepared;
             orv::PreparePictureFile(file, prepared);
             return !prepared.DecodeFailure && !prepared.Failure && prepared.Record.VorschauState == orv::kStateMade;
         },
         {"info " + kStoredBytes, "develop 565 " + kStoredBytes}}, // 565: the preview's side
        {"loading", [&] { return orv::TOrvDIBImage().LoadFromFile(file) == 0; }, {"info " + file, "develop " + file}},
        {"viewer", [&] { return !orv::DecodePictureFile(file, 800).Empty(); }, {"info " + file, "develop " + file}},
    };
    qputenv("ORV_RAWDECODE", program.toLocal8Bit());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(QString::fromUtf8(ReadBytes(log)).split('\n', Qt::SkipEmptyParts), c.runs);
    }
    qunsetenv("ORV_RAWDECODE");
}

// The picture an import stores, its preview and its texture values all come
// from the bytes it read, even when the file is rewritten in place (same
// size, as a download into a preallocated file does) between the reading and
// the decoding: here admit, called in between, overwrites it with zeros.
TEST(PreparePictureFile, DecodesTheBytesReadNotTheFileRewrittenMeanwhile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"camera-preview.dng", "rgb.heic"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QLatin1String(name));
        const QByteArray original = ReadBytes(QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(name));
        orvtest::WriteFileBytes(file, original);
        orv::TPreparedFile untouched;
        orv::PreparePictureFile(file, untouched);
        ASSERT_FALSE(untouched.DecodeFailure);
        ASSERT_FALSE(untouched.Failure);

        orv::TPreparedFile prepared;
        orv::PreparePictureFile(file, prepared, [&](std::int64_t) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite)); // no truncation: the same inode and size
            EXPECT_EQ(f.write(QByteArray(original.size(), '\0')), original.size());
            return true;
        });
        EXPECT_EQ(ReadBytes(file), QByteArray(original.size(), '\0'));
        ASSERT_FALSE(prepared.DecodeFailure);
        ASSERT_FALSE(prepared.Failure);
        EXPECT_TRUE(prepared.Bytes.endsWith(original));
        EXPECT_EQ(prepared.Inhalt, untouched.Inhalt);
        EXPECT_TRUE(prepared.Original.Picture == untouched.Original.Picture);
        EXPECT_TRUE(prepared.Vorschau.Picture == untouched.Vorschau.Picture);
        EXPECT_EQ(prepared.Textur, untouched.Textur);
    }
}
