// Writing the export list from a real archive: the four formats, the order
// of writing, entries that fail, and the export-list and export commands of
// orvctl (collisions, the kept list, a full file system).
#include "app/errorlog.h"
#include "app/filenames.h"
#include "db/datamodules.h"
#include "exportfixture.h"
#include "export/exportrun.h"
#include "export/xmpsidecar.h"
#include "imaging/metadata/exif.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

using orv::TImageListe;

using orvtest::FileBytes;
using orvtest::Pattern;

class ExportRunTest : public orvtest::ExportArchiveTest {
protected:
    // Plans and runs with the same list, as RunExport requires. Written entries are taken out of
    // the caller's list, so what is left afterwards are the failures. Collisions are not looked at
    // here, so an existing file would be overwritten.
    orv::TExportOutcome Export(const QString& templ, std::vector<TImageListe>& list) {
        const orv::TExportPlan plan = orv::PlanExport(target_, templ, list);
        EXPECT_EQ(plan.Refusal, QString());
        return orv::RunExport(orv::Modules().Images->Read(), plan, list);
    }
};

// The result follows the order of the ids and keeps repeats. An id without a picture is passed
// over without an error, so four ids give three rows.
TEST_P(ExportRunTest, RowsOfTheGivenPicturesInTheGivenOrder) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const int a = Store(Pattern(40, 30, 1), "Turm", "Jürg Müller", zeit);
    const int b = Store(Pattern(40, 30, 2), "Brücke", "Anna", zeit.addDays(1));
    const std::vector<TImageListe> rows = Rows({b, 99999, a, b});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ID, b);
    EXPECT_EQ(rows[1].ID, a);
    EXPECT_EQ(rows[2].ID, b);
    EXPECT_EQ(rows[1].Titel, "Turm");
    EXPECT_EQ(rows[1].Autor, "Jürg Müller");
    EXPECT_EQ(rows[1].Zeit, orv::LogDateTime(zeit));
    EXPECT_EQ(rows[1].Groesse, "40 x 30");
}

// The expected bytes come from the same encoders, so the arguments here have to match those the
// export uses. Store wrote its source with EncodePng(pic, 1), while the exported PNG must equal
// EncodePng(pic, 7): the picture is encoded anew, not copied from the source file.
TEST_P(ExportRunTest, FourFormatsWrittenAsTheirWritersWriteThem) {
    const orv::Bitmap24 pic = Pattern(64, 48, 3);
    const int id = Store(pic, "Turm", "Anna", QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10)));
    const std::pair<const char*, QByteArray> cases[] = {
        {"[id].JPG", orv::EncodeJpeg(pic, 90)},
        {"[id].bmp", orv::EncodeBmp(pic, 24)},
        {"[id].Tif", orv::EncodeTiff(pic)},
        {"[id].png", orv::EncodePng(pic, 7)},
    };
    for (const auto& [templ, expected] : cases) {
        // The rows are read again for each format because a successful export empties the list.
        std::vector<TImageListe> list = Rows({id});
        const orv::TExportOutcome out = Export(QString::fromUtf8(templ), list);
        EXPECT_EQ(out.Written, 1) << templ;
        EXPECT_TRUE(list.empty());
        // The templates contain only [id], so time, author, title and position can stay empty.
        const QString file = target_ + orv::BuildExportName(templ, id, {}, {}, {}, 0);
        EXPECT_EQ(FileBytes(file), expected) << templ;
        orv::TOrvDIBImage back;
        ASSERT_EQ(back.LoadFromFile(file), 0) << templ;
        EXPECT_EQ(back.Width(), 64);
        EXPECT_EQ(back.Height(), 48);
    }
    // The lossless ones give the stored pixels back.
    for (const char* name : {"%1.bmp", "%1.Tif", "%1.png"}) {
        orv::TOrvDIBImage back;
        // Fills the id up to three digits, as [id] does in the template. The JPEG is left out of
        // this loop because its compression changes pixels.
        back.LoadFromFile(target_ + QString::fromUtf8(name).arg(id, 3, 10, QLatin1Char('0')));
        EXPECT_TRUE(back.Picture == pic) << name;
    }
}

TEST_P(ExportRunTest, LastToFirstFailuresStayAndTheFirstEntryWinsAName) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const orv::Bitmap24 first = Pattern(32, 24, 4), second = Pattern(32, 24, 5);
    const int a = Store(first, "A", "Anna", zeit);
    const int b = Store(second, "B", "Bea", zeit);
    const int gone = Store(Pattern(32, 24, 6), "C", "Cem", zeit);
    std::vector<TImageListe> list = Rows({a, gone, b});
    orv::Modules().Images->Edit().DeleteImage(gone); // the copied row outlives its picture

    // One name for every entry: asked about once, then written in the
    // described order, so the first entry's picture is the file that remains.
    const orv::TExportPlan plan = orv::PlanExport(target_, "alle.bmp", list);
    EXPECT_EQ(plan.Collisions, QStringList{"alle.bmp"});
    std::vector<int> order;
    const orv::TExportOutcome out = orv::RunExport(orv::Modules().Images->Read(), plan, list,
                                                   [&](const orv::TExportStep& s) { order.push_back(s.Position); });
    // The step callback also runs for the entry that fails, so all three positions appear. Going
    // from the end, an entry can be taken out of the list without moving the ones still to come.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(out.Written, 2);
    ASSERT_EQ(out.Failures.size(), 1u);
    EXPECT_EQ(out.Failures[0].ID, gone);
    EXPECT_EQ(out.Failures[0].Error, "Das Bild ist nicht mehr im Archiv.");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ID, gone);
    // b wrote alle.bmp first, and a, at position 0, replaced it. Both count as written although
    // one file remains.
    EXPECT_EQ(FileBytes(target_ + "alle.bmp"), orv::EncodeBmp(first, 24));
    // Hidden files are listed too, so a temporary file left behind would show up here.
    EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden), QStringList{"alle.bmp"});

    // A plan made for another list is not run.
    list.push_back(list[0]);
    // The plan still holds three names while the list now has two rows. Running it would pair
    // names with the wrong pictures, so nothing is written and the list stays as it is.
    const orv::TExportOutcome wrong = orv::RunExport(orv::Modules().Images->Read(), plan, list);
    EXPECT_EQ(wrong.Written, 0);
    ASSERT_EQ(wrong.Failures.size(), 1u);
    // Position -1 marks a failure of the whole run, not of a single entry.
    EXPECT_EQ(wrong.Failures[0].Position, -1);
    EXPECT_EQ(list.size(), 2u);
}

// Asked to, the export writes a sidecar beside each file with what the
// archive knows of the picture; a sidecar already there is a collision like
// the file itself.
TEST_P(ExportRunTest, SidecarsBesideTheExportedFiles) {
    orv::Tdatahaupt& haupt = *orv::Modules().Haupt;
    orv::TdataSWort swort(haupt);
    orv::Tdataexport data(haupt);
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const int a = Store(Pattern(40, 30, 1), "Turm & Tor", "Anna", zeit);
    const int b = Store(Pattern(40, 30, 2), "Leer", "Anna", zeit);
    const int stadt = swort.AddSchluessel("Stadt", -1);
    const int turm = swort.AddSchluessel("Turm", stadt);
    ASSERT_GT(orv::Modules().Images->Keywords().AddSchluesselToImage(turm, a), 0);
    {
        orv::fb::WriteScope ws(orv::Modules().Images->Edit().TInsert());
        ASSERT_EQ(orv::Modules().Images->Edit().UpdateKommentar("Am Abend", a), 0);
        ASSERT_EQ(orv::Modules().Images->Edit().UpdateQualitaet(2, a), 1);
        ws.Commit();
    }
    std::vector<TImageListe> list = Rows({a, b});
    const auto name = [](int id) { return QString::asprintf("%.3d.png", id); };
    orvtest::WriteFileBytes(target_ + name(b) + ".xmp", "alt");
    const orv::TExportPlan held = orv::PlanExport(target_, "[id].png", list, true);
    EXPECT_EQ(held.Collisions, QStringList{name(b)});
    EXPECT_TRUE(orv::PlanExport(target_, "[id].png", list).Collisions.isEmpty()) << "without sidecars nothing is held";

    // A plan with sidecars but no source for them writes nothing.
    std::vector<TImageListe> copy = list;
    EXPECT_EQ(orv::RunExport(orv::Modules().Images->Read(), held, copy).Written, 0);
    EXPECT_FALSE(QFile::exists(target_ + name(a)));

    const orv::TSidecarSource source{data, orv::Modules().Images->Keywords()};
    const orv::TExportOutcome out = orv::RunExport(orv::Modules().Images->Read(), held, list, {}, {}, &source);
    EXPECT_EQ(out.Written, 2);
    const orv::TFileMetadata m = orv::ParseXmp(FileBytes(target_ + name(a) + ".xmp"));
    EXPECT_EQ(m.Hierarchical, QStringList{"Stadt|Turm"});
    EXPECT_EQ(m.Subject, (QStringList{"Stadt", "Turm"}));
    EXPECT_EQ(m.Title, "Turm & Tor");
    EXPECT_EQ(m.Description, "Am Abend");
    EXPECT_EQ(m.Rating, 4);
    EXPECT_EQ(m.Aufnahme, zeit);
    const orv::TFileMetadata empty = orv::ParseXmp(FileBytes(target_ + name(b) + ".xmp"));
    EXPECT_TRUE(empty.Subject.isEmpty());
    EXPECT_FALSE(empty.Rating) << "an undefined quality is no rating";
    EXPECT_EQ(empty.Title, "Leer");
}

// A camera's JPEG written anew keeps the camera's EXIF record; asked for the
// original, a stored or referenced JPEG goes out byte for byte, and an
// original in another format than the template's is written anew and the
// trace says so.
TEST_P(ExportRunTest, CameraJpegKeepsItsExifAndTheOriginalGoesOutAsItIs) {
    const QString camera = Archive().Home().File(QStringLiteral("Canon_40D.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_CORPUS "/camera-jpeg/Canon_40D.jpg"), camera));
    const QByteArray cameraBytes = FileBytes(camera);
    QStringList cameraExif;
    ASSERT_TRUE(orv::ReadExif(camera, cameraExif));
    for (const char* line : {"Make=Canon", "Model=Canon EOS 40D", "DateTimeOriginal=2008:05:30 15:56:01"})
        ASSERT_TRUE(cameraExif.contains(QString::fromLatin1(line))) << line;
    const int stored = StoreFile(camera, false), linked = StoreFile(camera, true);
    const int png = Store(Pattern(40, 30, 4), "Turm", "Anna", QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10)));

    orv::StartTrace();
    const struct {
        const char* name;
        int id;
        bool original;
        const char* templ;
    } cases[] = {
        {"stored, written anew", stored, false, "[id].jpg"},
        {"referenced, written anew", linked, false, "[id].jpg"},
        {"stored, original", stored, true, "[id].JPG"},
        {"referenced, original", linked, true, "[id].jpg"},
        {"stored JPEG as PNG", stored, true, "[id].png"},
        {"stored PNG as JPEG", png, true, "[id].jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TImageListe> list = Rows({c.id});
        orv::TExportPlan plan = orv::PlanExport(target_, QString::fromLatin1(c.templ), list);
        plan.Original = c.original;
        ASSERT_EQ(orv::RunExport(orv::Modules().Images->Read(), plan, list).Written, 1);
        const QString file = plan.Folder + plan.Names[0];
        const QByteArray bytes = FileBytes(file);
        orv::TOrvDIBImage back;
        ASSERT_EQ(back.LoadFromFile(file), 0);
        const bool cameraFile = c.id != png;
        EXPECT_EQ(back.Width(), cameraFile ? 100 : 40);
        const bool asItIs = c.original && cameraFile && plan.Format == orv::ExportFormat::Jpeg;
        EXPECT_EQ(bytes == cameraBytes, asItIs);
        if (cameraFile && plan.Format == orv::ExportFormat::Jpeg) {
            QStringList exif;
            EXPECT_TRUE(orv::ReadExif(file, exif));
            EXPECT_EQ(exif, cameraExif);
        }
        QFile::remove(file);
    }
    const QByteArray trace = FileBytes(orv::TraceFilePath());
    orv::StopTrace();
    EXPECT_EQ(trace.count("Original hat nicht das Format der Vorlage"), 2) << trace.constData();
}

// Asked for the originals, one run writes every stored and referenced file
// byte for byte, whatever the sizes of the pictures read before it (small
// after large and large after small), and leaves nothing else in the folder.
TEST_P(ExportRunTest, OriginalsOfChangingSizesGoOutByteForByteInOneRun) {
    const struct {
        int width, height;
        bool link;
    } sources[] = {{300, 200, false}, {20, 10, false}, {200, 150, true}, {260, 180, false}, {30, 20, false}, {8, 8, false}};
    std::vector<int> ids;
    std::vector<QByteArray> bytes;
    for (const auto& s : sources) {
        const QString path = Archive().Home().File(QStringLiteral("groesse%1.png").arg(ids.size()));
        bytes.push_back(orv::EncodePng(Pattern(s.width, s.height, static_cast<int>(ids.size())), 1));
        orvtest::WriteFileBytes(path, bytes.back());
        ids.push_back(StoreFile(path, s.link));
    }
    std::vector<TImageListe> list = Rows(ids);
    orv::TExportPlan plan = orv::PlanExport(target_, QStringLiteral("[id].png"), list);
    plan.Original = true;
    const orv::TExportOutcome out = orv::RunExport(orv::Modules().Images->Read(), plan, list);
    EXPECT_EQ(out.Written, static_cast<int>(ids.size()));
    EXPECT_TRUE(out.Failures.empty());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(FileBytes(plan.Folder + plan.Names[i]), bytes[i]) << i;
    EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), static_cast<int>(ids.size()));
}

// A referenced file that is gone, a folder or a pipe in its place fails the
// entry at once with the reason, as the original and written anew; the entry
// stays in the list and nothing is left in the folder.
TEST_P(ExportRunTest, AReferencedFileThatCannotBeReadFailsAtOnce) {
    const QString path = Archive().Home().File(QStringLiteral("verweis.png"));
    orvtest::WriteFileBytes(path, orv::EncodePng(Pattern(20, 10, 1), 1));
    const int id = StoreFile(path, true);
    ASSERT_TRUE(QFile::remove(path));
    const struct {
        const char* name;
        std::function<bool()> make;
        const char* reason;
    } cases[] = {
        {"gone", [] { return true; }, "Die Datei existiert nicht."},
        {"a folder", [&] { return QDir().mkdir(path); }, "Das ist ein Ordner, keine Bilddatei."},
        {"a pipe", [&] { return QDir().rmdir(path) && ::mkfifo(orv::FileNameBytes(path).constData(), 0600) == 0; },
         "Das ist keine gewöhnliche Datei"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make()) << c.name;
        for (const bool original : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (original ? ", original" : ", written anew"));
            std::vector<TImageListe> list = Rows({id});
            orv::TExportPlan plan = orv::PlanExport(target_, QStringLiteral("[id].png"), list);
            plan.Original = original;
            const orv::TExportOutcome out = orv::RunExport(orv::Modules().Images->Read(), plan, list);
            ASSERT_EQ(out.Failures.size(), 1u);
            EXPECT_TRUE(out.Failures[0].Error.startsWith(
                QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(path, QString::fromUtf8(c.reason))))
                << out.Failures[0].Error.toStdString();
            EXPECT_EQ(list.size(), 1u);
            EXPECT_EQ(QDir(target_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                      QStringList());
        }
    }
}

// A TEST_P suite runs only once it is instantiated with parameters, which is left to this macro.
ORV_ARCHIVE_TEST_SUITE(ExportRunTest);

// Empty when this machine lets the user mount a tmpfs over folder in a
// private mount namespace, else why not (where unprivileged namespaces are
// not allowed, as in a chroot or many containers, unshare says so).
QString PrivateTmpfsRefusal(const QString& folder) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"), {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", folder});
    if (!p.waitForFinished(30000)) return QStringLiteral("unshare cannot be run: ") + p.errorString();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    const QString why = QString::fromLocal8Bit(p.readAll()).trimmed();
    return why.isEmpty() ? QStringLiteral("unshare exited with %1").arg(p.exitCode()) : why;
}

// orvctl in the C locale, so the printed times do not depend on the machine.
class OrvctlExportTest : public ExportRunTest {
protected:
    // LC_ALL takes precedence over LANG and the other locale variables, so the rest of the
    // environment can be passed on as it is. The prefix lets a test start the command inside
    // another program.
    orvtest::CtlRun Orvctl(const QStringList& args, const QStringList& prefix = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        return orvtest::RunOrvctl(args, Archive().Home().Path(), env, prefix);
    }
    // The output is returned even when the command fails, so the comparison that follows still
    // shows what was printed.
    QString Out(const QStringList& args) {
        const orvtest::CtlRun r = Orvctl(args);
        EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
};

// Follows one kept list through separate program runs: a refused add, a full add, a deleted
// picture, a refused export and a forced one. Each step relies on the list the step before it left
// on disk.
TEST_P(OrvctlExportTest, KeptListCollisionsAndExport) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const orv::Bitmap24 turm = Pattern(40, 30, 7);
    const int a = Store(turm, "Turm", "Jürg Müller", zeit);
    const int b = Store(Pattern(40, 30, 8), "Brücke", "Anna", zeit.addSecs(3600));
    const int c = Store(Pattern(40, 30, 9), "See", "Anna", zeit);
    orv::ReleaseDataModules(); // the embedded archive is the commands' now

    // An unknown id adds nothing.
    const orvtest::CtlRun bad = Orvctl({"export-list", "add", QString::number(b), "99999"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.err.contains("Bild 99999 gibt es nicht")) << bad.err.toStdString();
    // b is a real picture, yet it was not added either: one unknown id refuses the whole command.
    EXPECT_EQ(Out({"export-list", "show"}), QString());

    Out({"export-list", "add", QString::number(c), QString::number(b), QString::number(a)});
    const QString id3 = QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0'));
    // The ids were added as c, b, a, but show puts a at position 0 and c at 2. The picture b was
    // taken 3600 seconds later, hence 15:30:10 in its row and 15-30-10 in its name.
    EXPECT_EQ(Out({"export-list", "show", "--template", "[autor]_[titel]_[id]_[hms].jpg"}),
              QStringLiteral("0\t%1\tTurm\tJürg Müller\t2004-03-17 14:30:10\tJrgMller_Turm_%2_14-30-10.jpg\n"
                             "1\t%3\tBrücke\tAnna\t2004-03-17 15:30:10\tAnna_Brcke_%4_15-30-10.jpg\n"
                             "2\t%5\tSee\tAnna\t2004-03-17 14:30:10\tAnna_See_%6_14-30-10.jpg\n")
                  .arg(a).arg(id3)
                  .arg(b).arg(b, 3, 10, QLatin1Char('0'))
                  .arg(c).arg(c, 3, 10, QLatin1Char('0')));

    // A deleted picture leaves the list.
    Out({"delete", QString::number(c)});
    const orvtest::CtlRun shown = Orvctl({"export-list", "show"});
    // Two rows remain on standard output; the note about the missing picture goes to the error
    // output, so it cannot be mistaken for a row.
    EXPECT_EQ(shown.out.count('\n'), 2);
    EXPECT_TRUE(shown.err.contains(QStringLiteral("Bild %1 ist nicht mehr im Archiv").arg(c)));

    // An existing file is not replaced without consent; nothing is written.
    const QString existing = target_ + QStringLiteral("JrgMller_bild_%1.jpg").arg(id3);
    orvtest::WriteFileBytes(existing, "alt");
    const QString folder = target_.chopped(1); // typed without the final "/"
    const orvtest::CtlRun refused = Orvctl({"export", folder});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(existing)) << refused.err.toStdString();
    EXPECT_EQ(FileBytes(existing), "alt");
    // The name for b was free, but its file was not written either: one collision stops the whole
    // export before it begins.
    EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const orvtest::CtlRun done = Orvctl({"export", folder, "--overwrite"});
    EXPECT_EQ(done.rc, 0) << done.err.toStdString();
    // b is printed before a because the export works from the end of the list to its start.
    EXPECT_EQ(done.out, QStringLiteral("%1\t%2Anna_bild_%3.jpg\n%4\t%5\n2 Bilder exportiert, 0 fehlgeschlagen "
                                       "(in der Exportliste verblieben)\n")
                            .arg(b).arg(target_).arg(b, 3, 10, QLatin1Char('0'))
                            .arg(a).arg(existing));
    EXPECT_EQ(FileBytes(existing), orv::EncodeJpeg(turm, 90));
    EXPECT_EQ(Out({"export-list", "show"}), QString());
}

// --original writes the camera's file as it is; without it the file is
// written anew, keeping its EXIF record.
TEST_P(OrvctlExportTest, OriginalAsItIs) {
    const QString camera = QStringLiteral(ORV_CORPUS "/camera-jpeg/Canon_40D.jpg");
    const int id = StoreFile(camera, false);
    orv::ReleaseDataModules();
    Out({"export-list", "add", QString::number(id)});
    Out({"export", target_, "--template", "[id].jpg", "--original"});
    const QString file = target_ + QString::asprintf("%.3d.jpg", id);
    EXPECT_EQ(FileBytes(file), FileBytes(camera));
    Out({"export-list", "add", QString::number(id)});
    Out({"export", target_, "--template", "[id].jpg", "--overwrite"});
    EXPECT_NE(FileBytes(file), FileBytes(camera));
    QStringList exif, cameraExif;
    EXPECT_TRUE(orv::ReadExif(file, exif));
    EXPECT_TRUE(orv::ReadExif(camera, cameraExif));
    EXPECT_EQ(exif, cameraExif);
}

// On a file system without room, neither a picture written anew over an older
// file of its name nor an original written as it is into a new file (stored,
// or copied from its referenced file) leaves anything partial: the older file
// stays, a new name stays free, the message says which file and why, and the
// entry stays in the list.
TEST_P(OrvctlExportTest, AFullFileSystemLeavesNoPartialFile) {
    if (GetParam() == orvtest::DbKind::Server) GTEST_SKIP() << "the file system, not the archive, is under test";
    if (const QString why = PrivateTmpfsRefusal(target_); !why.isEmpty())
        GTEST_SKIP() << "no private tmpfs here (unshare -rm, mount -t tmpfs): " << why.toStdString();
    // PNG originals of about 360 KB; none fits the 64 KiB file system.
    const QString png = Archive().Home().File(QStringLiteral("gross.png"));
    orvtest::WriteFileBytes(png, orv::EncodePng(Pattern(400, 300, 10), 0));
    ASSERT_GT(QFileInfo(png).size(), 64 * 1024);
    const int stored = StoreFile(png, false), linked = StoreFile(png, true);
    orv::ReleaseDataModules();
    QTemporaryDir lock;
    ASSERT_TRUE(lock.isValid());
    const struct {
        const char* name;
        int id;
        const char* templ;
        bool original;
        bool older;
    } cases[] = {
        {"written anew over an older file", stored, "[id].bmp", false, true},
        {"stored original, new file", stored, "[id].png", true, false},
        {"referenced original, new file", linked, "[id].png", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Out({"export-list", "add", QString::number(c.id)});
        const QString name = orv::BuildExportName(QString::fromLatin1(c.templ), c.id, {}, {}, {}, 0);
        // A 64 KiB tmpfs over the target folder, in a private mount
        // namespace, with an older file of the same name where the case has
        // one. The folder's content is listed before the namespace ends.
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 77; "
                           "%1 \"$@\"; rc=$?; "
                           "echo INHALT; ls -A \"$0\"; cat \"$0\"/*; echo; exit $rc")
                .arg(c.older ? QStringLiteral("printf alt > \"$0/%1\";").arg(name) : QString());
        QStringList args{"export", target_, "--template", QString::fromLatin1(c.templ), "--overwrite"};
        if (c.original) args << "--original";
        // The engine's lock folder is one of the namespace's own: a shared one
        // owned by a user the namespace does not map is closed to it even
        // where this test runs as root.
        const orvtest::CtlRun r =
            Orvctl(args, {"unshare", "-rm", "env", "FIREBIRD_LOCK=" + lock.path(), "sh", "-c", script, target_});
        if (r.rc == 77 || r.rc == -1) GTEST_SKIP() << "no private tmpfs here: " << r.err.toStdString();
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.out.endsWith(c.older ? QStringLiteral("INHALT\n%1\nalt\n").arg(name) : QStringLiteral("INHALT\n\n")))
            << r.out.toStdString();
        // Which file and why, in German with the system's own reason.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Bild %1\t%2%3: Die Datei %2%3 kann nicht geschrieben werden: %4")
                                       .arg(c.id)
                                       .arg(target_, name, orv::ErrnoText(ENOSPC))))
            << r.err.toStdString();
        // The entry stays in the list.
        EXPECT_EQ(Out({"export-list", "show"}).count('\n'), 1);
        Out({"export-list", "clear"});
    }
}

// Links in the folder named like the files to be written, pointing out of
// it (at nothing, at a file there): their names are taken, so nothing is
// written without consent; with it, each picture replaces its link in the
// folder and nothing outside changes.
TEST_P(OrvctlExportTest, ALinkAtATargetNameIsAskedAboutAndNeverFollowed) {
    const QDateTime zeit(QDate(2004, 3, 17), QTime(14, 30, 10));
    const orv::Bitmap24 first = Pattern(40, 30, 11), second = Pattern(40, 30, 12);
    const int a = Store(first, "A", "Anna", zeit);
    const int b = Store(second, "B", "Anna", zeit);
    orv::ReleaseDataModules();
    Out({"export-list", "add", QString::number(a), QString::number(b)});
    const QString outside = Archive().Home().File("draussen/");
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString nameA = QStringLiteral("%1.png").arg(a, 3, 10, QLatin1Char('0'));
    const QString nameB = QStringLiteral("%1.png").arg(b, 3, 10, QLatin1Char('0'));
    ASSERT_TRUE(QFile::link(outside + nameA, target_ + nameA)); // points nowhere
    orvtest::WriteFileBytes(outside + nameB, "fremd");
    ASSERT_TRUE(QFile::link(outside + nameB, target_ + nameB));
    const auto outsideUnchanged = [&] {
        EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{nameB});
        EXPECT_EQ(FileBytes(outside + nameB), "fremd");
    };

    const orvtest::CtlRun refused = Orvctl({"export", target_, "--template", "[id].png"});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(target_ + nameA) && refused.err.contains(target_ + nameB))
        << refused.err.toStdString();
    outsideUnchanged();

    const orvtest::CtlRun done = Orvctl({"export", target_, "--template", "[id].png", "--overwrite"});
    EXPECT_EQ(done.rc, 0) << done.err.toStdString();
    outsideUnchanged();
    EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{nameA, nameB}));
    for (const auto& [name, pic] : {std::pair{nameA, first}, std::pair{nameB, second}}) {
        EXPECT_FALSE(QFileInfo(target_ + name).isSymLink()) << name.toStdString();
        EXPECT_EQ(FileBytes(target_ + name), orv::EncodePng(pic, 7)) << name.toStdString();
    }
}

// Line breaks and tabs in a template, a title or the folder's name neither
// reach a file name nor split a line of orvctl's report.
TEST_P(OrvctlExportTest, ControlCharactersNameNoFileAndSplitNoLine) {
    const int id = Store(Pattern(20, 10, 13), "Zeile\neins\tzwei", "Anna", QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10)));
    orv::ReleaseDataModules();
    Out({"export-list", "add", QString::number(id)});
    const QString templ = QStringLiteral("Bild\n[id]\t[titel].png");
    const QString name = QStringLiteral("Bild_%1_Zeileeinszwei.png").arg(id, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(Out({"export-list", "show", "--template", templ}),
              QStringLiteral("0\t%1\tZeile\\neins\\tzwei\tAnna\t2004-03-17 14:30:10\t%2\n").arg(id).arg(name));

    const QString folder = Archive().Home().File("ziel\nzwei/");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(Out({"export", folder, "--template", templ}),
              QStringLiteral("%1\t%2ziel\\nzwei/%3\n1 Bilder exportiert, 0 fehlgeschlagen (in der Exportliste verblieben)\n")
                  .arg(id)
                  .arg(Archive().Home().Path(), name));
    EXPECT_TRUE(QFileInfo(folder + name).isFile());
}

ORV_ARCHIVE_TEST_SUITE(OrvctlExportTest);

} // namespace
