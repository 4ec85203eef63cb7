// The search panel, its history, and the lists of similar pictures, from the
// main window against a real embedded archive.
#include "ui/categorymenu.h"
#include "ui/searchpanel.h"
#include "ui/treeadapter.h"
#include "windowtestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace orv;
using orvtest::WaitUntil;

using SearchPanelTest = orvtest::SmallArchiveWindowTest;

TEST_F(SearchPanelTest, SearchPanelListsResultsAndKeepsTheLastEightSearches) {
    window_->Menu("MESuche")->trigger();
    TSearchPanel* panel = window_->Search();
    ASSERT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->Author()->itemText(0), QStringLiteral("alle Autoren"));
    EXPECT_EQ(panel->Author()->currentIndex(), 0);

    panel->Text()->setText(QStringLiteral("Hund OR Rom"));
    panel->StartButton()->click();
    EXPECT_EQ(window_->PictureList().size(), 3u);
    panel->Author()->setCurrentText(QStringLiteral("Ben"));
    panel->StartButton()->click();
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Rom00.jpg")});

    // Nine searches in all: the oldest goes, eight stay, each captioned.
    const QStringList more{"Katze", "x1", "x2", "x3", "x4", "eine sehr lange Suche", "genau 15 Zeiche"};
    for (const QString& t : more) window_->RunSearch(t, QStringLiteral("alle Autoren"));
    QTreeWidgetItem* history = Item(QStringLiteral("Letzte Suchergebnisse"));
    ASSERT_EQ(history->childCount(), 8);
    EXPECT_EQ(history->child(0)->text(0), QStringLiteral("Hund OR Rom")); // the first search went
    EXPECT_EQ(NodeData(history->child(0)).Text2, QStringLiteral("Ben"));
    EXPECT_EQ(history->child(6)->text(0), QStringLiteral("eine sehr lang..."));
    EXPECT_EQ(history->child(7)->text(0), QStringLiteral("genau 15 Zeiche"));
    EXPECT_EQ(window_->SearchHistory().Entries().size(), 8u);

    // A remembered search lists its result again, with its photographer.
    Tree()->setCurrentItem(history->child(0));
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Rom00.jpg")});
    // The history survives a mode switch.
    window_->EnterFileMode();
    window_->EnterDatabaseMode();
    EXPECT_EQ(Item(QStringLiteral("Letzte Suchergebnisse"))->childCount(), 8);

    // After a search, a click on the current node lists that node again.
    Tree()->setCurrentItem(Item(QStringLiteral("Reisen")));
    window_->RunSearch(QStringLiteral("Hund"), QStringLiteral("alle Autoren"));
    EXPECT_EQ(window_->PictureList().size(), 2u);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(Item(QStringLiteral("Reisen"))).center());
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Rom00.jpg")});
}

// The status bar says how many pictures a search found, also when none; a
// category chosen afterwards takes the text away.
TEST_F(SearchPanelTest, StatusBarTellsWhatTheSearchFound) {
    window_->RunSearch(QStringLiteral("Hund OR Rom"), QStringLiteral("alle Autoren"));
    EXPECT_EQ(window_->StatusText(2), QStringLiteral("3 Bilder gefunden"));
    window_->RunSearch(QStringLiteral("Elefant"), QStringLiteral("alle Autoren"));
    EXPECT_TRUE(window_->PictureList().empty());
    EXPECT_EQ(window_->StatusText(2), QStringLiteral("Die Suche nach \"Elefant\" hat keine Bilder gefunden."));
    Tree()->setCurrentItem(Item(QStringLiteral("Reisen")));
    EXPECT_EQ(window_->StatusText(2), QString());
}

// An empty text and one of thousands of operators get a message; the list
// and the history stay as they were.
TEST_F(SearchPanelTest, EmptyOrOverlongSearchTextIsRefusedWithAMessage) {
    window_->Menu("MESuche")->trigger();
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Es wurde kein Suchbegriff eingegeben!")},
        {QStringLiteral("NOT ").repeated(20000) + QStringLiteral("Hund"),
         QStringLiteral("Der Suchtext ist zu lang: erlaubt sind höchstens 100 Wörter und Verknüpfungen (AND, OR, NOT) "
                        "und 2000 Zeichen.")},
    };
    for (const auto& [text, message] : cases) {
        const auto before = window_->PictureList().size();
        window_->Search()->Text()->setText(text);
        QString seen;
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = box->text();
                box->accept();
            }
        });
        window_->Search()->StartButton()->click();
        EXPECT_EQ(seen, message);
        EXPECT_EQ(window_->PictureList().size(), before);
        EXPECT_EQ(window_->SearchHistory().Entries().size(), 0u);
    }
}

TEST_F(SearchPanelTest, SimilarPicturesStartWithThePictureItself) {
    // Hund00 imported a second time: an equal picture with a higher id.
    Import(QStringLiteral("Reisen"), QStringLiteral("Hund"), 1, QStringLiteral("Ben"));
    Tree()->setCurrentItem(Item(QStringLiteral("Reisen")));
    window_->RebuildArchiveTree();
    Tree()->setCurrentItem(Item(QStringLiteral("Reisen")));
    int copy = -1;
    for (int i = 0; i < static_cast<int>(window_->PictureList().size()); ++i)
        if (window_->PictureList()[i].Titel.startsWith(QStringLiteral("Hund00"))) copy = i;
    ASSERT_GE(copy, 0);
    window_->ChooseRow(copy);
    ASSERT_TRUE(WaitUntil([&] { return window_->CurrentArchivePicture() == window_->PictureList()[copy].ID; }));
    const int id = window_->CurrentArchivePicture();
    window_->Menu("MAehnlichBilder")->trigger();
    const auto& list = window_->PictureList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].ID, id);
    EXPECT_EQ(list[1].Titel, QStringLiteral("Hund00.jpg")); // the older copy, distance 0 as well
}

// "Baum aktualisieren" and the rebuild after a restore read the archive tree
// afresh: the remembered searches go from the tree and from the window's
// memory alike, and the categories root is open again.
TEST_F(SearchPanelTest, ATreeReadAfreshHoldsNoSearchesAndShowsTheCategoriesOpen) {
    const auto rebuilds = std::vector<std::pair<const char*, std::function<void()>>>{
        {"Baum aktualisieren", [&] { window_->CategoryMenu()->Menu()->findChild<QAction*>("MBaumAkt")->trigger(); }},
        {"restore", [&] { window_->RebuildArchiveTree(); }},
    };
    EXPECT_TRUE(Item(QStringLiteral("Rubriken"))->isExpanded());
    for (const auto& [what, rebuild] : rebuilds) {
        window_->RunSearch(QStringLiteral("Hund"), QStringLiteral("alle Autoren"));
        window_->RunSearch(QStringLiteral("Rom"), QStringLiteral("alle Autoren"));
        ASSERT_EQ(Item(QStringLiteral("Letzte Suchergebnisse"))->childCount(), 2) << what;
        Item(QStringLiteral("Rubriken"))->setExpanded(false);
        rebuild();
        EXPECT_EQ(Item(QStringLiteral("Letzte Suchergebnisse"))->childCount(), 0) << what;
        EXPECT_TRUE(window_->SearchHistory().Entries().empty()) << what;
        EXPECT_TRUE(Item(QStringLiteral("Rubriken"))->isExpanded()) << what;
        // The next search starts the history anew, in the tree as in memory.
        window_->RunSearch(QStringLiteral("Katze"), QStringLiteral("alle Autoren"));
        QTreeWidgetItem* history = Item(QStringLiteral("Letzte Suchergebnisse"));
        ASSERT_EQ(history->childCount(), 1) << what;
        EXPECT_EQ(history->child(0)->text(0), QStringLiteral("Katze"));
        window_->EnterFileMode();
        window_->EnterDatabaseMode();
        EXPECT_EQ(Item(QStringLiteral("Letzte Suchergebnisse"))->childCount(), 1) << what;
        window_->RebuildArchiveTree();
    }
}
