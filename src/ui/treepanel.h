#pragma once
// The left region of the main window: room for the search panel above the
// group "Ordnerbaum" with the tree. The tree shows either the archive tree
// the data layer built or the mounted volumes with their folders, which are
// read one level ahead of what the user has opened.
#include "app/records.h"

#include <QWidget>
#include <vector>

class QIcon;
class QStyle;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

// The icon of an image index of the engine's trees.
QIcon TreeImageIcon(const QStyle* style, int imageIndex);

class TTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit TTreePanel(QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return tree_; }
    // The search panel's place (height 0 while closed).
    QWidget* SearchPanel() const { return search_; }

    // Shows the archive tree (no node chosen).
    void ShowNodes(const std::vector<TreeNode>& nodes);
    // Shows the volumes of the machine with their first level of folders.
    void ShowFolders();
    // Opens the folder tree down to folder and makes its node current, which
    // lists it. False when no volume or folder on the way is found.
    bool SelectFolder(const QString& folder);

signals:
    // The current node changed to node.
    void NodeChosen(const orv::RMyRec& node);
    // The current node was clicked again.
    void NodeClicked(const orv::RMyRec& node);

private:
    QTreeWidget* tree_ = nullptr;
    QWidget* search_ = nullptr;
    bool folders_ = false;
};

} // namespace orv
