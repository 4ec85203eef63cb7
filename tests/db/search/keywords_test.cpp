// Words, keywords, their trees and the links to pictures, on a real archive.
#include "searchfixture.h"

#include "db/similarity.h"

using orv::TreeNode;

namespace {

class KeywordTest : public orvtest::SearchArchiveTest {
protected:
    int Links(int bild) { return Count("SELECT COUNT(ID) FROM BILDSCHLUESSEL WHERE BILDID = ?", bild); }
    // "Text(code)" of a tree in display order, children in brackets.
    static QString Shape(const std::vector<TreeNode>& nodes) {
        QStringList parts;
        for (const TreeNode& n : nodes) {
            QString s = QStringLiteral("%1/%2/%3").arg(n.Text).arg(n.Data.Code).arg(n.ImageIndex);
            if (!n.Children.empty()) s += QStringLiteral("[%1]").arg(Shape(n.Children));
            parts << s;
        }
        return parts.join(QStringLiteral(" "));
    }
};

TEST_P(KeywordTest, WordsAreStoredOncePerExactTextWithTheirKeys) {
    const int haus = SWort().AddWort("Haus");
    const int upper = SWort().AddWort("HAUS");
    EXPECT_GT(haus, 0);
    EXPECT_NE(haus, upper);
    EXPECT_EQ(SWort().AddWort("Haus"), haus);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM WOERTER"), 2);

    orv::fb::Transaction tr(Db());
    orv::fb::ReadScope rs(tr);
    orv::fb::Query q(tr, "SELECT CRC1, CRC2, CRC3, CRC4, CRC5, CRC6 FROM WOERTER WHERE ID = ?");
    q.Bind(1, upper).Execute();
    ASSERT_TRUE(q.Next());
    const auto keys = orv::SimilarityKeys("Haus");
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(q.Int(QStringLiteral("CRC%1").arg(n)), keys[static_cast<size_t>(n - 1)]);
}

TEST_P(KeywordTest, KeywordTreeFollowsParentsAndSkipsOrphans) {
    const int tiere = SWort().AddSchluessel("Tiere", -1);
    const int hund = SWort().AddSchluessel("Hund", tiere);
    const int dackel = SWort().AddSchluessel("Dackel", hund);
    const int orte = SWort().AddSchluessel("Orte", -1);
    EXPECT_EQ(SWort().AddSchluessel("Hund", tiere), hund); // same word, same parent: the same keyword
    const int ortHund = SWort().AddSchluessel("Hund", orte); // same word under another parent: a new one
    EXPECT_NE(ortHund, hund);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM SCHLUESSEL"), 5);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM WOERTER"), 4);
    {
        // A keyword whose parent does not exist stays out of the tree.
        orv::fb::Transaction tr(Db());
        orv::fb::WriteScope ws(tr);
        orv::fb::Query q(tr, "INSERT INTO SCHLUESSEL (WORTID, KEYRUBRIKID) VALUES (1, 9999)");
        q.Execute();
        ws.Commit();
    }
    std::vector<TreeNode> tree(3); // cleared first
    SWort().BuildSchlagwortTree(tree);
    EXPECT_EQ(Shape(tree), QStringLiteral("Schlagworte/-1/5[Tiere/%1/1[Hund/%2/1[Dackel/%3/0]] Orte/%4/1[Hund/%5/0]]")
                               .arg(tiere).arg(hund).arg(dackel).arg(orte).arg(ortHund));

    SWort().RenameSchluessel(dackel, "Teckel");
    SWort().BuildSchlagwortTree(tree);
    EXPECT_EQ(orv::FindSchlagwortNode(tree, dackel)->Text, QStringLiteral("Teckel"));
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM WOERTER"), 5); // the old word stays
}

TEST_P(KeywordTest, AFailedWordCreatesNoKeyword) {
    const QString tooLong(1001, QLatin1Char('x')); // longer than WOERTER.NAME holds
    EXPECT_EQ(SWort().AddWort(tooLong), -1);
    EXPECT_EQ(SWort().AddSchluessel(tooLong, -1), -1);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM SCHLUESSEL"), 0);
    const int k = SWort().AddSchluessel("Hund", -1);
    SWort().RenameSchluessel(k, tooLong);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM SCHLUESSEL WHERE WORTID = -1"), 0);
    // Nothing is left running after the failure: the module goes on working.
    EXPECT_GT(SWort().AddSchluessel("Katze", -1), k);
}

TEST_P(KeywordTest, AssigningAThirdLevelKeywordLinksItsAncestors) {
    const int bild = AddPic({.Titel = "Bild"});
    const int tiere = SWort().AddSchluessel("Tiere", -1);
    const int hund = SWort().AddSchluessel("Hund", tiere);
    const int dackel = SWort().AddSchluessel("Dackel", hund);
    std::vector<TreeNode> bildTree;
    EXPECT_EQ(Images().Keywords().AddSchluesselToImage(dackel, bild, &bildTree), 3);
    EXPECT_EQ(Links(bild), 3);
    EXPECT_EQ(Shape(bildTree), QStringLiteral("Schlagworte/-1/5[Tiere/%1/1[Hund/%2/1[Dackel/%3/0]]]")
                                   .arg(tiere).arg(hund).arg(dackel));
    // Already linked: nothing new.
    EXPECT_EQ(Images().Keywords().AddBildSchluessel(hund, bild), -1);
    EXPECT_EQ(Images().Keywords().AddSchluesselToImage(dackel, bild), 0);
    EXPECT_EQ(Links(bild), 3);

    // A picture carrying only the child keyword shows no tree below the root.
    const int other = AddPic({.Titel = "Anderes"});
    EXPECT_EQ(Images().Keywords().AddBildSchluessel(dackel, other), 0);
    Images().Keywords().BuildImageSchlagwortTree(other, bildTree);
    EXPECT_EQ(Shape(bildTree), QStringLiteral("Schlagworte/-1/5"));

    // Removing Hund from the picture removes Dackel with it, Tiere stays.
    Images().Keywords().RemoveSchluesselFromImage(hund, bild);
    Images().Keywords().BuildImageSchlagwortTree(bild, bildTree);
    EXPECT_EQ(Shape(bildTree), QStringLiteral("Schlagworte/-1/5[Tiere/%1/0]").arg(tiere));
    EXPECT_EQ(Links(other), 1);
}

TEST_P(KeywordTest, DeletingKeywordsRemovesTheirLinksFirst) {
    const int a = AddPic({.Titel = "A"});
    const int b = AddPic({.Titel = "B"});
    const int tiere = SWort().AddSchluessel("Tiere", -1);
    const int hund = SWort().AddSchluessel("Hund", tiere);
    const int dackel = SWort().AddSchluessel("Dackel", hund);
    const int orte = SWort().AddSchluessel("Orte", -1);
    Images().Keywords().AddSchluesselToImage(dackel, a);
    Images().Keywords().AddSchluesselToImage(hund, b);
    Images().Keywords().AddSchluesselToImage(orte, b);

    // One keyword alone: its links and its row go, its child and word stay.
    SWort().DeleteSchluessel(hund);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM BILDSCHLUESSEL WHERE SCHLUESSELID = ?", hund), 0);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM SCHLUESSEL WHERE ID = ?", dackel), 1);
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM WOERTER"), 4);

    // A branch from the tree: children first, all links gone, other keywords untouched.
    const int hund2 = SWort().AddSchluessel("Hund", tiere);
    const int welpe = SWort().AddSchluessel("Welpe", hund2);
    Images().Keywords().AddSchluesselToImage(welpe, a);
    SWort().DeleteSchluesselBaum(tiere);
    for (const int k : {tiere, hund2, welpe})
        EXPECT_EQ(Count("SELECT COUNT(ID) FROM SCHLUESSEL WHERE ID = ?", k), 0) << k;
    EXPECT_EQ(Count("SELECT COUNT(ID) FROM BILDSCHLUESSEL WHERE SCHLUESSELID <> ?", orte), 1); // dackel's link on a
    EXPECT_EQ(Links(b), 1);
}

TEST_P(KeywordTest, WordListIsFilteredLiterally) {
    for (const char* w : {"Hund", "Hundehütte", "Katze", "50%", "5000"}) SWort().AddWort(w);
    QStringList list{"alt"};
    EXPECT_EQ(Images().Keywords().BuildWoerterList("hund", &list), 0);
    EXPECT_EQ(list, (QStringList{"Hund", "Hundehütte"}));
    EXPECT_EQ(Images().Keywords().BuildWoerterList("0%", &list), 0);
    EXPECT_EQ(list, QStringList{"50%"});
    EXPECT_EQ(Images().Keywords().BuildWoerterList("", &list), 0);
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(Images().Keywords().BuildWoerterList("x", nullptr), -1056);

    // Filters as long as a word may be, or longer, and filters whose escaped
    // pattern is longer than a word: a plain answer, no failure.
    const QString longWord(1000, QLatin1Char('w'));
    SWort().AddWort(longWord);
    const struct {
        QString filter;
        QStringList found;
    } lengths[] = {
        {QString(999, QLatin1Char('w')), {longWord}},
        {longWord, {longWord}},
        {QString(1001, QLatin1Char('w')), {}},
        {QString(600, QLatin1Char('%')), {}},
    };
    for (const auto& c : lengths) {
        list = QStringList{"alt"};
        EXPECT_EQ(Images().Keywords().BuildWoerterList(c.filter, &list), 0) << c.filter.size();
        EXPECT_EQ(list, c.found) << c.filter.size();
    }
}

ORV_ARCHIVE_TEST_SUITE(KeywordTest);

} // namespace
