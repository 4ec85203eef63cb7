// What the import takes from the files besides their pictures, in a real
// archive: keywords, title, comment and rating (from the file's IPTC and XMP
// records and from a sidecar beside it), and the content hash that keeps a
// file already archived from being stored twice.
#include "app/filenames.h"
#include "db/datainhalt.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "import/batchimport.h"
#include "imaging/metadata/filemeta.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QFile>
#include <QTemporaryDir>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;

namespace {

const QString kFixtures = QStringLiteral(ORV_TEST_DATA "/metadata/");

// The keyword tree as indented lines ("Orte", " Deutschland", "  Köln").
void TreeLines(const orv::TreeNode& node, int depth, QStringList& lines) {
    for (const orv::TreeNode& c : node.Children) {
        lines << QString(depth, QLatin1Char(' ')) + c.Text;
        TreeLines(c, depth + 1, lines);
    }
}

class FileMetadataImportTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        orv::DataModules& m = orv::Modules();
        m.Images = std::make_unique<orv::Tdataimages>(*m.Haupt);
        m.SWort = std::make_unique<orv::TdataSWort>(*m.Haupt);
        m.Inhalt = std::make_unique<orv::TdataInhalt>(*m.Haupt);
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        orv::Modules().Inhalt.reset();
        orv::Modules().SWort.reset();
        orvtest::ArchiveTest::TearDown();
    }
    QString Folder() const { return dir_.path(); }
    void CopyFixture(const QString& name, const QString& as = {}) {
        ASSERT_TRUE(QFile::copy(kFixtures + name, dir_.filePath(as.isEmpty() ? name : as))) << qPrintable(name);
    }
    orv::TImportResult Import(bool link = false, bool metadata = true, bool duplicates = false) {
        orv::TImportSettings s;
        s.Pfad = Folder();
        s.Standardtitel = false;
        s.BildSpeichern = !link;
        s.DateiMetadaten = metadata;
        s.DoppelteAufnehmen = duplicates;
        orv::DataModules& m = orv::Modules();
        return orv::RunImport(*m.Images, s, {}, orv::TImportModules{m.SWort.get(), m.Inhalt.get()});
    }
    int Pictures() {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT COUNT(*) AS N FROM BILDER");
        q.Execute();
        return q.Next() ? q.Int("N") : -1;
    }
    // Picture id by its title.
    int IdOf(const QString& titel) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, "SELECT B.ID FROM BILDER B JOIN BILDINFO I ON I.ID = B.BILDINFOID WHERE I.TITEL = ?");
        q.Bind(1, titel);
        q.Execute();
        return q.Next() ? q.Int("ID") : -1;
    }
    QStringList KeywordLines(int bildId) {
        std::vector<orv::TreeNode> tree;
        orv::Modules().Images->Keywords().BuildImageSchlagwortTree(bildId, tree);
        QStringList lines;
        for (const orv::TreeNode& root : tree) TreeLines(root, 0, lines);
        return lines;
    }
    void ExecuteSql(const char* sql) {
        Transaction tr(Db());
        orv::fb::WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, sql);
        ws.Commit();
    }

    QTemporaryDir dir_;
};

TEST_P(FileMetadataImportTest, KeywordsTitleCommentAndRatingComeFromTheFileAndItsSidecar) {
    CopyFixture("both_utf8.jpg");
    CopyFixture("iptc_latin1.jpg");
    CopyFixture("plain.jpg");
    CopyFixture("plain.jpg.xmp");
    // A title longer than the archive holds is cut, not a reason to refuse the picture.
    CopyFixture("iptc_latin1.jpg", "lang.jpg");
    orv::TFileMetadata lang;
    lang.Title = QString(2500, QChar(u'ä'));
    lang.Rating = 1;
    orvtest::WriteFileBytes(dir_.filePath("lang.jpg.xmp"), orv::WriteXmp(lang));
    const orv::TImportResult r = Import(false, true, true);
    ASSERT_EQ(r.Hinzugefuegt(), 4) << r.Fehlgeschlagen.join('\n').toStdString();
    EXPECT_GT(IdOf(QString(2000, QChar(u'ä'))), 0);

    struct Expected {
        QString Titel;
        QStringList Keywords;
        QString Kommentar;
        int Qualitaet;
    } const expected[] = {
        // XMP title over IPTC's; the flat keywords that are levels of a path add nothing.
        {"Der Dom & die Brücke",
         {"Orte", " Deutschland", "  Köln", "Bauten", " Kirche", "Dom"},
         "Abends <blaue Stunde>",
         2},
        {"Am Pass", {"Urlaub", "Straße", "Berg see"}, "Blick nach Süden", 0},
        {"Oma im Garten", {"Familie", " Oma"}, "", 1},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.Titel.toStdString());
        const int id = IdOf(e.Titel);
        ASSERT_GT(id, 0);
        EXPECT_EQ(KeywordLines(id), e.Keywords);
        orv::tinfos info;
        orv::Modules().Images->Read().LoadImageDetails(id, info);
        EXPECT_EQ(info.Kommentar, e.Kommentar);
        EXPECT_EQ(info.Qualitaet, e.Qualitaet);
    }
    // Keywords the files share are one keyword of the archive.
    std::vector<orv::TreeNode> all;
    orv::Modules().SWort->BuildSchlagwortTree(all);
    QStringList lines;
    TreeLines(all.front(), 0, lines);
    EXPECT_EQ(lines.count("Dom"), 1);
    EXPECT_TRUE(orvtest::ArchiveLinkFaults(Db()).isEmpty());
}

TEST_P(FileMetadataImportTest, WithoutTheTickTheFilesSayNothing) {
    CopyFixture("both_utf8.jpg");
    ASSERT_EQ(Import(false, false).Hinzugefuegt(), 1);
    const int id = IdOf("both_utf8.jpg");
    ASSERT_GT(id, 0) << "the title names the file";
    EXPECT_TRUE(KeywordLines(id).isEmpty());
    orv::tinfos info;
    orv::Modules().Images->Read().LoadImageDetails(id, info);
    EXPECT_EQ(info.Qualitaet, 0);
    EXPECT_TRUE(info.Kommentar.isEmpty());
}

// Stored and linked alike: the second run over the same folder adds nothing,
// and a copy of a file under another name is recognised in the first run.
TEST_P(FileMetadataImportTest, AFolderImportedTwiceAddsNothingTheSecondTime) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "linked" : "stored");
        // Other pictures each time: the stored ones of the first pass stay.
        const QString stem = link ? "ref" : "bild";
        const QString twin = link ? "both_utf8.jpg" : "iptc_latin1.jpg";
        orvtest::WritePictures(Folder(), 5, stem);
        CopyFixture(twin, stem + "-kopie.jpg");
        CopyFixture(twin, stem + "-kopie2.jpg");
        const int files = int(QDir(Folder()).entryList(QDir::Files).size());
        const int before = Pictures();

        const orv::TImportResult first = Import(link);
        EXPECT_EQ(first.Fehler, 0) << first.Fehlgeschlagen.join('\n').toStdString();
        EXPECT_EQ(first.SchonImArchiv, 1) << "the second copy";
        EXPECT_EQ(Pictures(), before + files - 1);

        const orv::TImportResult second = Import(link);
        EXPECT_EQ(second.Hinzugefuegt(), 0);
        EXPECT_EQ(second.SchonImArchiv, files);
        EXPECT_EQ(second.Fehler, 0);
        ASSERT_EQ(second.SchonVorhanden.size(), files);
        EXPECT_TRUE(second.SchonVorhanden.first().contains("schon im Archiv (Bild "))
            << second.SchonVorhanden.first().toStdString();
        EXPECT_EQ(Pictures(), before + files - 1);

        // Asked to, it imports them anyway; every picture is then in a group
        // with its twin (those of the first pass too).
        EXPECT_EQ(Import(link, true, true).Hinzugefuegt(), files);
        std::size_t inGroups = 0;
        for (const auto& g : orv::Modules().Inhalt->Duplicates()) inGroups += g.size();
        EXPECT_EQ(int(inGroups), Pictures());
        for (const QString& f : QDir(Folder()).entryList(QDir::Files)) QFile::remove(Folder() + "/" + f);
    }
    EXPECT_TRUE(orvtest::ArchiveLinkFaults(Db()).isEmpty());
}

// Pictures archived before the hashes existed are recognised too: the import
// computes their hashes first. A linked file that is gone is marked, not
// tried on every run.
TEST_P(FileMetadataImportTest, PicturesStoredBeforeHashesExistedAreRecognised) {
    orvtest::WritePictures(Folder(), 3);
    ASSERT_EQ(Import().Hinzugefuegt(), 3);
    QTemporaryDir other;
    ASSERT_TRUE(QFile::copy(kFixtures + "plain.jpg", other.filePath("weg.jpg")));
    {
        orv::TImportSettings s;
        s.Pfad = other.path();
        s.BildSpeichern = false;
        ASSERT_EQ(orv::RunImport(*orv::Modules().Images, s).Hinzugefuegt(), 1);
    }
    ASSERT_TRUE(QFile::remove(other.filePath("weg.jpg")));
    ExecuteSql("UPDATE IMAGES SET INHALT = NULL");
    ASSERT_EQ(orv::Modules().Inhalt->CountMissing(), 4);

    const orv::TImportResult again = Import();
    EXPECT_EQ(again.SchonImArchiv, 3);
    EXPECT_EQ(Pictures(), 4);
    EXPECT_EQ(orv::Modules().Inhalt->CountMissing(), 0);
    const orv::TdataInhalt::TFillResult rest = orv::Modules().Inhalt->FillInhalt(false);
    EXPECT_EQ(rest.Berechnet, 0);
    EXPECT_TRUE(rest.Fehlgeschlagen.isEmpty()) << "the missing file is not tried again";
    // A full rehash tries it once more, and reports it.
    const orv::TdataInhalt::TFillResult all = orv::Modules().Inhalt->FillInhalt(true);
    EXPECT_EQ(all.Berechnet, 3);
    EXPECT_EQ(all.Fehlgeschlagen.size(), 1);
}

// An archive whose schema update could not run (the table was in use) still
// takes pictures; only the duplicate check does not see them.
TEST_P(FileMetadataImportTest, AnArchiveWithoutTheHashColumnStillTakesPictures) {
    ExecuteSql("DROP INDEX IX_IMAGES_INHALT");
    ExecuteSql("ALTER TABLE IMAGES DROP INHALT");
    orvtest::WritePictures(Folder(), 3);
    const orv::TImportResult r = Import();
    EXPECT_EQ(r.Hinzugefuegt(), 3) << r.Fehlgeschlagen.join('\n').toStdString();
    EXPECT_EQ(Pictures(), 3);
    EXPECT_TRUE(orvtest::ArchiveLinkFaults(Db()).isEmpty());
}

ORV_ARCHIVE_TEST_SUITE(FileMetadataImportTest);

// orvctl in a settings folder of its own, the lock folder left to it.
orvtest::CtlRun Orvctl(const QStringList& args, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("FIREBIRD_LOCK");
    return orvtest::RunOrvctl(args, home, env);
}

// The id orvctl printed as "ID=N".
int PrintedId(const orvtest::CtlRun& r) { return r.out.trimmed().mid(3).toInt(); }

// The keyword tree as printed, without the ids.
QString TreeNames(const QString& printed) {
    QStringList lines;
    for (const QString& l : printed.split('\n', Qt::SkipEmptyParts)) lines << l.section('\t', 0, 0);
    return lines.join('\n');
}

// Keywords given in one archive reach another through the sidecar: the same
// hierarchy, title, comment and quality; the picture file is left as it was.
TEST(FileMetadataRoundTrip, KeywordToSidecarToNewArchive) {
    QTemporaryDir a, b, pictures;
    const QString picture = pictures.filePath("reise.jpg");
    ASSERT_TRUE(QFile::copy(kFixtures + "plain.jpg", picture));
    QByteArray original;
    ASSERT_TRUE(orv::ReadFileByName(picture, original));
    auto run = [](const QString& home, const QStringList& args) {
        const orvtest::CtlRun r = Orvctl(args, home);
        EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r;
    };
    for (const QString& home : {a.path(), b.path()}) {
        run(home, {"create-archive", home + "/archiv.fdb"});
        run(home, {"category", "add", "Reisen"});
    }
    run(a.path(), {"import", pictures.path(), "--category", "1", "--link"});
    const int reisen = PrintedId(run(a.path(), {"keyword", "add", "Reisen"}));
    const int italien = PrintedId(run(a.path(), {"keyword", "add", "Italien", "--parent", QString::number(reisen)}));
    const int rom = PrintedId(run(a.path(), {"keyword", "add", "Rom", "--parent", QString::number(italien)}));
    const int tiere = PrintedId(run(a.path(), {"keyword", "add", "Katzen"}));
    for (const int k : {rom, tiere}) run(a.path(), {"keyword", "assign", QString::number(k), "1"});
    const QString treeA = run(a.path(), {"keyword", "tree", "1"}).out;
    ASSERT_TRUE(treeA.contains("Rom")) << treeA.toStdString();

    const orvtest::CtlRun written = run(a.path(), {"xmp", "write"});
    EXPECT_TRUE(written.out.contains(picture + ".xmp")) << written.out.toStdString();
    QByteArray after;
    ASSERT_TRUE(orv::ReadFileByName(picture, after));
    EXPECT_EQ(after, original) << "the picture file is never written";

    // The second archive takes the sidecar as it imports the picture.
    run(b.path(), {"import", pictures.path(), "--category", "1"});
    EXPECT_EQ(TreeNames(run(b.path(), {"keyword", "tree", "1"}).out), TreeNames(treeA));
    EXPECT_EQ(TreeNames(run(b.path(), {"keyword", "tree", "1"}).out),
              QString("Schlagworte\n  Reisen\n    Italien\n      Rom\n  Katzen"));

    // Importing it again adds nothing; asked to, it does, and the two are listed as duplicates.
    const orvtest::CtlRun again = run(b.path(), {"import", pictures.path(), "--category", "1"});
    EXPECT_TRUE(again.out.contains("0/1 Bilder hinzugefügt\n1 Bilder sind schon im Archiv")) << again.out.toStdString();
    run(b.path(), {"import", pictures.path(), "--category", "1", "--allow-duplicates"});
    EXPECT_EQ(run(b.path(), {"duplicates"}).out, "1\t2\n");
    EXPECT_EQ(run(b.path(), {"rehash", "--all"}).out, "2 Prüfsummen berechnet, 0 Originale nicht lesbar\n");
    // A picture the archive holds itself has no file to write beside.
    const orvtest::CtlRun stored = Orvctl({"xmp", "write", "1"}, b.path());
    EXPECT_EQ(stored.rc, 1);
    EXPECT_TRUE(stored.err.contains("nicht verknüpft")) << stored.err.toStdString();
}

} // namespace
