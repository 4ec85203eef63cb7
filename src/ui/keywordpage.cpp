#include "keywordpage.h"

#include "treeadapter.h"
#include "viewer/ui/orvshowimage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

TKeywordPage::TKeywordPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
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

void TKeywordPage::ShowKeywords(const std::vector<TreeNode>& nodes) { FillTreeWidget(schlag_, nodes); }

void TKeywordPage::ShowPictureKeywords(int bildId, const std::vector<TreeNode>& nodes) {
    bildId_ = bildId;
    FillTreeWidget(bildSchlag_, nodes);
    bildSchlag_->expandAll();
}

void TKeywordPage::Clear() {
    bildId_ = -1;
    bildSchlag_->clear();
    preview_->SetShownPicture(nullptr);
}

} // namespace orv
