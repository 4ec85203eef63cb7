/*
 * Links keywords to pictures, removes those links, and reads a picture's keyword tree and the word
 * list. AddSchluesselToImage and RemoveSchluesselFromImage check and read through TSelect_ first,
 * then change one link at a time with AddBildSchluessel and DeleteBildSchluessel, which commit in
 * TInsert_ themselves. An assignment or removal is therefore a series of small transactions, and
 * links changed before a failing step stay changed.
 */
#include "imagekeywords.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "datasuche.h"
#include "dataswort.h"
#include "rowhelpers.h"

#include <functional>
#include <unordered_set>

namespace orv {

TdataImageKeywords::TdataImageKeywords(Tdatahaupt& haupt)
    : TSelect_(haupt.Connection()), TInsert_(haupt.Connection()) {}

int TdataImageKeywords::AddBildSchluessel(int schluesselId, int bildId, QString* reason) {
    return Protect({err::kAddBildSchluessel, kLayerData, nullptr}, -1, reason, [&] {
        fb::Transaction& tr = TInsert_;
        fb::WriteScope ws(tr);
        // A link row to a missing picture or keyword would point at nothing.
        rows::RequireKeyword(tr, schluesselId);
        rows::RequirePicture(tr, bildId);
        fb::Query q(tr, QStringLiteral("SELECT ID FROM BILDSCHLUESSEL WHERE BILDID = ? AND SCHLUESSELID = ?"));
        q.Bind(1, bildId).Bind(2, schluesselId).Execute();
        // Turns 0 only after an insert, so an existing link and a failure both give -1 and only
        // reason can tell them apart.
        int result = -1;
        if (!q.Next()) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (?, ?)"));
            ins.Bind(1, bildId).Bind(2, schluesselId).Execute();
            result = 0;
        }
        ws.Commit();
        return result;
    });
}

void TdataImageKeywords::DeleteBildSchluessel(int schluesselId, int bildId) {
    ProtectVoid({err::kDeleteBildSchluessel, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TInsert_;
        fb::WriteScope ws(tr);
        // Removes every row of the pair; a pair without a link matches nothing and still commits.
        fb::Query q(tr, QStringLiteral("DELETE FROM BILDSCHLUESSEL WHERE SCHLUESSELID = ? AND BILDID = ?"));
        q.Bind(1, schluesselId).Bind(2, bildId).Execute();
        ws.Commit();
    });
}

void TdataImageKeywords::BuildImageSchlagwortTree(int bildId, std::vector<TreeNode>& tree) {
    tree.clear();
    std::vector<SchluesselRow> rows;
    ProtectVoid({err::kBuildImageSchlagwortTree, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral(
                            "SELECT SCHLUESSEL.ID, WOERTER.NAME, SCHLUESSEL.KEYRUBRIKID "
                            "FROM BILDSCHLUESSEL, SCHLUESSEL, WOERTER WHERE BILDSCHLUESSEL.BILDID = ? "
                            "AND SCHLUESSEL.ID = BILDSCHLUESSEL.SCHLUESSELID AND WOERTER.ID = SCHLUESSEL.WORTID "
                            "ORDER BY SCHLUESSEL.ID"));
        q.Bind(1, bildId);
        AppendSchluesselRows(q, rows);
    });
    // Runs after a failed read too, with the rows collected so far; the tree of an earlier picture
    // is already gone.
    FillSchlagwortTree(tree, rows);
}

int TdataImageKeywords::BuildWoerterList(const QString& filter, QStringList* list) {
    if (!list) return -err::kBuildWoerterList;
    list->clear();
    return Protect({err::kBuildWoerterList, kLayerData, nullptr}, -err::kBuildWoerterList, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        // A filter longer than a word (NAME holds 1000 characters) is in none;
        // the pattern is cast wide enough for a filter of that length with
        // every character escaped, so no length of input fails the query.
        if (filter.size() > 1000) return 0;
        // 1000 characters with an escape before each make 2000, and a wildcard at both ends gives
        // the 2002.
        fb::Query q(tr, QStringLiteral("SELECT NAME FROM WOERTER WHERE UPPER(NAME) LIKE CAST(? AS VARCHAR(2002)) "
                                       "ESCAPE '\\' ORDER BY NAME"));
        q.Bind(1, ContainsPattern(filter.toUpper())).Execute();
        while (q.Next()) list->append(q.Text(QStringLiteral("NAME")));
        return 0;
    });
}

int TdataImageKeywords::AddSchluesselToImage(int schluesselId, int bildId, std::vector<TreeNode>* bildTree,
                                             QString* reason) {
    // The keyword and its ancestors, nearest first.
    std::vector<int> chain;
    const bool read = Protect({err::kAddBildSchluessel, kLayerData, nullptr}, false, reason, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        rows::RequireKeyword(tr, schluesselId);
        rows::RequirePicture(tr, bildId);
        fb::Query q(tr, QStringLiteral("SELECT KEYRUBRIKID FROM SCHLUESSEL WHERE ID = ?"));
        std::unordered_set<int> seen;
        // The set ends the walk when parents form a circle. With 7 below 3 and 3 at the top the
        // chain is 7, 3; if 3 named 7 as its parent, the second insert of 7 would fail and the
        // chain would still be 7, 3.
        for (int id = schluesselId; seen.insert(id).second;) {
            q.Bind(1, id).Execute();
            if (!q.Next()) break;
            chain.push_back(id);
            if (q.IsNull(QStringLiteral("KEYRUBRIKID"))) break;
            id = q.Int(QStringLiteral("KEYRUBRIKID"));
        }
        return true;
    });
    if (!read) return -1;
    int added = 0;
    for (const int id : chain) {
        // An existing link is skipped, not taken as the end: an ancestor further up may still lack
        // its link.
        if (AddBildSchluessel(id, bildId) != 0) continue;
        ++added;
        // The new link is committed by now, so the separate read transaction can see it. While an
        // ancestor is still unlinked the keyword is left out of the tree; the rebuild after the
        // last new link shows it.
        if (bildTree) BuildImageSchlagwortTree(bildId, *bildTree);
    }
    return added;
}

bool TdataImageKeywords::RemoveSchluesselFromImage(int schluesselId, int bildId, QString* reason) {
    const bool known = Protect({err::kDeleteBildSchluessel, kLayerData, nullptr}, false, reason, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        rows::RequireKeyword(tr, schluesselId);
        rows::RequirePicture(tr, bildId);
        return true;
    });
    if (!known) return false;
    std::vector<TreeNode> tree;
    BuildImageSchlagwortTree(bildId, tree);
    const TreeNode* node = FindSchlagwortNode(tree, schluesselId);
    // The tree leaves out a linked keyword whose parent the picture lacks, so the link is deleted
    // directly.
    if (!node) {
        DeleteBildSchluessel(schluesselId, bildId);
        return true;
    }
    // A std::function because the lambda calls itself by name. Deleting children first means a
    // removal that stops halfway leaves no child without its parent, which the tree would hide.
    const std::function<void(const TreeNode&)> remove = [&](const TreeNode& n) {
        for (const TreeNode& child : n.Children) remove(child);
        DeleteBildSchluessel(n.Data.Code, bildId);
    };
    remove(*node);
    return true;
}

} // namespace orv
