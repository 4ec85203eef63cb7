// Keyword, dictionary and search commands: keywords and their links to
// pictures, the word list, the simple and the extended search, similar
// pictures and the keyword source of a picture.
#include "orvctl.h"

#include "app/errorcodes.h"
#include "app/messages.h"
#include "app/records.h"
#include "db/dataimages.h"
#include "db/datahaupt.h"
#include "db/datasuche.h"
#include "db/dataswort.h"
#include "db/firebird/fbclient.h"
#include "db/usuche.h"

#include <functional>

namespace {

// Edits keywords and their links to pictures, lists the stored words and runs the searches. Each
// command checks its arguments, answers wrong ones through Usage with status 2, and does its
// database work in a lambda for orvctl::Run with its own ArchiveSession. The searches fill a
// vector of TImageListe that goes to orvctl::PrintList, whereas keyword trees go to PrintTree,
// which the keyword and propose-keywords commands share. ParseDate and ParseDouble serve the
// bounds of the extended search.
int Usage(const char* text) {
    orvctl::err() << "usage: orvctl " << text << "\n";
    return 2;
}

// Writes each node before its children, two blanks per level, then a tab and the code: a node
// "Berg" with code 7 on level 2 becomes four blanks, "Berg", tab, 7. An empty vector prints
// nothing, which ends the recursion.
void PrintTree(const std::vector<orv::TreeNode>& nodes, int level = 0) {
    for (const orv::TreeNode& n : nodes) {
        orvctl::out() << QString(level * 2, QLatin1Char(' ')) << orvctl::Field(n.Text) << '\t' << n.Data.Code << '\n';
        PrintTree(n.Children, level + 1);
    }
}

// A date as yyyy-MM-dd or dd.MM.yyyy.
bool ParseDate(const QString& text, QDate& date) {
    // date is overwritten even when the text fits neither form, and is then invalid, so a caller
    // may use it only after a true result. "24.12.2023" fails as an ISO date and is read by the
    // second attempt.
    date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return date.isValid();
}

bool ParseDouble(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

constexpr const char* kKeywordUsage =
    "keyword add WORD [--parent ID] | rename ID WORD | delete ID | assign ID PICTURE | remove ID PICTURE | tree [PICTURE]";

} // namespace

ORVCTL_COMMAND("keyword", "keyword add WORD [--parent ID] | rename ID WORD | delete ID | assign ID PICTURE | remove ID PICTURE | tree [PICTURE]   keywords and their links") {
    QStringList a = args;
    // takeFirst must not be called on an empty list. The empty text used instead matches no branch
    // and ends at the usage line at the bottom.
    const QString sub = a.isEmpty() ? QString() : a.takeFirst();
    int id = 0, bild = 0;
    if (sub == QLatin1String("add")) {
        int parent = -1;
        // The default is given as text so that it passes the same ParseInt as a typed value:
        // leaving the option out equals --parent -1.
        const QString parentText = orvctl::TakeOption(a, QStringLiteral("--parent"), QStringLiteral("-1"));
        if (a.size() != 1 || !orvctl::ParseInt(parentText, parent)) return Usage(kKeywordUsage);
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            const int k = archive.SWort().AddSchluessel(a[0], parent);
            // Only a negative result is a failure; otherwise k is the ID to print.
            if (k < 0) {
                orvctl::err() << "orvctl: das Schlagwort konnte nicht gespeichert werden\n";
                return 1;
            }
            orvctl::out() << "ID=" << k << "\n";
            return 0;
        });
    }
    if (sub == QLatin1String("rename")) {
        if (a.size() != 2 || !orvctl::ParseInt(a[0], id)) return Usage(kKeywordUsage);
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            archive.SWort().RenameSchluessel(id, a[1]);
            return 0;
        });
    }
    if (sub == QLatin1String("delete")) {
        if (a.size() != 1 || !orvctl::ParseInt(a[0], id)) return Usage(kKeywordUsage);
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            archive.SWort().DeleteSchluesselBaum(id);
            return 0;
        });
    }
    // Both take the same two numbers, keyword first and picture second, so they share the argument
    // check and part only inside the lambda.
    if (sub == QLatin1String("assign") || sub == QLatin1String("remove")) {
        if (a.size() != 2 || !orvctl::ParseInt(a[0], id) || !orvctl::ParseInt(a[1], bild)) return Usage(kKeywordUsage);
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            if (sub == QLatin1String("remove")) {
                archive.Images().Keywords().RemoveSchluesselFromImage(id, bild);
                return 0;
            }
            const int added = archive.Images().Keywords().AddSchluesselToImage(id, bild);
            // Only a negative count is a failure. 0 is an ordinary result: it is printed and the
            // command ends with 0.
            if (added < 0) return 1;
            orvctl::out() << added << " Verknüpfungen hinzugefügt\n";
            return 0;
        });
    }
    if (sub == QLatin1String("tree")) {
        if (a.size() > 1 || (a.size() == 1 && !orvctl::ParseInt(a[0], bild))) return Usage(kKeywordUsage);
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            std::vector<orv::TreeNode> tree;
            // The number of arguments decides, not the value of bild, which is 0 both when no
            // picture is given and when 0 is typed.
            if (a.isEmpty()) archive.SWort().BuildSchlagwortTree(tree);
            else archive.Images().Keywords().BuildImageSchlagwortTree(bild, tree);
            PrintTree(tree);
            return 0;
        });
    }
    return Usage(kKeywordUsage);
}

ORVCTL_COMMAND("words", "words [FILTER]         the stored words whose text contains FILTER (case ignored)") {
    if (args.size() > 1) return Usage("words [FILTER]");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        QStringList list;
        // value(0) yields an empty string when no filter is given, where args[0] would reach past
        // the end of the list.
        if (archive.Images().Keywords().BuildWoerterList(args.value(0), &list) != 0) return 1;
        for (const QString& w : list) orvctl::out() << orvctl::Field(w) << '\n';
        return 0;
    });
}

ORVCTL_COMMAND("search", "search TEXT [--author NAME]   simple search (AND, OR, NOT); rows as in list") {
    QStringList a = args;
    const QString autor = orvctl::TakeOption(a, QStringLiteral("--author"), orv::kAlleAutoren);
    if (a.size() != 1 || a[0].isEmpty()) return Usage("search TEXT [--author NAME]");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        std::vector<orv::TImageListe> list;
        QString refusal;
        const int rc = orv::EinfacheSuche(archive.Suche(), a[0], autor, list, &refusal);
        // Result 1 comes with a refusal text meant for the user. The other non-zero results end
        // with 1 as well, but have no text to show here.
        if (rc == 1) orvctl::err() << refusal << "\n";
        if (rc != 0) return 1;
        orvctl::PrintList(list);
        return 0;
    });
}

ORVCTL_COMMAND("search-ext", "search-ext [--title T] [--keywords K] [--author A] [--camera C] [--maker M] [--from DATE] [--to DATE] [--min-mp X] [--max-mp Y] [--quality-min I] [--quality-max J]   extended search") {
    QStringList a = args;
    const QString titel = orvctl::TakeOption(a, QStringLiteral("--title"));
    const QString schlagworte = orvctl::TakeOption(a, QStringLiteral("--keywords"));
    const QString autor = orvctl::TakeOption(a, QStringLiteral("--author"), orv::kAlleAutoren);
    const QString kamera = orvctl::TakeOption(a, QStringLiteral("--camera"));
    const QString hersteller = orvctl::TakeOption(a, QStringLiteral("--maker"));
    const QString from = orvctl::TakeOption(a, QStringLiteral("--from"));
    const QString to = orvctl::TakeOption(a, QStringLiteral("--to"));
    const QString minMp = orvctl::TakeOption(a, QStringLiteral("--min-mp"));
    const QString maxMp = orvctl::TakeOption(a, QStringLiteral("--max-mp"));
    int qMin = 0, qMax = 5;
    const char* usage = "search-ext [--title T] [--keywords K] [--author A] [--camera C] [--maker M] [--from DATE] "
                        "[--to DATE] [--min-mp X] [--max-mp Y] [--quality-min I] [--quality-max J]";
    // The order of this condition matters: the two quality options are taken out of the list while
    // it is evaluated, so isEmpty() has to come last. Tested earlier, it would still see
    // --quality-min and refuse a correct call. What is left at that point is a mistyped option or
    // a stray word.
    if (!orvctl::ParseInt(orvctl::TakeOption(a, QStringLiteral("--quality-min"), QStringLiteral("0")), qMin) ||
        !orvctl::ParseInt(orvctl::TakeOption(a, QStringLiteral("--quality-max"), QStringLiteral("5")), qMax) || !a.isEmpty())
        return Usage(usage);
    // A title or keywords are required; "--camera X" alone is refused as too general, before the
    // archive is opened.
    if (titel.isEmpty() && schlagworte.isEmpty()) {
        QString caption, text;
        orv::ErrorText(orv::err::kMsgSearchTooGeneral, {}, caption, text);
        orvctl::err() << text << "\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        // Unset bounds are the archive's own, as the dialog presets them.
        QDateTime minZeit, maxZeit;
        double minSize = 0, maxSize = 0;
        archive.Images().Lists().GetMinMaxDateOfImages(minZeit, maxZeit);
        archive.Images().Lists().GetMinMaxImageSize(minSize, maxSize);
        // Both dates start with the archive's bounds, and ParseDate is called only for a text that
        // was given, so an option left out keeps its bound. A date that cannot be read ends the
        // command before the invalid value is used.
        QDate fromDate = minZeit.date(), toDate = maxZeit.date();
        if ((!from.isEmpty() && !ParseDate(from, fromDate)) || (!to.isEmpty() && !ParseDate(to, toDate))) {
            orvctl::err() << "orvctl: ein Datum wird als JJJJ-MM-TT oder TT.MM.JJJJ angegeben\n";
            return 2;
        }
        double mp = 0;
        if (!minMp.isEmpty()) {
            if (!ParseDouble(minMp, mp)) return Usage(usage);
            // The options count in megapixels, the search in pixels: --min-mp 2.5 becomes 2500000.
            minSize = mp * 1000000.0;
        }
        if (!maxMp.isEmpty()) {
            if (!ParseDouble(maxMp, mp)) return Usage(usage);
            maxSize = mp * 1000000.0;
        }
        std::vector<orv::TImageListe> list;
        // Upper bounds come before lower ones for size, date and quality; each pair has one type,
        // so a swap would compile unnoticed. The upper date is midnight of the following day: --to
        // 2023-12-24 passes 2023-12-25 00:00, so that the whole last day lies before it. The lower
        // date is midnight at the start of its own day.
        archive.Suche().ErweitereSuche(list, titel, schlagworte, maxSize, minSize,
                                       QDateTime(toDate.addDays(1), QTime(0, 0)), QDateTime(fromDate, QTime(0, 0)),
                                       qMax, qMin, hersteller, kamera, autor);
        orvctl::PrintList(list);
        return 0;
    });
}

ORVCTL_COMMAND("similar", "similar ID             the pictures similar to ID, nearest first; rows as in list plus the distance") {
    int id = 0;
    if (args.size() != 1 || !orvctl::ParseInt(args[0], id)) return Usage("similar ID");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        std::vector<orv::TImageListe> list;
        if (archive.Images().Similar().FindSimilarImages(id, list) != 0) return 1;
        // The second argument asks for the distance column, which the plain searches leave out.
        orvctl::PrintList(list, true);
        return 0;
    });
}

ORVCTL_COMMAND("propose-keywords", "propose-keywords ID    the nearest picture with keywords (its keywords are the proposal), or -1") {
    int id = 0;
    if (args.size() != 1 || !orvctl::ParseInt(args[0], id)) return Usage("propose-keywords ID");
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        const int source = archive.Images().Similar().FindKeywordSource(id);
        orvctl::out() << source << "\n";
        // Only a positive result is the ID of a picture, whose keywords then follow as a tree.
        // Finding none is no failure: the number is printed alone and the status stays 0.
        if (source > 0) {
            std::vector<orv::TreeNode> tree;
            archive.Images().Keywords().BuildImageSchlagwortTree(source, tree);
            PrintTree(tree);
        }
        return 0;
    });
}
