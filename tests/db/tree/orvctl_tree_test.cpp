// The tree, list, category and stats commands of orvctl, run as the real
// program on a filled archive (C locale: ISO dates, code-point free sort).
#include "archivefill.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QProcess>

namespace {

using orvtest::CtlRun;

class OrvctlTreeTest : public orvtest::ArchiveTest {
protected:
    // orvctl in the C locale, so the printed dates do not depend on the machine.
    CtlRun Orvctl(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        return orvtest::RunOrvctl(args, Archive().Home().Path(), env);
    }
    QString Out(const QStringList& args) {
        const CtlRun r = Orvctl(args);
        EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
};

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
    const int jahr = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '2004'");
    const int monat = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '03.2004'");
    const int tag = fill.Count("SELECT ID FROM ZTREE WHERE NAME = '17.03.2004'");
    orv::ReleaseDataModules(); // the embedded archive is the command's now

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
    EXPECT_EQ(Out({"list", QString::number(reisen)}), QString());
    EXPECT_EQ(Orvctl({"list", "-1200"}).rc, 1);
    EXPECT_TRUE(Out({"stats"}).contains("\n  Anzahl der Bilder in der Datenbank - 1\n"));
    EXPECT_EQ(Out({"stats", QString::number(bild)}), QStringLiteral("Sonne\n"
                                                                    "  Größe der Bilddateien - 468.75 KByte\n"
                                                                    "  Kompressionsgrad - 1:12\n"
                                                                    "  Bild unter den Favoriten? - Nein\n"
                                                                    "  Optimierte Version vorhanden? - Nein\n"));
    EXPECT_EQ(Orvctl({"stats", "99999"}).rc, 1);

    // The only picture of its day: day, month and year go with it.
    Out({"delete", QString::number(bild)});
    EXPECT_EQ(Out({"tree"}), QStringLiteral("Aufnahmedatum\t-2000\nRubriken\t-1\n  Reisen\t%1\n    Urlaub\t%2\n")
                                     .arg(reisen)
                                     .arg(urlaub) +
                                 kFixed);

    EXPECT_EQ(Out({"category", "add", "Äpfel", "--parent", QString::number(urlaub)}), QStringLiteral("ID=%1\n").arg(urlaub + 1));
    EXPECT_EQ(Out({"category", "add", "Zoo"}), QStringLiteral("ID=%1\n").arg(urlaub + 2));
    EXPECT_EQ(Orvctl({"category", "add", "Waise", "--parent", "999"}).rc, 1);
    EXPECT_EQ(Orvctl({"category", "move", QString::number(reisen), QString::number(urlaub + 1)}).rc, 1);
    Out({"category", "move", QString::number(urlaub + 2), QString::number(reisen)});
    Out({"category", "rename", QString::number(reisen), "Ferien"});
    EXPECT_EQ(Orvctl({"category", "rename", "999", "x"}).rc, 1);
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
    EXPECT_TRUE(Out({"tree"}).contains(QStringLiteral("\n    Zoo\\tneu\\r\\nC:\\\\x\t%1\n").arg(urlaub + 2)))
        << Out({"tree"}).toStdString();
}

// Every change that names a picture, keyword or category that does not exist
// (or a node that is no category as a category's parent) fails with a message
// naming it, exits non-zero and changes nothing.
TEST_P(OrvctlTreeTest, ChangesNamingMissingRowsAreRefused) {
    orvtest::ArchiveFill fill(Db());
    const int reisen = fill.Category("Reisen", 0);
    orvtest::ArchiveFill::Picture p;
    p.Rubrik = reisen;
    const QString bild = QString::number(fill.AddPicture(p));
    orv::ReleaseDataModules();
    const QString tiere = Out({"keyword", "add", "Tiere"}).mid(3).trimmed();
    Out({"keyword", "assign", tiere, bild});
    const auto state = [&] {
        return Out({"tree"}) + Out({"keyword", "tree"}) + Out({"keyword", "tree", bild}) + Out({"words"});
    };
    const QString before = state();

    const QString missingPicture = QStringLiteral("Das Bild 999999 gibt es nicht.");
    const QString missingKeyword = QStringLiteral("Das Schlagwort 999999 gibt es nicht.");
    const QString missingCategory = QStringLiteral("Die Rubrik 999999 gibt es nicht.");
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"keyword", "assign", tiere, "999999"}, missingPicture},
        {{"keyword", "assign", "999999", bild}, missingKeyword},
        {{"keyword", "remove", tiere, "999999"}, missingPicture},
        {{"keyword", "remove", "999999", bild}, missingKeyword},
        {{"keyword", "add", "Hund", "--parent", "999999"}, missingKeyword},
        {{"keyword", "rename", "999999", "Katze"}, missingKeyword},
        {{"keyword", "delete", "999999"}, missingKeyword},
        {{"category", "add", "Zoo", "--parent", "999999"}, missingCategory},
        {{"category", "add", "Zoo", "--parent", "-2000"}, "Der Knoten -2000 ist keine Rubrik."},
        {{"category", "move", QString::number(reisen), "-1073741823"},
         "Der Knoten -1073741823 ist keine Rubrik."},
        {{"category", "move", "999999", "-1"}, missingCategory},
        {{"category", "move", QString::number(reisen), "999999"}, missingCategory},
        {{"category", "rename", "999999", "Zoo"}, missingCategory},
        // Too long for its column: refused with the lengths, not the server's bare truncation.
        {{"category", "add", QString(1001, QChar(u'z'))}, "ist mit 1001 Zeichen zu lang; hier sind höchstens 1000"},
        {{"keyword", "add", QString(1001, QChar(u'w'))}, "ist mit 1001 Zeichen zu lang"},
        {{"keyword", "rename", tiere, QString(1001, QChar(u'w'))}, "ist mit 1001 Zeichen zu lang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CtlRun r = Orvctl(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(state(), before);
}

} // namespace

ORV_ARCHIVE_TEST_SUITE(OrvctlTreeTest);
