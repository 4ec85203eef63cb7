#pragma once
// Shows the trees the engine builds (archive, keywords, folders) in tree widgets.
#include "app/records.h"

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

// Replaces the widget's items by the nodes; each item keeps its node's RMyRec.
void FillTreeWidget(QTreeWidget* widget, const std::vector<TreeNode>& nodes);
// The RMyRec of an item filled by FillTreeWidget.
RMyRec NodeData(const QTreeWidgetItem* item);

} // namespace orv
