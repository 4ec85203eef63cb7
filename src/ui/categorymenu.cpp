/*
 * Lets the user create, rename, delete and move categories in the tree, by popup menu or by
 * dragging with Shift held down. Each action checks the node, asks the user, changes the archive
 * and only then the tree, so a refused change leaves the nodes as they were. CategoriesChanged
 * follows once the tree is up to date. A drag is remembered as a category code in dragCode_
 * between mouse events and ends in DropRubrik, which relies on CheckCategoryDrop for the rules.
 */
#include "categorymenu.h"

#include "app/failure.h"
#include "app/messages.h"
#include "db/datatree.h"
#include "db/dataimages.h"
#include "organisecodes.h"
#include "treeadapter.h"
#include "treepanel.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace orv {

using namespace organisecodes;

namespace {
int CodeOf(const QTreeWidgetItem* item) { return NodeData(item).Code; }
// Categories have codes above 0; the root has a code of its own and may take children but is never
// renamed, moved or deleted.
bool IsCategoryOrRoot(const QTreeWidgetItem* item) {
    const int code = CodeOf(item);
    return code > 0 || code == kCodeRubrikenRoot;
}
bool Contains(const std::vector<TreeNode>& nodes, int code) {
    for (const TreeNode& n : nodes)
        if (n.Data.Code == code || Contains(n.Children, code)) return true;
    return false;
}
} // namespace

TDropVerdict CheckCategoryDrop(const QTreeWidgetItem* source, const QTreeWidgetItem* target) {
    // NoDrop covers the cases that pass without a message: a missing node, a source that is no
    // category, a target that cannot hold one, or a category released on itself, as after a mere
    // click with Shift.
    if (!source || !target || CodeOf(source) <= 0 || !IsCategoryOrRoot(target) || CodeOf(source) == CodeOf(target))
        return TDropVerdict::NoDrop;
    // DropRubrik relies on this test: it rebuilds the source as a single new node and would lose
    // any children.
    if (source->childCount() > 0) return TDropVerdict::HasSubcategories;
    if (source->parent() == target) return TDropVerdict::AlreadyThere;
    for (const QTreeWidgetItem* up = target; up; up = up->parent())
        if (up == source) return TDropVerdict::BelowSource;
    return TDropVerdict::Allowed;
}

QString DropWarning(TDropVerdict verdict) {
    switch (verdict) {
    case TDropVerdict::HasSubcategories:
        return QStringLiteral("Rubriken mit Unterrubriken können nicht verschoben werden.");
    case TDropVerdict::AlreadyThere:
        return QStringLiteral("Die gewählte Rubrik befindet sich schon an der gewählten Position.");
    case TDropVerdict::BelowSource:
        return QStringLiteral("Die gewählte Rubrik kann nicht an die gewählte Position verschoben werden.");
    // NoDrop and Allowed have no text.
    default: return {};
    }
}

// Cancelling returns nothing without a message, while a blank name or a failed save warns first.
// The saving is left to create, which must return an id above 0 on success and may fill in a
// reason otherwise.
std::optional<TNewCategory> AskNewCategory(const TUserQuestions& ask, int parentCode, const TCreateCategoryFn& create) {
    const auto name = ask.Input(QStringLiteral("Rubrik hinzufügen"), QStringLiteral("Rubrikbezeichnung : "), {});
    if (!name) return std::nullopt;
    // Trimming serves only this test; the name is passed on as typed.
    if (name->trimmed().isEmpty()) {
        ask.Warn(QStringLiteral("Es muss ein Rubrikname eingegeben werden"));
        return std::nullopt;
    }
    QString reason;
    const int id = create(*name, parentCode, &reason);
    if (id <= 0) {
        ask.Warn(WithReason(QStringLiteral("Die Rubrik konnte nicht gespeichert werden."), reason));
        return std::nullopt;
    }
    return TNewCategory{*name, id};
}

// Expects siblings that are already sorted and stops at the first one that sorts after the new
// name, ignoring case. Inserting "Nacht" among "Berge", "Meer" and "Wald" passes two and lands at
// index 2. An equal name goes behind the existing one, and a null parent means the top level.
void InsertSortedChild(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* child) {
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    int at = 0;
    const QString key = child->text(0).toLower();
    while (at < count) {
        const QTreeWidgetItem* other = parent ? parent->child(at) : tree->topLevelItem(at);
        if (QString::localeAwareCompare(other->text(0).toLower(), key) > 0) break;
        ++at;
    }
    if (parent) parent->insertChild(at, child);
    else tree->insertTopLevelItem(at, child);
}

TCategoryMenu::TCategoryMenu(QTreeWidget* tree, Tdatatree& data, Tdataimages& images, QWidget* window)
    : QObject(window), tree_(tree), data_(data), images_(images), window_(window),
      menu_(new QMenu(window)), ask_(DialogQuestions(window)) {
    menu_->setObjectName(QStringLiteral("TreePopup"));
    auto add = [this](const char* name, const QString& text, void (TCategoryMenu::*slot)()) {
        QAction* a = menu_->addAction(text);
        // The object names are more than labels: UpdateEntries looks the actions up by them and
        // uses the result unchecked, so a name changed here must be changed there too.
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("MNewRubrik", QStringLiteral("Neue Rubrik"), &TCategoryMenu::NewRubrik);
    add("MDelRubrik", QStringLiteral("Rubrik löschen"), &TCategoryMenu::DeleteRubrik);
    add("MRenameRubrik", QStringLiteral("Rubrik umbenennen"), &TCategoryMenu::RenameRubrik);
    QAction* rebuild = menu_->addAction(QStringLiteral("Baum aktualisieren"));
    rebuild->setObjectName(QStringLiteral("MBaumAkt"));
    connect(rebuild, &QAction::triggered, this, [this] {
        ProtectVoid({kBaumAktualisieren, kLayerWindow}, [&] { emit RebuildWanted(); });
    });
    connect(menu_, &QMenu::aboutToShow, this, &TCategoryMenu::UpdateEntries);
    // Item views receive their mouse events on the viewport, so a filter on the tree itself would
    // miss the drags.
    tree_->viewport()->installEventFilter(this);
}

TCategoryMenu::~TCategoryMenu() {
    // The tree may already be gone when the menu is destroyed, so it is tested first. Otherwise a
    // drag cursor must not stay behind.
    if (tree_) tree_->viewport()->unsetCursor();
    delete menu_.data();
}

void TCategoryMenu::SetActive(bool active) {
    active_ = active;
    // Switching in either direction drops a drag that has begun, so a press from before the switch
    // cannot move a category after it.
    EndDrag();
}

// Runs just before the menu opens. New needs a category or the root as the current node; delete
// and rename need a category.
void TCategoryMenu::UpdateEntries() {
    const int code = CodeOf(tree_->currentItem());
    const bool category = tree_->currentItem() && code > 0;
    menu_->findChild<QAction*>(QStringLiteral("MNewRubrik"))->setEnabled(category || (tree_->currentItem() && code == kCodeRubrikenRoot));
    menu_->findChild<QAction*>(QStringLiteral("MDelRubrik"))->setEnabled(category);
    menu_->findChild<QAction*>(QStringLiteral("MRenameRubrik"))->setEnabled(category);
}

// Changes the tree only; the code must already be known to the archive. The node starts with the
// leaf picture, and the parent's picture is left to the caller, who follows up with
// SetParentImage.
QTreeWidgetItem* TCategoryMenu::NewNode(QTreeWidgetItem* parent, const QString& text, int code) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    RMyRec data;
    data.Code = code;
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    item->setIcon(0, TreeImageIcon(tree_->style(), kImageLeaf));
    InsertSortedChild(tree_, parent, item);
    return item;
}

// Chooses the picture by the present number of children, so it has to be called after a child was
// added or removed. Null is accepted, because a top-level node has no parent to update.
void TCategoryMenu::SetParentImage(QTreeWidgetItem* item) {
    if (!item || CodeOf(item) == kCodeRubrikenRoot) return; // the root keeps its own picture
    item->setIcon(0, TreeImageIcon(tree_->style(), item->childCount() > 0 ? kImageParent : kImageLeaf));
}

void TCategoryMenu::NewRubrik() {
    ProtectVoid({kNeueRubrik, kLayerWindow}, [&] {
        QTreeWidgetItem* parent = tree_->currentItem();
        // The slot repeats the conditions of UpdateEntries, as it does not depend on the menu
        // having been opened.
        if (!active_ || !parent || !IsCategoryOrRoot(parent)) return;
        const auto created = AskNewCategory(ask_, CodeOf(parent), [this](const QString& name, int code, QString* reason) {
            return data_.InsertRubrikToDB(name, code, reason);
        });
        if (!created) return;
        // The node can only be built now, since its code is the id the archive has just given out.
        NewNode(parent, created->Name, created->Id);
        SetParentImage(parent);
        parent->setExpanded(true);
        emit CategoriesChanged();
    });
}

// Shows a category that is already stored, so it neither asks nor writes. The first node with the
// parent's code receives it; when there is none, the tree stays as it is and no signal is sent.
void TCategoryMenu::ShowNewCategory(const QString& name, int id, int parentCode) {
    QTreeWidgetItem* parent = nullptr;
    for (QTreeWidgetItemIterator it(tree_); *it && !parent; ++it)
        if (CodeOf(*it) == parentCode) parent = *it;
    if (!parent) return;
    NewNode(parent, name, id);
    SetParentImage(parent);
    parent->setExpanded(true);
    emit CategoriesChanged();
}

void TCategoryMenu::RenameRubrik() {
    ProtectVoid({kRubrikUmbenennen, kLayerWindow}, [&] {
        QTreeWidgetItem* item = tree_->currentItem();
        if (!active_ || !item || CodeOf(item) <= 0) return;
        const auto name = ask_.Input(QStringLiteral("Rubrik umbenennen"), QStringLiteral("Rubrikbezeichnung : "), item->text(0));
        // Cancelling and confirming the old name both end here, without a message or a write.
        if (!name || *name == item->text(0)) return;
        if (name->trimmed().isEmpty()) {
            ask_.Warn(QStringLiteral("Es muss ein Rubrikname eingegeben werden"));
            return;
        }
        QString reason;
        if (!data_.RenameRubrik(CodeOf(item), *name, &reason)) {
            ask_.Warn(WithReason(QStringLiteral("Die Rubrik konnte nicht umbenannt werden."), reason));
            return;
        }
        item->setText(0, *name);
        emit CategoriesChanged();
    });
}

void TCategoryMenu::DeleteRubrik() {
    ProtectVoid({kRubrikLoeschen, kLayerWindow}, [&] {
        QTreeWidgetItem* item = tree_->currentItem();
        if (!active_ || !item || CodeOf(item) <= 0) return;
        if (!ask_.Confirm(QStringLiteral("Soll die Rubrik wirklich gelöscht werden? Alle Bilder der Rubrik werden gelöscht.")))
            return;
        const int id = CodeOf(item);
        images_.Edit().DeleteRubrikImages(id);
        // Sent before the check below, because pictures may be gone even if the category turns out
        // to be still there.
        emit PicturesDeleted();
        std::vector<TreeNode> left;
        // Success is judged by reading the categories again: the node leaves the tree only when
        // its id is no longer among them.
        data_.BuildRubrikenTree(left);
        if (Contains(left, id)) {
            ask_.Warn(QStringLiteral("Die Rubrik konnte nicht gelöscht werden."));
            return;
        }
        // The archive lifts the sub-categories to the deleted one's parent; so does the tree.
        QTreeWidgetItem* parent = item->parent();
        // The children must be detached before the delete below, as a QTreeWidgetItem deletes its
        // children with it. With X (A, B) under P, A and B are sorted in under P and X then goes
        // alone.
        const QList<QTreeWidgetItem*> children = item->takeChildren();
        for (QTreeWidgetItem* child : children) InsertSortedChild(tree_, parent, child);
        const bool wasCurrent = tree_->currentItem() == item;
        delete item;
        // Only after the delete does the child count leave out the removed node: a parent that
        // lost its last child gets the leaf picture back.
        SetParentImage(parent);
        if (wasCurrent && parent) tree_->setCurrentItem(parent);
        emit CategoriesChanged();
    });
}

// Returns true only when both the archive and the tree have been changed. The source node is
// deleted on success, so the caller must not use its pointer afterwards.
bool TCategoryMenu::DropRubrik(QTreeWidgetItem* source, QTreeWidgetItem* target) {
    return Protect({kDragRelease, kLayerWindow}, false, [&] {
        const TDropVerdict verdict = CheckCategoryDrop(source, target);
        if (verdict == TDropVerdict::NoDrop) return false;
        if (verdict != TDropVerdict::Allowed) {
            ask_.Warn(DropWarning(verdict));
            return false;
        }
        if (!ask_.Confirm(QStringLiteral("Soll die Rubrik verschoben werden?"))) return false;
        QString reason;
        // Here 0 means success, unlike InsertRubrikToDB, where it means failure.
        if (data_.MoveRubrik(CodeOf(source), CodeOf(target), &reason) != 0) {
            ask_.Warn(WithReason(QStringLiteral("Die Rubrik konnte nicht verschoben werden."), reason));
            return false;
        }
        // The old parent and the current state are noted while source still exists; both are
        // needed after it has been deleted.
        QTreeWidgetItem* oldParent = source->parent();
        const bool wasCurrent = tree_->currentItem() == source;
        // A new node is made instead of moving the old one, which also sorts it in among the
        // target's children. It keeps the name and code but not the identity, so the selection is
        // handed over below.
        QTreeWidgetItem* moved = NewNode(target, source->text(0), CodeOf(source));
        delete source;
        SetParentImage(target);
        SetParentImage(oldParent);
        target->setExpanded(true);
        if (wasCurrent) tree_->setCurrentItem(moved);
        emit CategoriesChanged();
        return true;
    });
}

void TCategoryMenu::EndDrag() {
    if (dragCode_ != 0) tree_->viewport()->unsetCursor();
    // 0 can stand for no drag because only codes above 0 are ever stored.
    dragCode_ = 0;
}

// Watches the drag without taking events away: each one is passed on at the end, so the tree still
// selects and scrolls as usual.
bool TCategoryMenu::eventFilter(QObject* watched, QEvent* event) {
    // The kind of event first: the viewport still sends events while the tree
    // is being destroyed, when tree_ no longer points at a whole QTreeWidget.
    const auto type = event->type();
    if (!active_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                     type != QEvent::MouseButtonRelease))
        return QObject::eventFilter(watched, event);
    if (!tree_ || watched != tree_->viewport()) return QObject::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const bool shift = me->modifiers() & Qt::ShiftModifier;
    QTreeWidgetItem* under = tree_->itemAt(me->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        ProtectVoid({kDragPress, kLayerWindow}, [&] {
            // The code is kept rather than the item, since the node could be deleted or rebuilt
            // before the button is released.
            if (me->button() == Qt::LeftButton && shift && under && CodeOf(under) > 0) dragCode_ = CodeOf(under);
        });
    } else if (type == QEvent::MouseMove) {
        ProtectVoid({kDragMove, kLayerWindow}, [&] {
            // Letting go of Shift on the way only takes the cursor back; the drag goes on if Shift
            // is pressed again before the release.
            if (dragCode_ != 0 && shift && (me->buttons() & Qt::LeftButton))
                tree_->viewport()->setCursor(Qt::DragMoveCursor);
            else if (dragCode_ != 0)
                tree_->viewport()->unsetCursor();
        });
    } else if (dragCode_ != 0) {
        const int code = dragCode_;
        // Ended before the drop, because DropRubrik may open a question or warning and the drag
        // cursor and code must not last into it. A release without Shift or over an empty area
        // ends the drag with no further effect.
        EndDrag();
        if (shift && under) {
            // The pattern matches every node at every depth, and the code then picks out the
            // source. If the category has vanished since the press, nothing is dropped.
            const auto found = tree_->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
            QTreeWidgetItem* source = nullptr;
            for (QTreeWidgetItem* item : found)
                if (CodeOf(item) == code && IsCategoryOrRoot(item)) source = item;
            if (source) DropRubrik(source, under);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orv
