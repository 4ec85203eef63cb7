// Simple and extended search on a real archive.
#include "searchfixture.h"

#include "app/errorlog.h"
#include "db/suchtext.h"
#include "db/usuche.h"

namespace {

class SearchTest : public orvtest::SearchArchiveTest {
protected:
    // Pictures and keywords shared by the cases below.
    void SetUp() override {
        SearchArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        hundSee = AddPic({.Titel = "Hund am See"});
        katze = AddPic({.Titel = "Katze schläft"});
        garten = AddPic({.Titel = "Garten"});
        baum = AddPic({.Titel = "Baum", .Autor = "Bert"});
        prozent = AddPic({.Titel = "100% Rabatt"});
        tausend = AddPic({.Titel = "Rabatt 1000 x_y"});
        bertHund = AddPic({.Titel = "HUND im Schnee", .Autor = "Bert"});
        const int tiere = SWort().AddSchluessel("Tiere", -1);
        Images().Keywords().AddSchluesselToImage(SWort().AddSchluessel("Hund", tiere), garten);
        Images().Keywords().AddSchluesselToImage(SWort().AddSchluessel("Katze", tiere), garten);
    }
    std::vector<int> Einfach(const QString& text, const QString& autor = orv::kAlleAutoren) {
        std::vector<orv::TImageListe> list;
        EXPECT_EQ(orv::EinfacheSuche(Suche(), text, autor, list), 0);
        return Ids(list);
    }
    int hundSee = 0, katze = 0, garten = 0, baum = 0, prozent = 0, tausend = 0, bertHund = 0;
};

TEST_P(SearchTest, OperatorsOfTheSimpleSearch) {
    const int tiere = garten; // the only picture carrying "Tiere"
    const struct {
        const char* text;
        const char* autor;
        std::vector<int> expected;
    } cases[] = {
        {"Hund", "alle Autoren", {hundSee, garten, bertHund}},
        {"hund", "alle Autoren", {hundSee, garten, bertHund}},
        // OR parts accumulate in order, without repeating a picture.
        {"Hund OR Katze", "alle Autoren", {hundSee, garten, bertHund, katze}},
        {"Katze OR Hund", "alle Autoren", {katze, garten, hundSee, bertHund}},
        {"Hund AND Katze", "alle Autoren", {garten}},
        // Lower-case operators are part of the words: one term HUNDANDKATZE.
        {"Hund and Katze", "alle Autoren", {}},
        {"Hund Or Katze", "alle Autoren", {}},
        {"NOT Hund", "alle Autoren", {katze, baum, prozent, tausend}},
        {"Katze AND NOT Hund", "alle Autoren", {katze}},
        {"Tiere", "alle Autoren", {tiere}},
        {"Hund", "Bert", {bertHund}},
        // Blanks are removed from a term (AMSEE), not from the titles.
        {"am See", "alle Autoren", {}},
        // % and _ are letters, not wildcards.
        {"100%", "alle Autoren", {prozent}},
        {"x_y", "alle Autoren", {tausend}},
        {"1_0", "alle Autoren", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Einfach(c.text, c.autor), c.expected);
    }
}

TEST_P(SearchTest, MisspelledWordsFallBackToSimilarStoredWords) {
    // HUNT and HUND share the fourth key (HUN).
    EXPECT_EQ(Suche().FindSimilarWords("Hunt"), QStringLiteral("Hund"));
    EXPECT_EQ(Einfach("Hunt"), (std::vector<int>{hundSee, garten, bertHund}));
    EXPECT_EQ(Einfach("Hunt AND Katze"), (std::vector<int>{garten}));
    // A later, different match wins: HNT matches the second key of HUNT.
    SWort().AddWort("Hnt");
    EXPECT_EQ(Suche().FindSimilarWords("Hunt"), QStringLiteral("Hund"));
    EXPECT_EQ(Suche().FindSimilarWords("Hnnt"), QStringLiteral("Hnt"));
    // Nothing similar: the part is dropped.
    EXPECT_EQ(Suche().FindSimilarWords("Qqqq"), QString());
    EXPECT_EQ(Einfach("Qqqq"), std::vector<int>{});
    EXPECT_EQ(Einfach("Qqqq OR Katze"), (std::vector<int>{katze, garten}));
}

TEST_P(SearchTest, FallbackNeverTurnsAnExclusionIntoItsOpposite) {
    // Every picture of Clara carries HUND: excluding it leaves nothing, and
    // the similar-word retry must not list the pictures that were excluded.
    const int third = AddPic({.Titel = "Hund im Haus", .Autor = "Clara"});
    EXPECT_EQ(Einfach("Hund", "Clara"), std::vector<int>{third});
    EXPECT_EQ(Einfach("NOT Hund", "Clara"), std::vector<int>{});
    // Terms without any similar word do not list the whole archive.
    EXPECT_EQ(Einfach("Qqqq AND Zzzz"), std::vector<int>{});
}

TEST_P(SearchTest, ResultRowsCarryThePictureData) {
    std::vector<orv::TImageListe> list(1); // an existing entry keeps its place
    list[0].ID = katze;
    EXPECT_EQ(Suche().SucheBilder({"Katze"}, orv::kAlleAutoren, list), 2);
    ASSERT_EQ(list.size(), 2u);
    const orv::TImageListe& e = list[1];
    EXPECT_EQ(e.Index, 1);
    EXPECT_EQ(e.ID, garten);
    EXPECT_EQ(e.Titel, QStringLiteral("Garten"));
    EXPECT_EQ(e.Autor, QStringLiteral("Anna"));
    EXPECT_EQ(e.Groesse, QStringLiteral("1600 x 1200"));
    EXPECT_EQ(e.Zeit, orv::LogDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
    EXPECT_TRUE(e.Pfad.isEmpty());
}

// A text of thousands of operators is refused before anything is searched
// (each OR part costs queries; such texts took seconds); the engine and
// orvctl give the same reason and leave the list alone.
TEST_P(SearchTest, OverlongTextsAreRefused) {
    const QString refused[] = {QStringLiteral("NOT ").repeated(20000) + "Hund", QStringLiteral("OR ").repeated(5000),
                               QStringLiteral("Hund AND ").repeated(60), QString(orv::kMaxSuchZeichen + 1, 'x')};
    for (const QString& text : refused) {
        SCOPED_TRACE(text.left(20).toStdString());
        std::vector<orv::TImageListe> list(1);
        list[0].ID = katze;
        QString why;
        EXPECT_EQ(orv::EinfacheSuche(Suche(), text, orv::kAlleAutoren, list, &why), 1);
        EXPECT_TRUE(why.startsWith("Der Suchtext ist zu lang")) << why.toStdString();
        EXPECT_EQ(list.size(), 1u);
    }
    // At the bound the text is searched: 50 OR parts of Hund.
    const QString atBound = QStringLiteral("Hund OR ").repeated(orv::kMaxSuchWoerter / 2 - 1) + "Hund";
    EXPECT_EQ(Einfach(atBound), (std::vector<int>{hundSee, garten, bertHund}));

    const QString home = Archive().Home().Path();
    orv::ReleaseDataModules(); // the embedded archive is opened by one process at a time
    const orvtest::CtlRun r = orvtest::RunOrvctl({"search", refused[0]}, home);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.startsWith("Der Suchtext ist zu lang")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

class ExtendedSearchTest : public orvtest::SearchArchiveTest {};

TEST_P(ExtendedSearchTest, ConditionsAndRanges) {
    const long long jan2000 = 1577923200;
    const int a = AddPic({.Titel = "Hund am See", .Zeit = jan2000, .Breite = 1000, .Hoehe = 1000, .Qualitaet = 1});
    const int b = AddPic({.Titel = "Hund im Park", .Autor = "Bert", .Zeit = jan2000 + 43200 * 10, .Breite = 2000,
                          .Hoehe = 1500, .Qualitaet = 3, .Kamera = "K200", .Hersteller = "Linse"});
    const int c = AddPic({.Titel = "Katze", .Zeit = jan2000 + 43200 * 40, .Breite = 4000, .Hoehe = 3000, .Qualitaet = 5});
    AddPic({.Titel = "Hund ohne Kamera", .MissingKamera = true});
    const int hund = SWort().AddSchluessel("Hund", -1);
    const int katze = SWort().AddSchluessel("Katze", -1);
    Images().Keywords().AddBildSchluessel(hund, a);
    Images().Keywords().AddBildSchluessel(katze, a);
    Images().Keywords().AddBildSchluessel(katze, c);

    const QDateTime from(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2000, 1, 12), QTime(0, 0)); // day of b + 1
    const struct {
        const char* name;
        const char* titel;
        const char* schlagworte;
        double minSize, maxSize;
        QDateTime minZeit, maxZeit;
        int minQ, maxQ;
        const char* hersteller;
        const char* kamera;
        const char* autor;
        std::vector<int> expected;
    } cases[] = {
        {"title word", "hund", "", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "alle Autoren", {a, b}},
        {"title words AND", "Hund AND Park", "", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "", {b}},
        {"keyword exact, any case", "", "katze", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "", {a, c}},
        {"keyword is no substring", "", "Katz", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "", {}},
        {"two keywords: either", "", "Hund Katze", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "", {a, c}},
        {"date range inclusive", "", "", 0, 1e9, from, to, 0, 5, "", "", "", {a, b}},
        {"size range inclusive", "", "", 1000000, 3000000, from, from.addYears(1), 0, 5, "", "", "", {a, b}},
        {"rating range", "", "", 0, 1e9, from, from.addYears(1), 3, 5, "", "", "", {b, c}},
        {"photographer", "", "", 0, 1e9, from, from.addYears(1), 0, 5, "", "", "Bert", {b}},
        {"camera and maker", "", "", 0, 1e9, from, from.addYears(1), 0, 5, "Linse", "K200", "", {b}},
        {"wrong maker", "", "", 0, 1e9, from, from.addYears(1), 0, 5, "Optik", "K200", "", {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<orv::TImageListe> list;
        Suche().ErweitereSuche(list, t.titel, t.schlagworte, t.maxSize, t.minSize, t.maxZeit, t.minZeit, t.maxQ,
                               t.minQ, t.hersteller, t.kamera, t.autor);
        EXPECT_EQ(Ids(list), t.expected);
    }
}

ORV_ARCHIVE_TEST_SUITE(SearchTest);
ORV_ARCHIVE_TEST_SUITE(ExtendedSearchTest);

// The split of a search text into OR parts of AND terms, and its bounds.
TEST(SearchText, PartsAndBounds) {
    const struct {
        QString text;
        std::vector<std::pair<QStringList, bool>> parts; // empty: refused
    } cases[] = {
        {"Hund", {{{"Hund"}, false}}},
        {"Hund OR Katze AND NOT Maus", {{{"Hund"}, false}, {{"Katze", "NOT Maus"}, true}}},
        // Separators do not overlap: "A OR OR B" holds the part "OR B".
        {"A OR OR B", {{{"A"}, false}, {{"OR B"}, false}}},
        {"Hund or Katze", {{{"Hund or Katze"}, false}}},
        {"Hund OR ", {{{"Hund"}, false}, {{""}, false}}},
        // Words are counted between blanks, operators included.
        {QStringLiteral("a ").repeated(orv::kMaxSuchWoerter), {{{QStringLiteral("a ").repeated(orv::kMaxSuchWoerter)}, false}}},
        {QStringLiteral("a ").repeated(orv::kMaxSuchWoerter + 1), {}},
        {QStringLiteral("NOT ").repeated(20000), {}},
        {QString(orv::kMaxSuchZeichen, 'x'), {{{QString(orv::kMaxSuchZeichen, 'x')}, false}}},
        {QString(orv::kMaxSuchZeichen + 1, 'x'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString());
        std::vector<orv::TSuchTeil> teile{{{"alt"}, false}};
        const QString why = orv::ZerlegeSuchtext(c.text, teile);
        EXPECT_EQ(why, orv::SuchtextFehler(c.text));
        EXPECT_EQ(why.isEmpty(), !c.parts.empty());
        ASSERT_EQ(teile.size(), c.parts.size());
        for (size_t i = 0; i < teile.size(); ++i) {
            EXPECT_EQ(teile[i].Begriffe, c.parts[i].first);
            EXPECT_EQ(teile[i].MitAnd, c.parts[i].second);
        }
    }
}

} // namespace
