/*
 * Shows all keywords, the keywords of one picture and a preview side by side. Both trees are
 * filled through FillKeywordTree, which builds the items first and then sets their icons in a
 * second pass.
 */
#include "keywordpage.h"

#include "treeadapter.h"
#include "treepanel.h"
#include "viewer/ui/orvshowimage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
// Matches items and nodes by position, so the tree must have been built from the same nodes in the
// same order. The double bound stops at the shorter side.
void SetIcons(QTreeWidgetItem* item, const TreeNode& node, const QStyle* style) {
    item->setIcon(0, TreeImageIcon(style, node.ImageIndex));
    for (int i = 0; i < item->childCount() && i < static_cast<int>(node.Children.size()); ++i)
        SetIcons(item->child(i), node.Children[static_cast<std::size_t>(i)], style);
}
} // namespace

void FillKeywordTree(QTreeWidget* tree, const std::vector<TreeNode>& nodes) {
    FillTreeWidget(tree, nodes);
    for (int i = 0; i < tree->topLevelItemCount() && i < static_cast<int>(nodes.size()); ++i)
        SetIcons(tree->topLevelItem(i), nodes[static_cast<std::size_t>(i)], tree->style());
}

TKeywordPage::TKeywordPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Each tree gets a group box with its own vertical layout, to which TKeywordCommands later
    // appends its buttons.
    const auto tree = [&](const QString& caption, const QString& name) {
        auto* group = new QGroupBox(caption, this);
        auto* l = new QVBoxLayout(group);
        auto* t = new QTreeWidget(group);
        t->setObjectName(name);
        t->setHeaderHidden(true);
        l->addWidget(t);
        layout->addWidget(group, 1);
        return t;
    };
    schlag_ = tree(QStringLiteral("Schlagworte"), QStringLiteral("TSchlag"));
    bildSchlag_ = tree(QStringLiteral("Schlagworte des Bildes"), QStringLiteral("TBSWort"));
    preview_ = new TOrvShowImage(this);
    preview_->setObjectName(QStringLiteral("ISchlag"));
    layout->addWidget(preview_, 1);
}

void TKeywordPage::ShowKeywords(const std::vector<TreeNode>& nodes) {
    FillKeywordTree(schlag_, nodes);
    // The root opens one level.
    for (int i = 0; i < schlag_->topLevelItemCount(); ++i) schlag_->topLevelItem(i)->setExpanded(true);
}

// Remembers whose keywords are shown, so that they can be read again later. All nodes are opened,
// including those the user had collapsed.
void TKeywordPage::ShowPictureKeywords(int bildId, const std::vector<TreeNode>& nodes) {
    bildId_ = bildId;
    FillKeywordTree(bildSchlag_, nodes);
    bildSchlag_->expandAll();
}

// Leaves the tree of all keywords alone, as it does not depend on the picture; -1 marks that no
// picture is shown.
void TKeywordPage::Clear() {
    bildId_ = -1;
    bildSchlag_->clear();
    preview_->SetShownPicture(nullptr);
}

} // namespace orv
