#pragma once
// TdataSWort: the words of the dictionary (WOERTER, each with its six
// similarity keys) and the keyword hierarchy (SCHLUESSEL); builds the keyword
// tree of the main window.
//
// Failures are caught and dropped without a log line; each operation then
// returns the fallback named at its declaration.
//
// Transactions on the connection of Tdatahaupt: SWortTrans for the look-ups,
// SWortAddTrans for the inserts and changes (committed, or rolled back on
// failure).
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class Tdatahaupt;

// Root text and images of a keyword tree.
inline constexpr int kImageSchlagwortBaumRoot = 5;
inline constexpr int kImageSchlagwort = 0;
inline constexpr int kImageSchlagwortParent = 1;

// One keyword as read for a tree: SCHLUESSEL.ID, KEYRUBRIKID (none for a
// top-level keyword) and its word.
struct SchluesselRow {
    int Id = 0;
    std::optional<int> Parent;
    QString Name;
};

// Runs q, whose result has the columns ID, KEYRUBRIKID and NAME, and appends
// its rows. A failure while reading keeps the rows read so far and throws.
void AppendSchluesselRows(fb::Query& q, std::vector<SchluesselRow>& rows);

// Replaces tree by the root "Schlagworte" (data -1, image 5) and places the
// rows under it in their order: a row without parent under the root, a row
// with parent under the first node whose data is that parent (which then
// gets image 1; keyword nodes image 0, data = SCHLUESSEL.ID). A row whose
// parent is not yet in the tree is skipped, and so are its descendants.
void FillSchlagwortTree(std::vector<TreeNode>& tree, const std::vector<SchluesselRow>& rows);

// The node whose data is code (depth first, display order); null if none.
TreeNode* FindSchlagwortNode(std::vector<TreeNode>& tree, int code);

class TdataSWort {
public:
    // Binds SWortTrans and SWortAddTrans to the connection of haupt, which
    // outlives the module. Without a connection every operation returns its
    // fallback.
    explicit TdataSWort(Tdatahaupt& haupt);
    ~TdataSWort();
    TdataSWort(const TdataSWort&) = delete;
    TdataSWort& operator=(const TdataSWort&) = delete;

    // The changes below give the reason of a failure in *reason when reason
    // is not null.

    // WOERTER.ID of the word with exactly this text (not normalised), stored
    // with its keys when new; -1 when storing failed.
    int AddWort(const QString& wort, QString* reason = nullptr);

    // SCHLUESSEL.ID of the keyword with this word under parentId (-1: top
    // level), created when new. -1 when parentId names no keyword or the word
    // or the keyword cannot be stored: no keyword is ever created with word
    // id -1.
    int AddSchluessel(const QString& wort, int parentId, QString* reason = nullptr);

    // True when a keyword with this SCHLUESSEL.ID exists.
    bool KeywordExists(int schluesselId, QString* reason = nullptr);

    // The main window's keyword tree: the root "Schlagworte" with every
    // keyword below its parent, in SCHLUESSEL.ID order. On failure the tree
    // holds what was read until then.
    void BuildSchlagwortTree(std::vector<TreeNode>& tree);

    // Gives the keyword the word wort (stored when new); the old word stays.
    // False, with nothing changed, when the keyword does not exist or the new
    // word cannot be stored.
    bool RenameSchluessel(int schluesselId, const QString& wort, QString* reason = nullptr);

    // Deletes the keyword's picture links, then the keyword. Its word and its
    // child keywords stay.
    void DeleteSchluessel(int schluesselId);

    // Deleting a keyword from the keyword tree: the keyword and every keyword
    // below it in the tree, children before their parent, each with
    // DeleteSchluessel. False when the keyword does not exist or is still
    // there afterwards.
    bool DeleteSchluesselBaum(int schluesselId, QString* reason = nullptr);

    fb::Transaction& SWortTrans() { return SWortTrans_; }
    fb::Transaction& SWortAddTrans() { return SWortAddTrans_; }

private:
    fb::Transaction SWortTrans_;
    fb::Transaction SWortAddTrans_;
};

} // namespace orv
