// Organising the archive from the main window: the category popup and
// dragging categories, against a real embedded archive.
#include "db/datamodules.h"
#include "db/dataimages.h"
#include "db/datatree.h"
#include "dbtestsupport.h"
#include "testsupport.h"
#include "ui/categorymenu.h"
#include "ui/frmmain.h"
#include "ui/treeadapter.h"
#include "ui/treepanel.h"
#include "windowtestsupport.h"

#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <gtest/gtest.h>

using namespace orv;
using orvtest::Outline;
using orvtest::FindItem;

namespace {

TreeNode Node(const QString& text, int code, std::vector<TreeNode> children = {}) {
    TreeNode n;
    n.Text = text;
    n.Data.Code = code;
    n.Children = std::move(children);
    return n;
}

} // namespace

TEST(CategoryDrop, RulesForEachSourceAndTarget) {
    QTreeWidget tree;
    FillTreeWidget(&tree, {Node("Rubriken", kCodeRubrikenRoot,
                                {Node("A", 1, {Node("A1", 2, {Node("A11", 3)})}), Node("B", 4)}),
                           Node("Favoriten", kCodeFavoriten), Node("Schlagworte", kCodeSchlagwortRoot)});
    struct Case {
        const char* source;
        const char* target;
        TDropVerdict verdict;
    };
    const Case cases[] = {
        {"A11", "A", TDropVerdict::Allowed},            // up two levels
        {"A11", "Rubriken", TDropVerdict::Allowed},     // to the top level
        {"B", "A11", TDropVerdict::Allowed},            // down into another branch
        {"A11", "A1", TDropVerdict::AlreadyThere},      // onto its own parent
        {"B", "Rubriken", TDropVerdict::AlreadyThere},  // top level onto the root
        {"A", "B", TDropVerdict::HasSubcategories},     // a branch never moves
        {"A1", "A11", TDropVerdict::HasSubcategories},  // nor into itself
        {"A11", "A11", TDropVerdict::NoDrop},           // onto itself
        {"B", "Favoriten", TDropVerdict::NoDrop},       // not a category
        {"B", "Schlagworte", TDropVerdict::NoDrop},
        {"Rubriken", "B", TDropVerdict::NoDrop},        // the root is no category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        EXPECT_EQ(CheckCategoryDrop(FindItem(&tree, c.source), FindItem(&tree, c.target)), c.verdict);
    }
    EXPECT_EQ(DropWarning(TDropVerdict::AlreadyThere),
              QStringLiteral("Die gewählte Rubrik befindet sich schon an der gewählten Position."));
    EXPECT_EQ(DropWarning(TDropVerdict::HasSubcategories),
              QStringLiteral("Rubriken mit Unterrubriken können nicht verschoben werden."));
}

namespace {

class CategoryMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = std::make_unique<orvtest::TempArchive>(orvtest::DbKind::Embedded);
        CreateDataModules();
        window_ = std::make_unique<TfrmMain>();
        window_->show();
        window_->EnterDatabaseMode();
        menu_ = window_->CategoryMenu();
        ASSERT_NE(menu_, nullptr);
        // The user's answers, in order; every warning is recorded.
        menu_->Questions().Input = [this](const QString& caption, const QString& label, const QString& text) -> std::optional<QString> {
            asked << caption + '|' + label + '|' + text;
            if (inputs.empty()) return std::nullopt;
            QString a = inputs.front();
            inputs.pop_front();
            return a;
        };
        menu_->Questions().Confirm = [this](const QString& q) {
            asked << q;
            return yes;
        };
        menu_->Questions().Warn = [this](const QString& w) { warnings << w; };
    }
    void TearDown() override {
        window_.reset();
        ReleaseDataModules();
    }
    QTreeWidget* Tree() const { return window_->TreePanel()->Tree(); }
    QTreeWidgetItem* Item(const QString& text) const { return FindItem(Tree(), text); }
    void Select(const QString& text) {
        QTreeWidgetItem* item = Item(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        Tree()->setCurrentItem(item);
    }
    // The categories as stored in the archive and as the tree widget shows them.
    QString Stored() const {
        std::vector<TreeNode> nodes;
        Modules().Tree->BuildRubrikenTree(nodes);
        return Outline(nodes);
    }
    QString Shown() const { return Outline(Item(QStringLiteral("Rubriken"))); }
    void Drag(const QString& from, const QString& to) {
        QWidget* vp = Tree()->viewport();
        const QPoint a = Tree()->visualItemRect(Item(from)).center();
        const QPoint b = Tree()->visualItemRect(Item(to)).center();
        QTest::mousePress(vp, Qt::LeftButton, Qt::ShiftModifier, a);
        QMouseEvent move(QEvent::MouseMove, b, vp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(vp, &move);
        EXPECT_EQ(vp->cursor().shape(), Qt::DragMoveCursor);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::ShiftModifier, b);
        EXPECT_NE(vp->cursor().shape(), Qt::DragMoveCursor);
    }

    std::unique_ptr<orvtest::TempArchive> archive_;
    std::unique_ptr<TfrmMain> window_;
    TCategoryMenu* menu_ = nullptr;
    std::deque<QString> inputs;
    QStringList asked, warnings;
    bool yes = true;
};

} // namespace

TEST_F(CategoryMenuTest, CreateRenameMoveDeleteReachTheArchiveAndKeepTheTreeState) {
    Select("Rubriken");
    inputs = {"Reisen"};
    menu_->NewRubrik();
    EXPECT_EQ(asked.value(0), QStringLiteral("Rubrik hinzufügen|Rubrikbezeichnung : |"));
    Select("Reisen");
    inputs = {"Italien", "Sport"};
    menu_->NewRubrik();
    Select("Rubriken");
    menu_->NewRubrik();
    EXPECT_EQ(Stored(), QStringLiteral("Reisen(Italien),Sport"));
    EXPECT_EQ(Shown(), Stored());

    // The date root stays expanded and the selection stays through every change.
    QTreeWidgetItem* dates = Item("Aufnahmedatum");
    dates->setExpanded(true);
    Select("Italien");
    asked.clear();
    inputs = {"Rom"};
    menu_->RenameRubrik();
    EXPECT_EQ(asked.value(0), QStringLiteral("Rubrik umbenennen|Rubrikbezeichnung : |Italien"));
    EXPECT_EQ(Stored(), QStringLiteral("Reisen(Rom),Sport"));
    EXPECT_EQ(Tree()->currentItem(), Item("Rom"));

    Tree()->expandAll();
    Drag("Rom", "Sport");
    EXPECT_TRUE(asked.contains(QStringLiteral("Soll die Rubrik verschoben werden?")));
    EXPECT_EQ(Stored(), QStringLiteral("Reisen,Sport(Rom)"));
    EXPECT_EQ(Shown(), Stored());
    Drag("Rom", "Sport"); // already there: refused with the warning
    EXPECT_EQ(warnings, QStringList{DropWarning(TDropVerdict::AlreadyThere)});
    Drag("Sport", "Reisen"); // it has a sub-category now
    EXPECT_EQ(warnings.value(1), DropWarning(TDropVerdict::HasSubcategories));
    EXPECT_EQ(Stored(), QStringLiteral("Reisen,Sport(Rom)"));

    // Deleting Sport lifts Rom to the top level, in the archive and in the tree.
    Select("Sport");
    menu_->DeleteRubrik();
    EXPECT_EQ(Stored(), QStringLiteral("Reisen,Rom"));
    EXPECT_EQ(Shown(), Stored());
    EXPECT_TRUE(Item("Aufnahmedatum")->isExpanded());
    EXPECT_EQ(Tree()->currentItem(), Item("Rubriken"));

    // Switching modes shows the tree as it now is.
    window_->EnterFileMode();
    window_->EnterDatabaseMode();
    EXPECT_EQ(Shown(), Stored());
}

TEST_F(CategoryMenuTest, RefusedAndFailedChangesAddNothing) {
    Select("Rubriken");
    inputs = {"  ", "Weg"};
    menu_->NewRubrik(); // a blank name
    EXPECT_EQ(warnings.value(0), QStringLiteral("Es muss ein Rubrikname eingegeben werden"));
    menu_->NewRubrik();
    Select("Weg");
    // The category vanishes behind the window's back: storing a child fails.
    Modules().Images->Edit().DeleteRubrikImages(NodeData(Item("Weg")).Code);
    inputs = {"Kind"};
    menu_->NewRubrik();
    EXPECT_EQ(warnings.value(1), QStringLiteral("Die Rubrik konnte nicht gespeichert werden."));
    EXPECT_EQ(Item("Kind"), nullptr);
    EXPECT_EQ(Item("Weg")->childCount(), 0);

    // Renaming to a blank name and answering No to the deletion change nothing.
    window_->RebuildArchiveTree();
    Select("Rubriken");
    inputs = {"Bleibt"};
    menu_->NewRubrik();
    Select("Bleibt");
    inputs = {""};
    menu_->RenameRubrik();
    EXPECT_EQ(warnings.value(2), QStringLiteral("Es muss ein Rubrikname eingegeben werden"));
    yes = false;
    menu_->DeleteRubrik();
    EXPECT_EQ(Stored(), QStringLiteral("Bleibt"));
    EXPECT_EQ(Shown(), Stored());
}
