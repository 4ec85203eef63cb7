/*
 * Turns the archive's tables into picture-list rows, look-up texts, search bounds and two
 * statistics trees. The Load methods complete one shared SELECT with their own condition and pass
 * it to AppendRows, which converts rows through ListRowOf. Reads go through TSelect_ inside a
 * ReadScope, and the list and bounds methods wrap them in Protect so that a failure becomes a
 * fallback value. The Read helpers take a transaction and throw, which lets ReadArchivZahlen share
 * them with the public getters. The reports build their nodes with Group and Line and let failures
 * pass to the caller.
 */
#include "imagelists.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/options.h"
#include "datahaupt.h"
#include "datatree.h"

#include <QCoreApplication>
#include <QLocale>
#include <optional>

namespace orv {

namespace {

// Every picture list selects these columns; the operation adds its condition.
const QString kListSelect = QStringLiteral(
    "SELECT BILDER.ID, BILDINFO.TITEL, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE, AUTOR.AUTHOR "
    "FROM BILDER, BILDINFO, ZEITEN, AUTOR");
// Kept apart from kListSelect so that an operation can add another table to the FROM list before
// the WHERE starts, as the favourites and keyword lists do. These are inner joins: a picture
// without its ZEITEN, BILDINFO or AUTOR row does not appear in a list at all. No ORDER BY is set,
// so the row order is whatever the database delivers.
const QString kListJoin = QStringLiteral(
    " WHERE BILDER.TIMEID = ZEITEN.ID AND BILDER.BILDINFOID = BILDINFO.ID AND BILDINFO.AUTHORID = AUTOR.ID");

// A stored capture time (2-second units since 30.12.1899) as date and time;
// the time of day counts forward from the day's start also before 1899.
QDateTime ZeitToDateTime(long long zeit) {
    // A day has 86400 seconds, hence 43200 units. C++ division truncates toward zero, so days and
    // rest carry the same sign, and the rest is made positive before it is added to the time.
    // 64800 gives day 1 and rest 21600, which is 31.12.1899 12:00; -54000 gives day -1 and rest
    // -10800, which is 29.12.1899 06:00.
    const long long days = zeit / 43200;
    const long long rest = zeit % 43200;
    return QDateTime(QDate(1899, 12, 30).addDays(days),
                     QTime(0, 0).addSecs(static_cast<int>((rest < 0 ? -rest : rest) * 2)));
}

// Appends the rows of a list query.
void AppendRows(fb::Query& q, std::vector<TImageListe>& list) {
    // Rows go in one by one, so a failure during fetching leaves those already appended in list.
    q.Execute();
    while (q.Next()) {
        TImageListe e = ListRowOf(q);
        // The index is the position the entry is about to take, so numbering continues behind
        // whatever the caller left in list: with 3 entries present, the first new row gets 3.
        e.Index = static_cast<int>(list.size());
        list.push_back(std::move(e));
    }
}

// "#,##0.00": group separators and two decimals of the system locale.
QString Fixed2(double v) {
    // The system locale may carry options of its own, such as leaving out group separators;
    // resetting them keeps the format uniform.
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::DefaultNumberOptions);
    return loc.toString(v, 'f', 2);
}

// A quotient whose divisor may be 0: 0 then.
double Ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

// The default column works because Firebird names an unaliased COUNT expression COUNT; a query
// with an alias has to pass that alias. A result without rows counts as 0.
long long ScalarInt(fb::Transaction& tr, const QString& sql, const char* column = "COUNT") {
    fb::Query q(tr, sql);
    q.Execute();
    return q.Next() ? q.Int64(QString::fromLatin1(column)) : 0;
}

// The leader of a statistics line: the first row of topSql (its keyColumn
// and its ANZAHL), and the nameColumn of that row that nameSql (one parameter,
// the key) reads, if it finds one. None when topSql has no row.
struct TopOne {
    // Anzahl is valid even when Name is empty: the count comes from the first query, the name from
    // a second one that may find nothing.
    long long Anzahl = 0;
    std::optional<QString> Name;
};
std::optional<TopOne> ReadTopOne(fb::Transaction& tr, const QString& topSql, const char* keyColumn,
                                 const QString& nameSql, const char* nameColumn) {
    // q stays on its first row while the second query runs, because the key bound there is read
    // from that row. Splitting the name off keeps it out of the GROUP BY of topSql.
    fb::Query q(tr, topSql);
    q.Execute();
    if (!q.Next()) return std::nullopt;
    TopOne top;
    top.Anzahl = q.Int64(QStringLiteral("ANZAHL"));
    fb::Query name(tr, nameSql);
    name.Bind(1, q.Int(QString::fromLatin1(keyColumn))).Execute();
    if (name.Next()) top.Name = name.Text(QString::fromLatin1(nameColumn));
    return top;
}

// A leaf of a report: plain text with image index 0.
TreeNode Line(const QString& text) {
    TreeNode n;
    n.Text = text;
    n.ImageIndex = 0;
    return n;
}

// Adds a top-level node and returns a reference into root.Children. Another push_back on the same
// root may move the nodes, so a group has to be filled completely before the next Group call;
// BuildDBStatistik keeps to that order.
TreeNode& Group(TreeNode& root, const QString& text, int image) {
    TreeNode n;
    n.Text = text;
    n.ImageIndex = image;
    root.Children.push_back(std::move(n));
    return root.Children.back();
}

} // namespace

// The query must already stand on a row. Width and height become one display text, so 4000 and
// 3000 give "4000 x 3000", and the stored time is converted before LogDateTime formats it.
TImageListe ListRowOf(fb::Query& q) {
    TImageListe e;
    e.ID = q.Int(QStringLiteral("ID"));
    e.Titel = q.Text(QStringLiteral("TITEL"));
    e.Autor = q.Text(QStringLiteral("AUTHOR"));
    e.Zeit = LogDateTime(ZeitToDateTime(q.Int64(QStringLiteral("ZEIT"))));
    e.Groesse = QStringLiteral("%1 x %2").arg(q.Int(QStringLiteral("BREITE"))).arg(q.Int(QStringLiteral("HOEHE")));
    return e;
}

// TSelect_ is bound to the connection owned by haupt, so haupt must have its connection before
// this object is built.
TdataImageLists::TdataImageLists(Tdatahaupt& haupt) : TSelect_(haupt.Connection()) {}

// Matches pictures whose RUBRIKID is this category itself; pictures of its sub-categories are not
// included.
void TdataImageLists::LoadRubrikImages(int rubrikId, std::vector<TImageListe>& list) {
    ProtectVoid({err::kLoadRubrikImages, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, kListSelect + kListJoin + QStringLiteral(" AND BILDER.RUBRIKID = ?"));
        q.Bind(1, rubrikId);
        AppendRows(q, list);
    });
}

void TdataImageLists::LoadFavoritImages(std::vector<TImageListe>& list) {
    ProtectVoid({err::kLoadFavoritImages, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        // FAVORIT is joined by picture id, so a picture appears once per FAVORIT row it has.
        fb::Query q(tr, kListSelect + QStringLiteral(", FAVORIT") + kListJoin +
                            QStringLiteral(" AND BILDER.ID = FAVORIT.BILDID"));
        AppendRows(q, list);
    });
}

void TdataImageLists::LoadDateImages(int code, const QString& nodeText, std::vector<TImageListe>& list) {
    ProtectVoid({err::kLoadDateImages, kLayerData, nullptr}, [&] {
        // The node code is not the database id; ZTreeIdOfCode translates it before it can be
        // bound.
        const int id = ZTreeIdOfCode(code);
        // The length of the node text tells the level of the date node: 4 characters select the
        // year column, 7 the month column, and every other length the day column. The text must
        // therefore be passed exactly as the node carries it, without additions.
        const char* column = nodeText.size() == 4 ? "JAHRID" : nodeText.size() == 7 ? "MONATID" : "TAGID";
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        // A column name cannot be a bound parameter, so it is inserted into the text; it can only
        // be one of the three literals above. The id is bound as usual.
        fb::Query q(tr, kListSelect + kListJoin + QStringLiteral(" AND BILDER.%1 = ?").arg(QLatin1String(column)));
        q.Bind(1, id);
        AppendRows(q, list);
    });
}

void TdataImageLists::LoadSchlagwortImages(int code, std::vector<TImageListe>& list) {
    ProtectVoid({err::kLoadSchlagwortImages, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, kListSelect + QStringLiteral(", BILDSCHLUESSEL") + kListJoin +
                            QStringLiteral(" AND BILDSCHLUESSEL.BILDID = BILDER.ID AND BILDSCHLUESSEL.SCHLUESSELID = ?"));
        // As with date nodes, the tree code has to be translated into the SCHLUESSEL id that
        // BILDSCHLUESSEL stores.
        q.Bind(1, SchluesselIdOfCode(code));
        AppendRows(q, list);
    });
}

namespace {

int ReadBilderCount(fb::Transaction& tr) {
    return static_cast<int>(ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDER")));
}

void ReadMinMaxDate(fb::Transaction& tr, QDateTime& minZeit, QDateTime& maxZeit) {
    // An aggregate without GROUP BY delivers one row even for an empty table, so a missing row is
    // treated as a failure. The columns are read under MIN and MAX, the names Firebird gives them
    // without an alias.
    fb::Query q(tr, QStringLiteral("SELECT MIN(ZEIT), MAX(ZEIT) FROM ZEITEN"));
    q.Execute();
    if (!q.Next()) throw fb::DbError(QStringLiteral("Keine Zeile."));
    minZeit = ZeitToDateTime(q.Int64(QStringLiteral("MIN")));
    maxZeit = ZeitToDateTime(q.Int64(QStringLiteral("MAX")));
}

void ReadMinMaxSize(fb::Transaction& tr, double& minSize, double& maxSize) {
    // The product in double precision: 65535 x 65535 overflows a 32-bit integer.
    fb::Query q(tr, QStringLiteral("SELECT MIN(CAST(BREITE AS DOUBLE PRECISION) * HOEHE), "
                                   "MAX(CAST(BREITE AS DOUBLE PRECISION) * HOEHE) FROM BILDINFO"));
    q.Execute();
    if (!q.Next()) throw fb::DbError(QStringLiteral("Keine Zeile."));
    const double lo = q.Double(QStringLiteral("MIN"));
    const double hi = q.Double(QStringLiteral("MAX"));
    // Sizes are pixel counts, and the range is widened by 50000 at both ends without going below
    // 0. A smallest picture of 40000 pixels gives 0, one of 1000000 gives 950000; a largest of
    // 12000000 gives 12050000.
    minSize = lo <= 50000 ? 0.0 : lo - 50000;
    maxSize = hi + 50000;
}

} // namespace

// Opens no ReadScope and catches nothing, unlike the getters below, so the caller controls the
// start and end of tr and handles the exception. A failure in any of the reads means no result at
// all, not a partly filled one.
TArchivZahlen ReadArchivZahlen(fb::Transaction& tr) {
    TArchivZahlen z;
    z.Bilder = ReadBilderCount(tr);
    ReadMinMaxDate(tr, z.MinDatum, z.MaxDatum);
    ReadMinMaxSize(tr, z.MinGroesse, z.MaxGroesse);
    return z;
}

int TdataImageLists::GetBilderCount() {
    return Protect({err::kGetBilderCount, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        return ReadBilderCount(tr);
    });
}

bool TdataImageLists::CanReadPictures() {
    // Logs under the code of GetBilderCount because it stands in for that call where only
    // readability matters.
    return Protect({err::kGetBilderCount, kLayerData, nullptr}, false, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT FIRST 1 ID FROM BILDER"));
        q.Execute();
        // The result is ignored on purpose: an empty table is readable too. Only an exception from
        // the query leads to false.
        q.Next();
        return true;
    });
}

int TdataImageLists::GetMinMaxDateOfImages(QDateTime& minZeit, QDateTime& maxZeit) {
    // The fallback is the error code itself, so callers test for 0 rather than for a negative
    // value.
    return Protect({err::kGetMinMaxDateOfImages, kLayerData, nullptr}, static_cast<int>(err::kGetMinMaxDateOfImages),
                   [&] {
                       fb::Transaction& tr = TSelect_;
                       fb::ReadScope rs(tr);
                       ReadMinMaxDate(tr, minZeit, maxZeit);
                       return 0;
                   });
}

int TdataImageLists::GetMinMaxImageSize(double& minSize, double& maxSize) {
    return Protect({err::kGetMinMaxImageSize, kLayerData, nullptr}, static_cast<int>(err::kGetMinMaxImageSize), [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        ReadMinMaxSize(tr, minSize, maxSize);
        return 0;
    });
}

namespace {

// Appends the texts of one column; skipEmpty drops empty ones.
void AppendTexts(fb::Transaction& tr, const QString& sql, const QString& column, bool skipEmpty, QStringList& list) {
    // Opens its own ReadScope, so the look-up methods call it without one.
    fb::ReadScope rs(tr);
    fb::Query q(tr, sql);
    q.Execute();
    while (q.Next()) {
        const QString t = q.Text(column);
        if (skipEmpty && t.isEmpty()) continue;
        list << t;
    }
}

} // namespace

int TdataImageLists::BuildAutorList(QStringList& list) {
    return Protect({err::kBuildAutorList, kLayerData, nullptr}, static_cast<int>(err::kBuildAutorList), [&] {
        // Added before the query runs, so the entry for all authors comes first and is present
        // even when reading fails. Empty author names are kept here, while the camera and maker
        // lists drop them.
        list << QStringLiteral("alle Autoren");
        AppendTexts(TSelect_, QStringLiteral("SELECT AUTHOR FROM AUTOR"), QStringLiteral("AUTHOR"), false, list);
        return 0;
    });
}

int TdataImageLists::BuildKameraList(QStringList& list) {
    return Protect({err::kBuildKameraList, kLayerData, nullptr}, static_cast<int>(err::kBuildKameraList), [&] {
        AppendTexts(TSelect_, QStringLiteral("SELECT KAMERA FROM KAMERA"), QStringLiteral("KAMERA"), true, list);
        return 0;
    });
}

int TdataImageLists::BuildHerstellerList(QStringList& list) {
    return Protect({err::kBuildHerstellerList, kLayerData, nullptr}, static_cast<int>(err::kBuildHerstellerList), [&] {
        AppendTexts(TSelect_, QStringLiteral("SELECT HERSTELLER FROM HERSTELLER"), QStringLiteral("HERSTELLER"), true,
                    list);
        return 0;
    });
}

void TdataImageLists::BuildDBStatistik(TreeNode& root) {
    // Lets waiting events run before the queries block the thread. Handlers may run arbitrary code
    // here, which is why this comes before root is changed and before the transaction is opened.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    // Runs before the ReadScope below because it opens its own on the same transaction. A failure
    // arrives as -1 instead of an exception, hence the tests for n > 0 further down.
    const int n = GetBilderCount();
    root.Children.clear();

    fb::Transaction& tr = TSelect_;
    fb::ReadScope rs(tr);

    double bytes = 0;
    {
        fb::Query q(tr, QStringLiteral("SELECT MON$PAGES, MON$PAGE_SIZE FROM MON$DATABASE"));
        q.Execute();
        // Page count times page size is the size of the database, multiplied as double so that
        // large files do not overflow. 65536 pages of 8192 bytes show as 512 MByte, and with 2000
        // pictures as 262.14 KByte each. Without a row the size stays 0.
        if (q.Next()) bytes = q.Double(QStringLiteral("MON$PAGES")) * q.Double(QStringLiteral("MON$PAGE_SIZE"));
    }
    TreeNode& gesamt = Group(root, QStringLiteral("Gesamtdatenbank"), 11);
    gesamt.Children.push_back(Line(QStringLiteral("Anzahl der Bilder in der Datenbank - %1").arg(n)));
    gesamt.Children.push_back(Line(QStringLiteral("Größe der Datenbank - ") + Fixed2(bytes / 1024 / 1024) +
                                   QStringLiteral(" MByte")));
    gesamt.Children.push_back(Line(QStringLiteral("Mittlerer Speicherbedarf pro Bild - ") +
                                   Fixed2(n > 0 ? bytes / 1024 / n : 0.0) + QStringLiteral(" KByte")));

    const long long rubriken = ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM TREE"));
    // The category with the most pictures (the lowest id among equals).
    QString meisteBilder;
    // The inner join leaves out categories without pictures. If there are no pictures, or the name
    // cannot be found, meisteBilder stays empty and the line ends after its dash.
    if (const auto top = ReadTopOne(tr,
                                    QStringLiteral("SELECT FIRST 1 TREE.ID, COUNT(BILDER.ID) AS ANZAHL FROM TREE "
                                                   "JOIN BILDER ON BILDER.RUBRIKID = TREE.ID "
                                                   "GROUP BY TREE.ID ORDER BY 2 DESC, 1 ASC"),
                                    "ID", QStringLiteral("SELECT NAME FROM TREE WHERE ID = ?"), "NAME");
        top && top->Name)
        meisteBilder = QStringLiteral("%1 (%2 Bilder)").arg(*top->Name).arg(top->Anzahl);
    TreeNode& rub = Group(root, QStringLiteral("Rubriken"), 5);
    rub.Children.push_back(Line(QStringLiteral("Anzahl der Rubriken - %1").arg(rubriken)));
    // A failed count enters as 0, and Ratio covers an archive without categories. 450 pictures in
    // 20 categories give 22.50.
    rub.Children.push_back(
        Line(QStringLiteral("Mittlere Anzahl Bilder pro Rubrik - ") + Fixed2(Ratio(n > 0 ? n : 0, double(rubriken)))));
    rub.Children.push_back(Line(QStringLiteral("Rubrik mit den meisten Bildern - ") + meisteBilder));

    const long long links = ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDSCHLUESSEL"));
    // The picture with the most keywords (the lowest id among equals).
    QString meisteWorte;
    if (const auto top = ReadTopOne(
            tr,
            QStringLiteral("SELECT FIRST 1 BILDER.ID, BILDER.BILDINFOID, COUNT(BILDSCHLUESSEL.ID) AS ANZAHL "
                           "FROM BILDSCHLUESSEL JOIN BILDER ON BILDER.ID = BILDSCHLUESSEL.BILDID "
                           "GROUP BY BILDER.ID, BILDER.BILDINFOID ORDER BY 3 DESC, 1 ASC"),
            "BILDINFOID", QStringLiteral("SELECT TITEL FROM BILDINFO WHERE ID = ?"), "TITEL")) {
        // A missing BILDINFO row and an empty title are treated alike: the default title from the
        // options is shown, so the count still appears.
        const QString t = top->Name.value_or(QString());
        meisteWorte = QStringLiteral("%1 (%2 Schlagworte)").arg(t.isEmpty() ? Optionen().TitelVorgabe : t).arg(top->Anzahl);
    }
    TreeNode& worte = Group(root, QStringLiteral("Schlagworte"), 14);
    worte.Children.push_back(
        Line(QStringLiteral("Mittlere Anzahl Schlagwörter pro Bild - ") + Fixed2(Ratio(double(links), n > 0 ? n : 0))));
    worte.Children.push_back(Line(QStringLiteral("Bild mit den meisten Schlagworten - ") + meisteWorte));

    const long long favoriten = ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM FAVORIT"));
    TreeNode& fav = Group(root, QStringLiteral("Favoriten"), 3);
    fav.Children.push_back(Line(QStringLiteral("Anzahl der Favoriten- %1").arg(favoriten)));

    const long long optimiert = ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDER WHERE OPTIMAGEID IS NOT NULL"));
    const long long programme = ScalarInt(tr, QStringLiteral("SELECT COUNT(ID) FROM VISPRO"));
    TreeNode& opt = Group(root, QStringLiteral("Optimierung"), 13);
    opt.Children.push_back(Line(QStringLiteral("Anzahl der optimierten Bilder- %1").arg(optimiert)));
    // The share is scaled to percent after Ratio has caught an empty archive: 300 of 1200 pictures
    // give 25.00%.
    opt.Children.push_back(Line(QStringLiteral("Anteil der optimierten Bilder- ") +
                                Fixed2(Ratio(double(optimiert), n > 0 ? n : 0) * 100) + QStringLiteral("%")));
    opt.Children.push_back(Line(QStringLiteral("Anzahl der verschiedenen Optimierungen - %1").arg(programme)));
}

void TdataImageLists::BuildImageStatistik(TreeNode& root, int bildId, const QString& titel) {
    // Id 0 stands for no picture and returns before root is cleared, so an earlier report stays in
    // place.
    if (bildId == 0) return;
    root.Children.clear();
    TreeNode& node = Group(root, titel.isEmpty() ? Optionen().TitelVorgabe : titel, 12);

    fb::Transaction& tr = TSelect_;
    fb::ReadScope rs(tr);
    // The LEFT JOIN still delivers the picture when its BILDINFO row is missing, so no row here
    // really means that the picture does not exist. In that case the exception leaves root with
    // just the title node.
    fb::Query q(tr, QStringLiteral("SELECT BILDER.OIMAGEID, BILDER.HIMAGEID, BILDER.TIMAGEID, BILDER.OPTIMAGEID, "
                                   "BILDINFO.BREITE, BILDINFO.HOEHE FROM BILDER "
                                   "LEFT JOIN BILDINFO ON BILDINFO.ID = BILDER.BILDINFOID WHERE BILDER.ID = ?"));
    q.Bind(1, bildId).Execute();
    if (!q.Next()) throw fb::DbError(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId));
    const int o = q.Int(QStringLiteral("OIMAGEID"));
    const int h = q.Int(QStringLiteral("HIMAGEID"));
    const int t = q.Int(QStringLiteral("TIMAGEID"));
    // Null and 0 both count as having no optimised version.
    const bool optimiert = !q.IsNull(QStringLiteral("OPTIMAGEID")) && q.Int(QStringLiteral("OPTIMAGEID")) != 0;
    // Widened before multiplying, since 65535 x 65535 exceeds 32 bits. For the compression ratio a
    // pixel counts as 3 uncompressed bytes: 4000 x 3000 pixels are 36000000 bytes, and against
    // 3600000 stored bytes that shows 1:10. The division is an integer one, so fractions are
    // dropped.
    const long long pixel = static_cast<long long>(q.Int(QStringLiteral("BREITE"))) * q.Int(QStringLiteral("HOEHE"));

    // OCTET_LENGTH lets the server measure the picture without sending its bytes. The query is
    // created once and bound again for each id.
    fb::Query len(tr, QStringLiteral("SELECT OCTET_LENGTH(BILD) AS LAENGE FROM IMAGES WHERE ID = ?"));
    auto length = [&](int imageId) -> long long {
        len.Bind(1, imageId).Execute();
        return len.Next() ? len.Int64(QStringLiteral("LAENGE")) : 0;
    };
    // Preview and thumbnail may refer to the same IMAGES row as the original, which must not be
    // added again. With ids 7, 7 and 8 the sum covers rows 7 and 8. An id without a row adds 0.
    long long l = length(o);
    if (h != o) l += length(h);
    if (t != o) l += length(t);

    fb::Query fav(tr, QStringLiteral("SELECT COUNT(ID) FROM FAVORIT WHERE BILDID = ?"));
    fav.Bind(1, bildId).Execute();
    const bool favorit = fav.Next() && fav.Int(QStringLiteral("COUNT")) > 0;

    node.Children.push_back(
        Line(QStringLiteral("Größe der Bilddateien - ") + Fixed2(double(l) / 1024) + QStringLiteral(" KByte")));
    // Pictures stored without bytes (paths of length 0) show a ratio of 0.
    node.Children.push_back(Line(QStringLiteral("Kompressionsgrad - 1:%1").arg(l > 0 ? pixel * 3 / l : 0)));
    node.Children.push_back(Line(QStringLiteral("Bild unter den Favoriten? - ") +
                                 (favorit ? QStringLiteral("Ja") : QStringLiteral("Nein"))));
    node.Children.push_back(Line(QStringLiteral("Optimierte Version vorhanden? - ") +
                                 (optimiert ? QStringLiteral("Ja") : QStringLiteral("Nein"))));
}


} // namespace orv
