// Archive tree commands: the tree, the picture list of a node, the category
// changes and the two statistics reports.
#include "orvctl.h"

#include "app/records.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/datatree.h"
#include "db/firebird/fbclient.h"
#include "db/firebird/fbdatabase.h"

#include <functional>

namespace {

// Shows the archive tree, lists the pictures of a node, changes categories and prints statistics.
// Trees are built in memory as nested TreeNode vectors; FindCode searches one depth first and
// returns a pointer into it, or null, so the vector must outlive the result. The category changes
// go through archive.Tree(), except delete, which goes through the picture side and is checked
// with CategoryExists before and after. Print writes both the tree and the statistics, the latter
// without codes.
const orv::TreeNode* FindCode(const std::vector<orv::TreeNode>& nodes, int code) {
    for (const orv::TreeNode& n : nodes) {
        if (n.Data.Code == code) return &n;
        if (const orv::TreeNode* c = FindCode(n.Children, code)) return c;
    }
    return nullptr;
}

// Looked up in TREE itself: a category whose parent is missing is not in
// the tree but can still be renamed, moved or deleted.
bool CategoryExists(orv::Tdatahaupt& haupt, int id) {
    // Every call opens its own transaction, so a second call after a change does not look at the
    // state of the first. The three objects depend on each other in this order and are destroyed
    // in reverse, the query first.
    orv::fb::Transaction tr(haupt.Connection());
    orv::fb::ReadScope rs(tr);
    orv::fb::Query q(tr, QStringLiteral("SELECT COUNT(ID) FROM TREE WHERE ID = ?"));
    q.Bind(1, id).Execute();
    // COUNT delivers a row even when nothing matches, so the number decides and not Next() alone.
    // Firebird names the column without an alias COUNT.
    return q.Next() && q.Int(QStringLiteral("COUNT")) > 0;
}

// One node a line, two blanks per level; withCode adds a tab and the code.
void Print(const std::vector<orv::TreeNode>& nodes, bool withCode, int level = 0) {
    // A node is written before its children, so the indentation alone shows the nesting. Each
    // recursion passes withCode on unchanged.
    for (const orv::TreeNode& n : nodes) {
        orvctl::out() << QString(level * 2, QLatin1Char(' ')) << orvctl::Field(n.Text);
        if (withCode) orvctl::out() << '\t' << n.Data.Code;
        orvctl::out() << '\n';
        Print(n.Children, withCode, level + 1);
    }
}

int Usage(const char* text) {
    orvctl::err() << "usage: orvctl " << text << "\n";
    return 2;
}

} // namespace

ORVCTL_COMMAND("tree", "tree                   the archive tree: one node a line, two blanks per level, text, tab, node code") {
    if (!args.isEmpty()) return Usage("tree");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        std::vector<orv::TreeNode> tree;
        archive.Tree().BuildOrdnerTree(tree);
        Print(tree, true);
        return 0;
    });
}

ORVCTL_COMMAND("list", "list CODE              the pictures of a tree node: ID, Titel, Autor, Zeit, Groesse (tab-separated)") {
    int code = 0;
    if (args.size() != 1 || !orvctl::ParseInt(args[0], code)) return Usage("list CODE");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::Tdataimages& images = archive.Images();
        std::vector<orv::TImageListe> list;
        // The sign and range of the code choose the query: a positive code is a category ID and is
        // used directly, and the favourites have one fixed code. Date and keyword codes need the
        // tree, and whatever remains has no list.
        if (code > 0) {
            images.Lists().LoadRubrikImages(code, list);
        } else if (code == orv::kCodeFavoriten) {
            images.Lists().LoadFavoritImages(list);
        } else if (orv::IsDateCode(code) || orv::IsSchlagwortCode(code)) {
            // A date node lists by the length of its text: the node is looked up in the tree.
            std::vector<orv::TreeNode> tree;
            archive.Tree().BuildOrdnerTree(tree);
            // node points into tree, which therefore has to stay in scope until the list is
            // loaded. The lookup also covers keyword codes: one that is not in the tree gets a
            // message instead of an empty list.
            const orv::TreeNode* node = FindCode(tree, code);
            if (!node) {
                orvctl::err() << "orvctl: keinen Knoten mit dem Code " << code << "\n";
                return 1;
            }
            if (orv::IsDateCode(code))
                images.Lists().LoadDateImages(code, node->Text, list);
            else
                images.Lists().LoadSchlagwortImages(code, list);
        } else {
            orvctl::err() << "orvctl: der Code " << code << " hat keine Bilderliste in der Datenbank\n";
            return 1;
        }
        orvctl::PrintList(list);
        return 0;
    });
}

ORVCTL_COMMAND("category", "category add NAME [--parent ID] | rename ID NAME | move ID PARENT | delete ID   change the categories") {
    QStringList a = args;
    const QString sub = a.isEmpty() ? QString() : a.takeFirst();
    if (sub == QLatin1String("add")) {
        // Given as text so that the default passes the same number check as a typed value; leaving
        // the option out equals --parent -1.
        const QString parentText = orvctl::TakeOption(a, QStringLiteral("--parent"), QStringLiteral("-1"));
        int parent = 0;
        if (a.size() != 1 || !orvctl::ParseInt(parentText, parent)) return Usage("category add NAME [--parent ID]");
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            QString reason;
            const int id = archive.Tree().InsertRubrikToDB(a[0], parent, &reason);
            // 0 means failure here, unlike keyword add, where a negative number does. The reason
            // is filled by the call and passed on to orvctl::Failed, whose result becomes the
            // status.
            if (id == 0) return orvctl::Failed(QStringLiteral("Rubrik nicht angelegt"), reason);
            orvctl::out() << "ID=" << id << "\n";
            return 0;
        });
    }
    if (sub == QLatin1String("rename")) {
        int id = 0;
        if (a.size() != 2 || !orvctl::ParseInt(a[0], id)) return Usage("category rename ID NAME");
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            QString reason;
            // RenameRubrik reports success with true, MoveRubrik below with 0, so the two tests
            // are opposite and must not be made alike.
            if (!archive.Tree().RenameRubrik(id, a[1], &reason))
                return orvctl::Failed(QStringLiteral("Rubrik %1 nicht umbenannt").arg(id), reason);
            orvctl::out() << "Rubrik " << id << " umbenannt\n";
            return 0;
        });
    }
    if (sub == QLatin1String("move")) {
        int id = 0, parent = 0;
        if (a.size() != 2 || !orvctl::ParseInt(a[0], id) || !orvctl::ParseInt(a[1], parent)) return Usage("category move ID PARENT");
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            QString reason;
            if (archive.Tree().MoveRubrik(id, parent, &reason) != 0)
                return orvctl::Failed(QStringLiteral("Rubrik %1 nicht verschoben").arg(id), reason);
            orvctl::out() << "Rubrik " << id << " verschoben\n";
            return 0;
        });
    }
    if (sub == QLatin1String("delete")) {
        int id = 0;
        if (a.size() != 1 || !orvctl::ParseInt(a[0], id)) return Usage("category delete ID");
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            // Without this check an unknown ID would be reported as deleted, since the check after
            // the deletion would not find it either.
            if (!CategoryExists(archive.Haupt(), id)) {
                orvctl::err() << "orvctl: Rubrik " << id << " gibt es nicht\n";
                return 1;
            }
            archive.Images().Edit().DeleteRubrikImages(id);
            // Looks into TREE again, because the outcome is judged by the category being gone and
            // not by a result of DeleteRubrikImages.
            if (CategoryExists(archive.Haupt(), id)) {
                orvctl::err() << "orvctl: Rubrik " << id << " konnte nicht gelöscht werden (Fehlerprotokoll)\n";
                return 1;
            }
            orvctl::out() << "Rubrik " << id << " gelöscht\n";
            return 0;
        });
    }
    return Usage("category add NAME [--parent ID] | rename ID NAME | move ID PARENT | delete ID");
}

ORVCTL_COMMAND("stats", "stats [ID]             statistics of the archive, or of one picture") {
    int id = 0;
    // The size is tested before args[0] is touched. 0 and negative numbers are refused too, so
    // "stats 0" shows the usage and does not fall back to the whole archive.
    if (args.size() > 1 || (args.size() == 1 && (!orvctl::ParseInt(args[0], id) || id <= 0))) return Usage("stats [ID]");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::TreeNode root;
        if (args.isEmpty()) {
            archive.Images().Lists().BuildDBStatistik(root);
        } else {
            // The title, as the main window passes it from the picture list.
            QString titel;
            {
                // The inner block ends this read transaction before the statistics are built;
                // titel is declared outside because it is needed after it.
                orv::fb::Transaction tr(archive.Haupt().Connection());
                orv::fb::ReadScope rs(tr);
                // With the LEFT JOIN a picture without a BILDINFO row still yields a row, only
                // with a null title. No row at all therefore means that the picture itself does
                // not exist.
                orv::fb::Query q(tr, QStringLiteral("SELECT BILDINFO.TITEL FROM BILDER "
                                                    "LEFT JOIN BILDINFO ON BILDINFO.ID = BILDER.BILDINFOID "
                                                    "WHERE BILDER.ID = ?"));
                q.Bind(1, id).Execute();
                if (!q.Next()) {
                    orvctl::err() << "orvctl: Bild " << id << " gibt es nicht\n";
                    return 1;
                }
                titel = q.Text(QStringLiteral("TITEL"));
            }
            archive.Images().Lists().BuildImageStatistik(root, id, titel);
        }
        // The root is only a container: its children are printed from level 0 and its own text
        // does not appear.
        Print(root.Children, false);
        return 0;
    });
}
