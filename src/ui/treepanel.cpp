/*
 * Shows a tree of nodes under a search area of height 0 and reports the chosen or clicked node as
 * its stored record. The tree has two modes, told apart by folders_: a ready-made node tree, or
 * folders that are read as they are opened. In folder mode, expanding an item loads the level
 * below its children, and SelectFolder relies on that signal to walk down to a path.
 */
#include "treepanel.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "frmmaincodes.h"
#include "import/filetree.h"
#include "treeadapter.h"

#include <QDir>
#include <QGroupBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
using namespace frmmaincodes;

// A purely textual clean-up, so that a trailing slash or a .. does not make equal folders compare
// as different.
QString CleanPath(const QString& p) { return QDir::cleanPath(p); }

// Icons for the image indexes of the engine's trees.
QIcon IconFor(const QStyle* style, int imageIndex) {
    // Index 0, which the folder expansion passes for sub-folders, ends in the default folder icon,
    // as does 5.
    switch (imageIndex) {
    case 1: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 2: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 3: return style->standardIcon(QStyle::SP_DialogYesButton);
    case 4: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 6: return style->standardIcon(QStyle::SP_DriveCDIcon);
    case 7: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case 8: return style->standardIcon(QStyle::SP_DriveFDIcon);
    case 9: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case 10: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 14: return style->standardIcon(QStyle::SP_FileDialogInfoView);
    default: return style->standardIcon(QStyle::SP_DirIcon);
    }
}

void SetIcons(QTreeWidgetItem* item, const std::vector<TreeNode>& nodes, const QStyle* style) {
    // Items and nodes are paired by position, which holds because FillTreeWidget adds one item per
    // node in the same order.
    for (int i = 0; i < item->childCount() && i < static_cast<int>(nodes.size()); ++i) {
        item->child(i)->setIcon(0, IconFor(style, nodes[static_cast<std::size_t>(i)].ImageIndex));
        SetIcons(item->child(i), nodes[static_cast<std::size_t>(i)].Children, style);
    }
}
} // namespace

QIcon TreeImageIcon(const QStyle* style, int imageIndex) { return IconFor(style, imageIndex); }

TTreePanel::TTreePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    search_ = new QWidget(this);
    search_->setObjectName(QStringLiteral("PSearch"));
    search_->setFixedHeight(0);
    layout->addWidget(search_);
    auto* group = new QGroupBox(QStringLiteral("Ordnerbaum"), this);
    auto* gl = new QVBoxLayout(group);
    tree_ = new QTreeWidget(group);
    tree_->setObjectName(QStringLiteral("Tree"));
    tree_->setHeaderHidden(true);
    gl->addWidget(tree_);
    layout->addWidget(group, 1);

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) emit NodeChosen(NodeData(item));
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item == tree_->currentItem()) emit NodeClicked(NodeData(item));
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!folders_) return;
        ProtectVoid({kFolderExpand, kLayerWindow}, [&] {
            for (int i = 0; i < item->childCount(); ++i) AddFolderLevel(item->child(i), IconFor(style(), 0));
        });
    });
}

void TTreePanel::ShowNodes(const std::vector<TreeNode>& nodes) {
    folders_ = false;
    // Without the blocker, clearing and refilling could change the current item and emit
    // NodeChosen for a node the user did not pick.
    const QSignalBlocker block(tree_);
    FillTreeWidget(tree_, nodes);
    for (int i = 0; i < tree_->topLevelItemCount() && i < static_cast<int>(nodes.size()); ++i) {
        tree_->topLevelItem(i)->setIcon(0, IconFor(style(), nodes[static_cast<std::size_t>(i)].ImageIndex));
        SetIcons(tree_->topLevelItem(i), nodes[static_cast<std::size_t>(i)].Children, style());
    }
    tree_->setCurrentItem(nullptr);
}

void TTreePanel::ShowFolders() {
    std::vector<TreeNode> nodes;
    BuildFileTree(nodes);
    ShowNodes(nodes);
    // Set last, because ShowNodes has just reset it.
    folders_ = true;
}

bool TTreePanel::SelectFolder(const QString& folder) {
    if (!folders_) return false;
    const QString target = CleanPath(folder);
    // The volume whose root is the longest leading part of the folder.
    QTreeWidgetItem* at = nullptr;
    int best = -1;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree_->topLevelItem(i);
        const QString r = CleanPath(NodeData(root).Text1);
        // The added slash keeps /media/usb from matching /media/usb2, while the root / already
        // ends in one. For /media/usb/pics both / and /media/usb match, and the longer one wins.
        const bool under = target == r || target.startsWith(r.endsWith('/') ? r : r + '/');
        if (under && r.size() > best) {
            best = static_cast<int>(r.size());
            at = root;
        }
    }
    if (!at) return false;
    // Each pass goes down one level. On failure the items opened so far stay open and the current
    // item is unchanged.
    while (CleanPath(NodeData(at).Text1) != target) {
        at->setExpanded(true); // gives the children their sub-folders
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < at->childCount() && !next; ++i) {
            const QString p = CleanPath(NodeData(at->child(i)).Text1);
            if (target == p || target.startsWith(p + '/')) next = at->child(i);
        }
        if (!next) return false;
        at = next;
    }
    at->setExpanded(true);
    // Emits NodeChosen through currentItemChanged, unless this item was current already.
    tree_->setCurrentItem(at);
    tree_->scrollToItem(at);
    return true;
}

} // namespace orv
