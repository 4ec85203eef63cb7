/*
 * Shows the keywords of one picture in a tree and, on request, links them to another. The tree is
 * filled when the dialog is shown and is itself the list that Uebernehmen works through, so
 * showing has to come before taking over. Taken() tells the caller afterwards whether the links
 * were made.
 */
#include "autosw.h"

#include "app/failure.h"
#include "app/ui/skin.h"
#include "db/imagekeywords.h"
#include "organisecodes.h"
#include "keywordpage.h"
#include "treeadapter.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

Tfautosw::Tfautosw(TdataImageKeywords& keywords, int sourceId, int targetId, QWidget* parent)
    : QDialog(parent), keywords_(keywords), source_(sourceId), target_(targetId) {
    setObjectName(QStringLiteral("Tfautosw"));
    setWindowTitle(QStringLiteral("Schlagworte"));
    ApplySkin(this, SharedSkin());
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Schlagworte"), this);
    auto* gl = new QVBoxLayout(group);
    tree_ = new QTreeWidget(group);
    tree_->setHeaderHidden(true);
    tree_->setMinimumSize(280, 240);
    gl->addWidget(tree_);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    // With ActionRole the button box does not accept the dialog by itself; it closes only when
    // Uebernehmen has reached its end.
    QPushButton* take = buttons->addButton(QStringLiteral("Übernehmen"), QDialogButtonBox::ActionRole);
    take->setObjectName(QStringLiteral("BUebernehmen"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(take, &QPushButton::clicked, this, &Tfautosw::Uebernehmen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void Tfautosw::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({organisecodes::kAutoSchlagworte, kLayerWindow}, [&] {
        // Reset before loading, so a dialog shown a second time does not report the result of the
        // first.
        taken_ = false;
        std::vector<TreeNode> nodes;
        keywords_.BuildImageSchlagwortTree(source_, nodes);
        FillKeywordTree(tree_, nodes);
        tree_->expandAll();
    });
}

void Tfautosw::Uebernehmen() {
    ProtectVoid({organisecodes::kAutoSchlagworte, kLayerWindow}, [&] {
        // Every node below the root "Schlagworte" is a keyword of the source.
        std::vector<QTreeWidgetItem*> pending;
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            for (int c = 0; c < tree_->topLevelItem(i)->childCount(); ++c) pending.push_back(tree_->topLevelItem(i)->child(c));
        // A stack replaces recursion, and the order of linking is of no importance. With A (child
        // A1) and B below the root it starts as A, B; B is linked, then A, which pushes A1, then
        // A1.
        while (!pending.empty()) {
            QTreeWidgetItem* item = pending.back();
            pending.pop_back();
            keywords_.AddBildSchluessel(NodeData(item).Code, target_);
            for (int c = 0; c < item->childCount(); ++c) pending.push_back(item->child(c));
        }
        // Set after the last link, so an exception on the way skips both this and the closing. An
        // empty tree also ends here, with nothing linked.
        taken_ = true;
        accept();
    });
}

} // namespace orv
