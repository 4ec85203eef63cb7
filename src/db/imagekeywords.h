#pragma once
// TdataImageKeywords: the links between pictures and keywords, a picture's
// own keyword tree, the word list, and the call orders the main window uses
// when it assigns or removes keywords. Links are written in TInsert (own
// transaction), reads go through TSelect.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

class Tdatahaupt;

class TdataImageKeywords {
public:
    explicit TdataImageKeywords(Tdatahaupt& haupt);

    fb::Transaction& TSelect() { return TSelect_; }
    fb::Transaction& TInsert() { return TInsert_; }

    // The changes below fail when the keyword or the picture does not exist,
    // with the reason in *reason when reason is not null.

    // Links the keyword to the picture unless the link exists. 0 = linked now,
    // -1 = already linked or failed. 1035.
    int AddBildSchluessel(int schluesselId, int bildId, QString* reason = nullptr);
    // Removes the links of that keyword and picture. 1047.
    void DeleteBildSchluessel(int schluesselId, int bildId);
    // Replaces tree by the root "Schlagworte" (data -1) with the picture's
    // keywords below their parents (data = SCHLUESSEL.ID), in SCHLUESSEL.ID
    // order; a keyword whose parent the picture does not carry is left out.
    // 1013.
    void BuildImageSchlagwortTree(int bildId, std::vector<TreeNode>& tree);
    // Empties list and fills it with the stored words whose upper-cased text
    // contains the upper-cased filter (literally), in NAME order. 0; -1056
    // when list is null or on failure. 1056.
    int BuildWoerterList(const QString& filter, QStringList* list);
    // Assigning a keyword: links the keyword and each of its ancestors to the
    // picture (AddBildSchluessel, nearest first), rebuilding bildTree (when
    // given) after each new link, so a picture always carries the ancestors
    // of its keywords. Returns the number of new links; -1 when the keyword
    // chain cannot be read (logged with 1035).
    int AddSchluesselToImage(int schluesselId, int bildId, std::vector<TreeNode>* bildTree = nullptr,
                             QString* reason = nullptr);
    // Removing a keyword from a picture: the keyword and every keyword below
    // it in the picture's keyword tree, children before their parent, each
    // with DeleteBildSchluessel. False when either does not exist (1047).
    bool RemoveSchluesselFromImage(int schluesselId, int bildId, QString* reason = nullptr);

private:
    fb::Transaction TSelect_;
    fb::Transaction TInsert_;
};

} // namespace orv
