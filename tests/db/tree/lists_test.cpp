// Picture lists of the tree nodes, look-up lists, bounds and the two
// statistics reports. The system locale is German here, so that dates and
// numbers show the locale's separators.
#include "app/errorlog.h"
#include "app/settings.h"
#include "archivefill.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "db/datatree.h"
#include "dbtestsupport.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <functional>

using orv::TImageListe;
using orv::TreeNode;
using orvtest::ArchiveFill;

namespace {

// Before anything asks Qt for the system locale.
const bool kGermanLocale = [] {
    // Runs during static initialisation, for its side effect; the constant itself is not read. The
    // last argument 1 replaces an LC_ALL that is already set, and LC_ALL overrides the separate
    // settings for dates and numbers.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    return true;
}();

// Adds the picture module and a filler to the connected archive. Both work on the connection held
// by Modules().Haupt, so they can be made only after the base SetUp and must not be used after its
// TearDown.
class ListsTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        // GTEST_SKIP in the base class leaves only the base SetUp. Without this check the next
        // line would dereference a Haupt that was never made.
        if (IsSkipped()) return;
        images_ = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
        fill_ = std::make_unique<ArchiveFill>(Db());
    }
    void TearDown() override {
        // The module was built on *Modules().Haupt, so it has to go before the base class releases
        // the data modules. After a skipped SetUp the pointer is empty and reset does nothing.
        images_.reset();
        orvtest::ArchiveTest::TearDown();
    }
    // Gives the plain ZTREE id, or -1 when no such node exists. Callers subtract it from
    // kCodeDatumRoot to get the code used in the tree.
    int NodeId(const QString& name) { return fill_->Count(QStringLiteral("SELECT ID FROM ZTREE WHERE NAME = '%1'").arg(name)); }
    // Sorted, so that comparisons do not depend on the order in which the pictures were loaded.
    // Expected ids must be written in ascending order too.
    static std::vector<int> Ids(const std::vector<TImageListe>& list) {
        std::vector<int> ids;
        for (const auto& e : list) ids.push_back(e.ID);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Prints two levels below the root as text|image. The root's own text and deeper levels are
    // left out, so a report that put lines further down would not show them here.
    static QString Lines(const TreeNode& root) {
        QString s;
        for (const TreeNode& g : root.Children) {
            s += QStringLiteral("%1|%2\n").arg(g.Text).arg(g.ImageIndex);
            for (const TreeNode& l : g.Children) s += QStringLiteral("  %1|%2\n").arg(l.Text).arg(l.ImageIndex);
        }
        return s;
    }
    std::unique_ptr<orv::Tdataimages> images_;
    std::unique_ptr<ArchiveFill> fill_;
};

TEST_P(ListsTest, EachNodeKindListsItsPictures) {
    // Checked first, because the date texts expected below are German and would otherwise fail in
    // a confusing way.
    ASSERT_EQ(QLocale::system().language(), QLocale::German);
    const int urlaub = fill_->Category("Urlaub", 0);
    const int leer = fill_->Category("Leer", 0);
    const int andere = fill_->Category("Andere", 0);
    ArchiveFill::Picture p;
    p.Rubrik = urlaub;
    p.Titel = "Sonne";
    p.Autor = "Anna";
    p.Zeit = QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10));
    p.Breite = 1600;
    p.Hoehe = 1200;
    const int p1 = fill_->AddPicture(p);
    // The same Picture is changed and stored again, so fields not set here keep their values: p2
    // stays in Urlaub, and p3 later takes over the title Mond and the size 200 x 100.
    p.Titel = "Mond";
    p.Autor = "";
    p.Zeit = QDateTime(QDate(2004, 3, 17), QTime(0, 0));
    p.Breite = 200;
    p.Hoehe = 100;
    const int p2 = fill_->AddPicture(p);
    p.Rubrik = andere;
    // February gives p3 its own month and day node under the shared year 2004. The year case must
    // therefore find three pictures, but the March case two.
    p.Zeit = QDateTime(QDate(2004, 2, 5), QTime(8, 0));
    const int p3 = fill_->AddPicture(p);
    fill_->Favourite(p2);
    const int tier = fill_->Keyword("Tier", std::nullopt);
    fill_->Keyword("Unbenutzt", std::nullopt);
    fill_->Link(p1, tier);
    fill_->Link(p3, tier);

    // Date and keyword nodes are addressed by root code minus row id, so node 5 has the code
    // kCodeDatumRoot - 5. Categories are addressed by their plain id.
    const int jahr = orv::kCodeDatumRoot - NodeId("2004");
    const int maerz = orv::kCodeDatumRoot - NodeId("03.2004");
    const int tag = orv::kCodeDatumRoot - NodeId("05.02.2004");
    // Both root cases expect an empty list although pictures hang below them: a root code itself
    // loads nothing. The year and month cases do include the pictures of the days beneath.
    const struct {
        const char* name;
        std::function<void(std::vector<TImageListe>&)> load;
        std::vector<int> ids;
    } cases[] = {
        {"category", [&](auto& l) { images_->Lists().LoadRubrikImages(urlaub, l); }, {p1, p2}},
        {"empty category", [&](auto& l) { images_->Lists().LoadRubrikImages(leer, l); }, {}},
        {"favourites", [&](auto& l) { images_->Lists().LoadFavoritImages(l); }, {p2}},
        {"year", [&](auto& l) { images_->Lists().LoadDateImages(jahr, "2004", l); }, {p1, p2, p3}},
        {"month", [&](auto& l) { images_->Lists().LoadDateImages(maerz, "03.2004", l); }, {p1, p2}},
        {"day", [&](auto& l) { images_->Lists().LoadDateImages(tag, "05.02.2004", l); }, {p3}},
        {"date root", [&](auto& l) { images_->Lists().LoadDateImages(orv::kCodeDatumRoot, "Aufnahmedatum", l); }, {}},
        {"keyword", [&](auto& l) { images_->Lists().LoadSchlagwortImages(orv::kCodeSchlagwortRoot - tier, l); }, {p1, p3}},
        {"keyword root", [&](auto& l) { images_->Lists().LoadSchlagwortImages(orv::kCodeSchlagwortRoot, l); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The operations append: an entry already there stays first.
        std::vector<TImageListe> list(1);
        c.load(list);
        // ASSERT, not EXPECT, as the checks below index and erase by this size.
        ASSERT_EQ(list.size(), c.ids.size() + 1);
        // Index is the position in the whole list, counted on from what was there. With one
        // earlier entry and three pictures the values run 0, 1, 2, 3, so numbering that restarted
        // at 0 would fail.
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Index, static_cast<int>(i));
        list.erase(list.begin());
        EXPECT_EQ(Ids(list), c.ids);
    }

    std::vector<TImageListe> list;
    images_->Lists().LoadRubrikImages(urlaub, list);
    // Ids grow in the order of the AddPicture calls, so after sorting entry 0 is Sonne and entry 1
    // is Mond, as in the rows below.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    ASSERT_EQ(list.size(), 2u);
    const struct {
        QString Titel, Autor, Zeit, Groesse;
    } rows[] = {{"Sonne", "Anna", "17.03.2004 14:30:10", "1600 x 1200"}, {"Mond", "", "17.03.2004", "200 x 100"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].Titel, rows[i].Titel);
        EXPECT_EQ(list[i].Autor, rows[i].Autor);
        EXPECT_EQ(list[i].Zeit, rows[i].Zeit); // midnight shows the date alone
        EXPECT_EQ(list[i].Groesse, rows[i].Groesse);
        EXPECT_TRUE(list[i].Pfad.isEmpty());
    }
}

// The size bounds are width * height of the smallest and largest picture, widened by 50000 pixels
// each way, with the lower one held at 0. For 200 x 100 that is 20000, giving 0 to 70000; 400 x
// 300 and 1600 x 1200 give 120000 - 50000 = 70000 and 1920000 + 50000 = 1970000. Without pictures
// the result is 0 to 50000. The largest case has 4294836225 pixels, more than a signed 32-bit
// number holds, hence the doubles.
TEST_P(ListsTest, BoundsAndCount) {
    EXPECT_EQ(images_->Lists().GetBilderCount(), 0);
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> sizes;
        double min, max;
    } cases[] = {
        {"no pictures", {}, 0, 50000},
        {"one 200 x 100", {{200, 100}}, 0, 70000},
        {"exactly 50000 pixels", {{250, 200}}, 0, 100000},
        {"400 x 300 and 1600 x 1200", {{400, 300}, {1600, 1200}}, 70000, 1970000},
        {"the largest 65535 x 65535", {{65535, 65535}}, 65535.0 * 65535 - 50000, 65535.0 * 65535 + 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the sizes of the case before. The rows need no BILDER entry, since the bounds
        // come from BILDINFO.
        fill_->Exec("DELETE FROM BILDINFO");
        for (auto [w, h] : c.sizes) fill_->Exec(QStringLiteral("INSERT INTO BILDINFO (BREITE, HOEHE) VALUES (%1, %2)").arg(w).arg(h));
        // Start values that no case expects, so an output left unset fails the comparison.
        double lo = -1, hi = -1;
        EXPECT_EQ(images_->Lists().GetMinMaxImageSize(lo, hi), 0);
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }

    ArchiveFill::Picture p;
    p.Zeit = QDateTime(QDate(2004, 3, 17), QTime(14, 30, 11)); // 2-second units: :11 stores :10
    fill_->AddPicture(p);
    // The earlier date is stored second, so taking the first and last row would not pass for
    // minimum and maximum. 23:59:58 is the last 2-second unit of its day.
    p.Zeit = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58));
    fill_->AddPicture(p);
    // The BILDINFO row left by the loop does not count as a picture.
    EXPECT_EQ(images_->Lists().GetBilderCount(), 2);
    QDateTime lo, hi;
    EXPECT_EQ(images_->Lists().GetMinMaxDateOfImages(lo, hi), 0);
    EXPECT_EQ(lo, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(hi, QDateTime(QDate(2004, 3, 17), QTime(14, 30, 10)));
}

// Author names keep the empty entry and get the line "alle Autoren" in front, while cameras and
// makers leave empty names out. Each list is added behind what the caller already had, and 0 means
// success.
TEST_P(ListsTest, LookUpListsAppend) {
    for (const char* a : {"Anna", "", "Bert"}) fill_->Exec(QStringLiteral("INSERT INTO AUTOR (AUTHOR) VALUES ('%1')").arg(a));
    for (const char* k : {"Kamera A", "", "Kamera B"}) fill_->Exec(QStringLiteral("INSERT INTO KAMERA (KAMERA) VALUES ('%1')").arg(k));
    for (const char* h : {"", "Hersteller X"}) fill_->Exec(QStringLiteral("INSERT INTO HERSTELLER (HERSTELLER) VALUES ('%1')").arg(h));
    QStringList autoren{"vorher"}, kameras{"vorher"}, hersteller{"vorher"};
    EXPECT_EQ(images_->Lists().BuildAutorList(autoren), 0);
    EXPECT_EQ(images_->Lists().BuildKameraList(kameras), 0);
    EXPECT_EQ(images_->Lists().BuildHerstellerList(hersteller), 0);
    EXPECT_EQ(autoren, QStringList({"vorher", "alle Autoren", "Anna", "", "Bert"}));
    EXPECT_EQ(kameras, QStringList({"vorher", "Kamera A", "Kamera B"}));
    EXPECT_EQ(hersteller, QStringList({"vorher", "Hersteller X"}));
}

TEST_P(ListsTest, ArchiveReport) {
    TreeNode root;
    images_->Lists().BuildDBStatistik(root);
    QString empty = Lines(root);
    // The file size depends on the database, so it is replaced by S before comparing. The means
    // and the percentage must come out as 0 without any pictures or categories to divide by.
    empty.replace(QRegularExpression("Größe der Datenbank - [0-9.,]+ MByte"), "Größe der Datenbank - S MByte");
    EXPECT_EQ(empty, QStringLiteral("Gesamtdatenbank|11\n"
                                    "  Anzahl der Bilder in der Datenbank - 0|0\n"
                                    "  Größe der Datenbank - S MByte|0\n"
                                    "  Mittlerer Speicherbedarf pro Bild - 0,00 KByte|0\n"
                                    "Rubriken|5\n"
                                    "  Anzahl der Rubriken - 0|0\n"
                                    "  Mittlere Anzahl Bilder pro Rubrik - 0,00|0\n"
                                    "  Rubrik mit den meisten Bildern - |0\n"
                                    "Schlagworte|14\n"
                                    "  Mittlere Anzahl Schlagwörter pro Bild - 0,00|0\n"
                                    "  Bild mit den meisten Schlagworten - |0\n"
                                    "Favoriten|3\n"
                                    "  Anzahl der Favoriten- 0|0\n"
                                    "Optimierung|13\n"
                                    "  Anzahl der optimierten Bilder- 0|0\n"
                                    "  Anteil der optimierten Bilder- 0,00%|0\n"
                                    "  Anzahl der verschiedenen Optimierungen - 0|0\n"));

    // Four pictures in two categories make a mean of 2,00. Urlaub holds three of them, one of the
    // four is optimised (25,00%), and 3 + 2 keyword links over four pictures give 1,25.
    const int urlaub = fill_->Category("Urlaub", 0);
    const int andere = fill_->Category("Andere", 0);
    ArchiveFill::Picture p;
    p.Rubrik = urlaub;
    p.Titel = "Sonne";
    const int p1 = fill_->AddPicture(p);
    p.Titel = "";
    const int p2 = fill_->AddPicture(p);
    p.Optimised = true;
    fill_->AddPicture(p);
    p.Optimised = false;
    p.Rubrik = andere;
    fill_->AddPicture(p);
    fill_->Favourite(p2);
    for (const char* w : {"a", "b", "c"}) fill_->Link(p1, fill_->Keyword(w, std::nullopt));
    for (const char* w : {"d", "e"}) fill_->Link(p2, fill_->Keyword(w, std::nullopt));
    // The number of different optimisations follows these two VISPRO rows, not the one optimised
    // picture.
    fill_->Exec("INSERT INTO VISPRO (NAME) VALUES ('eins')");
    fill_->Exec("INSERT INTO VISPRO (NAME) VALUES ('zwei')");

    images_->Lists().BuildDBStatistik(root);
    // The same root is filled a second time. Five groups, not ten, show that the report replaces
    // the earlier children.
    ASSERT_EQ(root.Children.size(), 5u);
    const auto& gesamt = root.Children[0].Children;
    ASSERT_EQ(gesamt.size(), 3u);
    // The size in MByte and the mean per picture in KByte agree (both rounded to 2 decimals).
    const QLocale de(QLocale::German, QLocale::Germany);
    // Demands German grouping: one to three digits, then groups of three after a dot, and two
    // decimals after a comma.
    const QRegularExpression mb("^Größe der Datenbank - (\\d{1,3}(\\.\\d{3})*,\\d\\d) MByte$");
    const QRegularExpression kb("^Mittlerer Speicherbedarf pro Bild - (\\d{1,3}(\\.\\d{3})*,\\d\\d) KByte$");
    const auto m = mb.match(gesamt[1].Text), k = kb.match(gesamt[2].Text);
    ASSERT_TRUE(m.hasMatch()) << gesamt[1].Text.toStdString();
    ASSERT_TRUE(k.hasMatch()) << gesamt[2].Text.toStdString();
    EXPECT_GT(de.toDouble(m.captured(1)), 0);
    // Mean in KByte = MByte * 1024 / 4 pictures. Rounding the MByte value can shift it by 0.005,
    // which becomes 1.28 after the factor 256; with 0.005 for the KByte value the gap stays below
    // 1.3.
    EXPECT_NEAR(de.toDouble(k.captured(1)), de.toDouble(m.captured(1)) * 1024 / 4, 1.3);

    QString lines = Lines(root);
    // Cuts off the first group, whose sizes vary and were checked above.
    lines.remove(0, lines.indexOf("Rubriken|5"));
    EXPECT_EQ(lines, QStringLiteral("Rubriken|5\n"
                                    "  Anzahl der Rubriken - 2|0\n"
                                    "  Mittlere Anzahl Bilder pro Rubrik - 2,00|0\n"
                                    "  Rubrik mit den meisten Bildern - Urlaub (3 Bilder)|0\n"
                                    "Schlagworte|14\n"
                                    "  Mittlere Anzahl Schlagwörter pro Bild - 1,25|0\n"
                                    "  Bild mit den meisten Schlagworten - Sonne (3 Schlagworte)|0\n"
                                    "Favoriten|3\n"
                                    "  Anzahl der Favoriten- 1|0\n"
                                    "Optimierung|13\n"
                                    "  Anzahl der optimierten Bilder- 1|0\n"
                                    "  Anteil der optimierten Bilder- 25,00%|0\n"
                                    "  Anzahl der verschiedenen Optimierungen - 2|0\n"));
}

// Preview or thumbnail length 0 means that the original's row serves for it as well. The title is
// not set here, because the report takes it as an argument.
ArchiveFill::Picture Stored(int breite, int hoehe, int original, int preview = 0, int thumb = 0, bool optimised = false) {
    ArchiveFill::Picture p;
    p.Breite = breite;
    p.Hoehe = hoehe;
    p.OriginalBytes = original;
    p.PreviewBytes = preview;
    p.ThumbBytes = thumb;
    p.Optimised = optimised;
    return p;
}

// File size is the sum of the distinct stored images. 480000 bytes used for all three count once,
// 468,75 KByte; 2000000 + 47000 + 1000 = 2048000 bytes are 2.000,00 KByte. The ratio fits three
// bytes per pixel: 1600 * 1200 * 3 / 480000 = 12, and 5760000 / 2048000 = 2.8 is cut to 2. With
// nothing stored it shows 1:0 instead of dividing. An empty title appears as <titel>.
TEST_P(ListsTest, PictureReport) {
    const struct {
        const char* name;
        ArchiveFill::Picture picture;
        bool favourite;
        const char* titel;
        QString lines;
    } cases[] = {
        {"one stored picture serves all three",
         Stored(1600, 1200, 480000),
         false,
         "Sonne",
         "Sonne|12\n"
         "  Größe der Bilddateien - 468,75 KByte|0\n"
         "  Kompressionsgrad - 1:12|0\n"
         "  Bild unter den Favoriten? - Nein|0\n"
         "  Optimierte Version vorhanden? - Nein|0\n"},
        {"separate preview and thumbnail count too",
         Stored(1600, 1200, 2000000, 47000, 1000, true),
         true,
         "",
         "<titel>|12\n"
         "  Größe der Bilddateien - 2.000,00 KByte|0\n"
         "  Kompressionsgrad - 1:2|0\n"
         "  Bild unter den Favoriten? - Ja|0\n"
         "  Optimierte Version vorhanden? - Ja|0\n"},
        {"nothing stored",
         Stored(640, 480, 0),
         false,
         "Leer",
         "Leer|12\n"
         "  Größe der Bilddateien - 0,00 KByte|0\n"
         "  Kompressionsgrad - 1:0|0\n"
         "  Bild unter den Favoriten? - Nein|0\n"
         "  Optimierte Version vorhanden? - Nein|0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = fill_->AddPicture(c.picture);
        if (c.favourite) fill_->Favourite(id);
        TreeNode root;
        // Starts with three empty children, so the single group expected below also shows that old
        // content is removed.
        root.Children.resize(3);
        images_->Lists().BuildImageStatistik(root, id, QString::fromUtf8(c.titel));
        EXPECT_EQ(Lines(root), c.lines);
    }

    TreeNode untouched;
    untouched.Children.resize(2);
    // Id 0 stands for no picture and leaves the tree as it was.
    images_->Lists().BuildImageStatistik(untouched, 0, "x");
    EXPECT_EQ(untouched.Children.size(), 2u);
    // The report passes its failures on.
    EXPECT_THROW(images_->Lists().BuildImageStatistik(untouched, 99999, "x"), std::exception);
}

// Each operation has to cope with a closed connection in its own way: lists stay unchanged, the
// count is -1, and the others return their own error number.
TEST_P(ListsTest, WithoutConnectionEachOperationGivesItsFallback) {
    orv::Modules().Haupt->Close();
    orv::Tdataimages& none = *images_;
    std::vector<TImageListe> list(1);
    none.Lists().LoadRubrikImages(1, list);
    none.Lists().LoadFavoritImages(list);
    none.Lists().LoadDateImages(-2001, "2004", list);
    none.Lists().LoadSchlagwortImages(orv::kCodeSchlagwortRoot - 1, list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(none.Lists().GetBilderCount(), -1);
    QDateTime d1, d2;
    double s1, s2;
    QStringList texts;
    EXPECT_EQ(none.Lists().GetMinMaxDateOfImages(d1, d2), 1001);
    EXPECT_EQ(none.Lists().GetMinMaxImageSize(s1, s2), 1002);
    EXPECT_EQ(none.Lists().BuildKameraList(texts), 1004);
    EXPECT_EQ(none.Lists().BuildHerstellerList(texts), 1009);
    EXPECT_EQ(none.Lists().BuildAutorList(texts), 1010);
    none.Edit().DeleteRubrikImages(1);
    orv::Modules().Haupt->Open();
    const QString log = orvtest::ReadFileText(orv::SettingsFile("orverror.log"));
    // The four Load calls, GetBilderCount and DeleteRubrikImages hand no error number back, so
    // their failures are looked for in the log. Which number belongs to which call is not checked.
    for (int code : {1005, 1006, 1007, 1008, 1022, 1048})
        EXPECT_TRUE(log.contains(QStringLiteral(" : 1 - %1 - ").arg(code))) << code;
}

} // namespace

// Without this line the TEST_P bodies above would not run.
ORV_ARCHIVE_TEST_SUITE(ListsTest);
