#pragma once
// The popup menu of the archive tree in database mode: new, delete and
// rename a category, read the tree again; and moving a category by dragging
// it with Shift held. Every change goes to the archive first; the tree
// widget is then changed in place, so expanded nodes and the selection stay.
#include "inputquery.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <optional>


namespace orv {

class Tdatatree;
class Tdataimages;

// What releasing a dragged category over a node means.
enum class TDropVerdict {
    NoDrop,           // not a category or the categories root, or the source itself
    HasSubcategories, // "Rubriken mit Unterrubriken können nicht verschoben werden."
    AlreadyThere,     // the target is the source's parent already
    BelowSource,      // the target lies in the source's own branch
    Allowed,          // ask, then move
};
TDropVerdict CheckCategoryDrop(const QTreeWidgetItem* source, const QTreeWidgetItem* target);
// The warning shown for a refused drop (empty for NoDrop and Allowed).
QString DropWarning(TDropVerdict verdict);

class TCategoryMenu : public QObject {
    Q_OBJECT
public:
    TCategoryMenu(QTreeWidget* tree, Tdatatree& data, Tdataimages& images, QWidget* window);
    ~TCategoryMenu() override;

    QMenu* Menu() const { return menu_; }
    // Database mode: the popup and dragging work only while active.
    void SetActive(bool active);
    TUserQuestions& Questions() { return ask_; }

    // The commands, on the tree's current node.
    void NewRubrik();
    void DeleteRubrik();
    void RenameRubrik();
    // Moves source under target after the checks and the question; true
    // when the category was moved.
    bool DropRubrik(QTreeWidgetItem* source, QTreeWidgetItem* target);
    // A category created elsewhere (the import dialog's "Neue Rubrik") is
    // shown under its parent (a TREE.ID or kCodeRubrikenRoot), as NewRubrik
    // shows its own.
    void ShowNewCategory(const QString& name, int id, int parentCode);

signals:
    // The categories changed in the archive (the window keeps its copy of the tree current).
    void CategoriesChanged();
    // Pictures were deleted with a category.
    void PicturesDeleted();
    // "Baum aktualisieren".
    void RebuildWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enables the entries that apply to the current node.
    void UpdateEntries();
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const QString& text, int code);
    void SetParentImage(QTreeWidgetItem* item);
    void EndDrag();

    QPointer<QTreeWidget> tree_; // both may go before this object while the window closes
    Tdatatree& data_;
    Tdataimages& images_;
    QWidget* window_;
    QPointer<QMenu> menu_;
    TUserQuestions ask_;
    bool active_ = false;
    int dragCode_ = 0; // code of the category being dragged, 0 when none
};

// Creates a category in the archive: its TREE.ID, 0 when it failed (reason
// then says why). parentCode: a TREE.ID, or kCodeRubrikenRoot for the top.
using TCreateCategoryFn = std::function<int(const QString& name, int parentCode, QString* reason)>;

// "Neue Rubrik": asks the name, refuses an empty one, creates the category
// under parentCode. Its TREE.ID and name; nothing when the user cancelled or
// it was refused (the user was told why).
struct TNewCategory {
    QString Name;
    int Id = 0;
};
std::optional<TNewCategory> AskNewCategory(const TUserQuestions& ask, int parentCode, const TCreateCategoryFn& create);

// Inserts child under parent (null: top level) at its alphabetical place.
void InsertSortedChild(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* child);

} // namespace orv
