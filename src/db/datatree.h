#pragma once
// Tdatatree: the archive tree (categories, capture dates, keywords and the
// three fixed nodes) and the changes to the category tree.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QString>
#include <memory>
#include <vector>

namespace orv {

class Tdatahaupt;

// Node codes of the archive tree (RMyRec.Code). A positive code is a TREE.ID.
inline constexpr int kCodeRubrikenRoot = -1;
inline constexpr int kCodeFavoriten = -800;
inline constexpr int kCodeSuchergebnisse = -1000;
inline constexpr int kCodeExportliste = -1200;
inline constexpr int kCodeDatumRoot = -2000;         // a date node: -2000 - ZTREE.ID
inline constexpr int kCodeSchlagwortRoot = -1073741823; // a keyword: -1073741823 - SCHLUESSEL.ID

// Image indexes of the tree's icon list.
inline constexpr int kImageLeaf = 0;
inline constexpr int kImageParent = 1;
inline constexpr int kImageDatumRoot = 2;
inline constexpr int kImageFavoriten = 3;
inline constexpr int kImageSuchergebnisse = 4;
inline constexpr int kImageRubrikenRoot = 5;
inline constexpr int kImageExportliste = 10;
inline constexpr int kImageSchlagwortRoot = 14;

// Decoding of node codes: the ZTREE.ID of a date node (0 for the date root),
// the SCHLUESSEL.ID of a keyword node (0 for the keyword root).
inline bool IsDateCode(int code) { return code <= kCodeDatumRoot && code > kCodeSchlagwortRoot; }
inline bool IsSchlagwortCode(int code) { return code <= kCodeSchlagwortRoot; }
inline int ZTreeIdOfCode(int code) { return -code - 2000; }
inline int SchluesselIdOfCode(int code) { return -code - 1073741823; }

// Alphabetical order of node texts (locale collation, case ignored; equal
// texts keep their order).
void SortTreeNodes(std::vector<TreeNode>& nodes);

class Tdatatree {
public:
    // Binds TransTree to the connection of haupt, which outlives the module.
    explicit Tdatatree(Tdatahaupt& haupt);
    ~Tdatatree();
    Tdatatree(const Tdatatree&) = delete;
    Tdatatree& operator=(const Tdatatree&) = delete;

    // Clears and rebuilds the archive tree: Aufnahmedatum, Rubriken,
    // Schlagworte (sorted alphabetically at every level), then Favoriten,
    // Letzte Suchergebnisse and Exportliste. A failure (3101) leaves the tree
    // as far as it got.
    void BuildOrdnerTree(std::vector<TreeNode>& tree);

    // Clears the list and fills it with the categories alone (top-level
    // categories as top-level nodes), sorted. Failure 3102.
    void BuildRubrikenTree(std::vector<TreeNode>& tree);

    // The three changes below fail (0 / false / 3105, logged, the reason in
    // *reason when given) when an id names no category, and when a parent
    // code is neither the categories root (-1), 0 (both: top level) nor an
    // existing category.

    // Stores a new category under the category parentCode. Returns the new
    // TREE.ID; 0 when storing failed (3103).
    int InsertRubrikToDB(const QString& name, int parentCode, QString* reason = nullptr);

    // Sets the name of a category (an empty name is stored as it is). False
    // on failure (3104).
    bool RenameRubrik(int id, const QString& name, QString* reason = nullptr);

    // Moves a category under newParent. 0 on success; 3105 when the change
    // failed or newParent lies in the moved category's own branch.
    int MoveRubrik(int id, int newParent, QString* reason = nullptr);

    fb::Transaction& TransTree() { return TransTree_; }

private:
    fb::Transaction TransTree_;
};

} // namespace orv
