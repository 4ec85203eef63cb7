// The page "Bildinhalt": building the keyword hierarchy, tagging pictures and
// the keyword proposal, through the page's buttons against a real embedded
// archive.
#include "db/dataimages.h"
#include "db/dataswort.h"
#include "db/firebird/fbdatabase.h"
#include "db/datahaupt.h"
#include "testsupport.h"
#include "ui/autosw.h"
#include "ui/keywordcommands.h"
#include "ui/keywordpage.h"
#include "windowtestsupport.h"

#include <QPushButton>
#include <QTabWidget>
#include <deque>

using namespace orv;
using orvtest::FindItem;
using orvtest::Outline;
using orvtest::WaitUntil;

namespace {

class KeywordPageTest : public orvtest::SmallArchiveWindowTest {
protected:
    void SetUp() override {
        SmallArchiveWindowTest::SetUp();
        commands_ = window_->KeywordCommands();
        ASSERT_NE(commands_, nullptr);
        // The user's answers, in order; questions and warnings are recorded.
        commands_->Questions().Input = [this](const QString& caption, const QString&, const QString&) -> std::optional<QString> {
            asked << caption;
            if (inputs.empty()) return std::nullopt;
            QString a = inputs.front();
            inputs.pop_front();
            return a;
        };
        commands_->Questions().Confirm = [this](const QString& q) {
            asked << q;
            return yes;
        };
        commands_->Questions().Warn = [this](const QString& w) { warnings << w; };
        page_ = window_->findChild<TKeywordPage*>();
        window_->LowerPages()->setCurrentWidget(page_);
    }
    // Shows the picture and waits until the page lists its keywords.
    int Show(const QString& category, const QString& titel) {
        const int id = ShowPicture(category, titel);
        EXPECT_TRUE(WaitUntil([&] { return page_->PictureKeywordsOf() == id; }));
        return id;
    }
    void SelectKeyword(const QString& text) {
        QTreeWidgetItem* item = FindItem(page_->KeywordTree(), text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        page_->KeywordTree()->setCurrentItem(item);
    }
    void Click(const char* button) {
        QPushButton* b = commands_->Button(QString::fromLatin1(button));
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
    }
    // Creates the keyword name below parent ("Schlagworte": top level) with "neues Schlagwort".
    void NewKeyword(const QString& parent, const QString& name) {
        SelectKeyword(parent);
        inputs = {name};
        Click("BNew");
    }
    // The picture's keywords as the archive holds them.
    static QString Stored(int bildId) {
        std::vector<TreeNode> tree;
        Modules().Images->Keywords().BuildImageSchlagwortTree(bildId, tree);
        return Outline(tree);
    }
    static QString StoredHierarchy() {
        std::vector<TreeNode> tree;
        Modules().SWort->BuildSchlagwortTree(tree);
        return Outline(tree);
    }
    QString ArchiveBranch() const { return Outline(Item(QStringLiteral("Schlagworte"))); }
    // Runs SQL on the archive (to make the archive refuse a change).
    static void Execute(const char* sql) {
        fb::Transaction tr(Modules().Haupt->Connection());
        tr.Start();
        fb::Query(tr, sql).Execute();
        tr.Commit();
    }

    TKeywordCommands* commands_ = nullptr;
    TKeywordPage* page_ = nullptr;
    std::deque<QString> inputs;
    QStringList asked, warnings;
    bool yes = true;
};

} // namespace

TEST_F(KeywordPageTest, BuildsTheHierarchyAndTagsThePictureAsOrvctlShowsIt) {
    const int hund = Show(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    EXPECT_FALSE(commands_->Button(QStringLiteral("BSelect"))->isEnabled()); // no keyword chosen yet
    EXPECT_FALSE(commands_->Button(QStringLiteral("BRename"))->isEnabled());

    NewKeyword(QStringLiteral("Schlagworte"), QStringLiteral("Tier"));
    // The archive tree shows the new keyword; while it is open and chosen
    // there, the next changes keep it so.
    Item(QStringLiteral("Schlagworte"))->setExpanded(true);
    Tree()->setCurrentItem(FindItem(Tree(), QStringLiteral("Tier")));
    NewKeyword(QStringLiteral("Tier"), QStringLiteral("Hund"));
    NewKeyword(QStringLiteral("Hund"), QStringLiteral("Pudel"));
    NewKeyword(QStringLiteral("Schlagworte"), QStringLiteral("Tier")); // the same word again: the same keyword
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    EXPECT_EQ(Outline(page_->KeywordTree()), QStringLiteral("Schlagworte(Tier(Hund(Pudel)))"));
    EXPECT_EQ(StoredHierarchy(), Outline(page_->KeywordTree()));
    EXPECT_EQ(ArchiveBranch(), QStringLiteral("Tier(Hund(Pudel))"));
    ASSERT_NE(Tree()->currentItem(), nullptr);
    EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Tier"));
    EXPECT_TRUE(Item(QStringLiteral("Schlagworte"))->isExpanded());

    // Assigning the keyword of the third level links its two ancestors too.
    Show(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    SelectKeyword(QStringLiteral("Pudel"));
    Click("BSelect");
    EXPECT_EQ(Outline(page_->PictureKeywordTree()), QStringLiteral("Schlagworte(Tier(Hund(Pudel)))"));

    // What orvctl lists for the picture, run on the archive once the window let go of it.
    const QString home = archive_->Home().Path();
    window_.reset();
    ReleaseDataModules(); // the embedded archive is opened by one process at a time
    const orvtest::CtlRun r = orvtest::RunOrvctl({"keyword", "tree", QString::number(hund)}, home);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    QStringList names;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) names << line.section('\t', 0, 0);
    EXPECT_EQ(names, (QStringList{"Schlagworte", "  Tier", "    Hund", "      Pudel"}));
}

TEST_F(KeywordPageTest, RenamesRemovesAndDeletesAfterACountedQuestion) {
    const int hund1 = Show(QStringLiteral("Tiere"), QStringLiteral("Hund01.jpg"));
    NewKeyword(QStringLiteral("Schlagworte"), QStringLiteral("Tier"));
    NewKeyword(QStringLiteral("Tier"), QStringLiteral("Hund"));
    NewKeyword(QStringLiteral("Hund"), QStringLiteral("Pudel"));
    NewKeyword(QStringLiteral("Schlagworte"), QStringLiteral("Ort"));
    SelectKeyword(QStringLiteral("Hund"));
    Click("BSelect"); // Hund01: Tier, Hund
    const int hund0 = Show(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    SelectKeyword(QStringLiteral("Pudel"));
    Click("BSelect"); // Hund00: Tier, Hund, Pudel

    // Blank names are refused, on a new keyword and on renaming.
    const QString refused = QStringLiteral("Es muss ein Schlagwortname eingegeben werden");
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        warnings.clear();
        NewKeyword(QStringLiteral("Tier"), blank);
        SelectKeyword(QStringLiteral("Pudel"));
        inputs = {blank};
        Click("BRename");
        EXPECT_EQ(warnings, (QStringList{refused, refused}));
    }
    EXPECT_EQ(StoredHierarchy(), QStringLiteral("Schlagworte(Tier(Hund(Pudel)),Ort)"));

    // Renaming shows the new word on the page, the picture and the archive tree.
    SelectKeyword(QStringLiteral("Pudel"));
    inputs = {QStringLiteral("Dackel")};
    Click("BRename");
    EXPECT_EQ(Stored(hund0), QStringLiteral("Schlagworte(Tier(Hund(Dackel)))"));
    EXPECT_EQ(Outline(page_->PictureKeywordTree()), Stored(hund0));
    EXPECT_EQ(ArchiveBranch(), QStringLiteral("Ort,Tier(Hund(Dackel))")); // sorted by name there

    // Taking Hund away from the picture takes Dackel with it.
    page_->PictureKeywordTree()->setCurrentItem(FindItem(page_->PictureKeywordTree(), QStringLiteral("Hund")));
    Click("BDeselect");
    EXPECT_EQ(Stored(hund0), QStringLiteral("Schlagworte(Tier)"));
    EXPECT_EQ(Outline(page_->PictureKeywordTree()), Stored(hund0));

    // Deleting Tier takes three keywords and three links (Tier twice, Hund once).
    SelectKeyword(QStringLiteral("Tier"));
    yes = false;
    Click("BDelete");
    EXPECT_EQ(asked.last(), QStringLiteral("Soll das Schlagwort \"Tier\" wirklich gelöscht werden? Es werden 3 "
                                           "Schlagworte und 3 Zuordnungen zu Bildern gelöscht."));
    EXPECT_EQ(StoredHierarchy(), QStringLiteral("Schlagworte(Tier(Hund(Dackel)),Ort)"));
    yes = true;
    Click("BDelete");
    EXPECT_EQ(Outline(page_->KeywordTree()), QStringLiteral("Schlagworte(Ort)"));
    EXPECT_EQ(StoredHierarchy(), QStringLiteral("Schlagworte(Ort)"));
    EXPECT_EQ(ArchiveBranch(), QStringLiteral("Ort"));
    EXPECT_EQ(Outline(page_->PictureKeywordTree()), QStringLiteral("Schlagworte"));
    EXPECT_EQ(Stored(hund1), QStringLiteral("Schlagworte"));
    EXPECT_FALSE(commands_->Button(QStringLiteral("BDelete"))->isEnabled()); // nothing chosen now
    SelectKeyword(QStringLiteral("Ort"));
    yes = false;
    Click("BDelete");
    EXPECT_EQ(asked.last(), QStringLiteral("Soll das Schlagwort \"Ort\" wirklich gelöscht werden? Es werden 1 "
                                           "Schlagwort und 0 Zuordnungen zu Bildern gelöscht."));

    // A keyword the archive refuses to store gets no node.
    Execute("CREATE EXCEPTION E_TEST 'abgelehnt'");
    Execute("CREATE TRIGGER T_TEST FOR SCHLUESSEL BEFORE INSERT AS BEGIN EXCEPTION E_TEST; END");
    warnings.clear();
    NewKeyword(QStringLiteral("Ort"), QStringLiteral("Rom"));
    ASSERT_EQ(warnings.size(), 1);
    // The archive's reason stands below the warning.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Das Schlagwort konnte nicht gespeichert werden.\n\n")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("abgelehnt"))) << warnings[0].toStdString();
    EXPECT_EQ(Outline(page_->KeywordTree()), QStringLiteral("Schlagworte(Ort)"));
    EXPECT_EQ(ArchiveBranch(), QStringLiteral("Ort"));
}

TEST_F(KeywordPageTest, ProposalTakesTheKeywordsOfTheNearestTaggedPicture) {
    const int hund0 = Show(QStringLiteral("Tiere"), QStringLiteral("Hund00.jpg"));
    Click("BAuto"); // nobody carries keywords yet
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Schlagworte konnten nicht automatisch ermittelt werden.")});

    const int bello = Modules().SWort->AddSchluessel(QStringLiteral("Bello"), Modules().SWort->AddSchluessel(QStringLiteral("Hund"), -1));
    ASSERT_GT(Modules().Images->Keywords().AddSchluesselToImage(bello, hund0), 0);
    const int hund1 = Show(QStringLiteral("Tiere"), QStringLiteral("Hund01.jpg"));
    int shownSource = -1;
    commands_->ShowProposal = [&](int source, int target) {
        shownSource = source;
        Tfautosw dialog(Modules().Images->Keywords(), source, target, window_.get());
        dialog.show();
        EXPECT_EQ(Outline(dialog.Tree()), QStringLiteral("Schlagworte(Hund(Bello))"));
        dialog.Uebernehmen();
        dialog.show();
        dialog.Uebernehmen(); // taken a second time: still one link each
        return dialog.Taken();
    };
    Click("BAuto");
    EXPECT_EQ(shownSource, hund0);
    EXPECT_EQ(Stored(hund1), QStringLiteral("Schlagworte(Hund(Bello))"));
    EXPECT_EQ(Outline(page_->PictureKeywordTree()), Stored(hund1));
    std::vector<TImageListe> tagged;
    Modules().Images->Lists().LoadSchlagwortImages(kCodeSchlagwortRoot - bello, tagged);
    EXPECT_EQ(tagged.size(), 2u);
}
