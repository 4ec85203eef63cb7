/*
 * Carries out the keyword buttons: each command checks the current picture and node, asks the user
 * where needed, changes the archive and then brings the trees into line. Nodes are identified by
 * the code in their data, because item pointers do not survive a refill. Changes to a picture's
 * links end in RefreshPictureKeywords, while changes to the hierarchy edit the keyword tree in
 * place and emit KeywordsChanged. UpdateButtons follows the current nodes through signals and has
 * to be called by hand where signals are blocked.
 */
#include "keywordcommands.h"

#include "app/failure.h"
#include "app/messages.h"
#include "autosw.h"
#include "db/dataimages.h"
#include "db/dataswort.h"
#include "db/datatree.h"
#include "keywordpage.h"
#include "organisecodes.h"
#include "treeadapter.h"
#include "treepanel.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

namespace orv {

using namespace organisecodes;

namespace {
int IdOf(const QTreeWidgetItem* item) { return NodeData(item).Code; }

// A keyword node below the root "Schlagworte" (the root carries -1).
bool IsKeyword(const QTreeWidgetItem* item) { return item && IdOf(item) > 0; }

// The keyword ids of item and everything below it.
void CollectIds(const QTreeWidgetItem* item, std::vector<int>& ids) {
    // The item comes before its descendants: keyword 5 with the children 7 and 8 gives 5, 7, 8.
    ids.push_back(IdOf(item));
    for (int i = 0; i < item->childCount(); ++i) CollectIds(item->child(i), ids);
}

// Constructing an item with a parent appends it there, so the order of nodes becomes the order on
// screen.
void AddChildren(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes) {
    for (const TreeNode& n : nodes) {
        auto* item = new QTreeWidgetItem(parent, QStringList{n.Text});
        item->setData(0, Qt::UserRole, QVariant::fromValue(n.Data));
        item->setIcon(0, TreeImageIcon(tree->style(), n.ImageIndex));
        AddChildren(tree, item, n.Children);
    }
}

// Records descendants only, not item itself. It also goes into collapsed nodes, since an open node
// below a closed one should be open again later.
void ExpandedCodes(const QTreeWidgetItem* item, QSet<int>& expanded) {
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->isExpanded()) expanded.insert(IdOf(item->child(i)));
        ExpandedCodes(item->child(i), expanded);
    }
}

// Reopens the nodes recorded by ExpandedCodes and returns the one with the code current, or null.
// The walk goes on after a match because the remaining nodes still have to be expanded.
QTreeWidgetItem* Restore(QTreeWidgetItem* item, const QSet<int>& expanded, int current) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        if (expanded.contains(IdOf(c))) c->setExpanded(true);
        if (IdOf(c) == current) found = c;
        if (QTreeWidgetItem* below = Restore(c, expanded, current); below && !found) found = below;
    }
    return found;
}

QTreeWidgetItem* FindById(QTreeWidget* tree, int id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (IdOf(*it) == id) return *it;
    return nullptr;
}

const QString kKeinName = QStringLiteral("Es muss ein Schlagwortname eingegeben werden");
} // namespace

void RefreshTreeBranch(QTreeWidget* tree, QTreeWidgetItem* branch, const TreeNode& fresh) {
    if (!branch) return;
    QSet<int> expanded;
    ExpandedCodes(branch, expanded);
    const bool branchOpen = branch->isExpanded();
    bool currentInside = false; // the current node lies below branch
    // Climbs from the current node towards the root. If branch itself is current, this stays false
    // and the selection needs no repair, as branch is not replaced.
    for (const QTreeWidgetItem* up = tree->currentItem(); up && !currentInside; up = up->parent())
        currentInside = up->parent() == branch;
    const int current = currentInside ? IdOf(tree->currentItem()) : 0;
    // Deleting and selecting nodes would otherwise report passing current items to the slots.
    // Callers must therefore update whatever depends on the current node themselves, as Delete
    // does.
    const QSignalBlocker block(tree);
    // Every item pointer below branch is invalid from here on; the codes needed later were read
    // above.
    qDeleteAll(branch->takeChildren());
    AddChildren(tree, branch, fresh.Children);
    branch->setExpanded(branchOpen);
    QTreeWidgetItem* found = Restore(branch, expanded, current);
    if (currentInside) tree->setCurrentItem(found ? found : branch);
}

// The page becomes the parent and so owns this object. swort and images are kept as references and
// must outlive it.
TKeywordCommands::TKeywordCommands(TKeywordPage* page, TdataSWort& swort, Tdataimages& images,
                                   std::function<int()> currentPicture, QWidget* window)
    : QObject(page), page_(page), swort_(swort), images_(images), currentPicture_(std::move(currentPicture)),
      ask_(DialogQuestions(window)) {
    // A default that can be replaced from outside; Propose relies only on the returned bool.
    ShowProposal = [window, this](int source, int target) {
        Tfautosw dialog(images_.Keywords(), source, target, window);
        dialog.exec();
        return dialog.Taken();
    };
    // The buttons stand below the tree they work on.
    using Slot = void (TKeywordCommands::*)();
    struct ButtonDef {
        const char* name;
        const char* text;
        Slot slot;
    };
    // Puts a row of buttons under a tree, inside the tree's own group box, whose layout must
    // already exist. The container is named after the tree, for example "TSchlagButtons".
    const auto bar = [&](QTreeWidget* tree, std::initializer_list<ButtonDef> defs) {
        auto* w = new QWidget(tree->parentWidget());
        w->setObjectName(tree->objectName() + QStringLiteral("Buttons"));
        auto* g = new QGridLayout(w);
        g->setContentsMargins(0, 0, 0, 0);
        int i = 0;
        for (const ButtonDef& d : defs) {
            auto* b = new QPushButton(QString::fromUtf8(d.text), w);
            b->setObjectName(QString::fromLatin1(d.name));
            connect(b, &QPushButton::clicked, this, d.slot);
            // Two buttons per row: the third, with i = 2, goes to row 1, column 0.
            g->addWidget(b, i / 2, i % 2);
            ++i;
        }
        tree->parentWidget()->layout()->addWidget(w);
        // The group box owns the container; the guarded pointer kept here notices if the container
        // is deleted with the page.
        bars_.emplace_back(w);
    };
    bar(page_->KeywordTree(), {{"BSelect", "Schlagwort auswählen", &TKeywordCommands::Assign},
                               {"BNew", "neues Schlagwort", &TKeywordCommands::NewKeyword},
                               {"BRename", "Schlagwort umbenennen", &TKeywordCommands::Rename},
                               {"BDelete", "Schlagwort löschen", &TKeywordCommands::Delete}});
    bar(page_->PictureKeywordTree(), {{"BDeselect", "Schlagwort deselectieren", &TKeywordCommands::Deselect},
                                      {"BAuto", "Automatische Schlagwortbestimmung", &TKeywordCommands::Propose}});
    connect(page_->KeywordTree(), &QTreeWidget::currentItemChanged, this, &TKeywordCommands::UpdateButtons);
    connect(page_->PictureKeywordTree(), &QTreeWidget::currentItemChanged, this, &TKeywordCommands::UpdateButtons);
    // Must come after both bars, because UpdateButtons looks the buttons up by name and uses the
    // results without a null check.
    UpdateButtons();
}

TKeywordCommands::~TKeywordCommands() {
    // If the page has already deleted a container, its pointer is null and the delete does
    // nothing; otherwise the buttons disappear together with their commands.
    for (const QPointer<QWidget>& w : bars_) delete w.data();
}

// Searches all levels below the page and returns null for an unknown name.
QPushButton* TKeywordCommands::Button(const QString& name) const { return page_->findChild<QPushButton*>(name); }

// "BNew" is left out, since a new keyword needs neither a picture nor a current node. The root
// carries -1 and so counts as no keyword, which disables renaming and deleting it.
void TKeywordCommands::UpdateButtons() {
    const bool picture = currentPicture_() > 0;
    const bool keyword = IsKeyword(page_->KeywordTree()->currentItem());
    Button(QStringLiteral("BSelect"))->setEnabled(picture && keyword);
    Button(QStringLiteral("BDeselect"))->setEnabled(picture && IsKeyword(page_->PictureKeywordTree()->currentItem()));
    Button(QStringLiteral("BAuto"))->setEnabled(picture);
    Button(QStringLiteral("BRename"))->setEnabled(keyword);
    Button(QStringLiteral("BDelete"))->setEnabled(keyword);
}

void TKeywordCommands::RefreshPictureKeywords(int bildId) {
    QTreeWidget* tree = page_->PictureKeywordTree();
    // The node is remembered by code so that it can be found among the new items; 0 stands for no
    // current node. If the keyword is no longer linked, nothing is selected again.
    const int current = tree->currentItem() ? IdOf(tree->currentItem()) : 0;
    std::vector<TreeNode> nodes;
    images_.Keywords().BuildImageSchlagwortTree(bildId, nodes);
    page_->ShowPictureKeywords(bildId, nodes);
    if (QTreeWidgetItem* item = current ? FindById(tree, current) : nullptr) tree->setCurrentItem(item);
    UpdateButtons();
}

void TKeywordCommands::Assign() {
    ProtectVoid({kSchlagwortAuswaehlen, kLayerWindow}, [&] {
        const int bildId = currentPicture_();
        QTreeWidgetItem* item = page_->KeywordTree()->currentItem();
        // The disabled button normally prevents this, but the method is public and can be called
        // directly.
        if (bildId <= 0 || !IsKeyword(item)) return;
        // The engine links the keyword together with all its ancestors.
        QString reason;
        if (images_.Keywords().AddSchluesselToImage(IdOf(item), bildId, nullptr, &reason) < 0)
            ask_.Warn(WithReason(QStringLiteral("Das Schlagwort konnte dem Bild nicht zugeordnet werden."), reason));
        // Runs after a failure too, so the tree shows the links that the archive really holds.
        RefreshPictureKeywords(bildId);
    });
}

void TKeywordCommands::Deselect() {
    ProtectVoid({kSchlagwortDeselect, kLayerWindow}, [&] {
        const int bildId = currentPicture_();
        // Takes the node from the picture's own tree, unlike Assign, which reads the tree of all
        // keywords.
        QTreeWidgetItem* item = page_->PictureKeywordTree()->currentItem();
        if (bildId <= 0 || !IsKeyword(item)) return;
        QString reason;
        if (!images_.Keywords().RemoveSchluesselFromImage(IdOf(item), bildId, &reason))
            ask_.Warn(WithReason(QStringLiteral("Das Schlagwort konnte nicht vom Bild entfernt werden."), reason));
        RefreshPictureKeywords(bildId);
    });
}

void TKeywordCommands::Propose() {
    ProtectVoid({kAutoSchlagworte, kLayerWindow}, [&] {
        const int bildId = currentPicture_();
        if (bildId <= 0) return;
        const int source = images_.Similar().FindKeywordSource(bildId);
        if (source <= 0) {
            ask_.Warn(QStringLiteral("Schlagworte konnten nicht automatisch ermittelt werden."));
            return;
        }
        // Only accepted proposals can have changed the links, so a declined dialog leaves the tree
        // alone.
        if (ShowProposal(source, bildId)) RefreshPictureKeywords(bildId);
    });
}

void TKeywordCommands::NewKeyword() {
    ProtectVoid({kNeuesSchlagwort, kLayerWindow}, [&] {
        QTreeWidget* tree = page_->KeywordTree();
        // With keyword 12 current the new word goes below 12. With the root or nothing current,
        // parent stays null, -1 is passed to the archive, and the node is later added under the
        // first top-level item.
        QTreeWidgetItem* parent = IsKeyword(tree->currentItem()) ? tree->currentItem() : nullptr;
        const auto name = ask_.Input(QStringLiteral("Schlagwort hinzufügen"), QStringLiteral("Schlagwortbezeichnung : "), {});
        if (!name) return;
        // Trimming serves only this test; the name is stored as entered. Cancelling ends silently
        // above, while a blank name is answered with a warning.
        if (name->trimmed().isEmpty()) {
            ask_.Warn(kKeinName);
            return;
        }
        QString reason;
        const int id = swort_.AddSchluessel(*name, parent ? IdOf(parent) : -1, &reason);
        if (id <= 0) {
            ask_.Warn(WithReason(QStringLiteral("Das Schlagwort konnte nicht gespeichert werden."), reason));
            return;
        }
        if (!parent) parent = tree->topLevelItem(0);
        if (!parent) return;
        // The same word under the same parent is the keyword that is there already.
        for (int i = 0; i < parent->childCount(); ++i)
            if (IdOf(parent->child(i)) == id) return;
        // Keywords stand in the order they were made, as the tree is read.
        auto* item = new QTreeWidgetItem(parent, QStringList{*name});
        RMyRec data;
        data.Code = id;
        item->setData(0, Qt::UserRole, QVariant::fromValue(data));
        item->setIcon(0, TreeImageIcon(tree->style(), kImageSchlagwort));
        // A keyword that gains a child changes to the parent icon; the root has no parent and
        // keeps its own.
        if (parent->parent()) parent->setIcon(0, TreeImageIcon(tree->style(), kImageSchlagwortParent));
        parent->setExpanded(true);
        emit KeywordsChanged();
    });
}

void TKeywordCommands::Rename() {
    ProtectVoid({kSchlagwortUmbenennen, kLayerWindow}, [&] {
        QTreeWidgetItem* item = page_->KeywordTree()->currentItem();
        if (!IsKeyword(item)) return;
        const auto name = ask_.Input(QStringLiteral("Umbenennen"), QStringLiteral("neue Schlagwortbezeichnung : "), item->text(0));
        // Cancelling or leaving the name as it was writes nothing and gives no message.
        if (!name || *name == item->text(0)) return;
        if (name->trimmed().isEmpty()) {
            ask_.Warn(kKeinName);
            return;
        }
        QString reason;
        swort_.RenameSchluessel(IdOf(item), *name, &reason);
        // The node shows what the archive now holds.
        std::vector<TreeNode> stored;
        swort_.BuildSchlagwortTree(stored);
        const TreeNode* node = FindSchlagwortNode(stored, IdOf(item));
        if (node) item->setText(0, node->Text);
        // Success is judged by the text read back, not by the return value of the call. If the
        // archive still holds the old name, or a different one, the node shows that and the user
        // is warned.
        if (!node || node->Text != *name) {
            ask_.Warn(WithReason(QStringLiteral("Das Schlagwort konnte nicht umbenannt werden."), reason));
            return;
        }
        emit KeywordsChanged();
        // The picture's tree may contain the renamed keyword and would otherwise go on showing the
        // old name.
        if (page_->PictureKeywordsOf() > 0) RefreshPictureKeywords(page_->PictureKeywordsOf());
    });
}

void TKeywordCommands::Delete() {
    ProtectVoid({kSchlagwortLoeschenKnopf, kLayerWindow}, [&] {
        QTreeWidget* tree = page_->KeywordTree();
        QTreeWidgetItem* item = tree->currentItem();
        if (!IsKeyword(item)) return;
        std::vector<int> ids;
        CollectIds(item, ids);
        // Counts links and not pictures: a picture linked to two of the keywords adds 2.
        std::size_t links = 0;
        for (const int id : ids) {
            std::vector<TImageListe> pictures;
            // A keyword's picture list is addressed by a code counted down from the root code, so
            // id 7 becomes kCodeSchlagwortRoot - 7.
            images_.Lists().LoadSchlagwortImages(kCodeSchlagwortRoot - id, pictures);
            links += pictures.size();
        }
        // Chooses the singular for exactly 1: "1 Zuordnung", but "0 Zuordnungen" and "2
        // Zuordnungen".
        const auto counted = [](std::size_t n, const char* one, const char* many) {
            return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
        };
        // All three texts go into a single arg call, which replaces the markers in one pass; a
        // keyword name containing "%2" is therefore not mistaken for a marker.
        const QString question = QStringLiteral("Soll das Schlagwort \"%1\" wirklich gelöscht werden? Es werden %2 "
                                                "und %3 zu Bildern gelöscht.")
                                     .arg(item->text(0), counted(ids.size(), "Schlagwort", "Schlagworte"),
                                          counted(links, "Zuordnung", "Zuordnungen"));
        if (!ask_.Confirm(question)) return;
        // Copied now because refreshing the branch below deletes item, while the id is still
        // needed for the final check.
        const int id = IdOf(item);
        QString reason;
        ProtectVoid({kSchlagwortLoeschen, kLayerWindow}, [&] { swort_.DeleteSchluesselBaum(id, &reason); });
        // The page follows the archive, also when only a part could be deleted.
        std::vector<TreeNode> stored;
        swort_.BuildSchlagwortTree(stored);
        // The first stored node is the root, whose children replace those on screen. If nothing
        // was read, the tree stays as it is.
        if (!stored.empty()) RefreshTreeBranch(tree, tree->topLevelItem(0), stored.front());
        if (FindSchlagwortNode(stored, id))
            ask_.Warn(WithReason(QStringLiteral("Das Schlagwort konnte nicht gelöscht werden."), reason));
        // Emitted even after the warning, since some of the keywords below may have been deleted.
        emit KeywordsChanged();
        if (page_->PictureKeywordsOf() > 0) RefreshPictureKeywords(page_->PictureKeywordsOf());
        // The refresh above blocked the tree's signals, so the buttons have not yet followed the
        // new current node.
        UpdateButtons();
    });
}

} // namespace orv
