/*
 * Stores words and keywords, builds the keyword tree and renames or deletes its entries. Look-ups
 * run in one transaction and changes in a second that is committed at once, so a word stored on
 * the way to a keyword stays even when the later step fails. Adding a keyword checks the parent,
 * then obtains the word's id, then finds or creates the keyword row. The tree is put together from
 * plain rows in memory, and deleting a branch reads that tree first to learn which keywords lie
 * below. Errors end inside each operation and come out as its fallback value.
 */
#include "dataswort.h"

#include "app/failure.h"
#include "datahaupt.h"
#include "rowhelpers.h"
#include "similarity.h"

#include <functional>
#include <unordered_map>

namespace orv {

namespace {

// A keyword tree while it is built: nodes by index, children as indexes, so
// that adding nodes never moves the ones found earlier.
struct FlatNode {
    TreeNode Node;
    // Positions in the flat vector; Node.Children stays empty until Materialise fills it.
    std::vector<size_t> Children;
};

// Moves each node out of flat, so an index may be visited only once. That holds because
// FillSchlagwortTree enters each node under exactly one parent, and a child's index is higher than
// its parent's, which also rules out endless recursion.
TreeNode Materialise(std::vector<FlatNode>& flat, size_t index) {
    TreeNode node = std::move(flat[index].Node);
    node.Children.reserve(flat[index].Children.size());
    for (const size_t child : flat[index].Children) node.Children.push_back(Materialise(flat, child));
    return node;
}

// Commits the transaction when a previous operation left it running.
void CommitIfActive(fb::Transaction& tr) {
    if (tr.Active()) tr.Commit();
}

// Runs find in read; when it gives 0, runs find again and then insert (when
// find still gives 0) in add under the lock of the keywords, committed at
// once: another writer adding the same word or keyword waits and then finds
// this one's row.
int FindOrAdd(fb::Transaction& read, fb::Transaction& add, const rows::RowStep& find, const rows::RowStep& insert) {
    // An id of 0 stands for "no row", so the common case of an existing row returns here without
    // taking the lock.
    if (const int id = find(read)) return id;
    rows::StartLocked(add, {rows::Lock::Keywords});
    fb::WriteScope ws(add);
    int id = find(add);
    if (id == 0) id = insert(add);
    ws.Commit();
    return id;
}

} // namespace

void AppendSchluesselRows(fb::Query& q, std::vector<SchluesselRow>& rows) {
    q.Execute();
    while (q.Next()) {
        SchluesselRow row;
        row.Id = q.Int(QStringLiteral("ID"));
        // A NULL parent leaves Parent empty, which FillSchlagwortTree takes as top level; it is
        // kept apart from a stored number.
        if (!q.IsNull(QStringLiteral("KEYRUBRIKID"))) row.Parent = q.Int(QStringLiteral("KEYRUBRIKID"));
        row.Name = q.Text(QStringLiteral("NAME"));
        rows.push_back(std::move(row));
    }
}

void FillSchlagwortTree(std::vector<TreeNode>& tree, const std::vector<SchluesselRow>& rows) {
    tree.clear();
    std::vector<FlatNode> flat;
    flat.reserve(rows.size() + 1);
    TreeNode root;
    root.Text = QStringLiteral("Schlagworte");
    root.Data.Code = -1;
    root.ImageIndex = kImageSchlagwortBaumRoot;
    flat.push_back({std::move(root), {}});
    // The first node with a given data value; the root carries -1.
    std::unordered_map<int, size_t> byCode{{-1, 0}};
    // For example, rows (5, no parent) and (7, parent 5) become flat[1] and flat[2]: the root
    // lists child 1, flat[1] lists child 2, and keyword 5 changes to the parent image.
    for (const SchluesselRow& row : rows) {
        size_t parent = 0;
        if (row.Parent) {
            const auto it = byCode.find(*row.Parent);
            if (it == byCode.end()) continue;
            parent = it->second;
            // Index 0 is the root, which keeps its own image even when keywords hang below it.
            if (parent != 0) flat[parent].Node.ImageIndex = kImageSchlagwortParent;
        }
        TreeNode node;
        node.Text = row.Name;
        node.Data.Code = row.Id;
        node.ImageIndex = kImageSchlagwort;
        flat.push_back({std::move(node), {}});
        flat[parent].Children.push_back(flat.size() - 1);
        // emplace leaves an existing entry alone, so with a repeated id later children still go to
        // the first node.
        byCode.emplace(row.Id, flat.size() - 1);
    }
    tree.push_back(Materialise(flat, 0));
}

// The pointer leads into tree itself and becomes invalid when the vectors holding the node are
// changed or destroyed.
TreeNode* FindSchlagwortNode(std::vector<TreeNode>& tree, int code) {
    for (TreeNode& node : tree) {
        if (node.Data.Code == code) return &node;
        if (TreeNode* found = FindSchlagwortNode(node.Children, code)) return found;
    }
    return nullptr;
}

TdataSWort::TdataSWort(Tdatahaupt& haupt) : SWortTrans_(haupt.Connection()), SWortAddTrans_(haupt.Connection()) {}

TdataSWort::~TdataSWort() = default;

int TdataSWort::AddWort(const QString& wort, QString* reason) {
    return Silently(-1, reason, [&] {
        const auto keys = SimilarityKeys(wort);
        fb::Transaction& tr = SWortTrans_;
        CommitIfActive(tr);
        fb::ReadScope rs(tr);
        // Takes the transaction as a parameter because FindOrAdd runs the same look-up in both the
        // reading and the writing one.
        const auto find = [&](fb::Transaction& in) {
            fb::Query q(in, QStringLiteral("SELECT FIRST 1 ID FROM WOERTER WHERE NAME = ? ORDER BY ID"));
            q.Bind(1, wort);
            return rows::FirstId(q);
        };
        const auto insert = [&](fb::Transaction& in) {
            fb::Query ins(in, QStringLiteral("INSERT INTO WOERTER (NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
            ins.Bind(1, wort);
            // Parameter 1 is the word, so keys[0] goes to parameter 2 (CRC1) and keys[5] to
            // parameter 7 (CRC6).
            for (int i = 0; i < 6; ++i) ins.Bind(i + 2, static_cast<int>(keys[static_cast<size_t>(i)]));
            return ins.ExecuteReturningId();
        };
        return FindOrAdd(tr, SWortAddTrans_, find, insert);
    });
}

int TdataSWort::AddSchluessel(const QString& wort, int parentId, QString* reason) {
    // A keyword under a missing parent would be stored but shown in no tree;
    // checked first, so that a refused keyword leaves no new word behind.
    if (parentId != -1 && !Silently(false, reason, [&] {
            fb::Transaction& tr = SWortTrans_;
            CommitIfActive(tr);
            fb::ReadScope rs(tr);
            rows::RequireKeyword(tr, parentId);
            return true;
        }))
        return -1;
    const int wortId = AddWort(wort, reason);
    // Without its word a keyword would point at no row and vanish from every tree.
    if (wortId == -1) return -1;
    return Silently(-1, reason, [&] {
        fb::Transaction& tr = SWortTrans_;
        CommitIfActive(tr);
        fb::ReadScope rs(tr);
        // The top level needs its own statement: in SQL a comparison with NULL by = is never true,
        // so binding a NULL parent would find nothing and each call would add another row.
        const auto find = [&](fb::Transaction& in) {
            fb::Query q(in, parentId == -1 ? QStringLiteral("SELECT FIRST 1 ID FROM SCHLUESSEL WHERE WORTID = ? AND "
                                                            "KEYRUBRIKID IS NULL ORDER BY ID")
                                           : QStringLiteral("SELECT FIRST 1 ID FROM SCHLUESSEL WHERE WORTID = ? AND "
                                                            "KEYRUBRIKID = ? ORDER BY ID"));
            q.Bind(1, wortId);
            if (parentId != -1) q.Bind(2, parentId);
            return rows::FirstId(q);
        };
        const auto insert = [&](fb::Transaction& in) {
            fb::Query ins(in, parentId == -1
                                  ? QStringLiteral("INSERT INTO SCHLUESSEL (WORTID) VALUES (?) RETURNING ID")
                                  : QStringLiteral("INSERT INTO SCHLUESSEL (WORTID, KEYRUBRIKID) VALUES (?, ?) RETURNING ID"));
            ins.Bind(1, wortId);
            // The top-level statement has a single placeholder, so the parent is bound only for
            // the other one.
            if (parentId != -1) ins.Bind(2, parentId);
            return ins.ExecuteReturningId();
        };
        return FindOrAdd(tr, SWortAddTrans_, find, insert);
    });
}

void TdataSWort::BuildSchlagwortTree(std::vector<TreeNode>& tree) {
    // Declared outside the guarded block so that rows read before a failure survive; the tree is
    // filled afterwards in either case and has at least its root.
    std::vector<SchluesselRow> rows;
    Silently(false, [&] {
        fb::Transaction& tr = SWortTrans_;
        fb::ReadScope rs(tr);
        // The join leaves out keywords whose word row is missing. The order by ID sets the order
        // of siblings and lets a parent be placed before children with higher ids.
        fb::Query q(tr, QStringLiteral("SELECT SCHLUESSEL.ID, SCHLUESSEL.KEYRUBRIKID, WOERTER.NAME "
                                       "FROM SCHLUESSEL, WOERTER WHERE SCHLUESSEL.WORTID = WOERTER.ID "
                                       "ORDER BY SCHLUESSEL.ID"));
        AppendSchluesselRows(q, rows);
        return true;
    });
    FillSchlagwortTree(tree, rows);
}

bool TdataSWort::KeywordExists(int schluesselId, QString* reason) {
    return Silently(false, reason, [&] {
        fb::Transaction& tr = SWortTrans_;
        CommitIfActive(tr);
        fb::ReadScope rs(tr);
        // Throws when there is no such keyword, which Silently turns into false and the reason.
        rows::RequireKeyword(tr, schluesselId);
        return true;
    });
}

// Points the keyword at another word row instead of changing the word's text, since other keywords
// may use the same word.
bool TdataSWort::RenameSchluessel(int schluesselId, const QString& wort, QString* reason) {
    if (!KeywordExists(schluesselId, reason)) return false;
    const int wortId = AddWort(wort, reason);
    if (wortId == -1) return false;
    return Silently(false, reason, [&] {
        fb::Transaction& add = SWortAddTrans_;
        fb::WriteScope ws(add);
        fb::Query q(add, QStringLiteral("UPDATE SCHLUESSEL SET WORTID = ? WHERE ID = ?"));
        q.Bind(1, wortId).Bind(2, schluesselId).Execute();
        ws.Commit();
        return true;
    });
}

void TdataSWort::DeleteSchluessel(int schluesselId) {
    Silently(false, [&] {
        fb::Transaction& add = SWortAddTrans_;
        fb::WriteScope ws(add);
        // Links and keyword go in one transaction, so a failure at the second statement also keeps
        // the links.
        fb::Query links(add, QStringLiteral("DELETE FROM BILDSCHLUESSEL WHERE SCHLUESSELID = ?"));
        links.Bind(1, schluesselId).Execute();
        fb::Query key(add, QStringLiteral("DELETE FROM SCHLUESSEL WHERE ID = ?"));
        key.Bind(1, schluesselId).Execute();
        ws.Commit();
        return true;
    });
}

bool TdataSWort::DeleteSchluesselBaum(int schluesselId, QString* reason) {
    if (!KeywordExists(schluesselId, reason)) return false;
    std::vector<TreeNode> tree;
    BuildSchlagwortTree(tree);
    // Points into the local tree, which the deletions below leave untouched because they change
    // only the database.
    const TreeNode* node = FindSchlagwortNode(tree, schluesselId);
    if (!node) {
        // Not placed in the tree (its parent is missing): it has no children there.
        DeleteSchluessel(schluesselId);
    } else {
        // A std::function because the lambda calls itself by name. For keyword 5 with children 7
        // and 9, and 8 below 7, the order is 8, 7, 9, 5.
        const std::function<void(const TreeNode&)> remove = [&](const TreeNode& n) {
            for (const TreeNode& child : n.Children) remove(child);
            DeleteSchluessel(n.Data.Code);
        };
        remove(*node);
    }
    // DeleteSchluessel reports nothing, so the row is looked up again. No reason is passed,
    // because here a missing keyword is the wanted result and its message would be misleading.
    if (KeywordExists(schluesselId)) {
        if (reason) *reason = QStringLiteral("Das Schlagwort %1 konnte nicht gelöscht werden.").arg(schluesselId);
        return false;
    }
    return true;
}

} // namespace orv
