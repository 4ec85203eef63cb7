/*
 * Builds a page of two equally wide columns: a captioned tree above a picture preview on the left,
 * and a second captioned tree on the right. Both trees come from one helper and are filled through
 * another, so new nodes replace the old ones and are shown fully opened. The widgets are owned by
 * their Qt parents, and the stored pointers merely refer to them.
 */
#include "techpanel.h"

#include "treeadapter.h"
#include "viewer/ui/orvshowimage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
QTreeWidget* AddTreeGroup(QWidget* parent, QLayout* into, const QString& caption, const QString& name) {
    auto* group = new QGroupBox(caption, parent);
    auto* l = new QVBoxLayout(group);
    auto* tree = new QTreeWidget(group);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    l->addWidget(tree);
    into->addWidget(group);
    return tree;
}

void ShowExpanded(QTreeWidget* tree, const TreeNode& root) {
    FillTreeWidget(tree, root.Children);
    tree->expandAll();
}
} // namespace

TTechPanel::TTechPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    record_ = AddTreeGroup(this, left, QStringLiteral("Datensatzinformationen"), QStringLiteral("TVDatensatz"));
    auto* group = new QGroupBox(QStringLiteral("Vorschaubild"), this);
    auto* gl = new QVBoxLayout(group);
    preview_ = new TOrvShowImage(group);
    preview_->setObjectName(QStringLiteral("ITechVorschau"));
    preview_->setMinimumHeight(160);
    gl->addWidget(preview_);
    left->addWidget(group);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    database_ = AddTreeGroup(this, right, QStringLiteral("Datenbankstatistik"), QStringLiteral("TVDatenbank"));
    layout->addLayout(right, 1);
}

void TTechPanel::ShowRecordStatistik(const TreeNode& root) { ShowExpanded(record_, root); }
void TTechPanel::ShowDatabaseStatistik(const TreeNode& root) { ShowExpanded(database_, root); }

// Empties just the record tree and the preview; the database tree keeps its content until
// ShowDatabaseStatistik next runs.
void TTechPanel::Clear() {
    record_->clear();
    preview_->SetShownPicture(nullptr);
}

} // namespace orv
