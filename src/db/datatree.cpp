#include "datatree.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "rowhelpers.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace orv {

namespace {

const char* const kTraceBuild = "Tdatatree.BuildOrdnerTree";
const char* const kTraceBuildRubriken = "Tdatatree.BuildRubrikenTree";
const char* const kTraceInsert = "Tdatatree.InsertRubrikToDB";
const char* const kTraceRename = "Tdatatree.RenameRubrik";
const char* const kTraceMove = "Tdatatree.MoveRubrik";

const QString kSelectTree = QStringLiteral("SELECT ID, NAME, PARENDID FROM TREE ORDER BY PARENDID, ID");
const QString kSelectZTree = QStringLiteral("SELECT ID, NAME, PARENDID FROM ZTREE ORDER BY PARENDID, ID");
const QString kSelectKeywords = QStringLiteral(
    "SELECT SCHLUESSEL.ID, SCHLUESSEL.KEYRUBRIKID, WOERTER.NAME FROM SCHLUESSEL "
    "JOIN WOERTER ON WOERTER.ID = SCHLUESSEL.WORTID ORDER BY SCHLUESSEL.ID");

void Trace(const char* modul, const QString& info, const QString& param = {}, const QString& ret = {}) {
    WriteTrace(QString::fromLatin1(modul), info, param, ret);
}

// The PARENDID for a category placed under the node parentCode: 0 (top level)
// for the categories root (-1) or 0, the id of an existing category, and a
// failure naming the node for anything else. A category under a date, a
// keyword or a fixed node would be stored but shown nowhere.
int CategoryParent(fb::Transaction& tr, int parentCode) {
    if (parentCode == kCodeRubrikenRoot || parentCode == 0) return 0;
    if (parentCode < 0) throw fb::DbError(QStringLiteral("Der Knoten %1 ist keine Rubrik.").arg(parentCode));
    rows::RequireCategory(tr, parentCode);
    return parentCode;
}

// The tree while it is read: nodes live in a deque (stable addresses), each
// code maps to the first node that carries it, so that a parent is found in
// constant time instead of by walking the whole tree for every row. Only
// nodes already added can be found, so a row read before its parent is left
// out, as with a walk.
class TreeBuilder {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t AddRoot(const QString& text, int code, int image) {
        const std::size_t i = Make(text, code, image);
        roots_.push_back(i);
        return i;
    }
    std::size_t AddChild(std::size_t parent, const QString& text, int code) {
        const std::size_t i = Make(text, code, kImageLeaf);
        items_[parent].Children.push_back(i);
        return i;
    }
    std::size_t Find(int code) const {
        const auto it = byCode_.find(code);
        return it == byCode_.end() ? kNone : it->second;
    }
    void SetImage(std::size_t i, int image) { items_[i].Image = image; }
    const RMyRec& Data(std::size_t i) const { return items_[i].Data; }

    // The nodes as TreeNode lists; the first sortedRoots top-level nodes and
    // everything below them sorted alphabetically, the rest appended as added.
    void Deliver(std::vector<TreeNode>& tree, std::size_t sortedRoots) const {
        tree.clear();
        tree.reserve(roots_.size());
        std::vector<TreeNode> sorted;
        for (std::size_t r = 0; r < roots_.size(); ++r) {
            if (r < sortedRoots)
                sorted.push_back(Build(roots_[r], true));
            else {
                if (r == sortedRoots) Flush(sorted, tree);
                tree.push_back(Build(roots_[r], false));
            }
        }
        if (sortedRoots >= roots_.size()) Flush(sorted, tree);
    }
    std::size_t RootCount() const { return roots_.size(); }

private:
    struct Item {
        QString Text;
        RMyRec Data;
        int Image = 0;
        std::vector<std::size_t> Children;
    };

    std::size_t Make(const QString& text, int code, int image) {
        Item item;
        item.Text = text;
        item.Data.Code = code;
        item.Image = image;
        items_.push_back(std::move(item));
        const std::size_t i = items_.size() - 1;
        byCode_.emplace(code, i);
        return i;
    }
    TreeNode Build(std::size_t i, bool sort) const {
        const Item& item = items_[i];
        TreeNode node;
        node.Text = item.Text;
        node.Data = item.Data;
        node.ImageIndex = item.Image;
        node.Children.reserve(item.Children.size());
        for (std::size_t c : item.Children) node.Children.push_back(Build(c, sort));
        if (sort) SortLevel(node.Children);
        return node;
    }
    static void Flush(std::vector<TreeNode>& sorted, std::vector<TreeNode>& tree) {
        SortLevel(sorted);
        for (TreeNode& n : sorted) tree.push_back(std::move(n));
        sorted.clear();
    }
    static void SortLevel(std::vector<TreeNode>& nodes) { SortTreeNodes(nodes); }

    std::deque<Item> items_;
    std::vector<std::size_t> roots_;
    std::unordered_map<int, std::size_t> byCode_;
};

// Categories of TREE, ordered by PARENDID: rows with parent 0 go to the top
// (under topParent, or as top-level nodes when it is kNone), the others under
// the node whose code equals their PARENDID, which then shows the parent image.
void ReadCategories(fb::Transaction& tr, TreeBuilder& b, std::size_t topParent, const char* traceModul) {
    fb::Query q(tr, kSelectTree);
    q.Execute();
    while (q.Next()) {
        const int id = q.Int(QStringLiteral("ID"));
        const int parent = q.Int(QStringLiteral("PARENDID"));
        const QString name = q.Text(QStringLiteral("NAME"));
        std::size_t node = TreeBuilder::kNone;
        int parentCode = kCodeRubrikenRoot;
        if (parent == 0) {
            node = topParent == TreeBuilder::kNone ? b.AddRoot(name, id, kImageLeaf) : b.AddChild(topParent, name, id);
        } else {
            const std::size_t p = b.Find(parent);
            if (p == TreeBuilder::kNone) continue;
            node = b.AddChild(p, name, id);
            b.SetImage(p, kImageParent);
            parentCode = parent;
        }
        if (traceModul)
            Trace(traceModul, QStringLiteral("Rubrik hinzufügen"),
                  TraceArgs(parentCode, name, static_cast<const void*>(&b.Data(node))));
    }
}

} // namespace

void SortTreeNodes(std::vector<TreeNode>& nodes) {
    if (nodes.size() < 2) return;
    // One collator per thread: opening one costs more than sorting a level.
    // Under the C locale Qt compares code points (Ä after Z); the tree then
    // takes the common linguistic order of the English collation instead.
    static thread_local const QCollator collator = [] {
        const QLocale sys = QLocale::system();
        QCollator c(sys.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : sys);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TreeNode& a, const TreeNode& b) { return collator.compare(a.Text, b.Text) < 0; });
}

Tdatatree::Tdatatree(Tdatahaupt& haupt) : TransTree_(haupt.Connection()) {}

Tdatatree::~Tdatatree() = default;

void Tdatatree::BuildOrdnerTree(std::vector<TreeNode>& tree) {
    TreeBuilder b;
    std::size_t sortedRoots = static_cast<std::size_t>(-1); // all, unless the fixed nodes were reached
    tree.clear();
    ProtectVoid({err::kBuildOrdnerTree, kLayerData, kTraceBuild}, [&] {
        Trace(kTraceBuild, QStringLiteral("Start"), TraceArgs(static_cast<const void*>(&tree)));
        fb::Transaction& tr = TransTree_;
        if (tr.Active()) tr.Commit();
        fb::ReadScope rs(tr);

        Trace(kTraceBuild, QStringLiteral("Rootnode für die Rubriken erzeugen"));
        const std::size_t rubriken = b.AddRoot(QStringLiteral("Rubriken"), kCodeRubrikenRoot, kImageRubrikenRoot);
        Trace(kTraceBuild, QStringLiteral("Rubriken aus Datenbank auslesen"));
        ReadCategories(tr, b, rubriken, kTraceBuild);

        Trace(kTraceBuild, QStringLiteral("Rootnode für die Zeitenbaum erzeugen"));
        const std::size_t datum = b.AddRoot(QStringLiteral("Aufnahmedatum"), kCodeDatumRoot, kImageDatumRoot);
        {
            fb::Query q(tr, kSelectZTree);
            q.Execute();
            while (q.Next()) {
                const int parent = q.Int(QStringLiteral("PARENDID"));
                const std::size_t p = parent == 0 ? datum : b.Find(kCodeDatumRoot - parent);
                if (p == TreeBuilder::kNone) continue;
                b.AddChild(p, q.Text(QStringLiteral("NAME")), kCodeDatumRoot - q.Int(QStringLiteral("ID")));
                if (parent != 0) b.SetImage(p, kImageParent);
            }
        }

        Trace(kTraceBuild, QStringLiteral("Rootnode für die Schlagworte erzeugen"));
        const std::size_t worte = b.AddRoot(QStringLiteral("Schlagworte"), kCodeSchlagwortRoot, kImageSchlagwortRoot);
        {
            fb::Query q(tr, kSelectKeywords);
            q.Execute();
            while (q.Next()) {
                const bool top = q.IsNull(QStringLiteral("KEYRUBRIKID"));
                const int parent = q.Int(QStringLiteral("KEYRUBRIKID"));
                const std::size_t p = top ? worte : b.Find(kCodeSchlagwortRoot - parent);
                if (p == TreeBuilder::kNone) continue;
                b.AddChild(p, q.Text(QStringLiteral("NAME")), kCodeSchlagwortRoot - q.Int(QStringLiteral("ID")));
                if (!top) b.SetImage(p, kImageParent);
            }
        }

        sortedRoots = b.RootCount();
        Trace(kTraceBuild, QStringLiteral("Rootnode für die Favoriten erzeugen"));
        b.AddRoot(QStringLiteral("Favoriten"), kCodeFavoriten, kImageFavoriten);
        Trace(kTraceBuild, QStringLiteral("Rootnode für die Suchanfragen erzeugen"));
        b.AddRoot(QStringLiteral("Letzte Suchergebnisse"), kCodeSuchergebnisse, kImageSuchergebnisse);
        Trace(kTraceBuild, QStringLiteral("Rootnode für die Exportliste erzeugen"));
        b.AddRoot(QStringLiteral("Exportliste"), kCodeExportliste, kImageExportliste);
        Trace(kTraceBuild, QStringLiteral("Ende"));
    });
    // A failure before the sort leaves the nodes read so far, unsorted.
    b.Deliver(tree, sortedRoots == static_cast<std::size_t>(-1) ? 0 : sortedRoots);
}

void Tdatatree::BuildRubrikenTree(std::vector<TreeNode>& tree) {
    TreeBuilder b;
    tree.clear();
    const bool ok = ProtectVoid({err::kBuildRubrikenTree, kLayerData, kTraceBuildRubriken}, [&] {
        fb::Transaction& tr = TransTree_;
        if (tr.Active()) tr.Commit();
        fb::ReadScope rs(tr);
        ReadCategories(tr, b, TreeBuilder::kNone, nullptr);
    });
    b.Deliver(tree, ok ? b.RootCount() : 0);
}

int Tdatatree::InsertRubrikToDB(const QString& name, int parentCode, QString* reason) {
    return Protect({err::kInsertRubrikToDB, kLayerData, kTraceInsert}, 0, reason, [&] {
        Trace(kTraceInsert, QStringLiteral("Start"), TraceArgs(name, parentCode));
        fb::Transaction& tr = TransTree_;
        if (tr.Active()) tr.Commit();
        Trace(kTraceInsert, QStringLiteral("StartTransaction"));
        fb::WriteScope ws(tr);
        bool committed = false;
        struct RollbackTrace {
            const bool& Committed;
            ~RollbackTrace() {
                if (!Committed) Trace(kTraceInsert, QStringLiteral("Transaction Rollback"));
            }
        } rollbackTrace{committed};
        const int parent = CategoryParent(tr, parentCode);
        fb::Query ins(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID"));
        const int id = ins.Bind(1, name).Bind(2, parent).ExecuteReturningId();
        Trace(kTraceInsert, QStringLiteral("Rubrik in Datenbank abspeichern"), TraceArgs(name, parent));
        Trace(kTraceInsert, QStringLiteral("Id des neuen Datensatzs bestimmen"));
        Trace(kTraceInsert, QStringLiteral("Transaction Commit"));
        ws.Commit();
        committed = true;
        Trace(kTraceInsert, QStringLiteral("Ende"), {}, TraceArg(id));
        return id;
    });
}

bool Tdatatree::RenameRubrik(int id, const QString& name, QString* reason) {
    return Protect({err::kRenameRubrik, kLayerData, kTraceRename}, false, reason, [&] {
        fb::Transaction& tr = TransTree_;
        if (tr.Active()) tr.Commit();
        fb::WriteScope ws(tr);
        fb::Query q(tr, QStringLiteral("UPDATE TREE SET NAME = ? WHERE ID = ?"));
        q.Bind(1, name).Bind(2, id).Execute();
        if (q.RowsAffected() == 0) rows::RequireCategory(tr, id);
        ws.Commit();
        return true;
    });
}

int Tdatatree::MoveRubrik(int id, int newParent, QString* reason) {
    return Protect({err::kMoveRubrik, kLayerData, kTraceMove}, static_cast<int>(err::kMoveRubrik), reason, [&] {
        fb::Transaction& tr = TransTree_;
        if (tr.Active()) tr.Commit();
        fb::WriteScope ws(tr);
        rows::RequireCategory(tr, id);
        const int parent = CategoryParent(tr, newParent);
        if (parent > 0) {
            // The new parent must be outside the moved branch: under itself or
            // one of its descendants the branch would form a cycle that no
            // longer hangs anywhere in the tree.
            std::unordered_map<int, int> parentOf;
            fb::Query all(tr, QStringLiteral("SELECT ID, PARENDID FROM TREE"));
            all.Execute();
            while (all.Next()) parentOf.emplace(all.Int(QStringLiteral("ID")), all.Int(QStringLiteral("PARENDID")));
            std::unordered_set<int> seen;
            for (int p = parent; p > 0 && seen.insert(p).second;) {
                if (p == id)
                    throw fb::DbError(QStringLiteral("Die Rubrik %1 kann nicht unter sich selbst verschoben werden.").arg(id));
                const auto it = parentOf.find(p);
                p = it == parentOf.end() ? 0 : it->second;
            }
        }
        fb::Query q(tr, QStringLiteral("UPDATE TREE SET PARENDID = ? WHERE ID = ?"));
        q.Bind(1, parent).Bind(2, id).Execute();
        ws.Commit();
        return 0;
    });
}

} // namespace orv
