// The tree, list, category and stats commands of orvctl, run as the real
// program on a filled archive (C locale: ISO dates, code-point free sort).
#include "archivefill.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QProcess>

namespace {

using orvtest::CtlRun;

// Each command is a process of its own that finds the archive through the database.ini in the
// settings folder of this test. Changes made by one command are therefore seen by the next only
// because they were committed to the archive.
class OrvctlTreeTest : public orvtest::ArchiveTest {
protected:
    // orvctl in the C locale, so the printed dates do not depend on the machine.
    CtlRun Orvctl(const QStringList& args) {
        // Copies the whole environment and replaces just LC_ALL, so that search paths and other
        // settings still reach the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        return orvtest::RunOrvctl(args, Archive().Home().Path(), env);
    }
    QString Out(const QStringList& args) {
        const CtlRun r = Orvctl(args);
        // EXPECT lets the test go on after a failed command; the error text is shown and the
        // output is still returned for comparison.
        EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
};

// The lines that close the tree output in each full comparison below, with or without pictures and
// categories.
const QString kFixed = QStringLiteral("Schlagworte\t-1073741823\nFavoriten\t-800\nLetzte Suchergebnisse\t-1000\nExportliste\t-1200\n");

TEST_P(OrvctlTreeTest, TreeListCategoriesAndStats) {
    orvtest::ArchiveFill fill(Db());
    const int reisen = fill.Category("Reisen", 0);
    const int urlaub = fill.Category("Urlaub", reisen);
    orvtest::ArchiveFill::Picture p;
    p.Rubrik = urlaub;
    p.Titel = "Sonne";
    p.Autor = "Anna";
    p.OriginalBytes = 480000;
    p.Breite = 1600;
    p.Hoehe = 1200;
    const int bild = fill.AddPicture(p);
    // The node ids must be read before the modules are released, as fill works on the connection
    // that goes away with them.
    const int jahr = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '2004'");
    const int monat = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '03.2004'");
    const int tag = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '17.03.2004'");
    orv::ReleaseDataModules(); // the embedded archive is the command's now

    // Date nodes print as -2000 minus their row id, so id 3 gives -2003, while categories print
    // their plain id. Two blanks mark each level.
    EXPECT_EQ(Out({"tree"}), QStringLiteral("Aufnahmedatum\t-2000\n"
                                            "  2004\t%1\n"
                                            "    03.2004\t%2\n"
                                            "      17.03.2004\t%3\n"
                                            "Rubriken\t-1\n"
                                            "  Reisen\t%4\n"
                                            "    Urlaub\t%5\n")
                                 .arg(-2000 - jahr)
                                 .arg(-2000 - monat)
                                 .arg(-2000 - tag)
                                 .arg(reisen)
                                 .arg(urlaub) +
                                 kFixed);
    const QString row = QStringLiteral("%1\tSonne\tAnna\t2004-03-17 14:30:10\t1600 x 1200\n").arg(bild);
    EXPECT_EQ(Out({"list", QString::number(urlaub)}), row);
    EXPECT_EQ(Out({"list", QString::number(-2000 - monat)}), row);
    // The picture lies in the child category Urlaub, and listing the parent does not descend. An
    // empty list is still a success.
    EXPECT_EQ(Out({"list", QString::number(reisen)}), QString());
    EXPECT_EQ(Orvctl({"list", "-1200"}).rc, 1);
    EXPECT_TRUE(Out({"stats"}).contains("\n  Anzahl der Bilder in der Datenbank - 1\n"));
    EXPECT_EQ(Out({"stats", QString::number(bild)}), QStringLiteral("Sonne\n"
                                                                    "  Größe der Bilddateien - 468.75 KByte\n"
                                                                    "  Kompressionsgrad - 1:12\n"
                                                                    "  Bild unter den Favoriten? - Nein\n"
                                                                    "  Optimierte Version vorhanden? - Nein\n"));
    // An unknown picture id must end with code 1.
    EXPECT_EQ(Orvctl({"stats", "99999"}).rc, 1);

    // The only picture of its day: day, month and year go with it.
    Out({"delete", QString::number(bild)});
    EXPECT_EQ(Out({"tree"}), QStringLiteral("Aufnahmedatum\t-2000\nRubriken\t-1\n  Reisen\t%1\n    Urlaub\t%2\n")
                                     .arg(reisen)
                                     .arg(urlaub) +
                                 kFixed);

    // The generator goes on from Urlaub, the last category made, so the new ids are urlaub + 1 and
    // urlaub + 2.
    EXPECT_EQ(Out({"category", "add", "Äpfel", "--parent", QString::number(urlaub)}), QStringLiteral("ID=%1\n").arg(urlaub + 1));
    EXPECT_EQ(Out({"category", "add", "Zoo"}), QStringLiteral("ID=%1\n").arg(urlaub + 2));
    EXPECT_EQ(Orvctl({"category", "add", "Waise", "--parent", "999"}).rc, 1);
    // Refused because Äpfel lies under Urlaub, which lies under Reisen; the move would make a
    // category its own ancestor.
    EXPECT_EQ(Orvctl({"category", "move", QString::number(reisen), QString::number(urlaub + 1)}).rc, 1);
    Out({"category", "move", QString::number(urlaub + 2), QString::number(reisen)});
    Out({"category", "rename", QString::number(reisen), "Ferien"});
    EXPECT_EQ(Orvctl({"category", "rename", "999", "x"}).rc, 1);
    // Deleting Urlaub keeps its child: in the tree below Äpfel stands directly under Ferien. The
    // second delete fails because the category is gone.
    Out({"category", "delete", QString::number(urlaub)});
    EXPECT_EQ(Orvctl({"category", "delete", QString::number(urlaub)}).rc, 1);
    EXPECT_EQ(Out({"tree"}), QStringLiteral("Aufnahmedatum\t-2000\nRubriken\t-1\n  Ferien\t%1\n    Äpfel\t%2\n    Zoo\t%3\n")
                                     .arg(reisen)
                                     .arg(urlaub + 1)
                                     .arg(urlaub + 2) +
                                 kFixed);

    // Tabs, line breaks and backslashes in a stored name are escaped in the
    // tab-separated output, so the row stays one row of two fields.
    Out({"category", "rename", QString::number(urlaub + 2), "Zoo\tneu\r\nC:\\x"});
    // In the expected text the line breaks at both ends and the tab before the id are real
    // characters. Those inside the name are printed as a backslash and a letter, and the one
    // stored backslash comes out doubled.
    EXPECT_TRUE(Out({"tree"}).contains(QStringLiteral("\n    Zoo\\tneu\\r\\nC:\\\\x\t%1\n").arg(urlaub + 2)))
        << Out({"tree"}).toStdString();
}

} // namespace

// Runs the test above for both kinds of archive; the server run is skipped when no server is set.
ORV_ARCHIVE_TEST_SUITE(OrvctlTreeTest);
