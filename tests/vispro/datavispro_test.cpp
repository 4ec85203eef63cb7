// Visual programs in the archive, on the embedded engine and on the server:
// storing by name, the taken-name refusal, the list, the text coming back
// unchanged, and the link of a picture to its program; then the same through
// orvctl.
#include "app/records.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "viewer/showimage.h"
#include "vispro/visprogram.h"

#include <QFile>
#include <QProcess>
#include <csignal>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

// A program text as the editor stores it: LF CR line ends, umlauts, brackets.
QString SampleText(const QString& name) {
    orv::TORVInvisibleVisPro p;
    p.SetTestImage(p.TestImageId(), QStringLiteral("/fotos/[2019]/Müll.jpg"));
    for (const int typ : {orv::kVisStart, orv::kVisEnde, orv::kVisEinfacherRahmen}) {
        orv::TORVInVisibleVisKomp k;
        k.SetKind(typ);
        p.AddComponent(k);
    }
    p.AddStoredConnection({1, 0, 3, 0, {{1, 2}, {3, 4}}});
    p.AddStoredConnection({3, 0, 2, 0, {}});
    QString text;
    EXPECT_TRUE(p.SaveToText(name, text));
    return text;
}

class VisproArchiveTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // A skip or a fatal failure in the base SetUp leaves only that function, so it has to be
        // asked for here before Haupt is dereferenced.
        if (IsSkipped() || HasFatalFailure()) return;
        vispro_ = std::make_unique<orv::Tdatavispro>(*orv::Modules().Haupt);
    }
    void TearDown() override {
        // Built on the Haupt module, so it goes before the base class takes the archive down.
        vispro_.reset();
        ArchiveTest::TearDown();
    }
    // Gives up this process's hold on the archive so that an orvctl run can open it. Until Attach
    // has run, vispro_ is null and Vispro() must not be called.
    void Detach() {
        vispro_.reset();
        orv::ReleaseDataModules();
    }
    // Counterpart of Detach. Haupt comes first because Tdatavispro is built on it; no other data
    // module is created again here.
    void Attach() {
        orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
        vispro_ = std::make_unique<orv::Tdatavispro>(*orv::Modules().Haupt);
    }
    orv::Tdatavispro& Vispro() { return *vispro_; }

    // A bare picture row; its id.
    int AddPicture() {
        Transaction tr(Db());
        WriteScope ws(tr);
        // RETURNING hands back the id from the insert itself, so no second query has to guess
        // which row was new.
        Query q(tr, QStringLiteral("INSERT INTO BILDER (RUBRIKID) VALUES (1) RETURNING ID"));
        q.Execute();
        EXPECT_TRUE(q.Next());
        const int id = q.Int(QStringLiteral("ID"));
        ws.Commit();
        return id;
    }
    // The link as text, so that an SQL NULL ("null") stays distinct from every number a test
    // compares with.
    QString OptImageId(int bildId) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, QStringLiteral("SELECT OPTIMAGEID FROM BILDER WHERE ID = ?"));
        q.Bind(1, bildId).Execute();
        EXPECT_TRUE(q.Next());
        return q.IsNull(QStringLiteral("OPTIMAGEID")) ? QStringLiteral("null") : q.Text(QStringLiteral("OPTIMAGEID"));
    }
    int RowCount() {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, QStringLiteral("SELECT COUNT(*) AS N FROM VISPRO"));
        q.Execute();
        q.Next();
        return q.Int(QStringLiteral("N"));
    }

private:
    std::unique_ptr<orv::Tdatavispro> vispro_;
};

TEST_P(VisproArchiveTest, StoresListsAndReturnsTheTextUnchanged) {
    const QString a = SampleText(QStringLiteral("Rahmen")), b = SampleText(QStringLiteral("Zweites"));
    // Another client takes generator values in between: the id is still that
    // of the inserted row.
    {
        Transaction tr(Db());
        WriteScope ws(tr);
        // RDB$DATABASE has exactly one row, so the generator steps once, by 7. Firebird generators
        // stand outside transaction control, so the step counts for other connections at once.
        Query q(tr, QStringLiteral("SELECT GEN_ID(GEN_VISPRO, 7) FROM RDB$DATABASE"));
        q.Execute();
        EXPECT_TRUE(q.Next());
        ws.Commit();
    }
    const int idA = Vispro().AddVispro(a, QStringLiteral("Rahmen"));
    const int idB = Vispro().AddVispro(b, QStringLiteral("Zweites"));
    EXPECT_GT(idA, 0);
    EXPECT_GT(idB, idA);
    // The text differs from the stored one and only the name is taken, so -2 depends on the name
    // argument alone. The row count below shows that nothing was inserted.
    EXPECT_EQ(Vispro().AddVispro(b, QStringLiteral("Rahmen")), -2);
    EXPECT_EQ(RowCount(), 2);

    // The old entry must be gone afterwards: the list is replaced, not appended to.
    QStringList names{QStringLiteral("alt")};
    EXPECT_EQ(Vispro().BuildVisproList(names), 0);
    // Sorted here because the test expects no particular order from the archive.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Rahmen"), QStringLiteral("Zweites")}));

    QString text = QStringLiteral("alt");
    EXPECT_EQ(Vispro().LoadVispro(QStringLiteral("Rahmen"), text), 0);
    EXPECT_EQ(text.toUtf8(), a.toUtf8());
    EXPECT_EQ(Vispro().LoadVispro(QStringLiteral("gibt es nicht"), text), -1);
    // A failed load empties the text, so a caller cannot go on with the program it held before.
    EXPECT_TRUE(text.isEmpty());

    // Updating: by id, with the name unchecked; an id without row changes nothing.
    EXPECT_EQ(Vispro().UpdateVispro(b, QStringLiteral("Rahmen neu"), idA), 0);
    EXPECT_EQ(Vispro().LoadVispro(QStringLiteral("Rahmen neu"), text), 0);
    EXPECT_EQ(text, b);
    // idB is the larger of the two ids, so idB + 100 belongs to no row.
    EXPECT_EQ(Vispro().UpdateVispro(a, QStringLiteral("x"), idB + 100), -1);
    EXPECT_EQ(RowCount(), 2);
}

// A program loaded from the archive knows its row: storing it again, changed,
// updates that row instead of being refused for its own name.
TEST_P(VisproArchiveTest, AProgramFromTheArchiveIsStoredAgainIntoItsRow) {
    const int idA = Vispro().AddVispro(SampleText(QStringLiteral("Rahmen")), QStringLiteral("Rahmen"));
    ASSERT_GT(idA, 0);

    orv::TORVInvisibleVisPro p;
    QString text;
    int id = 0;
    ASSERT_EQ(Vispro().LoadVispro(QStringLiteral("Rahmen"), text, &id), 0);
    EXPECT_EQ(id, idA);
    ASSERT_TRUE(p.LoadFromText(text));
    p.SetDatabaseId(id);
    p.AddComponent(orv::kVisOrangeFilter, 5, 5);
    QString changed;
    ASSERT_TRUE(p.SaveToText(p.Name(), changed));
    int storeId = p.DatabaseId();
    EXPECT_EQ(Vispro().StoreVispro(changed, p.Name(), storeId), 0);
    EXPECT_EQ(storeId, idA);
    EXPECT_EQ(RowCount(), 1);
    ASSERT_EQ(Vispro().LoadVispro(QStringLiteral("Rahmen"), text), 0);
    EXPECT_EQ(text, changed);

    // A new program: added under a free name, refused under a taken one.
    struct Case {
        const char* name;
        int result, rows;
        bool gotId;
    };
    const Case cases[] = {{"Rahmen", -2, 1, false}, {"Neu", 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int newId = -1;
        EXPECT_EQ(Vispro().StoreVispro(changed, QString::fromUtf8(c.name), newId), c.result);
        if (c.gotId) {
            EXPECT_GT(newId, idA);
        } else {
            EXPECT_EQ(newId, -1);
        }
        EXPECT_EQ(RowCount(), c.rows);
    }
    // A row that is gone: nothing stored, and the caller learns it.
    int gone = idA + 1000;
    EXPECT_EQ(Vispro().StoreVispro(changed, QStringLiteral("x"), gone), -1);
    EXPECT_EQ(RowCount(), 2);

    EXPECT_EQ(Vispro().LoadVispro(QStringLiteral("gibt es nicht"), text, &id), -1);
    EXPECT_EQ(id, -1);
}

TEST_P(VisproArchiveTest, LinksAPictureToItsProgramById) {
    const QString a = SampleText(QStringLiteral("A")), b = SampleText(QStringLiteral("B"));
    const int idA = Vispro().AddVispro(a, QStringLiteral("A"));
    const int idB = Vispro().AddVispro(b, QStringLiteral("B"));
    ASSERT_GT(idB, 0);
    const int bild = AddPicture();

    QString text = QStringLiteral("alt");
    // A new picture has no link. That gives -1 and an emptied text, the same answer LoadVispro
    // gives for an unknown name.
    EXPECT_EQ(Vispro().LoadImageVispro(bild, text), -1);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(Vispro().SetImageVispro(bild, QStringLiteral("A")), 0);
    EXPECT_EQ(OptImageId(bild), QString::number(idA));

    // Failures leave the link as it was.
    EXPECT_EQ(Vispro().SetImageVispro(bild, QStringLiteral("gibt es nicht")), -1);
    // The name exists this time and the picture does not, so both halves of the lookup are tried
    // separately.
    EXPECT_EQ(Vispro().SetImageVispro(bild + 1000, QStringLiteral("B")), -1);
    EXPECT_EQ(OptImageId(bild), QString::number(idA));

    // B renamed to A: the picture still shows its own program.
    EXPECT_EQ(Vispro().UpdateVispro(b, QStringLiteral("A"), idB), 0);
    // Two programs are now called "A", as updating by id does not check the name. A link resolved
    // by name could return either; OPTIMAGEID still holds idA, so the text is a.
    EXPECT_EQ(Vispro().LoadImageVispro(bild, text), 0);
    EXPECT_EQ(text.toUtf8(), a.toUtf8());

    // Linking again replaces the program.
    EXPECT_EQ(Vispro().UpdateVispro(b, QStringLiteral("B"), idB), 0);
    // SetImageVispro looks the program up by name, so B needed its own name back before this call
    // could find it.
    EXPECT_EQ(Vispro().SetImageVispro(bild, QStringLiteral("B")), 0);
    EXPECT_EQ(Vispro().LoadImageVispro(bild, text), 0);
    EXPECT_EQ(text, b);
}

TEST_P(VisproArchiveTest, OrvctlImportListShowLink) {
    const QString home = Archive().Home().Path();
    const QString vis = home + QStringLiteral("Urlaub.vis");
    orv::TORVInvisibleVisPro p;
    ASSERT_TRUE(p.LoadFromText(SampleText(QStringLiteral("x"))));
    ASSERT_TRUE(p.SaveToIniFile(vis));
    QString expected;
    ASSERT_TRUE(p.SaveToText(QStringLiteral("Mein Rahmen"), expected));
    const int bild = AddPicture();
    Detach(); // the embedded archive is the command's now

    const auto run = [&](const QStringList& args) { return orvtest::RunOrvctl(args, home); };
    orvtest::CtlRun r = run({"vispro", "import", vis, "Mein Rahmen"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("ID=")));

    r = run({"vispro", "import", vis, "Mein Rahmen"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, QStringLiteral("In der Datenbank ist schon ein visuelles Programm mit dem Namen \"Mein Rahmen\" vorhanden.\n"));

    r = run({"vispro", "list"});
    EXPECT_EQ(r.out, QStringLiteral("Mein Rahmen\n"));
    r = run({"vispro", "show", "Mein Rahmen"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.toUtf8(), expected.toUtf8());
    EXPECT_EQ(run({"vispro", "show", "Fehlt"}).rc, 1);

    r = run({"vispro", "link", "Mein Rahmen", QString::number(bild)});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Das Vispro wurde mit dem Bild verknüpft.\n"));
    r = run({"vispro", "link", "Fehlt", QString::number(bild)});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, QStringLiteral("Das Vispro konnte nicht mit dem Bild verknüpft werden.\n"));

    // Files that are no readable program, and names that would break the text.
    orvtest::WriteFileBytes(home + QStringLiteral("gross.vis"), "[MAIN]\r\nVISKOMPCOUNT=99999\r\n");
    r = run({"vispro", "import", home + "gross.vis", "G"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("gross.vis ist kein lesbares visuelles Programm: Das visuelle Programm "
                                              "ist zu groß: mehr als 1000 Komponenten. Es wird nicht gelesen.\n")))
        << r.err.toStdString();
    EXPECT_EQ(run({"vispro", "import", vis, "a\nb"}).rc, 2);
    EXPECT_EQ(run({"vispro", "list"}).out, QStringLiteral("Mein Rahmen\n"));

    Attach();
    QString linked;
    EXPECT_EQ(Vispro().LoadImageVispro(bild, linked), 0);
    EXPECT_EQ(linked.toUtf8(), expected.toUtf8());
}

// What the preview shows for a picture linked to a program equals what
// orvctl's run of that program gives on the same preview.
TEST_P(VisproArchiveTest, LinkedPictureShowsItsProgramOnItsPreview) {
    const QString home = Archive().Home().Path();
    orv::Bitmap24 pattern;
    pattern.SetSize(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* px = pattern.Row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(x);
            px[1] = static_cast<std::uint8_t>(y);
            px[2] = static_cast<std::uint8_t>((x / 50 + y / 50) % 2 * 200);
        }
    orvtest::WriteFileBytes(home + QStringLiteral("foto.png"), orv::EncodePng(pattern, 6));

    orv::Tdataimages images(*orv::Modules().Haupt);
    orv::TImageRecord picture;
    orv::orv_Image& rec = picture.Record;
    orv::LoadOrgImage(rec, home + QStringLiteral("foto.png"));
    orv::BuildVorschau(rec);
    orv::BuildThumbnail(rec);
    rec.RubrikID = 1;
    rec.Zeit = QDateTime(QDate(2020, 5, 1), QTime(12, 0));
    ASSERT_EQ(images.Store().AddImageToDB(rec), 0);

    orv::TORVInvisibleVisPro program;
    // Start -> "Oben vergrößern" -> "Sättigung +75" -> Ende
    for (const int typ : {int{orv::kVisStart}, int{orv::kVisObenVergroessern}, 16, int{orv::kVisEnde}}) {
        orv::TORVInVisibleVisKomp k;
        k.SetKind(typ);
        const int id = program.AddComponent(k);
        if (id > 1) program.AddStoredConnection({id - 1, 0, id, 0, {}});
    }
    QString text;
    ASSERT_TRUE(program.SaveToText(QStringLiteral("Heller"), text));
    ASSERT_GT(Vispro().AddVispro(text, QStringLiteral("Heller")), 0);
    ASSERT_EQ(Vispro().SetImageVispro(rec.ID, QStringLiteral("Heller")), 0);

    // The preview as the main window loads it, shown optimised.
    orv::TImageRecord shown;
    ASSERT_EQ(images.Read().LoadImageRecord(shown.Record, rec.ID), 0);
    ASSERT_FALSE(shown.Vorschau.Picture.Empty());
    orv::TShowSettings settings;
    settings.DisplayMode = orv::TDisplayMode::Optimized;
    ASSERT_EQ(Vispro().LoadImageVispro(rec.ID, settings.VisproText), 0);
    const orv::Bitmap24 displayed = orv::DisplayedPicture(shown.Vorschau.Picture, settings);
    EXPECT_EQ(displayed.Height, shown.Vorschau.Picture.Height + 30);
    shown.Vorschau.SaveAsPng(home + QStringLiteral("vorschau.png"), 7);
    Detach();

    const orvtest::CtlRun r = orvtest::RunOrvctl(
        {"vispro", "run", "Heller", home + "vorschau.png", home + "ergebnis.png"}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Ergebnis=0\t%1 x %2\n").arg(displayed.Width).arg(displayed.Height));
    orv::TOrvDIBImage result;
    ASSERT_EQ(result.LoadFromFile(home + QStringLiteral("ergebnis.png")), 0);
    EXPECT_EQ(result.Picture, displayed);

    // The same program from a .vis file gives the same picture.
    ASSERT_TRUE(program.SaveToIniFile(home + QStringLiteral("heller.vis")));
    const orvtest::CtlRun f = orvtest::RunOrvctl(
        {"vispro", "run", home + "heller.vis", home + "vorschau.png", home + "datei.png"}, home);
    ASSERT_EQ(f.rc, 0) << f.err.toStdString();
    orv::TOrvDIBImage fromFile;
    ASSERT_EQ(fromFile.LoadFromFile(home + QStringLiteral("datei.png")), 0);
    EXPECT_EQ(fromFile.Picture, displayed);
}

// A start, `steps` brightenings and an end, in a chain.
void Chain(orv::TORVInvisibleVisPro& program, int steps) {
    for (int i = 0; i < steps + 2; ++i) {
        orv::TORVInVisibleVisKomp k;
        k.SetKind(i == 0 ? orv::kVisStart : i == steps + 1 ? orv::kVisEnde : orv::kVisHelligkeitPlus25);
        const int id = program.AddComponent(k);
        if (id > 1) program.AddStoredConnection({id - 1, 0, id, 0, {}});
    }
}

orv::Bitmap24 Grey(int w, int h) {
    orv::Bitmap24 p;
    p.SetSize(w, h, 100);
    return p;
}

// A program stored in the archive by other means than orvctl's import (an
// older version, a restore) passes the same reader: beyond the component
// limit it is refused with its reason and nothing is written.
TEST_P(VisproArchiveTest, OrvctlRunRefusesAStoredProgramBeyondTheLimit) {
    const QString home = Archive().Home().Path();
    orvtest::WriteFileBytes(home + QStringLiteral("ein.png"), orv::EncodePng(Grey(8, 8), 6));
    for (const int components : {orv::kMaxVisComponents, orv::kMaxVisComponents + 1}) {
        orv::TORVInvisibleVisPro program;
        Chain(program, components - 2);
        QString text;
        ASSERT_TRUE(program.SaveToText(QStringLiteral("P%1").arg(components), text));
        ASSERT_GT(Vispro().AddVispro(text, QStringLiteral("P%1").arg(components)), 0);
    }
    Detach();
    const orvtest::CtlRun atLimit = orvtest::RunOrvctl(
        {"vispro", "run", QStringLiteral("P%1").arg(orv::kMaxVisComponents), home + "ein.png", home + "a.png"}, home);
    EXPECT_EQ(atLimit.rc, 0) << atLimit.err.toStdString();
    EXPECT_TRUE(QFile::exists(home + "a.png"));
    const QString over = QStringLiteral("P%1").arg(orv::kMaxVisComponents + 1);
    const orvtest::CtlRun r = orvtest::RunOrvctl({"vispro", "run", over, home + "ein.png", home + "b.png"}, home);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, QStringLiteral("orvctl: %1 ist kein lesbares visuelles Programm: Das visuelle Programm ist zu "
                                    "groß: mehr als 1000 Komponenten. Es wird nicht gelesen.\n")
                         .arg(over));
    EXPECT_FALSE(QFile::exists(home + "b.png"));
}

ORV_ARCHIVE_TEST_SUITE(VisproArchiveTest);

// A long run of a program ends on SIGTERM between two steps: a message, a
// non-zero exit, and no result file.
TEST(VisproRun, SigtermEndsALongRunWithoutWritingItsResult) {
    orvtest::TempHome home;
    const QString vis = home.File(QStringLiteral("lang.vis")), in = home.File(QStringLiteral("ein.png")),
                  out = home.File(QStringLiteral("aus.png"));
    // 998 brightenings of 3.84 megapixels: seconds on any machine before the
    // work budget (6 gigapixels) ends the run with another message.
    orv::TORVInvisibleVisPro program;
    Chain(program, orv::kMaxVisComponents - 2);
    ASSERT_TRUE(program.SaveToIniFile(vis));
    orvtest::WriteFileBytes(in, orv::EncodePng(Grey(2400, 1600), 6));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_HOME"), home.Path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(ORVCTL_PATH), {"vispro", "run", vis, in, out});
    ASSERT_TRUE(run.waitForStarted());
    // Long enough for the signals to be watched; the run itself takes seconds.
    EXPECT_FALSE(run.waitForFinished(300)) << "the run ended before it could be asked to: "
                                           << run.readAllStandardError().toStdString();
    ::kill(pid_t(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(10000)) << "still running 10 s after SIGTERM";
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(err, QStringLiteral("orvctl: Das visuelle Programm wurde abgebrochen. %1 wurde nicht geschrieben.\n").arg(out));
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
