// The archive tree: top nodes, codes, image indexes, sort order, the rows
// that are left out, and the changes to the category tree.
#include "app/errorlog.h"
#include "app/settings.h"
#include "archivefill.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "db/datatree.h"
#include "dbtestsupport.h"

#include <QRegularExpression>

using orv::TreeNode;
using orvtest::ArchiveFill;
using orvtest::Dump;

namespace {

// A dumped node reads text, code, image index, and its children follow on lines indented by two
// spaces. These three roots are expected without children and behind all the others, so tests can
// check them as one fixed tail.
const QString kTopNodes = QStringLiteral(
    "Favoriten|-800|3\n"
    "Letzte Suchergebnisse|-1000|4\n"
    "Exportliste|-1200|10\n");

// Each test gets its own tree module and a filler that writes rows straight to the tables. That
// way the tree code is tested against data it did not write itself.
class TreeTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        // A skip in the base SetUp ends only that function, not this one. Without this check the
        // lines below would go on to use the database module in a skipped test.
        if (IsSkipped()) return;
        tree_ = std::make_unique<orv::Tdatatree>(*orv::Modules().Haupt);
        fill_ = std::make_unique<ArchiveFill>(Db());
    }
    void TearDown() override {
        // The tree module holds on to the Haupt module it was built from, so it has to go before
        // the base class takes the archive down.
        tree_.reset();
        // TracesEveryStep starts the trace and leaves stopping it to this line, which also runs
        // when an assertion ends a test early.
        orv::StopTrace();
        orvtest::ArchiveTest::TearDown();
    }
    QString OrdnerTree() {
        std::vector<TreeNode> t;
        tree_->BuildOrdnerTree(t);
        return Dump(t);
    }
    // The part of the archive tree below the root with that text.
    QString Branch(const QString& root) {
        std::vector<TreeNode> t;
        tree_->BuildOrdnerTree(t);
        // Only the children are dumped, so the first level below the root starts without
        // indentation. A missing root gives a marker text, because an empty string already means a
        // root that has no children.
        for (const TreeNode& n : t)
            if (n.Text == root) return Dump(n.Children);
        return QStringLiteral("<no root %1>").arg(root);
    }
    // For an id without a row the move test expects -1 here, which keeps a missing category apart
    // from a top-level one with parent 0.
    int ParentOf(int id) {
        return fill_->Count(QStringLiteral("SELECT PARENDID FROM TREE WHERE ID = %1").arg(id));
    }
    // Information texts of the trace lines of one module.
    QStringList TraceInfos(const QString& modul) {
        QStringList infos;
        // The capture is lazy and the pattern is anchored at the line end, so a trailing Parameter
        // or Rückgabe part is cut off: "Rubrik hinzufügen - Parameter: ..." yields "Rubrik
        // hinzufügen". The module name is escaped because it contains a dot.
        const QRegularExpression re(QStringLiteral(" %1 - Information: (.*?)( - Parameter: .*| - Rückgabe: .*)?$")
                                        .arg(QRegularExpression::escape(modul)));
        for (const QString& line : orvtest::ReadFileText(orv::TraceFilePath()).split('\n')) {
            const auto m = re.match(line);
            if (m.hasMatch()) infos << m.captured(1);
        }
        return infos;
    }
    std::unique_ptr<orv::Tdatatree> tree_;
    std::unique_ptr<ArchiveFill> fill_;
};

TEST_P(TreeTest, EmptyArchiveShowsTheSixTopNodesInOrder) {
    EXPECT_EQ(OrdnerTree(), QStringLiteral("Aufnahmedatum|-2000|2\n"
                                           "Rubriken|-1|5\n"
                                           "Schlagworte|-1073741823|14\n") +
                                kTopNodes);
    // The vector starts with one node in it, so an empty result shows that the build clears its
    // output instead of appending to it.
    std::vector<TreeNode> rubriken{TreeNode{}};
    tree_->BuildRubrikenTree(rubriken);
    EXPECT_TRUE(rubriken.empty());
}

// Rows are taken in the order of their parent ids, and a row is shown only if its parent is
// already in the tree. Strand (parent 10) comes after Urlaub (parent 0) although its own id 3 is
// smaller. Gipfel (parent 30) comes before Hütten (parent 40), finds no parent and is dropped.
TEST_P(TreeTest, CategoriesNestByParentAndSortAlphabetically) {
    fill_->Category("Urlaub", 0, 10);
    fill_->Category("Strand", 10, 3); // smaller id than its parent: still shown
    fill_->Category("Berge", 0, 20);
    fill_->Category("Alpen", 20, 5);
    fill_->Category("Reisen", 0, 40);
    fill_->Category("Hütten", 40, 30);
    fill_->Category("Gipfel", 30, 7); // read before its parent (PARENDID 30 < 40): left out
    fill_->Category("zebra", 0, 50);
    fill_->Category("äpfel", 0, 51);
    fill_->Category("Apfel", 0, 52);
    fill_->Category("Waise", 999, 60); // parent does not exist
    // The last field is 1 for a node with children and 0 for a leaf. The order ignores case and
    // puts an umlaut next to its base letter: äpfel follows Apfel directly, and zebra comes after
    // Urlaub.
    const QString categories = QStringLiteral(
        "Apfel|52|0\n"
        "äpfel|51|0\n"
        "Berge|20|1\n"
        "  Alpen|5|0\n"
        "Reisen|40|1\n"
        "  Hütten|30|0\n"
        "Urlaub|10|1\n"
        "  Strand|3|0\n"
        "zebra|50|0\n");
    EXPECT_EQ(Branch("Rubriken"), categories);
    EXPECT_TRUE(OrdnerTree().endsWith(kTopNodes));

    // The category tree on its own is the same list as the branch, just without the Rubriken root
    // around it.
    std::vector<TreeNode> rubriken;
    tree_->BuildRubrikenTree(rubriken);
    EXPECT_EQ(Dump(rubriken), categories);
}

// The rows are inserted out of time order, 2004 before 2003 and March before February, so a result
// sorted by id would fail.
TEST_P(TreeTest, DateNodesSortChronologicallyWithTheirCodes) {
    fill_->DateNode("2004", 0, 1);
    fill_->DateNode("03.2004", 1, 2);
    fill_->DateNode("02.2004", 1, 3);
    fill_->DateNode("05.03.2004", 2, 4);
    fill_->DateNode("17.02.2004", 3, 5);
    fill_->DateNode("2003", 0, 6);
    fill_->DateNode("12.2003", 6, 7);
    // A date node's code is the date root's -2000 minus its row id, so 17.02.2004 with id 5 gets
    // -2005.
    EXPECT_EQ(Branch("Aufnahmedatum"), QStringLiteral("2003|-2006|1\n"
                                                      "  12.2003|-2007|0\n"
                                                      "2004|-2001|1\n"
                                                      "  02.2004|-2003|1\n"
                                                      "    17.02.2004|-2005|0\n"
                                                      "  03.2004|-2002|1\n"
                                                      "    05.03.2004|-2004|0\n"));
    // Codes decode back to the row ids.
    EXPECT_TRUE(orv::IsDateCode(-2005));
    EXPECT_EQ(orv::ZTreeIdOfCode(-2005), 5);
    // Keyword codes are also smaller than the date root: the first one is -1073741824. The test
    // for a date code therefore needs a lower limit as well as an upper one.
    EXPECT_FALSE(orv::IsDateCode(orv::kCodeSchlagwortRoot - 1));
    EXPECT_EQ(orv::SchluesselIdOfCode(orv::kCodeSchlagwortRoot - 7), 7);
}

// Here the row's own id decides the reading order, unlike the categories, where a child may have a
// smaller id than its parent. A top-level keyword has no parent value at all instead of a 0. Codes
// count down from the keyword root -1073741823, so id 5 becomes -1073741828.
TEST_P(TreeTest, KeywordsHangUnderParentsReadBeforeThem) {
    fill_->Keyword("Tier", std::nullopt, 1);
    fill_->Keyword("Hund", 1, 2);
    fill_->Keyword("Katze", 5, 3); // its parent has the higher id: left out
    fill_->Keyword("Pflanze", std::nullopt, 5);
    EXPECT_EQ(Branch("Schlagworte"), QStringLiteral("Pflanze|-1073741828|0\n"
                                                    "Tier|-1073741824|1\n"
                                                    "  Hund|-1073741825|0\n"));
}

TEST_P(TreeTest, TracesEveryStep) {
    orv::StartTrace();
    // A single category makes the step "Rubrik hinzufügen" appear exactly once in the list below.
    fill_->Category("Urlaub", 0);
    OrdnerTree();
    EXPECT_EQ(TraceInfos("Tdatatree.BuildOrdnerTree"),
              QStringList({"Start", "Rootnode für die Rubriken erzeugen", "Rubriken aus Datenbank auslesen",
                           "Rubrik hinzufügen", "Rootnode für die Zeitenbaum erzeugen",
                           "Rootnode für die Schlagworte erzeugen", "Rootnode für die Favoriten erzeugen",
                           "Rootnode für die Suchanfragen erzeugen", "Rootnode für die Exportliste erzeugen", "Ende"}));
    const QString trace = orvtest::ReadFileText(orv::TraceFilePath());
    // The -1 is the code of the Rubriken root, under which a category with parent 0 is placed. The
    // last parameter is checked only for its form, 8 to 16 hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Information: Rubrik hinzufügen - Parameter: \"-1\", \"Urlaub\", \"[0-9A-F]{8,16}\""))
                    .match(trace)
                    .hasMatch())
        << trace.toStdString();

    EXPECT_GT(tree_->InsertRubrikToDB("Neu", -1), 0);
    EXPECT_EQ(tree_->InsertRubrikToDB("Waise", 999), 0);
    // The trace file keeps growing, so both calls appear in one list. The good call reads the new
    // id before it commits. The failing one rolls back before anything is stored, and ends with
    // its error code where the other has "Ende".
    EXPECT_EQ(TraceInfos("Tdatatree.InsertRubrikToDB"),
              QStringList({"Start", "StartTransaction", "Rubrik in Datenbank abspeichern",
                           "Id des neuen Datensatzs bestimmen", "Transaction Commit", "Ende",
                           // the failing call
                           "Start", "StartTransaction", "Transaction Rollback", "Fehler: 3103"}));
}

// A positive parent code is the category's id and is stored unchanged, while 0 and the negative
// codes, even that of a date node, all mean the top level and are stored as 0. A positive id that
// does not exist is refused with the result 0.
TEST_P(TreeTest, InsertRubrikToDBStoresUnderTheParentCode) {
    const int top = tree_->InsertRubrikToDB("Reisen", orv::kCodeRubrikenRoot);
    ASSERT_GT(top, 0);
    const struct {
        const char* name;
        int parentCode;
        bool stored;
        int parendId;
    } cases[] = {
        {"Kind", top, true, top},
        {"Null ist oben", 0, true, 0},
        {"Datumsknoten ist oben", orv::kCodeDatumRoot - 1, true, 0},
        {"Eltern fehlen", top + 100, false, 0},
        {"O'Brien; DROP TABLE TREE", -1, true, 0},
    };
    int last = top;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = tree_->InsertRubrikToDB(QString::fromUtf8(c.name), c.parentCode);
        // A refused insert leaves last as it is, so the next stored row also shows that the
        // refusal used up no number: "Datumsknoten ist oben" gets top + 3, and after the refusal
        // the O'Brien row gets top + 4.
        if (!c.stored) {
            EXPECT_EQ(id, 0);
            continue;
        }
        EXPECT_EQ(id, last + 1); // the generator's value: consecutive numbers
        last = id;
        EXPECT_EQ(ParentOf(id), c.parendId);
    }
    // Reisen and the four stored cases; the refused one left no row behind.
    EXPECT_EQ(fill_->Count("SELECT COUNT(ID) FROM TREE"), 5);
    // The names sort differently from the order of insertion, which is why the ids are filled in
    // as top + 3, top + 2, top + 4. The name with the quote and the semicolon comes back letter
    // for letter.
    EXPECT_EQ(Branch("Rubriken"), QStringLiteral("Datumsknoten ist oben|%1|0\n"
                                                 "Null ist oben|%2|0\n"
                                                 "O'Brien; DROP TABLE TREE|%3|0\n"
                                                 "Reisen|%4|1\n"
                                                 "  Kind|%5|0\n")
                                      .arg(top + 3)
                                      .arg(top + 2)
                                      .arg(top + 4)
                                      .arg(top)
                                      .arg(top + 1));
}

// The second round replaces the first name with an empty one, which is stored too. Both names sort
// before "Zuletzt", so the renamed category stays on the first line.
TEST_P(TreeTest, RenameRubrikStoresTheNameAsGiven) {
    const int id = fill_->Category("Alt", 0);
    const int other = fill_->Category("Zuletzt", 0);
    for (const QString& name : {QStringLiteral("Straße ☀"), QString()}) {
        tree_->RenameRubrik(id, name);
        EXPECT_EQ(Branch("Rubriken"), QStringLiteral("%1|%2|0\nZuletzt|%3|0\n").arg(name).arg(id).arg(other))
            << name.toStdString();
    }
}

TEST_P(TreeTest, MoveRubrikRefusesCyclesAndMissingCategories) {
    // A > B > C, D
    const int a = fill_->Category("A", 0);
    const int b = fill_->Category("B", a);
    const int c = fill_->Category("C", b);
    const int d = fill_->Category("D", 0);
    const struct {
        const char* name;
        int id, newParent;
        int result;
        // After a refusal this is the parent from before the call. The cases run one after another
        // on the same rows, so each starts from what the previous one left; C has to be back under
        // B before A is moved under C, or that move would make no cycle.
        int parentAfter;
    } cases[] = {
        {"under another category", d, b, 0, b},
        {"to the top with 0", d, 0, 0, 0},
        {"to the top with a negative id", c, -1, 0, 0},
        {"back under its old parent", c, b, 0, b},
        {"under itself", a, a, 3105, 0},
        {"under its own grandchild", a, c, 3105, 0},
        {"under a missing category", b, 999, 3105, a},
        {"a missing category", 999, a, 3105, -1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(tree_->MoveRubrik(t.id, t.newParent), t.result);
        EXPECT_EQ(ParentOf(t.id), t.parentAfter);
    }
    EXPECT_EQ(Branch("Rubriken"), QStringLiteral("A|%1|1\n  B|%2|1\n    C|%3|0\nD|%4|0\n").arg(a).arg(b).arg(c).arg(d));
    // Only B and C still have a parent, since the refused moves changed nothing and D ended at the
    // top.
    EXPECT_EQ(fill_->Count("SELECT COUNT(ID) FROM TREE WHERE PARENDID <> 0"), 2);
}

// Deleting Urlaub takes its own two pictures along but keeps its sub-categories and their
// pictures. Strand and Berge move up to Reisen, and Tiefer stays below Strand, because only direct
// children get a new parent.
TEST_P(TreeTest, DeletingACategoryLiftsItsSubCategoriesToItsParent) {
    orv::Tdataimages images(*orv::Modules().Haupt);
    const int reisen = fill_->Category("Reisen", 0);
    const int urlaub = fill_->Category("Urlaub", reisen);
    const int strand = fill_->Category("Strand", urlaub);
    const int tiefer = fill_->Category("Tiefer", strand);
    const int berge = fill_->Category("Berge", urlaub);
    ArchiveFill::Picture p;
    p.Rubrik = urlaub;
    p.Zeit = QDateTime(QDate(2001, 1, 1), QTime(8, 0));
    fill_->AddPicture(p);
    p.Zeit = QDateTime(QDate(2004, 3, 17), QTime(9, 0));
    fill_->AddPicture(p);
    // The record keeps the time of the second picture, so the picture that survives shares its day
    // with a deleted one. That makes the 2004 nodes shared, while the 2001 nodes belong to the
    // first picture alone.
    p.Rubrik = strand;
    const int keep = fill_->AddPicture(p);

    images.Edit().DeleteRubrikImages(urlaub);
    EXPECT_EQ(fill_->Count(QStringLiteral("SELECT COUNT(ID) FROM BILDER WHERE RUBRIKID = %1").arg(urlaub)), 0);
    EXPECT_EQ(fill_->Count("SELECT COUNT(ID) FROM BILDER"), 1);
    EXPECT_EQ(Branch("Rubriken"), QStringLiteral("Reisen|%1|1\n"
                                                 "  Berge|%2|0\n"
                                                 "  Strand|%3|1\n"
                                                 "    Tiefer|%4|0\n")
                                      .arg(reisen)
                                      .arg(berge)
                                      .arg(strand)
                                      .arg(tiefer));
    // The date nodes of the deleted pictures went with them, shared ones stay.
    EXPECT_EQ(Branch("Aufnahmedatum"), QStringLiteral("2004|%1|1\n  03.2004|%2|1\n    17.03.2004|%3|0\n")
                                           .arg(orv::kCodeDatumRoot - fill_->Count("SELECT ID FROM ZTREE WHERE NAME = '2004'"))
                                           .arg(orv::kCodeDatumRoot - fill_->Count("SELECT ID FROM ZTREE WHERE NAME = '03.2004'"))
                                           .arg(orv::kCodeDatumRoot - fill_->Count("SELECT ID FROM ZTREE WHERE NAME = '17.03.2004'")));
    std::vector<orv::TImageListe> list;
    images.Lists().LoadRubrikImages(strand, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ID, keep);

    // A top-level category hands its children to the top level.
    images.Edit().DeleteRubrikImages(reisen);
    EXPECT_EQ(ParentOf(strand), 0);
    EXPECT_EQ(ParentOf(berge), 0);
    // Of the five categories Strand, Tiefer and Berge are left.
    EXPECT_EQ(fill_->Count("SELECT COUNT(ID) FROM TREE"), 3);
}

// First the only picture goes, and day, month and year disappear with it. Then one of two days is
// emptied, and the nodes above it stay because the other day still needs them.
TEST_P(TreeTest, DeletingThePicturesOfADayRemovesItsEmptyDateNodes) {
    orv::Tdataimages images(*orv::Modules().Haupt);
    ArchiveFill::Picture p;
    p.Zeit = QDateTime(QDate(2004, 3, 17), QTime(9, 0));
    const int only = fill_->AddPicture(p);
    images.Edit().DeleteImage(only);
    EXPECT_EQ(Branch("Aufnahmedatum"), QString());

    // Another day of the same month keeps the month and the year.
    const int first = fill_->AddPicture(p);
    p.Zeit = QDateTime(QDate(2004, 3, 18), QTime(9, 0));
    fill_->AddPicture(p);
    images.Edit().DeleteImage(first);
    // The codes depend on the row ids the date nodes were given, so only their form is matched.
    EXPECT_TRUE(QRegularExpression("^2004\\|-\\d+\\|1\n  03.2004\\|-\\d+\\|1\n    18.03.2004\\|-\\d+\\|0\n$")
                    .match(Branch("Aufnahmedatum"))
                    .hasMatch())
        << Branch("Aufnahmedatum").toStdString();
}

// The five calls on the closed module must leave the five codes 3101 to 3105 in the error log.
// Insert and move also report the failure to the caller, with 0 and 3105.
TEST_P(TreeTest, WithoutConnectionEveryOperationLogsItsCode) {
    orv::Modules().Haupt->Close();
    orv::Tdatatree& none = *tree_;
    // One node is put in beforehand to show that a failed build empties its output too, so no
    // caller goes on showing an old tree.
    std::vector<TreeNode> t{TreeNode{}};
    none.BuildOrdnerTree(t);
    EXPECT_TRUE(t.empty());
    none.BuildRubrikenTree(t);
    EXPECT_EQ(none.InsertRubrikToDB("x", -1), 0);
    none.RenameRubrik(1, "x");
    EXPECT_EQ(none.MoveRubrik(1, 0), 3105);
    const QString log = orvtest::ReadFileText(orv::SettingsFile("orverror.log"));
    // The module is connected again before TearDown takes the archive apart.
    orv::Modules().Haupt->Open();
    for (int code : {3101, 3102, 3103, 3104, 3105})
        EXPECT_TRUE(log.contains(QStringLiteral(" : 1 - %1 - ").arg(code))) << code << "\n" << log.toStdString();
}

} // namespace

ORV_ARCHIVE_TEST_SUITE(TreeTest);
