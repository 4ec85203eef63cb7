#pragma once
// Shows the trees the engine builds (archive, keywords, folders) in tree widgets.
#include "app/records.h"

#include <QIcon>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

// Replaces the widget's items by the nodes; each item keeps its node's RMyRec.
void FillTreeWidget(QTreeWidget* widget, const std::vector<TreeNode>& nodes);
// The RMyRec of an item filled by FillTreeWidget.
RMyRec NodeData(const QTreeWidgetItem* item);

// A folder item (Text1 its path) gets its sub-folders as children, with the
// icon, once: its Wert marks it done. Called for the children of an item
// being opened, so that the tree reads one level ahead and shows an expand
// mark exactly where there is something to open.
void AddFolderLevel(QTreeWidgetItem* item, const QIcon& icon = {});

} // namespace orv
