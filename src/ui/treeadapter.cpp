/*
 * Copies node trees into tree widget items depth first, keeping each node's record in the item's
 * user role, where NodeData reads it back and AddFolderLevel keeps its done mark.
 */
#include "treeadapter.h"

#include "import/filetree.h"

#include <QIcon>
#include <QTreeWidget>

// Lets QVariant hold the record; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(orv::RMyRec)

namespace orv {

namespace {
void AddChildren(QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes) {
    for (const TreeNode& n : nodes) {
        auto* item = new QTreeWidgetItem(parent, QStringList{n.Text});
        item->setData(0, Qt::UserRole, QVariant::fromValue(n.Data));
        AddChildren(item, n.Children);
    }
}
} // namespace

void FillTreeWidget(QTreeWidget* widget, const std::vector<TreeNode>& nodes) {
    widget->clear();
    for (const TreeNode& n : nodes) {
        auto* item = new QTreeWidgetItem(widget, QStringList{n.Text});
        item->setData(0, Qt::UserRole, QVariant::fromValue(n.Data));
        AddChildren(item, n.Children);
    }
}

RMyRec NodeData(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).value<RMyRec>() : RMyRec{};
}

void AddFolderLevel(QTreeWidgetItem* item, const QIcon& icon) {
    RMyRec data = NodeData(item);
    if (data.Wert != 0) return;
    // Marked before the folders are read, so a folder without sub-folders is not searched again at
    // the next expansion.
    data.Wert = 1;
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    for (const TreeNode& n : SubFolderNodes(data.Text1)) {
        auto* child = new QTreeWidgetItem(item, QStringList{n.Text});
        child->setData(0, Qt::UserRole, QVariant::fromValue(n.Data));
        child->setIcon(0, icon);
    }
}

} // namespace orv
