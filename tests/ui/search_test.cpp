// The search panel, its history, and the lists of similar pictures, from the
// main window against a real embedded archive.
#include "db/datamodules.h"
#include "db/datatree.h"
#include "dbtestsupport.h"
#include "import/batchimport.h"
#include "imaging/picturecodecs.h"
#include "testsupport.h"
#include "ui/frmmain.h"
#include "ui/searchpanel.h"
#include "ui/treeadapter.h"
#include "ui/treepanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace orv;

namespace {

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// count JPEG pictures of 160 x 120 in folder, named prefix00.jpg ...; shade
// gives each run its own colour (equal shades: equal pictures).
void WritePictures(const QString& folder, const QString& prefix, int count, int shade) {
    for (int i = 0; i < count; ++i) {
        Bitmap24 pic;
        pic.SetSize(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                std::uint8_t* p = pic.Row(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(shade), p[1] = static_cast<std::uint8_t>(x + i), p[2] = static_cast<std::uint8_t>(y);
            }
        WritePictureFile(QStringLiteral("%1/%2%3.jpg").arg(folder, prefix).arg(i, 2, 10, QLatin1Char('0')), EncodeJpeg(pic, 90));
    }
}

// The main window over an archive with the categories Tiere (Hund00, Hund01,
// Katze00 by Anna) and Reisen (Rom00 by Ben).
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = std::make_unique<orvtest::TempArchive>(orvtest::DbKind::Embedded);
        folder_ = archive_->Home().Path() + QStringLiteral("pictures");
        QDir().mkpath(folder_);
        CreateDataModules();
        Import(QStringLiteral("Tiere"), QStringLiteral("Hund"), 2, QStringLiteral("Anna"));
        Import(QStringLiteral("Tiere"), QStringLiteral("Katze"), 1, QStringLiteral("Anna"));
        Import(QStringLiteral("Reisen"), QStringLiteral("Rom"), 1, QStringLiteral("Ben"));
        window_ = std::make_unique<TfrmMain>();
        window_->show();
        window_->EnterDatabaseMode();
    }
    void TearDown() override {
        window_.reset();
        ReleaseDataModules();
    }
    void Import(const QString& category, const QString& prefix, int count, const QString& autor) {
        std::vector<TreeNode> cats;
        Modules().Tree->BuildRubrikenTree(cats);
        int id = 0;
        for (const TreeNode& n : cats)
            if (n.Text == category) id = n.Data.Code;
        if (id == 0) id = Modules().Tree->InsertRubrikToDB(category, -1);
        // Each import reads a folder of its own: importing a prefix again adds equal pictures.
        const QString folder = QStringLiteral("%1/%2").arg(folder_).arg(++imports_);
        QDir().mkpath(folder);
        WritePictures(folder, prefix, count, static_cast<int>(prefix.size()) * 30);
        TImportSettings s;
        s.Pfad = folder + '/';
        s.Filter = prefix + '*';
        s.RubrikID = id;
        s.Autor = autor;
        s.Standardtitel = false;
        ASSERT_EQ(RunImport(*Modules().Images, s).Hinzugefuegt(), count);
    }
    QStringList Titles() const {
        QStringList t;
        for (const TImageListe& r : window_->PictureList()) t << r.Titel;
        return t;
    }
    QTreeWidget* Tree() const { return window_->TreePanel()->Tree(); }
    QTreeWidgetItem* Item(const QString& text) const { return Find(Tree(), text); }

    std::unique_ptr<orvtest::TempArchive> archive_;
    QString folder_;
    int imports_ = 0;
    std::unique_ptr<TfrmMain> window_;
};

bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

TEST_F(SearchTest, SearchPanelListsResultsAndKeepsTheLastEightSearches) {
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

// An empty text and one of thousands of operators get a message; the list
// and the history stay as they were.
TEST_F(SearchTest, EmptyOrOverlongSearchTextIsRefusedWithAMessage) {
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

TEST_F(SearchTest, SimilarPicturesStartWithThePictureItself) {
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
