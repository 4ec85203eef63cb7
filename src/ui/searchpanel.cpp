/*
 * Provides the controls for a simple search and the short history of past searches. The panel runs
 * no search itself: it emits StartWanted or CloseWanted and leaves the work to whoever is
 * connected. Whether it is open is held only in the height of the surrounding widget. A search
 * enters the history through Remember; ApplyTo then rebuilds the history node in tree data, while
 * ShowIn updates a tree already on screen, using the count Remember returned.
 */
#include "searchpanel.h"

#include "app/ui/buttonicons.h"
#include "db/datatree.h"
#include "treeadapter.h"
#include "treepanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace orv {

namespace {
constexpr int kOpenHeight = 150;

// Finds the node by its code, not its caption, and looks at top-level items only. Null when the
// tree has no such node.
QTreeWidgetItem* HistoryRoot(QTreeWidget* tree) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (NodeData(tree->topLevelItem(i)).Code == kCodeSuchergebnisse) return tree->topLevelItem(i);
    return nullptr;
}
} // namespace

// place becomes the parent and also receives a layout filled by this panel, so it must not have a
// layout of its own beforehand.
TSearchPanel::TSearchPanel(QWidget* place) : QWidget(place), place_(place) {
    setObjectName(QStringLiteral("SearchControls"));
    auto* outer = new QGridLayout(place);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(4, 2, 4, 2);
    auto* heading = new QLabel(QStringLiteral("<b>einfache Suche</b>"), this);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("BSearchClose"));
    close->setIcon(ButtonIcon("close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Suche schließen"));
    g->addWidget(heading, 0, 0);
    g->addWidget(close, 0, 1, Qt::AlignRight);
    g->addWidget(new QLabel(QStringLiteral("Suche i. Titel/Schlagworten :"), this), 1, 0, 1, 2);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("ESTitel"));
    g->addWidget(text_, 2, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Suche nach Autor :"), this), 3, 0, 1, 2);
    autor_ = new QComboBox(this);
    autor_->setObjectName(QStringLiteral("CAutor"));
    g->addWidget(autor_, 4, 0);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("BStart"));
    start_->setDefault(true);
    g->addWidget(start_, 4, 1);
    g->setColumnStretch(0, 1);

    connect(start_, &QPushButton::clicked, this, [this] { emit StartWanted(text_->text(), autor_->currentText()); });
    // Enter goes through the button's click, so both ways emit the same signal and a disabled
    // button blocks both.
    connect(text_, &QLineEdit::returnPressed, start_, &QPushButton::click);
    connect(close, &QToolButton::clicked, this, [this] { emit CloseWanted(); });
}

// setFixedHeight sets minimum and maximum alike, so a maximum of 0 marks the closed state.
// Changing the height of place elsewhere changes this answer too.
bool TSearchPanel::IsOpen() const { return place_->maximumHeight() > 0; }

// Refills the authors on each opening and selects the first, but leaves the search text from last
// time. With an empty list nothing is selected and StartWanted carries an empty author.
void TSearchPanel::Open(const QStringList& authors) {
    autor_->clear();
    autor_->addItems(authors);
    autor_->setCurrentIndex(0);
    place_->setFixedHeight(kOpenHeight);
    text_->setFocus();
}

void TSearchPanel::Close() { place_->setFixedHeight(0); }

int TSearchHistory::Remember(const QString& text, const QString& author) {
    int dropped = 0;
    // Room is made before appending: with 8 entries the oldest goes, the new one becomes the
    // eighth, and 1 is returned. A repeated search is stored again as its own entry.
    while (static_cast<int>(entries_.size()) >= kKept) {
        entries_.erase(entries_.begin());
        ++dropped;
    }
    RMyRec r;
    r.Code = kCodeSuchergebnisse;
    r.Text1 = text;
    r.Text2 = author;
    entries_.push_back(r);
    return dropped;
}

QString TSearchHistory::Caption(const QString& text) {
    // 15 characters stay whole; 16 become 14 plus three dots, so the caption is then 17 long.
    return text.size() > 15 ? text.left(14) + QStringLiteral("...") : text;
}

void TSearchHistory::ApplyTo(std::vector<TreeNode>& tree) const {
    for (TreeNode& n : tree) {
        if (n.Data.Code != kCodeSuchergebnisse) continue;
        // Cleared first, so applying the history twice doesn't double the entries; an empty
        // history leaves the node without children.
        n.Children.clear();
        for (const RMyRec& r : entries_) {
            TreeNode child;
            child.Text = Caption(r.Text1);
            // The child carries the whole record, so the full search text survives the shortened
            // caption.
            child.Data = r;
            child.ImageIndex = kImageSuchergebnisse;
            n.Children.push_back(child);
        }
    }
}

// Call it once after each Remember, with that call's result: only the newest entry is appended, so
// a skipped call would leave a search out of the tree and a repeated one would show it twice.
void TSearchHistory::ShowIn(QTreeWidget* tree, int dropped) const {
    QTreeWidgetItem* root = HistoryRoot(tree);
    if (!root || entries_.empty()) return;
    // takeChild gives up ownership, hence the delete. Index 0 is the oldest entry each time, as
    // the rest move up, and the child count guards against a tree showing fewer entries than were
    // dropped.
    for (int i = 0; i < dropped && root->childCount() > 0; ++i) delete root->takeChild(0);
    const RMyRec& r = entries_.back();
    auto* item = new QTreeWidgetItem(root, QStringList{Caption(r.Text1)});
    item->setData(0, Qt::UserRole, QVariant::fromValue(r));
    item->setIcon(0, TreeImageIcon(tree->style(), kImageSuchergebnisse));
    root->setExpanded(true);
}

} // namespace orv
